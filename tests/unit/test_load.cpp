/*
 * Checks the load figures of JobInstance::getStress and getLoad bit for bit, without a tolerance.
 * Hand-worked cases pin single rules, a second test pins the assertions that stop bad arguments,
 * and a third compares random instances with referenceStress, a slow direct evaluation of the same
 * measure. Both evaluations must round alike, so reordering the arithmetic on one side can fail
 * the tests even if the formula stays mathematically equal.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>

#include "fixtures.h"
#include "job.h"

using Fixtures::FAILED;
using Fixtures::instance;
using Fixtures::windows;

namespace {

// The load measure written as plainly as it is defined: every distinct arrival
// against every later distinct deadline, summing over all ids for each window.
double referenceStress(JobInstance& ji, int lc, bool mixed, int np, std::set<int>* jobids) {
    // Declared at function level because jobids may point to it until the return.
    std::set<int> all;
    if (jobids == nullptr) {
        for (int i = 0; i < ji.size(); ++i) all.insert(i);
        jobids = &all;
    }
    // The copy serves the feasibility check alone; the sums further down read the windows of ji
    // before propagation.
    JobInstance copy(ji);
    // Mixed pulls a HI deadline forward by the difference of the budgets: deadline 10 with budgets
    // 2 and 7 becomes 10 + 2 - 7 = 5. It has to happen before propagation so that predecessors
    // feel the earlier deadline.
    if (mixed)
        for (JobIter it = copy.begin(); it != copy.end(); ++it)
            if (it->criticality >= lc) it->deadline = it->deadline + it->lo_wcet - it->hi_wcet;
    propagateAlapAndAsap(&copy, lc);
    // This looks at the whole instance, so a job outside jobids that cannot fit its window still
    // makes the result DBL_MAX.
    for (JobIter it = copy.begin(); it != copy.end(); ++it)
        if (it->deadline < it->arrival + it->getWCET(lc)) return DBL_MAX;
    // At HI level the windows of LO jobs still enter these sets, although the sum then skips the
    // jobs themselves.
    std::set<int> arrivals, deadlines;
    for (int id : *jobids) {
        arrivals.insert(ji.at(id)->arrival);
        deadlines.insert(ji.at(id)->deadline);
    }
    double load = 0;
    for (int a : arrivals) {
        for (int d : deadlines) {
            if (d <= a) continue;
            double total_time = 0;
            int total_jobs = 0;
            for (int id : *jobids) {
                Job* j = ji.at(id);
                if (j->criticality >= lc && j->arrival >= a && j->deadline <= d) {
                    total_time += j->getWCET(lc);
                    total_jobs++;
                }
            }
            // Three jobs of budget 4 in window 0-10 on two processors give 2 * 12 / (10 * 2) =
            // 1.2. A window with no counted job gives 0/0, a NaN, and the comparison that follows
            // is false for it.
            double load_cand = (np * total_time) / ((d - a) * Util::minimum(total_jobs, np));
            if (load_cand > load) load = load_cand;
        }
    }
    return load;
}

// Equal bits are stricter than ==, which takes 0.0 and -0.0 for the same; memcpy reads them
// without breaking the aliasing rules.
std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

TEST(Load, WorkedExamples) {
    const Job lo4(0, 10, CRIT_LO, 4, 4);
    // In "nested windows" the window 0-10 holds 4 + 3 units, 0.7, and beats 5-10 with 3/5 = 0.6.
    // In the mixed case without room, the HI deadline becomes 5, its LO budget 2 leaves the
    // predecessor a deadline of 3, and 3 is less than its budget 4.
    struct Case {
        const char* what;
        JobInstance ji;
        int crit;
        bool mixed;
        int np;
        std::set<int> ids;  // empty: all jobs (null pointer)
        double expected;
    } cases[] = {
        {"empty instance", instance({}), CRIT_LO, false, 1, {}, 0},
        {"one job", instance({lo4}), CRIT_LO, false, 1, {}, 0.4},
        {"one job, two processors", instance({lo4}), CRIT_LO, false, 2, {}, 0.8},
        {"three jobs, two processors", instance({lo4, lo4, lo4}), CRIT_LO, false, 2, {}, 1.2},
        {"nested windows", instance({lo4, Job(5, 10, CRIT_LO, 3, 3)}), CRIT_LO, false, 1, {}, 0.7},
        {"HI level: LO job not summed", instance({lo4, Job(5, 10, CRIT_HI, 1, 3)}), CRIT_HI, false, 1, {}, 0.6},
        {"LO level: LO budgets of all", instance({lo4, Job(5, 10, CRIT_HI, 1, 3)}), CRIT_LO, false, 1, {}, 0.5},
        {"HI level, only a LO job's windows: 0/0 never wins", instance({lo4, Job(5, 10, CRIT_HI, 1, 3)}), CRIT_HI,
         false, 1, {0}, 0},
        {"subset of ids", instance({lo4, Job(5, 10, CRIT_LO, 3, 3)}), CRIT_LO, false, 1, {1}, 0.6},
        {"infeasible after propagation", instance({Job(0, 10, CRIT_LO, 6, 6), Job(0, 10, CRIT_LO, 6, 6)}, {Arc(0, 1)}),
         CRIT_LO, false, 1, {}, DBL_MAX},
        {"infeasible job outside the ids still counts",
         instance({Job(0, 10, CRIT_LO, 6, 6), Job(0, 10, CRIT_LO, 6, 6), lo4}, {Arc(0, 1)}), CRIT_LO, false, 1, {2},
         DBL_MAX},
        {"windows as they stand, not as propagated",
         instance({Job(0, 10, CRIT_LO, 3, 3), Job(0, 10, CRIT_LO, 2, 2)}, {Arc(0, 1)}), CRIT_LO, false, 1, {}, 0.5},
        {"mixed fits: equals the LO load",
         instance({Job(0, 10, CRIT_LO, 3, 3), Job(0, 10, CRIT_HI, 2, 5)}, {Arc(0, 1)}), CRIT_LO, true, 1, {}, 0.5},
        {"mixed: the shortened HI deadline leaves the predecessor no room",
         instance({Job(0, 10, CRIT_LO, 4, 4), Job(0, 10, CRIT_HI, 2, 7)}, {Arc(0, 1)}), CRIT_LO, true, 1, {}, DBL_MAX},
        {"the same without mixed", instance({Job(0, 10, CRIT_LO, 4, 4), Job(0, 10, CRIT_HI, 2, 7)}, {Arc(0, 1)}),
         CRIT_LO, false, 1, {}, 0.6},
        {"mixed: a HI deadline at the top of the int range", instance({Job(0, INT_MAX, CRIT_HI, 1, 2)}), CRIT_LO, true,
         1, {}, 1.0 / INT_MAX},
    };
    for (Case& c : cases) {
        std::string before = windows(c.ji);
        double load = c.ji.getStress(c.crit, c.mixed, c.np, c.ids.empty() ? nullptr : &c.ids);
        EXPECT_EQ(bits(load), bits(c.expected)) << c.what << ": " << load;
        EXPECT_EQ(windows(c.ji), before) << c.what << ": the instance must not change";
        // getLoad takes neither a processor count nor ids, so it is comparable just where the case
        // uses one processor and all jobs.
        if (c.np == 1 && c.ids.empty()) {
            EXPECT_EQ(bits(c.ji.getLoad(c.crit, c.mixed)), bits(load)) << c.what;
        }
    }
}

TEST(Load, Checks) {
    JobInstance ji = instance({Job(0, 10, CRIT_LO, 4, 4)});
    // With one job, id 0 is valid and id 1 equals the size, the smallest id that must be refused.
    std::set<int> tooLarge{0, 1};
    EXPECT_EXIT(ji.getStress(CRIT_LO, false, 1, &tooLarge), testing::ExitedWithCode(FAILED),
                "double JobInstance::getStress\\(int, bool, int, std::set<int.*\\*\\): Assertion `\\*it < this->size\\(\\) && "
                "\"GetStress\\(\\) an id in jobids is greater than the instance size!! \"' failed");
    // A negative id is expected to be stopped by a different check from the one that reports too
    // large an id.
    std::set<int> negative{-1};
    EXPECT_EXIT(ji.getStress(CRIT_LO, false, 1, &negative), testing::ExitedWithCode(FAILED),
                "Assertion `id>=0 && \\(unsigned\\) id < mVector.size\\(\\)' failed");
    EXPECT_EXIT(ji.getStress(CRIT_HI, true, 1, nullptr), testing::ExitedWithCode(FAILED),
                "Assertion `\\(!mixed \\|\\| load_criticality==CRIT_LO\\) && \"mixed defined only for LO!\"' failed");
    EXPECT_EXIT(ji.getLoad(3, false), testing::ExitedWithCode(FAILED),
                "Assertion `criticality==CRIT_LO \\|\\| criticality == CRIT_HI' failed");
}

// The measure computed by sweeps must print the same bytes as the plain
// definition: equal bit patterns on random instances, for both levels, mixed,
// several processor counts and subsets of ids.
TEST(Load, SameValuesAsThePlainDefinition) {
    // The fixed seed lets a failing round be repeated.
    std::mt19937 rng(5);
    int finite = 0, infeasible = 0;
    // Small instances, then some of up to 70 jobs with many distinct times,
    // where the largest window is found in several steps.
    for (int round = 0; round < 560; ++round) {
        // The first rounds have 0 to 13 jobs, so empty instances occur too; the later ones have 20
        // to 69.
        const int n = round < 500 ? rng() % 14 : 20 + rng() % 50;
        JobInstance ji;
        for (int i = 0; i < n; ++i) {
            bool hi = rng() % 2;
            int lo = 1 + rng() % 4;
            int hiBudget = hi ? lo + rng() % 4 : lo;
            int span = round < 500 ? 16 : 300;
            int a = rng() % span;
            // The window is at least hiBudget long, so a job alone fits even when mixed shortens
            // its deadline; infeasible instances come from the arcs.
            ji.insert(Job(a, a + hiBudget + rng() % (span + 4), hi ? CRIT_HI : CRIT_LO, lo, hiBudget));
        }
        for (int x = 0; x < n; ++x)
            for (int y = x + 1; y < n; ++y)
                if (rng() % (round < 500 ? 8 : 200) == 0) ji.insert(Arc(x, y));
        // The subset can be empty, which differs from the null pointer that stands for all jobs.
        std::set<int> subset;
        for (int i = 0; i < n; ++i)
            if (rng() % 2) subset.insert(i);
        const struct {
            int crit;
            bool mixed;
        } modes[] = {{CRIT_LO, false}, {CRIT_HI, false}, {CRIT_LO, true}};
        for (const auto& m : modes) {
            for (int np = 1; np <= 3; ++np) {
                // The cast gives both list elements one type, without which the loop's list type
                // could not be deduced.
                for (std::set<int>* ids : {static_cast<std::set<int>*>(nullptr), &subset}) {
                    double expected = referenceStress(ji, m.crit, m.mixed, np, ids);
                    double actual = ji.getStress(m.crit, m.mixed, np, ids);
                    ASSERT_EQ(bits(actual), bits(expected))
                        << "round " << round << " crit " << m.crit << " mixed " << m.mixed << " np " << np
                        << (ids ? " subset" : " all") << ": " << actual << " vs " << expected;
                    (expected == DBL_MAX ? infeasible : finite)++;
                }
            }
        }
    }
    // Both outcomes must be well represented, or the comparison proves little.
    EXPECT_GT(finite, 4000);
    // There are 560 * 3 * 3 * 2 = 10080 comparisons, so the two bounds together ask for 5500 of
    // them.
    EXPECT_GT(infeasible, 1500);
}
