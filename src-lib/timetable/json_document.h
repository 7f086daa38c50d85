// The JSON document of a table file as a value, for the exports of this
// folder (the HTML page is built from it). Internal: not installed, since it
// shows nlohmann-json, which the library uses only inside.
#pragma once

#include <nlohmann/json.hpp>

#include "table.h"

namespace Timetable {

// The document of the file, fields in file order. O(size of the tables).
nlohmann::ordered_json toJsonDocument(const TableSet& tables);

}  // namespace Timetable
