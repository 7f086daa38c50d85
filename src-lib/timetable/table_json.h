// The JSON form of a table file (format "mcsched-timetable", version 1):
//
//   { "format": "mcsched-timetable", "format_version": 1,
//     "program": "mctable", "version": "1.0.0",
//     "instance": { "file": "...", "hash": "fnv1a64:..." },
//     "delta": 1, "processors": 2,
//     "jobs": [ { "id": 0, "name": "J1", "criticality": "LO", "arrival": 0, "deadline": 20,
//                 "lo_budget": 4, "hi_budget": 4, "predecessors": [], "successors": [1] }, ... ],
//     "tables": { "LO": { "generated": true, "jobs": [ { "id": 0,
//                   "engine": [ { "start": 0, "end": 1 } ],
//                   "processors": [ { "processor": 0, "start": 1, "end": 5 } ] }, ... ] },
//                 "HI": { ... the HI* table, same shape ... } } }
//
// Files with partial tables (mctable export --partial, after a failure) add,
// before "tables":
//     "partial": { "schedulable": false, "scenario": "HI-J2", "overrun": 1, "switch": 4,
//                  "miss": { "job": 0, "name": "J1", "deadline": 6, "end": 8 } }
// ("overrun", "switch" and "miss" may be null; an instance that is not
// schedulable adds "timeline": { "jobs": [ ... ] }, the check's failing
// scenario as it ran, in the shape of a table's jobs: processor intervals up
// to the miss, no engine intervals, as the check runs without the engine),
// and to each table that was
// not generated: "partial": true and its own "miss" (or null), its "jobs"
// holding what was recorded up to the miss.
//
// Fields may be added in later versions of the same format version; readers
// ignore fields they do not know.
#pragma once

#include <stdexcept>
#include <functional>
#include <string>

#include "table.h"

namespace Timetable {

// A table file that cannot be read as one: the message names the JSON
// position or the path of the offending field ("/tables/LO/jobs/3/engine/0/end").
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's text: the document (json_document.h) indented, ending with a
// line end; text that is not valid UTF-8 is written with U+FFFD in its place.
// O(size of the tables).
std::string toJson(const TableSet& tables);

// The same text handed to `emit` in pieces of about a megabyte, in order, so
// that the text of large tables never sits whole in memory.
void writeJson(const TableSet& tables, const std::function<void(const std::string&)>& emit);

// Reads a table file's text. Checks the structure, the types and the ranges
// of every field (ids, times and processor indices are non-negative ints;
// every interval has start < end; delta and processors are at least 1),
// not whether the tables keep the scheduling rules. The text must be
// unambiguous: a key twice in one object, a NUL byte or anything but white
// space after the document is refused. Throws FormatError.
TableSet fromJson(const std::string& text);

}  // namespace Timetable
