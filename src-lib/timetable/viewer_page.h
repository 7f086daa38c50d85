// The interactive time-table viewer page (viewer/ in the source tree), built
// into the library at build time.
#pragma once

#include <string_view>

namespace Timetable {

// The whole page with its style sheet and script inlined. It holds the marker
// DATA_MARKER once, inside the script element that takes the document.
std::string_view viewerPage();

constexpr std::string_view DATA_MARKER = "@TIMETABLE_DATA@";

}  // namespace Timetable
