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

// Watches a scenario for its first overrun and its first late termination.
class OutcomeWatcher : public Sim::UserCallback {
public:
    OutcomeWatcher(JobInstance& jobs, ScenarioOutcome& out) : mJobs(jobs), mOut(out) {}
    void notify(Sim::Event e) override {
        if (e.type == Sim::WCET_VIO && mOut.overrunJob == NO_JOB_ID) {
            mOut.overrunJob = e.id;
            mOut.switchTime = e.time;
        }
        if (e.type == Sim::TERMINATION && mOut.missedJob == NO_JOB_ID && e.time > mJobs.at(e.id)->deadline) {
            mOut.missedJob = e.id;
            mOut.missedAt = e.time;
        }
    }

private:
    JobInstance& mJobs;
    ScenarioOutcome& mOut;
};

}  // namespace

ScenarioOutcome scenarioOutcome(JobInstance& jobs, FixPrio::FPM& fpm, int numproc, int scenario) {
    ScenarioOutcome out;
    Util::Set<int> all = jobs.getAllJobIds();
    Util::Set<int> overrunning;
    if (scenario >= 0) overrunning.insert(scenario);
    OutcomeWatcher watcher(jobs, out);
    // The check's own settings: LO jobs dropped at the switch, stop at the first miss.
    FixPrio::simulate(&jobs, &all, &fpm, &overrunning, true, &all, &watcher, false, simulatedProcessors(jobs, numproc),
                      nullptr, NO_JOB_ID, nullptr);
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
