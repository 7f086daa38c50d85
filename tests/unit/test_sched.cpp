#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "sched_all.h"
#include "sim_test_util.h"

using Sched::EDF::CompareEDF_DS;
using std::vector;

namespace {

Job withId(Job job, int id) {
    job.id = id;
    return job;
}

vector<int> table(FixPrio::FPM* fpm, int crit) { return fpm->getPT(crit); }

}  // namespace

// ---------------------------------------------------------------- EDF-DS order

TEST(CompareEDF_DS, DecidingStep) {
    struct Case {
        const char* what;
        bool separation;
        int crit;
        Job j1;
        Job j2;
        bool before;  // j1 before j2
    } cases[] = {
        {"exactly 0.85 is not above: the earlier deadline wins", true, CRIT_LO, withId(Job(0, 20, CRIT_LO, 17, 17), 0),
         withId(Job(0, 10, CRIT_LO, 1, 1), 1), false},
        {"0.9 is above and precedes an earlier deadline", true, CRIT_LO, withId(Job(0, 20, CRIT_LO, 18, 18), 0),
         withId(Job(0, 10, CRIT_LO, 1, 1), 1), true},
        {"...and the other way round", true, CRIT_LO, withId(Job(0, 10, CRIT_LO, 1, 1), 1),
         withId(Job(0, 20, CRIT_LO, 18, 18), 0), false},
        {"without separation only the deadline counts", false, CRIT_LO, withId(Job(0, 20, CRIT_LO, 18, 18), 0),
         withId(Job(0, 10, CRIT_LO, 1, 1), 1), false},
        {"both above: earlier deadline", true, CRIT_LO, withId(Job(0, 20, CRIT_LO, 19, 19), 0),
         withId(Job(0, 10, CRIT_LO, 9, 9), 1), false},
        {"equal deadlines: HI before LO", true, CRIT_LO, withId(Job(0, 10, CRIT_HI, 1, 2), 5),
         withId(Job(0, 10, CRIT_LO, 1, 1), 1), true},
        {"equal deadlines and criticality: smaller id", true, CRIT_LO, withId(Job(0, 10, CRIT_LO, 1, 1), 1),
         withId(Job(3, 10, CRIT_LO, 2, 2), 2), true},
        {"both above, equal deadlines: HI before LO", true, CRIT_LO, withId(Job(0, 10, CRIT_LO, 9, 9), 0),
         withId(Job(1, 10, CRIT_HI, 9, 9), 1), false},
        {"LO level: the LO budget gives 0.1", true, CRIT_LO, withId(Job(0, 20, CRIT_HI, 2, 18), 0),
         withId(Job(0, 10, CRIT_LO, 1, 1), 1), false},
        {"HI level: the HI budget gives 0.9", true, CRIT_HI, withId(Job(0, 20, CRIT_HI, 2, 18), 0),
         withId(Job(0, 10, CRIT_LO, 1, 1), 1), true},
        {"an empty window with a budget is above", true, CRIT_LO, withId(Job(5, 5, CRIT_LO, 1, 1), 3),
         withId(Job(0, 2, CRIT_LO, 1, 1), 1), true},
        {"a negative window is below", true, CRIT_LO, withId(Job(0, 20, CRIT_LO, 18, 18), 1),
         withId(Job(10, 4, CRIT_LO, 2, 2), 0), true},
        {"a zero budget in an empty window is below", true, CRIT_LO, withId(Job(0, 30, CRIT_LO, 29, 29), 1),
         withId(Job(5, 5, CRIT_LO, 0, 0), 0), true},
    };
    for (const Case& c : cases) {
        CompareEDF_DS compare(c.separation, c.crit);
        EXPECT_EQ(compare(c.j1, c.j2), c.before) << c.what;
    }
}

