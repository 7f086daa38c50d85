/*
 * Checks the passes that tighten job windows along precedence arcs. The budget-aware functions,
 * propagateASAP, propagateALAP and their combination, move an arrival to the latest end of a
 * predecessor and a deadline to the earliest latest start of a successor. The members
 * propagate_arrivals and propagate_deadlines hand on the bare times without adding budgets, and
 * report whether something changed. Results are compared as the text of all windows, arrival and
 * deadline joined by a dash. Worked examples are backed by random graphs checked against a
 * reference that follows a topological order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "fixtures.h"
#include "job.h"

using Fixtures::FAILED;
using Fixtures::instance;
using Fixtures::windows;

namespace {

// J1 HI (lo 2, hi 6), J2 LO (3), J3 HI (lo 1, hi 4); J1->J2->J3 only at LO, J1->J3 at both levels.
JobInstance mixedLevels() {
    // At LO, J3's deadline 50 gives J2 50 - 1 = 49 and J1 49 - 3 = 46, while arrivals become 2 and
    // 2 + 3 = 5. At HI, J3 arrives at 6 and J1 is due at 50 - 4 = 46, so J1's deadline agrees at
    // both levels by coincidence of the numbers.
    return instance({Job(0, 50, CRIT_HI, 2, 6), Job(0, 50, CRIT_LO, 3, 3), Job(0, 50, CRIT_HI, 1, 4)},
                    {Arc(0, 1), Arc(1, 2), Arc(0, 2)});
}

}  // namespace

TEST(BudgetPropagation, WorkedExamples) {
    // Budgets 5, 7 and 9 move the arrivals to 0, 5 and 12. Going backwards from 30, the deadlines
    // become 30, 30 - 9 = 21 and 21 - 7 = 14. ASAP alone touches the arrivals and ALAP alone the
    // deadlines.
    const std::vector<Job> chainJobs = {Job(0, 30, CRIT_LO, 5, 5), Job(0, 30, CRIT_LO, 7, 7), Job(0, 30, CRIT_LO, 9, 9)};
    const std::vector<Arc> chainArcs = {Arc(0, 1), Arc(1, 2)};
    struct Case {
        const char* what;
        JobInstance ji;
        bool (*pass)(JobInstance*, int);
        int crit;
        const char* expected;
    } cases[] = {
        {"chain ASAP", instance(chainJobs, chainArcs), propagateASAP, CRIT_LO, "0-30 5-30 12-30"},
        {"chain ALAP", instance(chainJobs, chainArcs), propagateALAP, CRIT_LO, "0-14 0-21 0-30"},
        {"chain both", instance(chainJobs, chainArcs), propagateAlapAndAsap, CRIT_LO, "0-14 5-21 12-30"},
        {"two predecessors: the later end counts",
         instance({Job(0, 50, CRIT_LO, 3, 3), Job(0, 50, CRIT_LO, 8, 8), Job(0, 50, CRIT_LO, 2, 2)}, {Arc(0, 2), Arc(1, 2)}),
         propagateASAP, CRIT_LO, "0-50 0-50 8-50"},
        {"two successors: the earlier latest start counts",
         instance({Job(0, 50, CRIT_LO, 2, 2), Job(0, 40, CRIT_LO, 5, 5), Job(0, 30, CRIT_LO, 4, 4)}, {Arc(0, 1), Arc(0, 2)}),
         propagateALAP, CRIT_LO, "0-26 0-40 0-30"},
        {"own window already tighter", instance({Job(0, 50, CRIT_LO, 2, 2), Job(9, 20, CRIT_LO, 5, 5)}, {Arc(0, 1)}),
         propagateAlapAndAsap, CRIT_LO, "0-15 9-20"},
        {"LO level: all arcs, LO budgets", mixedLevels(), propagateAlapAndAsap, CRIT_LO, "0-46 2-49 5-50"},
        {"HI level: LO job and its arcs ignored, HI budgets", mixedLevels(), propagateAlapAndAsap, CRIT_HI,
         "0-46 0-50 6-50"},
        {"no arcs", instance({Job(3, 9, CRIT_LO, 2, 2), Job(1, 7, CRIT_HI, 2, 4)}), propagateAlapAndAsap, CRIT_HI,
         "3-9 1-7"},
        {"empty", instance({}), propagateAlapAndAsap, CRIT_LO, ""},
    };
    for (Case& c : cases) {
        // The result is true even for the cases where no window moves, so it must not be read as a
        // sign of change, unlike the result of the member functions tested further down.
        EXPECT_TRUE(c.pass(&c.ji, c.crit));
        EXPECT_EQ(windows(c.ji), c.expected) << c.what;
    }
}

// Windows may become empty or negative; the budget-aware passes do not check.
TEST(BudgetPropagation, LeavesInfeasibleWindowsToTheCaller) {
    JobInstance ji = instance({Job(0, 10, CRIT_LO, 6, 6), Job(0, 10, CRIT_LO, 6, 6)}, {Arc(0, 1)});
    propagateAlapAndAsap(&ji, CRIT_LO);
    // The first deadline is 10 - 6 = 4 and the second arrival 0 + 6 = 6, so both windows are 4
    // long for a budget of 6. A caller has to compare window and budget itself.
    EXPECT_EQ(windows(ji), "0-4 6-10");
}

// Arrivals must equal the longest path from the sources and deadlines the
// latest ends computed in a topological order, on random graphs whose ids are
// not in topological order, at both levels.
TEST(BudgetPropagation, MatchesTopologicalOrderReference) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int n = 1 + rng() % 40;
        std::vector<int> rank(n);  // topological position of each id
        for (int i = 0; i < n; ++i) rank[i] = i;
        std::shuffle(rank.begin(), rank.end(), rng);
        // The inverse of rank, giving the id at each position: rank 2, 0, 1 turns into byRank 1,
        // 2, 0.
        std::vector<int> byRank(n);
        for (int i = 0; i < n; ++i) byRank[rank[i]] = i;
        JobInstance ji;
        for (int i = 0; i < n; ++i) {
            bool hi = rng() % 2;
            int lo = 1 + rng() % 5;
            int a = rng() % 30;
            ji.insert(Job(a, a + 60 + rng() % 40, hi ? CRIT_HI : CRIT_LO, lo, hi ? lo + rng() % 4 : lo));
        }
        // Arcs run from a lower to a higher position, so the graph has no cycle although the ids
        // are shuffled.
        for (int x = 0; x < n; ++x)
            for (int y = x + 1; y < n; ++y)
                if (rng() % 6 == 0) ji.insert(Arc(byRank[x], byRank[y]));
        for (int lvl = CRIT_LO; lvl <= CRIT_HI; ++lvl) {
            JobInstance expected(ji);
            // Going up the order, the arrivals of all predecessors are final before they are used,
            // so one sweep is enough. Going up by id would read values that may still change.
            for (int r = 0; r < n; ++r) {
                Job* j = expected.at(byRank[r]);
                for (int p : expected.getPredecessors(j->id, lvl))
                    j->arrival = std::max(j->arrival, expected.at(p)->arrival + expected.at(p)->getWCET(lvl));
            }
            // Deadlines depend on successors, so the same argument needs the reverse order.
            for (int r = n - 1; r >= 0; --r) {
                Job* j = expected.at(byRank[r]);
                for (int s : expected.getSuccessors(j->id, lvl))
                    j->deadline = std::min(j->deadline, expected.at(s)->deadline - expected.at(s)->getWCET(lvl));
            }
            // Propagation changes the instance in place; the copy keeps ji unchanged for the other
            // level.
            JobInstance actual(ji);
            propagateAlapAndAsap(&actual, lvl);
            ASSERT_EQ(windows(actual), windows(expected)) << "round " << round << " level " << lvl;
        }
    }
}

// Budgets as large as the int range saturate instead of wrapping around.
TEST(BudgetPropagation, HugeBudgetsSaturate) {
    const int big = 2147483647;
    JobInstance ji = instance({Job(0, big, CRIT_LO, big, big), Job(0, big, CRIT_LO, big, big),
                               Job(0, big, CRIT_LO, big, big), Job(0, big, CRIT_LO, big, big)},
                              {Arc(0, 1), Arc(1, 2), Arc(2, 3)});
    propagateAlapAndAsap(&ji, CRIT_LO);
    // From the back, the deadlines are big, big - big = 0, 0 - big = -2147483647, and then a value
    // below the int range, held at -2147483648. Arrivals reach 2147483647 after one step and stay
    // there. The double dash is the separator followed by a minus sign.
    EXPECT_EQ(windows(ji), "0--2147483648 2147483647--2147483647 2147483647-0 2147483647-2147483647");
}

TEST(BudgetPropagation, SimpleAsapPrintsEveryPathWithLoBudgets) {
    JobInstance ji = instance({Job(0, 30, CRIT_HI, 2, 5), Job(0, 30, CRIT_HI, 7, 7), Job(1, 30, CRIT_HI, 1, 3)},
                              {Arc(0, 1), Arc(1, 2), Arc(0, 2)});
    testing::internal::CaptureStdout();
    // Along 0, 1, 2 the LO budgets add up to 2 + 7 = 9, which beats the direct arc with 2 and the
    // job's own arrival 1. HI budgets would give 5 + 7 = 12, although CRIT_HI is passed.
    EXPECT_EQ(simple_computeASAP(&ji, 2, CRIT_HI), 9);
    // Job 0 shows up twice because it is worked out again on each path that reaches it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Current id 2 predecessor 0\n"
              "The ASAP time of job with id 0 is 0\n"
              "Current id 2 predecessor 1\n"
              "Current id 1 predecessor 0\n"
              "The ASAP time of job with id 0 is 0\n"
              "The ASAP time of job with id 1 is 2\n"
              "The ASAP time of job with id 2 is 9\n");
    // The time is returned and not stored, so the windows stay as they were.
    EXPECT_EQ(windows(ji), "0-30 0-30 1-30");
}

TEST(BudgetPropagation, BudgetHelpers) {
    Job j(0, 20, CRIT_HI, 2, 5);
    EXPECT_EQ(getJobWCET(&j, CRIT_LO), 2);
    EXPECT_EQ(getJobWCET(&j, CRIT_HI), 5);
    setJobWCET(&j, CRIT_HI, 6);
    EXPECT_EQ(j.toString(), "0 20 2 2 6");
    // Setting the LO budget also sets the HI budget, here from 6 down to 4, whereas setting the HI
    // budget left the LO one alone.
    setJobWCET(&j, CRIT_LO, 4);
    EXPECT_EQ(j.toString(), "0 20 2 4 4");
}

// Budgets do not shift the times here: an arrival of 10 reaches each later job of the chain as 10,
// not 15 or 20. One call must be enough even where the ids run against the arcs.
TEST(WindowPropagation, OnePassOverTransitiveDependencies) {
    struct Case {
        const char* what;
        JobInstance ji;
        bool arrivals;  // else deadlines
        int crit;
        const char* expected;
    } cases[] = {
        {"chain, first arrives late",
         instance({Job(10, 40, CRIT_LO, 5, 5), Job(0, 40, CRIT_LO, 5, 5), Job(0, 40, CRIT_LO, 5, 5)},
                  {Arc(0, 1), Arc(1, 2)}),
         true, CRIT_LO, "10-40 10-40 10-40"},
        {"ids against the arcs",
         instance({Job(0, 40, CRIT_LO, 5, 5), Job(0, 40, CRIT_LO, 5, 5), Job(10, 40, CRIT_LO, 5, 5)},
                  {Arc(2, 1), Arc(1, 0)}),
         true, CRIT_LO, "10-40 10-40 10-40"},
        {"chain, last due early",
         instance({Job(0, 40, CRIT_LO, 5, 5), Job(0, 40, CRIT_LO, 5, 5), Job(0, 20, CRIT_LO, 5, 5)},
                  {Arc(0, 1), Arc(1, 2)}),
         false, CRIT_LO, "0-20 0-20 0-20"},
        {"HI level ignores the LO job in between",
         instance({Job(0, 40, CRIT_HI, 5, 5), Job(0, 40, CRIT_LO, 5, 5), Job(0, 20, CRIT_HI, 5, 5)},
                  {Arc(0, 1), Arc(1, 2)}),
         false, CRIT_HI, "0-40 0-40 0-20"},
    };
    for (Case& c : cases) {
        auto pass = [&] { return c.arrivals ? c.ji.propagate_arrivals(c.crit) : c.ji.propagate_deadlines(c.crit); };
        // Has to be taken before the pass, which changes the windows; in the HI level case it is
        // false, as the LO job in between breaks the chain.
        bool changes = std::string(c.expected) != windows(c.ji);
        EXPECT_EQ(pass(), changes) << c.what;
        EXPECT_EQ(windows(c.ji), c.expected) << c.what;
        testing::internal::CaptureStdout();
        // A second call finds nothing left to move, so it returns false and prints nothing.
        EXPECT_FALSE(pass()) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    }
}

TEST(WindowPropagation, WindowTooSmallStops) {
    // J2's window 0-12 would shrink to 10-12, 2 units for a budget of 5, which makes its density
    // 2.5.
    JobInstance ji = instance({Job(10, 40, CRIT_LO, 5, 5), Job(0, 12, CRIT_LO, 5, 5)}, {Arc(0, 1)});
    EXPECT_EXIT(ji.propagate_arrivals(CRIT_LO), testing::ExitedWithCode(FAILED),
                "void Job::sanity_check\\(\\): Assertion `density_lo <=1' failed");
    // J1 would take over the deadline 8, which lies before its own arrival at 10.
    JobInstance late = instance({Job(10, 40, CRIT_LO, 5, 5), Job(0, 8, CRIT_LO, 5, 5)}, {Arc(0, 1)});
    EXPECT_EXIT(late.propagate_deadlines(CRIT_LO), testing::ExitedWithCode(FAILED), "Assertion `deadline>arrival'");
}

// The debug switch is process-wide and permanent, so it is switched on in a
// child process, which writes its standard output to a file.
TEST(WindowPropagation, DebugText) {
    std::string out = Fixtures::tempPath("prop_debug.txt");
    // std::_Exit need not flush open streams, so the child calls fflush first or the text could be
    // lost. Its exit code also tells whether the switch was really on.
    EXPECT_EXIT(
        {
            freopen(out.c_str(), "w", stdout);
            enforcePropDebug();
            JobInstance ji = instance({Job(10, 40, CRIT_LO, 5, 5), Job(0, 40, CRIT_LO, 5, 5)}, {Arc(0, 1)});
            ji.propagate_arrivals(CRIT_LO);
            ji.propagate_arrivals(CRIT_LO);  // nothing changes: nothing printed
            JobInstance dl = instance({Job(0, 40, CRIT_LO, 5, 5), Job(0, 30, CRIT_LO, 5, 5)}, {Arc(0, 1)});
            dl.propagate_deadlines(CRIT_LO);
            fflush(stdout);
            std::_Exit(propDebug() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The arrival pass ran twice but appears once, which shows that the call without a change was
    // silent.
    EXPECT_EQ(Fixtures::slurp(out),
              "[Propagate Arrival] J1: 10 40 1 5 5 ---> J2: 0 40 1 5 5\n"
              "[Propagate Arrival] \t\t=> J2: 10 40 1 5 5\n"
              "[Propagate Arrival] --- Finished: -----\n"
              "J1 : id=0 (10, 40, 1, (5, 5))\n"
              "J2 : id=1 (10, 40, 1, (5, 5))\n"
              "( J1 J2 )\n"
              "[Propagate Arrival]  ----------------\n"
              "[Propagate Deadline] J2: 0 30 1 5 5 ---> J1: 0 40 1 5 5\n"
              "[Propagate Deadline] \t\t=> J1: 0 30 1 5 5\n"
              "[Propagate Deadline] --- Finished: -----\n"
              "J1 : id=0 (0, 30, 1, (5, 5))\n"
              "J2 : id=1 (0, 30, 1, (5, 5))\n"
              "( J1 J2 )\n"
              "[Propagate Deadline] -------------------\n");
}
