// The verdict of a library analysis (analyses.h) on one instance, as a
// results row gives it: mcexp's runner and the Python module both answer
// through these functions, so a name gives one verdict everywhere.
//
// Processor counts beyond the job count cost no more than the job count
// (PlanStages::simulatedProcessors). A failed check (an engine time that does
// not fit the jobs) stops as failed checks do.
#pragma once

#include <memory>
#include <string>

#include "analyses.h"
#include "../fix_prio.h"
#include "../job.h"

class Plan;

namespace Experiment {

struct LibraryVerdict {
    bool schedulable = false;
    // The scenario that decides a failed mixed-criticality check ("LO" or the
    // overrunning HI job's name); empty otherwise.
    std::string deciding;
};

// Whether a failed check's condition says a job's window cannot hold its
// engine time and budget (no schedule with engine access exists).
bool isWindowCheck(const std::string& condition);

// The deciding value of a verdict whose windows cannot hold engine time and budgets.
extern const char* const WINDOWS_DECIDE;
// The deciding value of a `tables` verdict whose check passed without both time tables.
extern const char* const TABLES_DECIDE;

// The deciding-scenario text of a Sched::firstFailingScenario result.
std::string decidingName(int scenario);

// The EDF tables of an EDF_CHECK analysis, built from the instance as read.
// They do not depend on the processor count.
std::unique_ptr<FixPrio::FPM> edfTables(const LibraryAnalysis& a, JobInstance& jobs);

// The verdict of an EDF_CHECK analysis (with its tables from edfTables) or of
// an EDF_ALL_HI one (`tables` unused) on m processors; the overrun scenarios
// run on `threads` threads (0: every CPU the process may use).
LibraryVerdict edfVerdict(const LibraryAnalysis& a, JobInstance& jobs, FixPrio::FPM* tables, int m,
                          unsigned threads);

// The verdict of any library analysis on m processors and engine time delta,
// as the experiment runner gives it. `check` and `tables` on windows that
// cannot hold the engine time give "windows"; other failed checks are thrown.
LibraryVerdict libraryVerdict(const LibraryAnalysis& a, JobInstance& jobs, int m, int delta, unsigned threads);

}  // namespace Experiment