TEST(CompareEDF_DS, Density) {
    CompareEDF_DS lo(true, CRIT_LO);
    CompareEDF_DS hi(true, CRIT_HI);
    Job job = Job(2, 12, CRIT_HI, 3, 9);
    EXPECT_DOUBLE_EQ(lo.getDensity(job), 0.3);
    EXPECT_DOUBLE_EQ(hi.getDensity(job), 0.9);
    EXPECT_TRUE(std::isinf(lo.getDensity(Job(4, 4, CRIT_LO, 1, 1))));
    EXPECT_TRUE(std::isnan(lo.getDensity(Job(4, 4, CRIT_LO, 0, 0))));
}

// The order must be a strict weak order for every input, or the sort may
// misbehave: checked over jobs at the threshold, above it, with infinite,
// negative and undefined (0/0) densities, equal deadlines and both
// criticalities. The undefined one lies between a negative-density job with an
// earlier deadline and an above-threshold job with a later one, where treating
// it as incomparable to both classes would close a cycle.
TEST(CompareEDF_DS, StrictWeakOrder) {
    vector<Job> jobs = {
        Job(0, 20, CRIT_LO, 17, 17),  // 0.85
        Job(0, 20, CRIT_LO, 18, 18),  // 0.9
        Job(0, 20, CRIT_HI, 2, 18),   // 0.1 at LO, 0.9 at HI
        Job(5, 5, CRIT_LO, 3, 3),     // +inf
        Job(5, 5, CRIT_HI, 0, 0),     // 0/0
        Job(5, 5, CRIT_LO, 0, 0),     // 0/0
        Job(10, 4, CRIT_LO, 2, 2),    // negative
        Job(10, 4, CRIT_HI, 0, 0),    // -0
        Job(0, 4, CRIT_LO, 1, 1),    Job(0, 20, CRIT_HI, 1, 1), Job(3, 5, CRIT_HI, 2, 2),
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].id = static_cast<int>(i);
    std::size_t n = jobs.size();
    for (bool separation : {false, true}) {
        for (int crit : {CRIT_LO, CRIT_HI}) {
            CompareEDF_DS less(separation, crit);
            auto equiv = [&](const Job& a, const Job& b) { return !less(a, b) && !less(b, a); };
            for (std::size_t a = 0; a < n; ++a) {
                EXPECT_FALSE(less(jobs[a], jobs[a])) << "irreflexive " << a;
                for (std::size_t b = 0; b < n; ++b) {
                    if (less(jobs[a], jobs[b])) {
                        EXPECT_FALSE(less(jobs[b], jobs[a])) << "asymmetric " << a << " " << b;
                    }
                    for (std::size_t c = 0; c < n; ++c) {
                        if (less(jobs[a], jobs[b]) && less(jobs[b], jobs[c])) {
                            EXPECT_TRUE(less(jobs[a], jobs[c]))
                                << "transitive " << a << " " << b << " " << c << " sep " << separation;
                        }
                        if (equiv(jobs[a], jobs[b]) && equiv(jobs[b], jobs[c])) {
                            EXPECT_TRUE(equiv(jobs[a], jobs[c]))
                                << "incomparability " << a << " " << b << " " << c << " sep " << separation;
                        }
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------- table builders

TEST(EDFTables, Builders) {
    struct Case {
        const char* what;
        vector<Job> jobs;
        vector<Arc> arcs;
        bool separation;
        bool modified;
        vector<int> lo;
        vector<int> hi;
    } cases[] = {
        // H (lo 2, hi 5, deadline 10) is sorted with deadline 7 in the LO table
        // and 10 in the HI table; its LO predecessor P is tightened against 7.
        {"shortened HI deadline, propagated to the predecessor",
         {Job(0, 6, CRIT_LO, 1, 1), Job(0, 7, CRIT_LO, 1, 1), Job(0, 10, CRIT_HI, 2, 5), Job(0, 8, CRIT_LO, 1, 1)},
         {Arc(1, 2)},
         true,
         true,
         {1, 0, 2, 3},
         {0, 1, 3, 2}},
        {"deadlines as given",
         {Job(0, 6, CRIT_LO, 1, 1), Job(0, 7, CRIT_LO, 1, 1), Job(0, 10, CRIT_HI, 2, 5), Job(0, 8, CRIT_LO, 1, 1)},
         {Arc(1, 2)},
         true,
         false,
         {0, 1, 3, 2},
         {0, 1, 3, 2}},
        // The HI table uses HI budgets and HI arcs only.
        {"densities by level",
         {Job(0, 20, CRIT_HI, 2, 18), Job(0, 10, CRIT_LO, 1, 1)},
         {},
         true,
         false,
         {1, 0},
         {0, 1}},
        {"HI propagation follows HI arcs with HI budgets",
         {Job(0, 30, CRIT_HI, 1, 1), Job(0, 40, CRIT_HI, 2, 15), Job(0, 29, CRIT_LO, 1, 1)},
         {Arc(0, 1)},
         false,
         false,
         {2, 0, 1},
         {0, 2, 1}},
        {"shortening a deadline at the end of the int range",
         {Job(0, INT_MAX, CRIT_HI, 5, 10), Job(0, INT_MAX - 3, CRIT_LO, 1, 1)},
         {},
         true,
         true,
         {0, 1},
         {1, 0}},
        {"one job", {Job(0, 5, CRIT_LO, 1, 1)}, {}, true, true, {0}, {0}},
        {"no job", {}, {}, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        JobInstance ji = Fixtures::instance(c.jobs, c.arcs);
        std::string before = Fixtures::windows(ji);
        std::unique_ptr<FixPrio::FPM> two(Sched::EDF::sortPT_EDF_DS_HI(&ji, c.separation, c.modified));
        EXPECT_TRUE(two->prioritySwitch()) << c.what;
        EXPECT_EQ(table(two.get(), CRIT_LO), c.lo) << c.what;
        EXPECT_EQ(table(two.get(), CRIT_HI), c.hi) << c.what;
        std::unique_ptr<FixPrio::FPM> one(Sched::EDF::sortPT_EDF_DS(&ji, c.separation, c.modified));
        EXPECT_FALSE(one->prioritySwitch()) << c.what;
        EXPECT_EQ(table(one.get(), CRIT_LO), c.lo) << c.what;
        EXPECT_EQ(Fixtures::windows(ji), before) << c.what << ": the input is unchanged";
    }
}

// ---------------------------------------------------------------- MC check

// One processor, table by id: J1, J2 (LO, 1), J3 (HI, 1/3, deadline
// `j3Deadline`), J4, J5 (LO, 1), J6 (HI, 1/2); J2's deadline is `j2Deadline`.
JobInstance scenarioSix(int j2Deadline, int j3Deadline) {
    return Fixtures::instance({Job(0, 20, CRIT_LO, 1, 1), Job(0, j2Deadline, CRIT_LO, 1, 1),
                               Job(0, j3Deadline, CRIT_HI, 1, 3), Job(0, 20, CRIT_LO, 1, 1), Job(0, 20, CRIT_LO, 1, 1),
                               Job(0, 20, CRIT_HI, 1, 2)});
}

// The scenarios run in the order LO, HI-J3, HI-J6, each under its own trace
// name, and the check stops at the first that fails.
TEST(MCSchedulability, ScenarioOrder) {
    const char* lo = ">>>>>>>TRACE LO\nJ1 0 1\nJ2 1 2\nJ3 2 3\nJ4 3 4\nJ5 4 5\nJ6 5 6\n";
    struct Case {
        const char* what;
        JobInstance jobs;
        bool verdict;
        std::string trace;
    } cases[] = {
        {"all pass", scenarioSix(20, 10), true,
         std::string(lo) +
             // J3 overruns at 3 and runs to its HI budget; J4 and J5 are
             // dropped; J6 runs with its HI budget.
             ">>>>>>>TRACE HI-J3\nJ1 0 1\nJ2 1 2\nJ3 2 5\nJ6 5 7\n"
             ">>>>>>>TRACE HI-J6\nJ1 0 1\nJ2 1 2\nJ3 2 3\nJ4 3 4\nJ5 4 5\nJ6 5 7\n"},
        {"HI-J3 misses: HI-J6 is not simulated", scenarioSix(20, 4), false,
         std::string(lo) + ">>>>>>>TRACE HI-J3\nJ1 0 1\nJ2 1 2\nJ3 2 5\n"},
        {"LO misses: no HI scenario", scenarioSix(1, 10), false, ">>>>>>>TRACE LO\nJ1 0 1\nJ2 1 2\n"},
    };
    for (Case& c : cases) {
        std::string path = Fixtures::tempPath("mc_scenarios.txt");
        vector<int> PT{0, 1, 2, 3, 4, 5};
        FixPrio::FPM fpm(&PT);
        Util::Set<int> all = c.jobs.getAllJobIds();
        bool verdict;
        {
            FixPrio::SimTrace trace(path.c_str(), false);
            verdict = Sched::checkMCSchedulability(&c.jobs, &fpm, &all, &all, &trace, 1);
        }
        EXPECT_EQ(verdict, c.verdict) << c.what;
        EXPECT_EQ(Fixtures::slurp(path), c.trace) << c.what;
    }
}

// J1 (LO, 2) must precede J2 (HI, LO budget 1, HI budget 4, deadline 5).
TEST(MCSchedulability, SingleScenarios) {
    JobInstance ji = Fixtures::instance({Job(0, 10, CRIT_LO, 2, 2), Job(0, 5, CRIT_HI, 1, 4)}, {Arc(0, 1)});
    Util::Set<int> all = ji.getAllJobIds();
    Util::Set<int> onlyJ1{0};
    vector<int> PT{0, 1};
    FixPrio::FPM fpm(&PT);
    EXPECT_TRUE(Sched::checkLOSchedulability(&ji, &fpm, &all, &all, nullptr, 1));
    // J2 starts at 2 and overruns to its HI budget: 2 + 4 > 5.
    EXPECT_FALSE(Sched::checkHISchedulability(&ji, &fpm, &all, &all, 1, nullptr, 1));
    EXPECT_FALSE(Sched::checkMCSchedulability(&ji, &fpm, &all, &all, nullptr, 1));
    // Only the deadlines of check_jobids count.
    EXPECT_TRUE(Sched::checkHISchedulability(&ji, &fpm, &all, &onlyJ1, 1, nullptr, 1));
}

// The LO table must be a permutation of the ids, also with debugging off.
TEST(MCSchedulability, TableChecks) {
    JobInstance ji = Fixtures::instance({Job(0, 10, CRIT_LO, 2, 2)});
    Util::Set<int> all = ji.getAllJobIds();
    vector<int> empty;
    FixPrio::FPM none(&empty);
    EXPECT_EXIT(Sched::checkMCSchedulability(&ji, &none, &all, &all, nullptr, 1),
                testing::ExitedWithCode(Fixtures::FAILED), SimTest::failedCheck("src-lib/fix_prio.cpp", "jobcount>0"));
    vector<int> twice{0, 0};
    FixPrio::FPM doubled(&twice);
    EXPECT_EXIT(Sched::checkHISchedulability(&ji, &doubled, &all, &all, 0, nullptr, 1),
                testing::ExitedWithCode(Fixtures::FAILED),
                SimTest::failedCheck("src-lib/fix_prio.cpp", "!jobids.contains(id) && \"The same id twice!\""));
}

// ---------------------------------------------------------------- busy intervals

TEST(BusyIntervals, Compute) {
    struct Case {
        const char* what;
        vector<Job> jobs;
        vector<Arc> arcs;
        Util::Set<int> jobids;
        const char* printed;
    } cases[] = {
        {"overlapping jobs share an interval; a later arrival after idle time opens another",
         {Job(0, 20, CRIT_LO, 3, 3), Job(2, 20, CRIT_LO, 3, 3), Job(10, 20, CRIT_HI, 3, 5)},
         {},
         {0, 1, 2},
         "Time interval:  [ 0, 6 ]; Jobs:  { 0 1  } \nTime interval:  [ 10, 13 ]; Jobs:  { 2  } \n"},
        {"a termination and an arrival at one time: one interval closes, the next opens",
         {Job(0, 20, CRIT_LO, 3, 3), Job(3, 20, CRIT_LO, 1, 1)},
         {},
         {0, 1},
         "Time interval:  [ 0, 3 ]; Jobs:  { 0  } \nTime interval:  [ 3, 4 ]; Jobs:  { 1  } \n"},
        {"a job waiting for its predecessor is active",
         {Job(0, 20, CRIT_LO, 3, 3), Job(1, 20, CRIT_LO, 2, 2)},
         {Arc(0, 1)},
         {0, 1},
         "Time interval:  [ 0, 5 ]; Jobs:  { 0 1  } \n"},
        {"jobs outside the set take no part",
         {Job(0, 20, CRIT_LO, 3, 3), Job(1, 20, CRIT_LO, 2, 2)},
         {},
         {1},
         "Time interval:  [ 1, 3 ]; Jobs:  { 1  } \n"},
        {"no job", {}, {}, {}, ""},
    };
    for (Case& c : cases) {
        JobInstance ji = Fixtures::instance(c.jobs, c.arcs);
        std::unique_ptr<Sched::BusyIntervalList> list(Sched::computeLOBusyIntervals(&ji, &c.jobids));
        testing::internal::CaptureStdout();
        list->print_intervals();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
    }
}

TEST(BusyIntervals, DropStops) {
    Sched::BusyIntervalList list;
    Sched::BusyIntervalCallback callback(&list);
    callback.notify(Sim::Event(0, Sim::ARRIVAL, 0));
    EXPECT_EXIT(callback.notify(Sim::Event(2, Sim::DROP, 0)), testing::ExitedWithCode(Fixtures::FAILED),
                "^unit_tests: src-lib/sched_util\\.cpp:[0-9]+: virtual void "
                "Sched::BusyIntervalCallback::notify\\(Sim::Event\\): Assertion `false && \"No dropping is expected "
                "while in LO behavior!\"' failed\\.\n$");
}

// ---------------------------------------------------------------- EDF drivers

// On one processor. A (HI, 2/18, deadline 20) has density 0.9 at the HI level,
// so the HI table puts it before B (HI, 1/2, deadline 10): when B overruns, A
// takes over and B misses. With one table B finishes first.
TEST(EDFDrivers, Verdicts) {
    struct Case {
        const char* what;
        vector<Job> jobs;
        bool run;
        bool dropOneTable;
        bool dropTwoTables;
    } cases[] = {
        {"the HI table takes over at the switch",
         {Job(0, 20, CRIT_HI, 2, 18), Job(0, 10, CRIT_HI, 1, 2)},
         true,
         true,
         false},
        {"LO jobs only, all in time", {Job(0, 4, CRIT_LO, 2, 2), Job(0, 4, CRIT_LO, 2, 2)}, true, true, true},
        {"LO jobs only, one late", {Job(0, 3, CRIT_LO, 2, 2), Job(0, 3, CRIT_LO, 2, 2)}, false, false, false},
        // run is the one scenario in which the first HI job to complete
        // overruns: J2 is dropped then, while in LO behaviour it ends at 5 > 4.
        {"run has no LO scenario", {Job(0, 4, CRIT_HI, 2, 3), Job(0, 4, CRIT_LO, 3, 3)}, true, false, false},
    };
    for (const Case& c : cases) {
        JobInstance ji = Fixtures::instance(c.jobs);
        EXPECT_EQ(Sched::EDF::run(&ji, nullptr, 1, true, nullptr, false), c.run) << c.what;
        EXPECT_EQ(Sched::EDF::run_Drop(&ji, nullptr, 1, true, nullptr, false, false), c.dropOneTable) << c.what;
        EXPECT_EQ(Sched::EDF::run_Drop(&ji, nullptr, 1, true, nullptr, false, true), c.dropTwoTables) << c.what;
    }
}
