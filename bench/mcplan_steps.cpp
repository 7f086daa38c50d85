/*
 * Runs the analysis steps in a fixed order, since each needs earlier results, and stores the
 * seconds each took in the caller's Analysis.
 */
#include "mcplan_steps.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "bench.h"
#include "plan_stages.h"

namespace Bench {

void analyse(const char* filename, int delta, int nproc, Analysis* a) {
    auto t0 = std::chrono::steady_clock::now();
    if (!a->jobs.read(filename)) {
        fprintf(stderr, "cannot open %s\n", filename);
        exit(1);
    }
    a->read = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    std::set<int> deltaIds;
    JobInstance deltaJobs = PlanStages::engineInstance(a->jobs, delta, deltaIds);
    a->delta = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    // Built from the engine-access instance but given the original job count, because the check
    // below pairs these tables with the original jobs.
    a->fpm = PlanStages::trimmedTables(deltaJobs, a->jobs.numJobs());
    a->tables = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    a->schedulable = PlanStages::checkSchedulable(a->jobs, *a->fpm, nproc);
    a->check = secondsSince(t0);
}

}  // namespace Bench
