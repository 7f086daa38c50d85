// The analysis steps of the timetable tool as single calls, shared by mcplan,
// the experiment runner and the benchmarks: the trimmed EDF-DS tables of the
// engine-access instance, the mixed-criticality check on the instance as read
// with the scenario that decides it, and the LO and HI* time tables. Nothing
// here prints.
#pragma once

#include <memory>

#include "fix_prio.h"
#include "job.h"
#include "simevent.h"
#include "util.h"
#include "vesk_mapper.h"

namespace PlanSteps {

// The engine-access instance of `jobs` with plain engine deadlines.
JobInstance engineAccessInstance(const JobInstance& jobs, int delta);
// The LO and HI tables of an engine-access instance (EDF-DS with density
// separation and shortened HI deadlines), trimmed to the first `numjob` ids,
// the jobs as read: the engine jobs are removed, the order of the others is kept.
std::unique_ptr<FixPrio::FPM> trimmedTables(JobInstance* deltaJobs, int numjob);
// Both steps: the tables mcplan derives for `jobs` and engine time `delta`.
std::unique_ptr<FixPrio::FPM> deriveTables(const JobInstance& jobs, int delta);

// The mixed-criticality check on the instance as read under `fpm` on `numproc`
// processors, every job simulated and checked. The result is the scenario that
// decides it (Sched::firstFailingScenario): Sched::ALL_SCENARIOS_PASS when
// the instance is schedulable.
int decidingScenario(JobInstance* jobs, FixPrio::FPM* fpm, int numproc);

// The two time tables with engine access and what their simulations share.
struct TimeTables {
    Util::Set<int> intjobs;   // handed to both simulations, never read
    Sim::EventList LOevents;  // the LO table's schedule
    VeskMapper mapper;        // the LO time table
    VeskMapper mapperTT;      // the HI* time table, replaying `mapper`
};

// The LO time table: no job overruns, every job checked. True when generated.
bool generateLOTable(JobInstance* jobs, FixPrio::FPM* fpm, int numproc, int delta, TimeTables* tt);
// The HI* time table from the LO table in `tt` (every job may overrun). True
// when generated. A table that was not generated keeps what its simulation
// recorded so far.
bool generateHITable(JobInstance* jobs, FixPrio::FPM* fpm, int numproc, int delta, TimeTables* tt);

}  // namespace PlanSteps
