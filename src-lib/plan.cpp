/*
 * Runs each analysis step at most once per plan: construction derives the priority tables, while
 * the verdict and the time tables wait for their first call and are then kept behind a done flag.
 * A flag is set only after its step returns, so a step that throws runs again on the next call.
 */
#include "plan.h"

#include <utility>

Plan::Tables::Tables(JobInstance& jobs, int delta)
    : engine(PlanStages::engineInstance(jobs, delta, engineIds)),
      fpm(PlanStages::trimmedTables(engine, jobs.numJobs())) {}

Plan::Plan(JobInstance& jobs, int delta, int processors)
    : mJobs(&jobs), mDelta(delta), mProcessors(processors), mTables(std::make_shared<Tables>(jobs, delta)),
      mTimeTables(new PlanStages::TimeTables) {}

Plan::Plan(JobInstance* jobs, int delta, int processors, std::shared_ptr<Tables> tables)
    : mJobs(jobs), mDelta(delta), mProcessors(processors), mTables(std::move(tables)),
      mTimeTables(new PlanStages::TimeTables) {}

// The priority tables do not depend on the processor count and are shared; the verdict and time
// tables do, so the new plan starts without them.
Plan Plan::withProcessors(int processors) const { return Plan(mJobs, mDelta, processors, mTables); }

int Plan::decidingScenario(unsigned threads) {
    if (!mDecided) {
        mScenario = PlanStages::decidingScenario(*mJobs, *mTables->fpm, mProcessors, threads);
        mDecided = true;
    }
    return mScenario;
}

PlanStages::ScenarioOutcome Plan::scenarioOutcome(int scenario) const {
    return PlanStages::scenarioOutcome(*mJobs, *mTables->fpm, mProcessors, scenario);
}

bool Plan::generateLOTable() {
    // Tests the done flag, not loGenerated, so a false result is kept too and not simulated again.
    if (!mLoDone) {
        PlanStages::generateLOTable(*mJobs, *mTables->fpm, mProcessors, mDelta, *mTimeTables);
        mLoDone = true;
    }
    return mTimeTables->loGenerated;
}

bool Plan::generateHITable() {
    // The result is ignored: the HI* step runs even when the LO table was not generated.
    generateLOTable();
    if (!mHiDone) {
        PlanStages::generateHITable(*mJobs, *mTables->fpm, mProcessors, mDelta, *mTimeTables);
        mHiDone = true;
    }
    return mTimeTables->hiGenerated;
}

const PlanStages::TimeTables& Plan::timeTables() {
    generateHITable();
    return *mTimeTables;
}
