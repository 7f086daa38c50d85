# cmake -DSOURCE=<source folder> -DOUT=<header> -P commit.cmake
#
# Writes OUT, a header defining MCS_COMMIT: the commit of SOURCE as
# `git describe --always --dirty` gives it when SOURCE is the top of its own
# git checkout, "unknown" otherwise (a source tarball, a package build, a
# tarball unpacked inside another repository, no git). OUT is rewritten only
# when the text changes, so what includes it is compiled again only after a
# commit or a change of the working tree's state. Never fails.
set(commit "unknown")
find_program(MCS_GIT git)
if(MCS_GIT)
  execute_process(COMMAND "${MCS_GIT}" rev-parse --show-toplevel
                  WORKING_DIRECTORY "${SOURCE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(source_real "${SOURCE}" REALPATH)
  if(status EQUAL 0)
    get_filename_component(top "${top}" REALPATH)
  endif()
  if(status EQUAL 0 AND top STREQUAL source_real)
    execute_process(COMMAND "${MCS_GIT}" describe --always --dirty
                    WORKING_DIRECTORY "${SOURCE}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE described ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0 AND described MATCHES "^[A-Za-z0-9._+-]+$")
      set(commit "${described}")
    endif()
  endif()
endif()
set(text "// Written by cmake/commit.cmake at each build.\n#define MCS_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
