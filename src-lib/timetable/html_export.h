// The HTML form of a time-table document: one self-contained page (script,
// styles and data inlined, nothing fetched) that draws the LO and HI* tables
// as interactive Gantt charts.
//
// Cost: O(size of the document).
//
// Internal to the library, like json_document.h: not installed, since it
// shows nlohmann-json. Exported pages come from export.h's render().
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace Timetable {

// The page for `doc`, a document in the exported JSON form.
std::string htmlPage(const nlohmann::ordered_json& doc);

// The data the page reads: `doc` in columns, which a browser parses several
// times faster than one object per job and interval:
//   every top-level field of `doc` except "jobs" and "tables", as it is, but
//           the failing scenario's "timeline" in "partial" in the columns
//           "job", "processor", "start", "end" described below;
//   "jobs": { "id", "name", "criticality", "arrival", "deadline", "lo_budget",
//             "hi_budget", "predecessors", "successors", "color" }, each an
//           array with one entry per job in document order; "color" is the
//           job's PDF chart colour (by id), so both kinds of chart agree;
//   "tables": { "LO"|"HI": { "generated", "partial" and "miss" when present,
//             and the columns "job", "processor",
//             "start", "end" with one entry per interval: the job's intervals
//             in document order, engine first, "processor" -1 for the engine } }.
nlohmann::ordered_json viewData(const nlohmann::ordered_json& doc);

// The compact JSON text of `data` for inlining into a script element: every
// '<' is written as \u003c, so no "</script" or "<!--" can appear in it.
// Bytes that are not valid UTF-8 are replaced by U+FFFD.
std::string scriptSafeJson(const nlohmann::ordered_json& data);

}  // namespace Timetable
