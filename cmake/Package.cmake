# Debian packages of what `cmake --install` installs, built by `cpack -G DEB`
# in a release build folder (`make package`), one per install component:
#   mcsched          the programs and their manual pages
#   libmcsched-dev   the static libraries of the parts, their headers, CMake package and
#                    pkg-config files
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mcsched)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "mcsched developers <mcsched@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL tools dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME mcsched)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "mixed-criticality scheduling of task graphs with a shared engine
Command-line programs that test task graphs for mixed-criticality
schedulability on multiprocessors with one shared engine resource, build
time tables with engine access and draw them as Gantt charts.")
# Library dependencies (libc, libstdc++, ...) come from dpkg-shlibdeps;
# mcplan draws its charts by running gnuplot.
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "gnuplot-nox | gnuplot")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmcsched-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION "mixed-criticality scheduling library (static) and headers
The library of the mcsched programs in three static parts: the core
(task-graph model, engine-access transform, simulations, schedulability
analysis, time tables and charts; no third-party library), time tables as
data (JSON, CSV, HTML) with their verifier, and experiments on generated
task graphs (uses toml++). Headers under include/mcsched, a CMake package
(find_package(mcsched [COMPONENTS core timetable experiment]), targets
mcsched::core, mcsched::timetable, mcsched::experiment and mcsched::mcs for
all) and pkg-config files (mcsched-core, mcsched-timetable,
mcsched-experiment, mcsched for all).")
# The C++ library's headers, and the -dev packages of what the parts link
# when installed (cmake/Install.cmake): only toml++, for the experiment part.
list(PREPEND MCS_DEV_DEB_DEPENDS "libstdc++-12-dev | libstdc++-dev")
list(JOIN MCS_DEV_DEB_DEPENDS ", " CPACK_DEBIAN_DEV_PACKAGE_DEPENDS)
include(CPack)
