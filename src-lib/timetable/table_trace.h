// The trace-event JSON form of both tables, for the trace viewers engineers
// use (one object with a "traceEvents" array):
//
//   process 1 "LO table", process 2 "HI* table"; in each, thread 1 "Engine"
//   and thread p + 2 "Processor p" (p 0-based, as in every format) for every
//   processor that is used; in files of an instance that is not schedulable,
//   process 3 "Scenario <name> (the check, without the engine)" with the
//   failing scenario's processor threads; all named and ordered by metadata
//   events ("ph": "M", "cat" "__metadata", process_name, thread_name,
//   process_sort_index, thread_sort_index);
//   every interval a complete event ("ph": "X") named after its job, with
//   "cat" "engine", "processor" or "scenario", "ts" and "dur" in the
//   instance's time unit read as microseconds, and the job's criticality,
//   window and budgets in "args";
//   in partial files, each partial table's miss and the scenario's miss as an
//   instant event on the missed job's thread ("s": "t") when it finished, and
//   the scenario's switch as an instant of its process ("s": "p");
//   "otherData" with the instance, platform and program, and
//   "displayTimeUnit" "ns" so small times stay readable. One event per line.
//
// Cost: O(intervals + jobs).
#pragma once

#include <string>

#include "table.h"

namespace Timetable {

// The file's text, ending with a line end.
std::string toTrace(const TableSet& tables);

}  // namespace Timetable
