// The analysis behind the time tables as one value: built once from an
// instance, an engine time and a processor count, it holds the engine-access
// instance, the LO and HI priority tables, the verdict of the
// mixed-criticality check with the scenario that decides it, and, when asked,
// the LO and HI* time tables. mcplan, mctable, the experiment runner, the
// Python module and the fuzz targets all analyse through it; the steps
// themselves are those of plan_stages.h.
//
// Each part is computed on first use and kept, in the order the steps depend
// on each other (tables, verdict, time tables), so a caller may print between
// them. The processor count is clamped inside (plan_stages.cpp says why): any
// count up to INT_MAX costs no more memory than the job count. A failed check
// in a step (an engine time that does not fit, a broken instance) stops as
// failed checks do; under Check::ThrowOnFailure it throws and the plan is
// left as it was before the step.
//
// The plan refers to the instance it was built from; the instance must
// outlive it and stay unchanged.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "fix_prio.h"
#include "job.h"
#include "plan_stages.h"
#include "sched_all.h"

class Plan {
public:
    // The engine-access instance and both priority tables.
    // O(that of PlanStages::trimmedTables).
    Plan(JobInstance& jobs, int delta, int processors);

    // The same instance, engine time and priority tables (shared, not
    // derived again) for another processor count; nothing else is kept.
    Plan withProcessors(int processors) const;

    JobInstance& jobs() const { return *mJobs; }
    int delta() const { return mDelta; }
    int processors() const { return mProcessors; }

    // The engine-access instance: the jobs as read, then one engine job per
    // job (ids from jobs().numJobs() on, listed in engineIds()).
    const JobInstance& engineInstance() const { return mTables->engine; }
    const std::set<int>& engineIds() const { return mTables->engineIds; }

    // The priority tables trimmed to the jobs as read.
    FixPrio::FPM& priorityTables() const { return *mTables->fpm; }
    const std::vector<int>& loPriorities() const { return mTables->fpm->getPT(CRIT_LO); }
    const std::vector<int>& hiPriorities() const { return mTables->fpm->getPT(CRIT_HI); }

    // The scenario that decides the check: Sched::ALL_SCENARIOS_PASS,
    // Sched::LO_SCENARIO or the id of the overrunning HI job whose scenario
    // fails. The overrun scenarios run on `threads` threads (0:
    // Sched::scenarioThreads()); the first call decides, later calls answer
    // the kept verdict.
    int decidingScenario(unsigned threads = 0);
    bool schedulable(unsigned threads = 0) { return decidingScenario(threads) == Sched::ALL_SCENARIOS_PASS; }

    // What happened in one scenario of the check, run again on its own.
    PlanStages::ScenarioOutcome scenarioOutcome(int scenario) const;

    // The time tables, each generated on its first call: the LO table, then
    // the HI* table replaying it (generated first when not yet). A table that
    // was not generated keeps what its simulation recorded so far.
    bool generateLOTable();
    bool generateHITable();
    // Both tables.
    const PlanStages::TimeTables& timeTables();
    // What the table steps called so far made (nothing before the first).
    const PlanStages::TimeTables& timeTablesSoFar() const { return *mTimeTables; }

private:
    struct Tables {
        Tables(JobInstance& jobs, int delta);
        std::set<int> engineIds;  // before `engine`, which fills it
        JobInstance engine;
        std::unique_ptr<FixPrio::FPM> fpm;
    };
    Plan(JobInstance* jobs, int delta, int processors, std::shared_ptr<Tables> tables);

    JobInstance* mJobs;
    int mDelta;
    int mProcessors;
    std::shared_ptr<Tables> mTables;
    bool mDecided = false;
    int mScenario = Sched::ALL_SCENARIOS_PASS;
    std::unique_ptr<PlanStages::TimeTables> mTimeTables;
    bool mLoDone = false;
    bool mHiDone = false;
};
