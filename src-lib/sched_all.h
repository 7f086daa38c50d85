// Schedulability analysis: EDF-DS priority tables, the mixed-criticality
// schedulability check by simulation, LO busy intervals and the one-call EDF
// drivers.
//
//   operation                 cost
//   sortPT_EDF_DS             O(copy + propagation + n log n)
//   sortPT_EDF_DS_HI          twice that
//   checkLOSchedulability     one simulation
//   checkHISchedulability     one simulation
//   checkMCSchedulability     1 + (number of HI jobs) simulations at most
//   computeLOBusyIntervals    one simulation on one processor
#pragma once

#include <functional>
#include <list>
#include <stdexcept>

#include "fix_prio.h"
#include "job.h"
#include "simevent.h"
#include "util.h"

namespace Sched {

// ---------------------------------------------------------------- schedulability check

// True when MCS_DEBUG_SCHED is set (any value, also empty); read on the first
// call only.
bool schedDebug();

// The scenarios of the mixed-criticality check, simulated on `np` processors
// under the tables of `fpm`: `jobids` take part, the deadlines of
// `check_jobids` are tested, `trace` (may be null) observes the runs.
//
// LO behaviour: no job overruns its LO budget.
bool checkLOSchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           FixPrio::SimTrace* trace, int np);
// Job `sw_id` alone overruns its LO budget and causes the switch to HI behaviour.
bool checkHISchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           int sw_id, FixPrio::SimTrace* trace, int np);
// The LO scenario, then one scenario per HI job in increasing id order,
// stopping at the first that fails. With a trace, each scenario gets its own
// named trace: "LO", then "HI-" and the job's name.
// Without trace and debug output the scenarios are evaluated together
// (SCENARIOS_SHARED): each HI scenario starts from the LO run's state where
// its job overruns, on scenarioThreads() threads; the verdict and
// any failed check are those of the sequential order.
bool checkMCSchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           FixPrio::SimTrace* trace, int np);

// Threads for shared scenarios: the CPUs this process may run on (its
// affinity mask), or MCS_THREADS from the environment when that is a smaller
// positive number. At least 1.
unsigned scenarioThreads();

// ---------------------------------------------------------------- interrupting the check

// What the check throws when the interrupt test of its thread says stop.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// While alive, the mixed-criticality check running on this thread asks `stop`
// between scenarios (at most every `interval_ms` milliseconds) and throws
// Interrupted when it answers true; scenarios queued on other threads are
// then dropped. For callers that must stay interruptible, such as an
// interpreter waiting for Ctrl-C. Nests: the innermost test holds.
class InterruptTest {
public:
    explicit InterruptTest(std::function<bool()> stop, int interval_ms = 100);
    ~InterruptTest();
    InterruptTest(const InterruptTest&) = delete;
    InterruptTest& operator=(const InterruptTest&) = delete;

private:
    friend void checkInterrupt();
    std::function<bool()> mStop;
    int mIntervalMs;
    long long mLastNs = 0;
    InterruptTest* mOuter;
};

// Asks this thread's interrupt test when one is installed and due; throws Interrupted.
void checkInterrupt();

enum ScenarioEvaluation {
    SCENARIOS_AUTO,        // shared unless there is a trace or debug output
    SCENARIOS_SEQUENTIAL,  // every scenario simulated from time 0, in order
    SCENARIOS_SHARED       // as described above; requires no trace and no debug output
};
// The same check, evaluated as asked, on `threads` threads for shared
// scenarios (0: scenarioThreads()).
bool checkMCSchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           FixPrio::SimTrace* trace, int np, ScenarioEvaluation how, unsigned threads = 0);
// The results of firstFailingScenario besides the id of a failing HI job.
const int ALL_SCENARIOS_PASS = -2;  // schedulable
const int LO_SCENARIO = -1;         // the LO scenario fails
// The scenarios of checkMCSchedulability, run alike; the result names the one
// that decides the verdict: LO_SCENARIO, the id of the first HI job whose
// overrun scenario fails, or ALL_SCENARIOS_PASS.
int firstFailingScenario(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                         FixPrio::SimTrace* trace, int np, ScenarioEvaluation how = SCENARIOS_AUTO,
                         unsigned threads = 0);

// ---------------------------------------------------------------- LO busy intervals

// A stretch of time during which some job has arrived and not terminated, with
// the jobs that arrived in it.
struct BusyInterval {
    Util::Set<int> jobids;
    Util::IInterval time_range;  // first arrival to last termination
};

// Busy intervals in order of completion.
class BusyIntervalList : public std::list<BusyInterval> {
   public:
    // One line per interval: "Time interval:  [ 0, 7 ]; Jobs:  { 0 2  } ".
    void print_intervals();
};

// Observer building busy intervals from arrivals and terminations: an interval
// opens at an arrival that finds no active job and closes at the termination
// that leaves none.
class BusyIntervalCallback final : public Sim::UserCallback {
   public:
    explicit BusyIntervalCallback(BusyIntervalList* busy_list);
    void notify(Sim::Event event) override;

   private:
    Util::Set<int> mActiveJobs;  // arrived, not terminated
    BusyIntervalList* mList;     // finished intervals go here; not owned
    BusyInterval mInterval;      // the interval being built
};

// The busy intervals of the jobs `jobids` in LO behaviour on one processor,
// scheduled by id (smallest first). The caller owns the list.
BusyIntervalList* computeLOBusyIntervals(JobInstance* jobs, Util::Set<int>* jobids);

// ---------------------------------------------------------------- EDF-DS

namespace EDF {

// The EDF-DS order: with density separation, a job whose density (budget of
// `criticality` over its window) is above 0.85 comes before every job whose
// density is not; otherwise, and within each class, earlier deadline first,
// then HI before LO, then the smaller id. A density that is not a number (a
// zero budget in an empty window) counts as not above, so the order stays a
// strict weak order for every input.
class CompareEDF_DS {
   public:
    CompareEDF_DS(bool density_separation, int crit);

    double getDensity(Job job);
    bool operator()(Job j1, Job j2);

    const bool m_density_separation;
    int criticality;  // CRIT_LO or CRIT_HI: the budget getDensity uses
};

// Both builders work on copies of *jobs and return a table map the caller owns.
// Each table lists every job, sorted by EDF-DS after ALAP propagation.
//
// One table for LO and HI behaviour: LO arcs and budgets; with
// `modified_deadline`, the deadline of every HI job is first moved earlier by
// hi_wcet - lo_wcet.
FixPrio::FPM* sortPT_EDF_DS(JobInstance* jobs, bool density_separation, bool modified_deadline);
// That table as the LO table, and a HI table from the HI arcs and budgets on
// the deadlines as given; the simulation switches tables at the LO->HI switch.
FixPrio::FPM* sortPT_EDF_DS_HI(JobInstance* jobs, bool density_separation, bool modified_deadline);

// One simulation under sortPT_EDF_DS in which every HI job may overrun; all
// jobs simulated and checked. `fpm` is not read.
bool run(JobInstance* jobs, FixPrio::FPM* fpm, int nproc, bool density_separation, FixPrio::SimTrace* trace,
         bool modified_deadline);
// The mixed-criticality check under sortPT_EDF_DS_HI (`two_tables`) or
// sortPT_EDF_DS; all jobs simulated and checked. `fpm` is not read.
bool run_Drop(JobInstance* jobs, FixPrio::FPM* fpm, int nproc, bool density_separation, FixPrio::SimTrace* trace,
              bool modified_deadline, bool two_tables);

}  // namespace EDF

}  // namespace Sched
