// The analysis stage of mcplan without its printing, timed step by step
// (the library's PlanStages): read the instance file, build the engine-access
// instance, derive and trim the EDF-DS tables, run the mixed-criticality
// check. Shared by the benchmark commands that time mcplan's work.
#pragma once

#include <memory>

#include "fix_prio.h"
#include "job.h"

namespace Bench {

struct Analysis {
    double read = 0;
    double delta = 0;
    double tables = 0;
    double check = 0;
    bool schedulable = false;
    JobInstance jobs;  // the instance as read
    std::unique_ptr<FixPrio::FPM> fpm;  // the trimmed tables
};

// Stops the benchmark when the file cannot be read.
void analyse(const char* filename, int delta, int nproc, Analysis* a);

}  // namespace Bench
