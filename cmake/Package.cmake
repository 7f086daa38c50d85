# Debian package of everything `cmake --install` installs, built by
# `cpack -G DEB` in a release build folder (`make package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mcsched)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mixed-criticality scheduling of task graphs with a shared engine")
set(CPACK_PACKAGE_DESCRIPTION
    "Command-line programs that test task graphs for mixed-criticality schedulability on multiprocessors with one shared engine resource, build time tables with engine access and draw them as Gantt charts, together with the static library, its headers, a CMake package and a pkg-config file.")
set(CPACK_PACKAGE_CONTACT "mcsched developers <mcsched@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Library dependencies (libc, libstdc++, ...) come from dpkg-shlibdeps;
# mcplan draws its charts by running gnuplot.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gnuplot-nox | gnuplot")
include(CPack)
