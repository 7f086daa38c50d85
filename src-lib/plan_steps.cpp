/*
 * Derives priority tables for a job set and simulates with them, in free functions that keep no
 * state between calls. The tables come from an instance extended with engine jobs and are cut back
 * to the original ids, so the check and both time tables work on the original jobs. The LO table
 * must be generated before the HI one, which reads what it left in the shared TimeTables.
 */
#include "plan_steps.h"

#include <algorithm>
#include <set>
#include <vector>

#include "delta_load.h"
#include "sched_all.h"
#include "vesk_simulator.h"

namespace PlanSteps {

namespace {

// Removes the engine jobs (ids numjob and up) from a table, keeping the order.
void trimToInstance(std::vector<int>& PT, int numjob) {
    // With numjob 3, the order 4, 1, 3, 0, 2 becomes 1, 0, 2.
    PT.erase(std::remove_if(PT.begin(), PT.end(), [numjob](int id) { return id >= numjob; }), PT.end());
}

}  // namespace

JobInstance engineAccessInstance(const JobInstance& jobs, int delta) {
    // Filled by the transform and then dropped, since trimming goes by id range alone.
    std::set<int> deltaIds;
    return DeltaLoad::generateDeltaInstance(jobs, delta, deltaIds, DeltaLoad::ENGINE_DEADLINE_PLAIN);
}

std::unique_ptr<FixPrio::FPM> trimmedTables(JobInstance* deltaJobs, int numjob) {
    std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(deltaJobs, true, true));
    trimToInstance(fpm->getPT(CRIT_LO), numjob);
    trimToInstance(fpm->getPT(CRIT_HI), numjob);
    return fpm;
}

std::unique_ptr<FixPrio::FPM> deriveTables(const JobInstance& jobs, int delta) {
    JobInstance deltaJobs = engineAccessInstance(jobs, delta);
    // Three jobs give an extended instance of six, so 6 / 2 = 3 keeps ids 0 to 2.
    return trimmedTables(&deltaJobs, deltaJobs.numJobs() / 2);  // one engine job per job
}

int decidingScenario(JobInstance* jobs, FixPrio::FPM* fpm, int numproc) {
    Util::Set<int> all_jobids = jobs->getAllJobIds();
    return Sched::firstFailingScenario(jobs, fpm, &all_jobids, &all_jobids, nullptr, numproc);
}

bool generateLOTable(JobInstance* jobs, FixPrio::FPM* fpm, int numproc, int delta, TimeTables* tt) {
    Util::Set<int> all_jobids = jobs->getAllJobIds();
    // Stays empty, so no job overruns while the LO table is built.
    Util::Set<int> sw_to_hi_jobids;
    return VeskSimulator::simulateVesk(jobs, &all_jobids, fpm, &sw_to_hi_jobids, true, &all_jobids, tt->mapper,
                                       nullptr, true, numproc, &tt->intjobs, NO_JOB_ID, &tt->LOevents, delta);
}

bool generateHITable(JobInstance* jobs, FixPrio::FPM* fpm, int numproc, int delta, TimeTables* tt) {
    Util::Set<int> all_jobids = jobs->getAllJobIds();
    // Here the full job set is passed, so every job may overrun.
    return VeskSimulator::simulateTTVesk(jobs, &all_jobids, fpm, &tt->LOevents, &all_jobids, &all_jobids,
                                         tt->mapperTT, tt->mapper, nullptr, true, numproc, &tt->intjobs, NO_JOB_ID,
                                         delta);
}

}  // namespace PlanSteps
