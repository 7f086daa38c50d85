# Install rules: the programs and their manual pages (component `tools`), the
# library with its headers under include/mcsched/, a CMake package
# (mcsched::mcs) and a pkg-config file (component `dev`). Everything installed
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

# The library and every header under src-lib/, subfolders kept, plus the
# generated version header. The headers include each other by relative paths,
# so they work from include/mcsched/ as they do from src-lib/.
install(TARGETS mcs EXPORT mcschedTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/src-lib/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${MCS_PACKAGE_NAME}
        COMPONENT dev FILES_MATCHING PATTERN "*.h")
install(FILES ${CMAKE_BINARY_DIR}/generated/mcs_version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${MCS_PACKAGE_NAME}
        COMPONENT dev)

# What the library links to, a consumer links to as well (a static library
# passes its link dependencies on), unless it is only linked in the build
# tree ($<BUILD_INTERFACE:...>). For each such package: its CMake package, its
# pkg-config module (empty: none) and the Debian package with its headers.
set(MCS_DEP_tomlplusplus "tomlplusplus;tomlplusplus;libtomlplusplus-dev")
set(MCS_DEP_nlohmann_json "nlohmann_json;nlohmann_json;nlohmann-json3-dev")
set(MCS_DEP_CLI11 "CLI11;CLI11;libcli11-dev")
set(MCS_DEP_Threads "Threads;;libc6-dev")
set(MCS_CONFIG_DEPENDENCIES "")
set(MCS_PC_REQUIRES "")
set(MCS_DEV_DEB_DEPENDS "")
get_target_property(MCS_LINKED mcs LINK_LIBRARIES)
foreach(lib IN LISTS MCS_LINKED)
  if(lib MATCHES "^\\$<BUILD_INTERFACE:" OR NOT lib MATCHES "^([A-Za-z0-9_]+)::")
    continue()
  endif()
  set(ns ${CMAKE_MATCH_1})
  if(NOT DEFINED MCS_DEP_${ns})
    message(FATAL_ERROR "The library links ${lib}: say in cmake/Install.cmake how an installed consumer finds it")
  endif()
  list(GET MCS_DEP_${ns} 0 cmake_pkg)
  list(GET MCS_DEP_${ns} 1 pc_module)
  list(GET MCS_DEP_${ns} 2 deb_pkg)
  string(APPEND MCS_CONFIG_DEPENDENCIES "find_dependency(${cmake_pkg})\n")
  if(pc_module)
    list(APPEND MCS_PC_REQUIRES ${pc_module})
  elseif(ns STREQUAL "Threads")
    string(APPEND MCS_PC_EXTRA_LIBS " -pthread")
  endif()
  list(APPEND MCS_DEV_DEB_DEPENDS ${deb_pkg})
endforeach()
list(JOIN MCS_PC_REQUIRES ", " MCS_PC_REQUIRES)

# CMake package: exported target, config and version files.
install(EXPORT mcschedTargets NAMESPACE ${MCS_PACKAGE_NAME}:: DESTINATION ${MCS_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/mcschedConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/mcschedConfig.cmake
                              INSTALL_DESTINATION ${MCS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/mcschedConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/mcschedConfig.cmake
              ${CMAKE_BINARY_DIR}/package/mcschedConfigVersion.cmake
        DESTINATION ${MCS_CMAKE_DIR} COMPONENT dev)

# pkg-config file; its prefix is found from its own location (${pcfiledir}).
file(RELATIVE_PATH MCS_PC_PREFIX_FROM_PCDIR /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" MCS_PC_PREFIX_FROM_PCDIR ${MCS_PC_PREFIX_FROM_PCDIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/mcsched.pc.in ${CMAKE_BINARY_DIR}/package/mcsched.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/mcsched.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
