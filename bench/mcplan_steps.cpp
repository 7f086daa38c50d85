#include "mcplan_steps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "bench.h"
#include "delta_load.h"
#include "sched_all.h"

namespace Bench {

void analyse(const char* filename, int delta, int nproc, Analysis* a) {
    auto t0 = std::chrono::steady_clock::now();
    if (!a->jobs.read(filename)) {
        fprintf(stderr, "cannot open %s\n", filename);
        exit(1);
    }
    a->all_jobids = a->jobs.getAllJobIds();
    a->read = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    int numjob = a->jobs.numJobs();
    std::set<int> deltaIds;
    JobInstance deltaJobs =
        DeltaLoad::generateDeltaInstance(a->jobs, delta, deltaIds, DeltaLoad::ENGINE_DEADLINE_PLAIN);
    a->delta = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    a->fpm.reset(Sched::EDF::sortPT_EDF_DS_HI(&deltaJobs, true, true));
    for (int crit : {CRIT_LO, CRIT_HI}) {
        std::vector<int>& PT = a->fpm->getPT(crit);
        PT.erase(std::remove_if(PT.begin(), PT.end(), [numjob](int id) { return id >= numjob; }), PT.end());
    }
    a->tables = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    a->schedulable =
        Sched::checkMCSchedulability(&a->jobs, a->fpm.get(), &a->all_jobids, &a->all_jobids, nullptr, nproc);
    a->check = secondsSince(t0);
}

}  // namespace Bench
