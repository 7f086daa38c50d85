#include "plan_stages.h"

#include <algorithm>
#include <vector>

#include "delta_load.h"
#include "sched_all.h"
#include "vesk_simulator.h"

namespace PlanStages {

namespace {

// Removes the engine jobs (ids numjob and up) from a table, keeping the order.
void trimToInstance(std::vector<int>& PT, int numjob) {
    PT.erase(std::remove_if(PT.begin(), PT.end(), [numjob](int id) { return id >= numjob; }), PT.end());
}

}  // namespace

// The processors the simulations need for `numproc` processors: no more than
// the instance has jobs. At most one job per processor runs at a time, and
// each simulation puts a job on the lowest-numbered idle processor (the
// fixed-priority one places the ready jobs on processors 0, 1, ... in priority
// order at every time point; the HI* table keeps the LO table's processors),
// so a processor numbered at or beyond the job count is never used. Nothing
// these steps produce shows an idle processor: no observer is attached, the
// tables hold the used processors only, the interference set is never read,
// and the debug lines that walk every processor come only when every
// processor is busy. The results are the same, the memory O(jobs) instead of
// O(numproc). A count below 1 is passed on as it is.
int simulatedProcessors(JobInstance& jobs, int numproc) {
    return std::min(numproc, std::max(1, jobs.numJobs()));
}

JobInstance engineInstance(JobInstance& jobs, int delta, std::set<int>& engineIds) {
    return DeltaLoad::generateDeltaInstance(jobs, delta, engineIds, DeltaLoad::ENGINE_DEADLINE_PLAIN);
}

std::unique_ptr<FixPrio::FPM> trimmedTables(JobInstance& deltaJobs, int numjob) {
    std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&deltaJobs, true, true));
    trimToInstance(fpm->getPT(CRIT_LO), numjob);
    trimToInstance(fpm->getPT(CRIT_HI), numjob);
    return fpm;
}

std::unique_ptr<FixPrio::FPM> priorityTables(JobInstance& jobs, int delta) {
    std::set<int> engineIds;
    JobInstance deltaJobs = engineInstance(jobs, delta, engineIds);
    return trimmedTables(deltaJobs, jobs.numJobs());
}

bool checkSchedulable(JobInstance& jobs, FixPrio::FPM& fpm, int numproc) {
    return decidingScenario(jobs, fpm, numproc) == Sched::ALL_SCENARIOS_PASS;
}

int decidingScenario(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, unsigned threads) {
    Util::Set<int> all = jobs.getAllJobIds();
    return Sched::firstFailingScenario(&jobs, &fpm, &all, &all, nullptr, simulatedProcessors(jobs, numproc),
                                       Sched::SCENARIOS_AUTO, threads);
}

namespace {

// Watches a scenario for its first overrun and its first late termination,
// and follows what each processor runs: after the events of each time point
// the simulation reports the job on every processor, processor 0 first.
class OutcomeWatcher : public Sim::UserCallback {
public:
    OutcomeWatcher(JobInstance& jobs, ScenarioOutcome& out, int nproc)
        : mJobs(jobs), mOut(out), mOn(std::max(nproc, 0), NO_JOB_ID), mSince(mOn.size(), 0) {}
    void notify(Sim::Event e) override {
        mLast = e.time;
        if (e.type == Sim::WCET_VIO && mOut.overrunJob == NO_JOB_ID) {
            mOut.overrunJob = e.id;
            mOut.switchTime = e.time;
        }
        if (e.type == Sim::TERMINATION && mOut.missedJob == NO_JOB_ID && e.time > mJobs.at(e.id)->deadline) {
            mOut.missedJob = e.id;
            mOut.missedAt = e.time;
        }
        if (e.type == Sim::SCHEDULED && !mOn.empty()) {
            std::size_t p = mNext;
            mNext = (mNext + 1) % mOn.size();
            if (mOn[p] == e.id) return;
            close(p, e.time);
            mOn[p] = e.id;
            mSince[p] = e.time;
        }
    }
    // The run ended: what still runs is cut at the last event.
    void finish() {
        for (std::size_t p = 0; p < mOn.size(); ++p) close(p, mLast);
    }

private:
    void close(std::size_t p, int t) {
        if (mOn[p] != NO_JOB_ID && mSince[p] < t)
            mOut.runs.push_back(ScenarioOutcome::Run{mOn[p], static_cast<int>(p), mSince[p], t});
        mOn[p] = NO_JOB_ID;
    }

    JobInstance& mJobs;
    ScenarioOutcome& mOut;
    std::vector<int> mOn;     // per processor: the job on it, NO_JOB_ID when idle
    std::vector<int> mSince;  // per processor: since when
    std::size_t mNext = 0;    // the processor the next SCHEDULED event is about
    int mLast = 0;
};

}  // namespace

ScenarioOutcome scenarioOutcome(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, int scenario) {
    ScenarioOutcome out;
    Util::Set<int> all = jobs.getAllJobIds();
    Util::Set<int> overrunning;
    if (scenario >= 0) overrunning.insert(scenario);
    int nproc = simulatedProcessors(jobs, numproc);
    OutcomeWatcher watcher(jobs, out, nproc);
    // The check's own settings: LO jobs dropped at the switch, stop at the first miss.
    FixPrio::simulate(&jobs, &all, &fpm, &overrunning, true, &all, &watcher, false, nproc, nullptr, NO_JOB_ID,
                      nullptr);
    watcher.finish();
    return out;
}

bool generateLOTable(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, int delta, TimeTables& tt) {
    Util::Set<int> all = jobs.getAllJobIds();
    Util::Set<int> none;
    tt.loGenerated = VeskSimulator::simulateVesk(&jobs, &all, &fpm, &none, true, &all, tt.lo, nullptr, true,
                                                 simulatedProcessors(jobs, numproc), &tt.intjobs, NO_JOB_ID,
                                                 &tt.LOevents, delta);
    return tt.loGenerated;
}

bool generateHITable(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, int delta, TimeTables& tt) {
    Util::Set<int> all = jobs.getAllJobIds();
    tt.hiGenerated = VeskSimulator::simulateTTVesk(&jobs, &all, &fpm, &tt.LOevents, &all, &all, tt.hi, tt.lo, nullptr,
                                                   true, simulatedProcessors(jobs, numproc), &tt.intjobs, NO_JOB_ID,
                                                   delta);
    return tt.hiGenerated;
}

GanttChart timeTableChart(const std::string& title, const VeskMapper& table, JobInstance& jobs) {
    GanttChart chart(title, "Time", "Resources");
    table.genResourceMap(chart.res);
    chart.setDeadlines(jobs);
    return chart;
}

}  // namespace PlanStages
