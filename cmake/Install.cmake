# Install rules: the programs and their manual pages (component `tools`), the
# parts of the library with their headers under include/mcsched/, a CMake
# package (mcsched::core, mcsched::io, mcsched::timetable, mcsched::experiment,
# mcsched::graph and
# mcsched::mcs for all) and pkg-config files (mcsched-<part>.pc, mcsched.pc
# for all) (component `dev`). Everything installed
# is relative to the prefix given at install time, so
# `cmake --install <build> --prefix P` gives a usable tree at any P.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MCS_PACKAGE_NAME mcsched)
set(MCS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${MCS_PACKAGE_NAME})

# Programs, with the manual page of each (man/<program>.1), and the file
# format pages (man/*.5).
foreach(tool ${MCS_TOOLS})
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  if(EXISTS ${CMAKE_SOURCE_DIR}/man/${tool}.1)
    install(FILES ${CMAKE_SOURCE_DIR}/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
endforeach()
file(GLOB MCS_MAN5_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.5)
install(FILES ${MCS_MAN5_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT tools)
# The bundled examples and the Slurm batch scripts, under share/mcsched/.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DATADIR}/${MCS_PACKAGE_NAME}
        COMPONENT tools)
file(GLOB MCS_BATCH_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/*.sbatch)
install(PROGRAMS ${MCS_BATCH_SCRIPTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/${MCS_PACKAGE_NAME} COMPONENT tools)

# How an installed consumer finds what a part of the library links at link
# time (a static library passes its link dependencies on, unless they are
# linked only in the build tree, $<BUILD_INTERFACE:...>): its CMake package,
# its pkg-config module (empty: none) and the Debian package with its headers.
set(MCS_DEP_tomlplusplus "tomlplusplus;tomlplusplus;libtomlplusplus-dev")
set(MCS_DEP_nlohmann_json "nlohmann_json;nlohmann_json;nlohmann-json3-dev")
set(MCS_DEP_CLI11 "CLI11;CLI11;libcli11-dev")
set(MCS_DEP_Threads "Threads;;libc6-dev")
set(MCS_DEP_pugixml "pugixml;pugixml;libpugixml-dev")
set(MCS_DEP_ZLIB "ZLIB;zlib;zlib1g-dev")
# A pkg-config module seen through an imported target PkgConfig::<NAME>: the
# consumer's CMake package looks it up with pkg_check_modules.
set(MCS_DEP_PkgConfig_CGRAPH "pkgconfig:CGRAPH:libcgraph;libcgraph;libgraphviz-dev")
set(MCS_DEP_PkgConfig_LIBZIP "pkgconfig:LIBZIP:libzip;libzip;libzip-dev")

# pkg-config files find their prefix from their own location (${pcfiledir}).
file(RELATIVE_PATH MCS_PC_PREFIX_FROM_PCDIR /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" MCS_PC_PREFIX_FROM_PCDIR ${MCS_PC_PREFIX_FROM_PCDIR})
set(MCS_PC_EXTRA_LIBS "")
if(MCS_SANITIZE)
  set(MCS_PC_EXTRA_LIBS " -fsanitize=address,undefined")
endif()

# Each part of the library (cmake/Library.cmake): the static library, its
# installed headers under include/mcsched/ (subfolders kept; they include each
# other relative to their own folder, so they work there as under src-lib/),
# its CMake targets file (mcsched::<part>) and its pkg-config file
# (mcsched-<part>.pc).
get_property(MCS_LIBRARIES GLOBAL PROPERTY MCS_LIBRARIES)
set(MCS_PARTS)
set(MCS_CONFIG_PARTS "")
set(MCS_DEV_DEB_DEPENDS)
foreach(lib IN LISTS MCS_LIBRARIES)
  get_target_property(part ${lib} MCS_PART)
  list(APPEND MCS_PARTS ${part})
  install(TARGETS ${lib} EXPORT mcsched-${part} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(EXPORT mcsched-${part} NAMESPACE ${MCS_PACKAGE_NAME}:: FILE mcsched-${part}-targets.cmake
          DESTINATION ${MCS_CMAKE_DIR} COMPONENT dev)
  get_target_property(headers ${lib} MCS_HEADERS)
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src-lib ${header})
    get_filename_component(subdir ${rel} DIRECTORY)
    if(rel MATCHES "^\\.\\./")
      set(subdir "")  # generated
    endif()
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${MCS_PACKAGE_NAME}/${subdir} COMPONENT dev)
  endforeach()

  # What the part links: other parts, and packages a consumer must find.
  set(part_parts)
  set(part_packages)
  set(pc_requires)
  set(pc_libs "-L\${libdir} -lmcsched_${part}")
  get_target_property(linked ${lib} LINK_LIBRARIES)
  if(NOT linked)  # a layer that links nothing
    set(linked)
  endif()
  foreach(dep IN LISTS linked)
    if(dep MATCHES "^\\$<BUILD_INTERFACE:")
      continue()
    endif()
    if(dep IN_LIST MCS_LIBRARIES)
      get_target_property(dep_part ${dep} MCS_PART)
      list(APPEND part_parts ${dep_part})
      list(APPEND pc_requires mcsched-${dep_part})
      continue()
    endif()
    set(ns "")
    if(dep MATCHES "^PkgConfig::([A-Za-z0-9_]+)$")
      set(ns PkgConfig_${CMAKE_MATCH_1})
    elseif(dep MATCHES "^([A-Za-z0-9_]+)::")
      set(ns ${CMAKE_MATCH_1})
    endif()
    if(NOT ns OR NOT DEFINED MCS_DEP_${ns})
      message(FATAL_ERROR "${lib} links ${dep}: say in cmake/Install.cmake how an installed consumer finds it")
    endif()
    list(GET MCS_DEP_${ns} 0 cmake_pkg)
    list(GET MCS_DEP_${ns} 1 pc_module)
    list(GET MCS_DEP_${ns} 2 deb_pkg)
    list(APPEND part_packages ${cmake_pkg})
    if(pc_module)
      list(APPEND pc_requires ${pc_module})
    elseif(ns STREQUAL "Threads")
      string(APPEND pc_libs " -pthread")
    endif()
    list(APPEND MCS_DEV_DEB_DEPENDS ${deb_pkg})
  endforeach()
  string(APPEND MCS_CONFIG_PARTS "set(_mcsched_${part}_parts ${part_parts})\n"
                                 "set(_mcsched_${part}_packages ${part_packages})\n")

  set(MCS_PC_NAME mcsched-${part})
  get_target_property(MCS_PC_DESCRIPTION ${lib} MCS_DESCRIPTION)
  set(MCS_PC_DESCRIPTION "${MCS_PC_DESCRIPTION} (static library)")
  list(JOIN pc_requires ", " MCS_PC_REQUIRES)
  set(MCS_PC_LIBS "${pc_libs}${MCS_PC_EXTRA_LIBS}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/mcsched.pc.in ${CMAKE_BINARY_DIR}/package/mcsched-${part}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/mcsched-${part}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT dev)
endforeach()
list(REMOVE_DUPLICATES MCS_DEV_DEB_DEPENDS)

# The umbrella: mcsched::mcs and mcsched.pc, every part.
install(TARGETS mcs EXPORT mcsched-mcs COMPONENT dev)
install(EXPORT mcsched-mcs NAMESPACE ${MCS_PACKAGE_NAME}:: FILE mcsched-mcs-targets.cmake
        DESTINATION ${MCS_CMAKE_DIR} COMPONENT dev)
set(MCS_PC_NAME mcsched)
set(MCS_PC_DESCRIPTION "Mixed-criticality scheduling of task graphs with a shared engine, every part (static libraries)")
set(reversed ${MCS_PARTS})
list(REVERSE reversed)
list(TRANSFORM reversed PREPEND mcsched-)
list(JOIN reversed ", " MCS_PC_REQUIRES)
set(MCS_PC_LIBS "")
configure_file(${CMAKE_SOURCE_DIR}/cmake/mcsched.pc.in ${CMAKE_BINARY_DIR}/package/mcsched.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/mcsched.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# CMake package: config and version files; the config loads the targets
# files of the parts asked for.
list(JOIN MCS_PARTS ", " MCS_PARTS_TEXT)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/mcschedConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/mcschedConfig.cmake
                              INSTALL_DESTINATION ${MCS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/mcschedConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/mcschedConfig.cmake
              ${CMAKE_BINARY_DIR}/package/mcschedConfigVersion.cmake
        DESTINATION ${MCS_CMAKE_DIR} COMPONENT dev)
