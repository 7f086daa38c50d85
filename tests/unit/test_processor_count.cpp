#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "generated_instances.h"
#include "plan.h"
#include "plan_stages.h"
#include "sched_all.h"
#include "vesk_simulator.h"

namespace {

// A time table as plain values: per job its (resource, start, end) entries.
std::map<int, std::vector<std::tuple<int, int, int>>> entries(const VeskMapper& m) {
    std::map<int, std::vector<std::tuple<int, int, int>>> out;
    m.forEachJob([&](int id, const std::vector<VeskMapper::procExe>& intervals) {
        for (const VeskMapper::procExe& e : intervals) out[id].emplace_back(e.proc, e.startT, e.endT);
    });
    return out;
}

// The plan simulates no more processors than the instance has jobs. Each of
// its steps with INT_MAX processors must give what the simulations give when
// run directly with a few more processors than jobs (where nothing is
// capped), for schedulable instances and for ones that are not, and in
// little memory.
TEST(ProcessorCount, ACountBeyondTheJobsGivesTheSameResultsAsOneJustAbove) {
    std::vector<JobInstance> instances;
    struct Shape {
        int layers, width, arcs;
        double utilisation, slack;  // light and wide, or heavy and tight
    };
    const Shape shapes[] = {{1, 6, 0, 0.25, 0.5}, {3, 3, 2, 0.25, 0.5}, {2, 5, 3, 1.5, 0.2},
                            {3, 4, 2, 2.0, 0.0}, {4, 3, 2, 1.0, 0.0}};
    for (const Shape& shape : shapes) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            Experiment::PointParams p;
            p.shape.kind = Experiment::ShapeKind::LAYERED;
            p.shape.layers = shape.layers;
            p.shape.width = shape.width;
            p.shape.arcs_per_job = shape.arcs;
            p.utilisation = shape.utilisation;
            p.slack = shape.slack;
            p.horizon = 100;
            instances.push_back(generatedInstance(p, seed, 2));
        }
    }
    // Not schedulable on any number of processors: J2 misses its deadline when
    // J1 overruns; and the same with a LO job beside them.
    instances.push_back(Fixtures::instance({Job(0, 10, 2, 3, 8), Job(0, 10, 2, 2, 4)}, {Arc(0, 1)}));
    instances.push_back(
        Fixtures::instance({Job(0, 12, 2, 3, 8), Job(0, 12, 2, 2, 5), Job(0, 12, 1, 4, 4)}, {Arc(0, 1)}));
    int schedulable = 0, unschedulable = 0;
    for (JobInstance& jobs : instances) {
        const int n = jobs.numJobs();
        for (int delta : {1, 2}) {
            SCOPED_TRACE(std::to_string(n) + " jobs, instance " + std::to_string(&jobs - &instances[0]) +
                         ", delta " + std::to_string(delta));
            Plan plan(jobs, delta, INT_MAX);
            FixPrio::FPM* fpm = &plan.priorityTables();
            Util::Set<int> all = jobs.getAllJobIds();
            for (int above : {1, 7}) {
                int direct = Sched::firstFailingScenario(&jobs, fpm, &all, &all, nullptr, n + above);
                EXPECT_EQ(plan.decidingScenario(), direct);
                if (direct != Sched::ALL_SCENARIOS_PASS) {
                    ++unschedulable;
                    continue;
                }
                ++schedulable;
                bool lo = plan.generateLOTable();
                bool hi = plan.generateHITable();
                const PlanStages::TimeTables& capped = plan.timeTables();

                PlanStages::TimeTables wide;
                Util::Set<int> none;
                bool wideLo = VeskSimulator::simulateVesk(&jobs, &all, fpm, &none, true, &all, wide.lo,
                                                          nullptr, true, n + above, &wide.intjobs, NO_JOB_ID,
                                                          &wide.LOevents, delta);
                bool wideHi = VeskSimulator::simulateTTVesk(&jobs, &all, fpm, &wide.LOevents, &all, &all,
                                                            wide.hi, wide.lo, nullptr, true, n + above,
                                                            &wide.intjobs, NO_JOB_ID, delta);
                EXPECT_EQ(lo, wideLo);
                EXPECT_EQ(hi, wideHi);
                EXPECT_EQ(entries(capped.lo), entries(wide.lo));
                EXPECT_EQ(capped.lo.getEngineOrder(), wide.lo.getEngineOrder());
                EXPECT_EQ(entries(capped.hi), entries(wide.hi));
                EXPECT_EQ(capped.hi.getEngineOrder(), wide.hi.getEngineOrder());
            }
        }
    }
    EXPECT_GT(schedulable, 0);
    EXPECT_GT(unschedulable, 0);
}

}  // namespace
