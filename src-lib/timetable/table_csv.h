// The CSV form of both tables: one interval per row,
//
//   table,job,name,resource,processor,start,end
//   LO,0,J1,engine,,0,1
//   LO,0,J1,processor,0,1,5
//
// `table` is LO or HI (the HI* table), `resource` engine or processor, the
// processor index (0-based) empty on engine rows; LO rows first, then HI,
// jobs by ascending id, each job's intervals by start. A table that was not
// generated has no rows. The header of the JSON form is not repeated here.
//
// Partial tables (export --partial after a failure) start with the failing
// scenario's rows, table "scenario <name>" (scenario names as in table.h):
// a "switch" row for the overrunning job (start = end = the switch time) and
// a "miss" row for the job that missed (start its deadline, end when it
// finished) and, for an instance that is not schedulable, the scenario's
// processor rows as the check ran it (no engine rows: the check runs without
// the engine); then each partial table's own "miss" row; then the intervals
// recorded up to the miss, as above.
#pragma once

#include <string>

#include "table.h"

namespace Timetable {

// O(number of intervals).
std::string toCsv(const TableSet& tables);

}  // namespace Timetable
