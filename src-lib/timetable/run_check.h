// An independent check of what an executive recorded while running a table
// (a run file, format "mcsched-run"; the executive's run_file.h describes
// it) against the instance and the table file. It reads the run file itself
// and shares no code with the executive; times are compared as recorded on
// the executive's monotonic clock.
//
// Rules, each reported under its name and the cycle:
//   run-file          the run names the instance's and the table file's hashes,
//                     and their delta and processor count
//   claim             the executive's engine claim met no other holder
//   engine-overlap    no two jobs' engine intervals overlap (across cycles too)
//   processor-overlap no processor runs two jobs at once
//   table             a job ran on its processor in the table it followed: the LO
//                     table when it entered the engine before the switch (or
//                     without one), the HI* table after it; no job begins before
//                     that table's start for it, nor runs before leaving the engine
//   precedence        no job takes the engine before its predecessors finished
//                     (after the switch, its HI predecessors)
//   budget            a completed job executed its demand: its LO budget, plus
//                     the extra of its overrun (a HI job, within its HI budget)
//   switch            a cycle switches exactly when an overrunning job has run,
//                     during the processor interval of an overrunning job, and
//                     no other overrunning job finished before the switch
//   hi-rules          after the switch no LO job begins; a dropped job is a LO
//                     job of a cycle that switched, and was not done at the switch
//   complete          a run that was not interrupted completed every HI job and
//                     every LO job it did not drop
//
// Lateness (start - table start) of every dispatch, and release latency
// (wake - table start) of those the thread slept for, are figures, never
// violations: a loaded machine is late.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "verify.h"

namespace Timetable {

struct Figures {
    std::size_t count = 0;
    double median = 0, p99 = 0, max = 0;  // nanoseconds
};

// The median, the 99th percentile (nearest rank) and the maximum.
Figures figuresOf(std::vector<std::int64_t> values);

enum class RunCheckStatus {
    CHECKED,
    UNREADABLE_INSTANCE,
    UNREADABLE_TABLE,
    MALFORMED_TABLE,
    UNREADABLE_RUN,
    MALFORMED_RUN,  // error: the JSON position or the path of the field
};

struct RunCheckResult {
    RunCheckStatus status = RunCheckStatus::UNREADABLE_INSTANCE;
    std::string error;
    std::vector<Violation> violations;  // Violation::table holds "cycle N" (empty for the run file)
    int cycles = 0;
    int switches = 0;
    int completed = 0, dropped = 0;
    bool interrupted = false;
    std::int64_t unitNs = 0;
    Figures lateness, release;
};

RunCheckResult checkRunFiles(const std::string& instancePath, const std::string& tablePath,
                             const std::string& runPath);

}  // namespace Timetable
