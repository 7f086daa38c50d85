# Builds the time-table viewer page into a C++ source: the HTML template with
# the style sheet and the script inlined, kept as a byte array. The data marker
# stays in the page; the HTML export puts the time-table document there.
#   cmake -DVIEWER_DIR=<viewer/> -DOUT=<file.cpp> -P embed_viewer.cmake
file(READ ${VIEWER_DIR}/index.html page)
file(READ ${VIEWER_DIR}/viewer.css style)
file(READ ${VIEWER_DIR}/viewer.js script)

# Inlined text must not close its own element early.
string(TOLOWER "${style}" style_lc)
string(TOLOWER "${script}" script_lc)
string(FIND "${style_lc}" "</style" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "viewer.css contains </style")
endif()
string(FIND "${script_lc}" "</script" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "viewer.js contains </script")
endif()

foreach(marker "/*@STYLE@*/" "//@SCRIPT@" "@TIMETABLE_DATA@")
  string(FIND "${page}" "${marker}" first)
  string(FIND "${page}" "${marker}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "viewer/index.html must hold ${marker} exactly once")
  endif()
endforeach()
string(FIND "${style}${script}" "@TIMETABLE_DATA@" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the viewer's style or script contains the data marker")
endif()

string(REPLACE "/*@STYLE@*/" "${style}" page "${page}")
string(REPLACE "//@SCRIPT@" "${script}" page "${page}")

# Bytes as hex, so no character of the page needs escaping in C++.
file(WRITE ${OUT}.page "${page}")
file(READ ${OUT}.page hex HEX)
file(REMOVE ${OUT}.page)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")

file(WRITE ${OUT}.tmp
"// Generated from viewer/ by cmake/embed_viewer.cmake; do not edit.
#include \"timetable/viewer_page.h\"

namespace Timetable {

static const char PAGE[${size} + 1] = {
${bytes}0x00};

std::string_view viewerPage() { return std::string_view(PAGE, ${size}); }

}  // namespace Timetable
")
file(RENAME ${OUT}.tmp ${OUT})
