#include "mcplan_steps.h"

#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "plan_steps.h"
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
    JobInstance deltaJobs = PlanSteps::engineAccessInstance(a->jobs, delta);
    a->delta = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    a->fpm = PlanSteps::trimmedTables(&deltaJobs, a->jobs.numJobs());
    a->tables = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    a->schedulable = PlanSteps::decidingScenario(&a->jobs, a->fpm.get(), nproc) == Sched::ALL_SCENARIOS_PASS;
    a->check = secondsSince(t0);
}

}  // namespace Bench
