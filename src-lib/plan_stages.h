// The analysis behind the time tables, step by step, without printing: the
// engine-access instance, its EDF-DS priority tables trimmed to the jobs as
// read, the mixed-criticality check, and the LO and HI* time tables with
// engine access, and the chart of a time table. mcplan prints between the
// steps; other programs, the fuzz targets and the benchmarks call the same
// steps.
//
// Processor counts: the simulations run on min(numproc, jobs) processors;
// processors beyond the job count are never used (plan_stages.cpp says why),
// so any count up to INT_MAX costs no more memory than the job count.
//
// Cost: engineInstance O(n + arcs); trimmedTables that of sortPT_EDF_DS_HI;
// checkSchedulable that of checkMCSchedulability; the time tables that of
// simulateVesk and simulateTTVesk; timeTableChart O(rows + executions + n).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fix_prio.h"
#include "ganttChart.h"
#include "job.h"
#include "simevent.h"
#include "vesk_mapper.h"

namespace PlanStages {

// The engine-access instance with the plain engine-deadline rule: the jobs as
// read (ids 0 .. n-1), then one engine job per job (ids n and up, listed in
// `engineIds`). A delta that does not fit stops in the transform's checks.
JobInstance engineInstance(JobInstance& jobs, int delta, std::set<int>& engineIds);

// The processors the simulations need for `numproc` processors: no more than
// the instance has jobs (a count below 1 is passed on as it is).
int simulatedProcessors(JobInstance& jobs, int numproc);

// The LO and HI tables of the engine-access instance (density separation,
// shortened HI deadlines), each trimmed in place to the ids below `numjob`,
// keeping the priority order.
std::unique_ptr<FixPrio::FPM> trimmedTables(JobInstance& deltaJobs, int numjob);

// Both steps above for an instance as read.
std::unique_ptr<FixPrio::FPM> priorityTables(JobInstance& jobs, int delta);

// The mixed-criticality check on the instance as read, every job simulated
// and checked.
bool checkSchedulable(JobInstance& jobs, FixPrio::FPM& fpm, int numproc);

// The same check, answering the scenario that decides it
// (Sched::firstFailingScenario): Sched::ALL_SCENARIOS_PASS when the instance
// is schedulable. The overrun scenarios run on `threads` threads (0:
// Sched::scenarioThreads()).
int decidingScenario(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, unsigned threads = 0);

// How a scenario of the check went: the job that overran its LO budget and
// when (the switch to HI behaviour), the first job that finished after its
// deadline (NO_JOB_ID / NO_TIME where there is none), and what ran where:
// every stretch of a job on a processor as the check simulated it (without
// the engine; processors 0-based), up to the end of the run, a job still
// running then cut there.
struct ScenarioOutcome {
    struct Run {
        int job;
        int processor;
        int start;
        int end;
    };
    int overrunJob = NO_JOB_ID;
    int switchTime = NO_TIME;
    int missedJob = NO_JOB_ID;
    int missedAt = NO_TIME;  // when the missed job finished
    std::vector<Run> runs;   // in the order they ended
};

// Runs one scenario of the check again on its own, as the check runs it
// (`scenario` is Sched::LO_SCENARIO or the id of the overrunning HI job), and
// reports what happened in it. O(one scenario's simulation).
ScenarioOutcome scenarioOutcome(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, int scenario);

// The two time tables and what their simulations share.
struct TimeTables {
    Util::Set<int> intjobs;   // handed to both simulations, never read
    Sim::EventList LOevents;  // the LO table's schedule
    VeskMapper lo;            // the LO time table
    VeskMapper hi;            // the HI* time table, replaying `lo`
    bool loGenerated = false;
    bool hiGenerated = false;
};

// The LO time table: no job overruns, every job checked, LO jobs dropped at a
// switch. True when it was generated; a table that was not keeps what its
// simulation recorded so far.
bool generateLOTable(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, int delta, TimeTables& tt);

// The HI* time table from tt.lo (every job may overrun). Call after
// generateLOTable.
bool generateHITable(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, int delta, TimeTables& tt);

// The chart of a time table, ready to draw or dump: one row per resource of
// `table`, and the deadline marks of `jobs`.
GanttChart timeTableChart(const std::string& title, const VeskMapper& table, JobInstance& jobs);

}  // namespace PlanStages
