# mcs_add_library(<target> PART <part> DESCRIPTION <text> SOURCES <file>... HEADERS <file>...)
#
# One layer of the library: a static library built position-independent (a
# Python extension module links it), installed as libmcsched_<part>.a and
# exported as mcsched::<part>. Sources and headers are given relative to the
# calling folder; HEADERS are the ones installed (under include/mcsched/, in
# the folder they have under src-lib/), headers left out stay internal.
# Every layer includes from src-lib/ (and the generated headers) when built,
# from include/mcsched/'s parent when installed. DESCRIPTION is the one line
# of its pkg-config file.
function(mcs_add_library target)
  cmake_parse_arguments(ARG "" "PART;DESCRIPTION" "SOURCES;HEADERS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(mcsched::${ARG_PART} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME mcsched_${ARG_PART}
    EXPORT_NAME ${ARG_PART}
    POSITION_INDEPENDENT_CODE ON)
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src-lib>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(MCS_SANITIZE)
    # A sanitized static library needs the sanitizer runtime wherever it is linked.
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  endif()
  set(headers)
  foreach(h IN LISTS ARG_HEADERS)
    get_filename_component(h ${h} ABSOLUTE)
    list(APPEND headers ${h})
  endforeach()
  set_target_properties(${target} PROPERTIES MCS_PART ${ARG_PART} MCS_DESCRIPTION "${ARG_DESCRIPTION}"
                                             MCS_HEADERS "${headers}")
  # The layers in the order they are added, each after the layers it links.
  set_property(GLOBAL APPEND PROPERTY MCS_LIBRARIES ${target})
endfunction()
