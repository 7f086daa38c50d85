// The HTML form of a time-table document: one self-contained page (script,
// styles and data inlined, nothing fetched) that draws the LO and HI* tables
// as interactive Gantt charts.
//
// Cost: O(size of the document).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace Timetable {

// The page for `doc`, a document in the exported JSON form. Each entry of
// doc["jobs"] is given a "color" field with its PDF chart colour (by job id),
// so both kinds of chart show a job alike; `doc` itself is not changed.
std::string htmlPage(const nlohmann::json& doc);

// The compact JSON text of `doc` for inlining into a script element: every
// '<' is written as \u003c, so no "</script" or "<!--" can appear in it.
// Bytes that are not valid UTF-8 are replaced by U+FFFD.
std::string scriptSafeJson(const nlohmann::json& doc);

}  // namespace Timetable
