// The whole work of mcplan on the instance read, through the same plan and
// short of drawing: priority tables from the engine-access instance, the
// mixed-criticality check and, for a schedulable instance, the LO and HI*
// time tables and their charts as text. Settings: "@ <processors> <engine
// time>" (default 2 and 1).
#include <climits>
#include <sstream>

#include "fuzz_input.h"
#include "job.h"
#include "plan.h"
#include "plan_stages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    int nproc = FuzzInput::intSetting(in, 0, 1, 8, 2);
    int delta = FuzzInput::intSetting(in, 1, INT_MIN, INT_MAX, 1);
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        JobInstance jobs;
        if (!jobs.read(file.path())) FuzzInput::finding("a readable file was refused");
        Plan plan(jobs, delta, nproc);
        if (!plan.schedulable()) return;
        const PlanStages::TimeTables& tt = plan.timeTables();
        for (const VeskMapper* table : {&tt.lo, &tt.hi}) {
            std::ostringstream dump;
            dump << PlanStages::timeTableChart("fuzz", *table, jobs);
        }
    });
    return 0;
}
