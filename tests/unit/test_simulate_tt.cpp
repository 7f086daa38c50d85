#include <gtest/gtest.h>

#include <map>
#include <random>

#include "fix_prio.h"
#include "sim_test_util.h"

using namespace SimTest;
using Sim::Event;
using std::vector;

namespace {

struct TTRun {
    vector<int> hi;  // HI table
    vector<int> lo;  // LO table; empty: a single-table map
    vector<Event> record;
    vector<int> checks = {-1};  // {-1}: all jobs
    bool persist = false;
    int nproc = 1;
    Util::Set<int>* intjobs = nullptr;
    int Jleast = -1;
};

struct Outcome {
    bool result;
    vector<Event> notified;
};

bool simulateTT(JobInstance& ji, TTRun run, Sim::UserCallback* cb) {
    FixPrio::FPM single(&run.hi);
    FixPrio::FPM two(&run.lo, &run.hi);
    Util::Set<int> jobids = ji.getAllJobIds();
    Util::Set<int> checks = run.checks == vector<int>{-1} ? ji.getAllJobIds()
                                                          : Util::Set<int>(run.checks.begin(), run.checks.end());
    Util::Set<int> hibids;
    Sim::EventList record(run.record.begin(), run.record.end());
    return FixPrio::simulateTT(&ji, &jobids, run.lo.empty() ? &single : &two, &record, &hibids, &checks, cb,
                               run.persist, run.nproc, run.intjobs, run.Jleast);
}

Outcome run(JobInstance& ji, const TTRun& r) {
    Recorder rec;
    bool result = simulateTT(ji, r, &rec);
    return Outcome{result, rec.events};
}

// A (arrival 0, LO/HI 5/6) and B (arrival 3, LO/HI 2/3), A above B. In the LO
// table B preempts A from 3 to 5.
JobInstance holdBackPair() { return makeInstance({Job(0, 20, CRIT_HI, 5, 6), Job(3, 20, CRIT_HI, 2, 3)}); }
const vector<Event> holdBackRecord{Event(0, SCH, 0), Event(3, SCH, 1), Event(5, SCH, 0), Event(5, TER, 1),
                                   Event(7, TER, 0)};

// A lags behind its LO execution and catches up at 12. The LO table runs A
// and B from 0 (on two processors), C from 6 to 14 while A waits, and A again
// from 14 to 18. Here, on one processor under the table B, A, C, E, B runs
// until 6, A from 6 (lagging: 0 here, 6 there) and C once A has caught up.
// E (arriving at 10) is missing from the LO table and never runs.
JobInstance catchUpFour() {
    return makeInstance({Job(0, 30, CRIT_HI, 10, 10), Job(0, 30, CRIT_HI, 6, 6), Job(6, 30, CRIT_HI, 8, 8),
                         Job(10, 30, CRIT_HI, 1, 1)});
}
const vector<Event> catchUpRecord{Event(0, SCH, 0),  Event(0, SCH, 1),  Event(6, SCH, 2), Event(6, TER, 1),
                                  Event(14, SCH, 0), Event(14, TER, 2), Event(18, TER, 0)};

}  // namespace

TEST(SimulateTT, Examples) {
    struct Case {
        const char* what;
        JobInstance jobs;
        TTRun run;
        vector<Event> notified;
    } cases[] = {
        // H runs from 0; the marker at 2 finds it terminated in the LO table,
        // so it is not held back and uses its HI budget to 5.
        {"one HI job", makeInstance({Job(0, 20, CRIT_HI, 2, 5)}), {{0}, {}, {Event(0, SCH, 0), Event(2, TER, 0)}},
         {Event(0, ARR, 0), Event(0, SCH, 0), Event(2, SCH, 0), Event(5, TER, 0)}},
        // At 3 A has executed 3 here and there and is not executing there: it
        // is held back and B runs despite its lower priority; at 5 A runs again.
        {"held back", holdBackPair(), {{0, 1}, {}, holdBackRecord},
         {Event(0, ARR, 0), Event(0, SCH, 0), Event(3, ARR, 1), Event(3, SCH, 1), Event(5, SCH, 0), Event(7, SCH, 0),
          Event(8, TER, 0), Event(8, SCH, 1), Event(9, TER, 1)}},
        // The LO table starts the job at 4: it stays off the idle processor.
        {"late first slot", makeInstance({Job(0, 20, CRIT_HI, 2, 3)}), {{0}, {}, {Event(4, SCH, 0), Event(6, TER, 0)}},
         {Event(0, ARR, 0), Event(0, SCH, -1), Event(4, SCH, 0), Event(6, SCH, 0), Event(7, TER, 0)}},
        // At 10 A has executed 4 here and 6 there: the catch-up marker at 12
        // wakes the simulation, which holds A back and runs C.
        {"catch-up", catchUpFour(), {{1, 0, 2, 3}, {}, catchUpRecord, {0, 1, 2}},
         {Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, 1), Event(6, TER, 1), Event(6, ARR, 2), Event(6, SCH, 0),
          Event(10, ARR, 3), Event(10, SCH, 0), Event(12, SCH, 2), Event(14, SCH, 0), Event(18, TER, 0),
          Event(18, SCH, 2), Event(24, TER, 2)}},
        // The LO job L is dropped at 0 and never arrives; H waits for its LO
        // slot at 2 although the processor is idle.
        {"LO jobs dropped at 0", makeInstance({Job(0, 20, CRIT_HI, 2, 3), Job(0, 20, CRIT_LO, 2, 2)}),
         {{0, 1}, {1, 0}, {Event(0, SCH, 1), Event(2, SCH, 0), Event(2, TER, 1), Event(4, TER, 0)}},
         {Event(0, DRP, 1), Event(0, ARR, 0), Event(0, SCH, -1), Event(2, SCH, 0), Event(4, SCH, 0), Event(5, TER, 0)}},
        // Without a LO table every job is held back at every time point.
        {"empty LO table, nothing checked", makeInstance({Job(0, 20, CRIT_HI, 1, 1), Job(3, 20, CRIT_HI, 1, 1)}),
         {{0, 1}, {}, {}, {}, true},
         {Event(0, ARR, 0), Event(0, SCH, -1), Event(3, ARR, 1)}},
    };
    for (Case& c : cases) {
        Outcome out = run(c.jobs, c.run);
        EXPECT_TRUE(out.result) << c.what;
        EXPECT_EQ(out.notified, c.notified) << c.what;
    }
}

TEST(SimulateTT, DeadlineMissOfACheckedJob) {
    // B terminates at 9 (see "held back"); with deadline 8 the run ends there.
    JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 5, 6), Job(3, 8, CRIT_HI, 2, 3)});
    TTRun r{{0, 1}, {}, holdBackRecord};
    Outcome out = run(ji, r);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.notified.back(), Event(9, TER, 1));
}

TEST(SimulateTT, HeldJobsDoNotCountAsWaiting) {
    // "held back": B waits behind A at 5 and 7; A is held back at 3, when
    // B runs, and so does not count as interfered with.
    struct Case {
        int Jleast;
        Util::Set<int> expected;
    } cases[] = {{-1, {0}}, {0, {}}};
    for (const Case& c : cases) {
        JobInstance ji = holdBackPair();
        Util::Set<int> intjobs;
        TTRun r{{0, 1}, {}, holdBackRecord};
        r.intjobs = &intjobs;
        r.Jleast = c.Jleast;
        EXPECT_TRUE(run(ji, r).result);
        EXPECT_EQ(intjobs, c.expected) << "Jleast " << c.Jleast;
    }
}

TEST(SimulateTT, FailedChecks) {
    // Without a LO table the checked job never runs.
    JobInstance held = makeInstance({Job(0, 20, CRIT_HI, 1, 1)});
    EXPECT_EXIT(run(held, TTRun{{0}, {}, {}}), testing::ExitedWithCode(FAILED),
                "^unit_tests: src-lib/fix_prio\\.cpp:[0-9]+: void FixPrio::assertAllJobsTerminated\\(.*\\): "
                "Assertion `prjobs->at\\(\\*id\\)\\.status == DROPPED && \"checked job must be either dropped or "
                "terminated!\"' failed\\.\n$");

    // A LO table out of time order: at 2 X has executed -1 there (the walk
    // adds 0 - 2 between its first two events), so X would catch up at 1, in
    // the past.
    JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 1, 1), Job(0, 20, CRIT_HI, 1, 1)});
    TTRun unordered{{0}, {}, {Event(2, SCH, 0), Event(0, SCH, 0), Event(1, SCH, 1)}, {}, true};
    EXPECT_EXIT(run(ji, unordered), testing::ExitedWithCode(FAILED),
                "^unit_tests: src-lib/fix_prio\\.cpp:[0-9]+: bool FixPrio::simulateTT\\(.*\\): Assertion "
                "`catchup>=t && \"LO table events must be in time order!\"' failed\\.\n$");
}

namespace {

// Random instances: HI jobs (with LO budget = HI budget when `equalBudgets`),
// some LO jobs otherwise, arcs from lower to higher ids.
JobInstance randomInstance(std::mt19937& rng, bool equalBudgets) {
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    int n = 2 + pick(7);
    JobInstance ji;
    for (int i = 0; i < n; ++i) {
        int lo = 1 + pick(4);
        bool hi = equalBudgets || pick(3) != 0;
        int arrival = pick(10);
        int hiBudget = hi && !equalBudgets ? lo + pick(3) : lo;
        ji.insert(Job(arrival, arrival + 6 + pick(40), hi ? CRIT_HI : CRIT_LO, lo, hiBudget));
    }
    for (int i = 0; i + 1 < n; ++i)
        if (pick(3) == 0) ji.insert(Arc(i, i + 1 + pick(n - i - 1)));
    return ji;
}

vector<int> shuffled(std::mt19937& rng, int n) {
    vector<int> PT(n);
    for (int i = 0; i < n; ++i) PT[i] = i;
    std::shuffle(PT.begin(), PT.end(), rng);
    return PT;
}

}  // namespace

// With equal budgets, HI jobs only and one table, the HI behaviour is the LO
// behaviour: bound to the LO table that simulate records, the time-triggered
// run never holds back a job that table runs, and reproduces it event for
// event, verdict included.
TEST(SimulateTT, ReproducesTheRecordedLOTable) {
    std::mt19937 rng(3);
    for (int round = 0; round < 400; ++round) {
        JobInstance ji = randomInstance(rng, true);
        vector<int> PT = shuffled(rng, ji.size());
        FixPrio::FPM fpm(&PT);
        Util::Set<int> all = ji.getAllJobIds();
        Util::Set<int> none;
        int nproc = 1 + round % 3;
        Recorder lo;
        Sim::EventList record;
        bool loResult = FixPrio::simulate(&ji, &all, &fpm, &none, true, &all, &lo, true, nproc, nullptr, -1, &record);
        Recorder tt;
        bool ttResult = FixPrio::simulateTT(&ji, &all, &fpm, &record, &none, &all, &tt, true, nproc, nullptr, -1);
        ASSERT_EQ(ttResult, loResult) << "round " << round;
        ASSERT_EQ(tt.events, lo.events) << "round " << round;
    }
}

// Mixed instances, HI budgets above LO budgets, a different HI table and the
// LO table of the LO scenario: LO jobs are only dropped, no HI job starts
// before its first slot in the LO table, and time never runs backwards.
TEST(SimulateTT, FollowsARecordedMixedLOTable) {
    std::mt19937 rng(8);
    for (int round = 0; round < 400; ++round) {
        JobInstance ji = randomInstance(rng, false);
        vector<int> loPT = shuffled(rng, ji.size());
        vector<int> hiPT = shuffled(rng, ji.size());
        FixPrio::FPM fpm(&loPT, &hiPT);
        Util::Set<int> all = ji.getAllJobIds();
        Util::Set<int> none;
        int nproc = 1 + round % 3;
        Sim::EventList record;
        FixPrio::simulate(&ji, &all, &fpm, &none, true, &none, nullptr, true, nproc, nullptr, -1, &record);
        std::map<int, int> firstSlot;
        for (const Event& e : record)
            if (e.type == SCH && !firstSlot.count(e.id)) firstSlot[e.id] = e.time;
        Recorder tt;
        FixPrio::simulateTT(&ji, &all, &fpm, &record, &none, &none, &tt, true, nproc, nullptr, -1);
        int last = 0;
        for (const Event& e : tt.events) {
            ASSERT_GE(e.time, last) << "round " << round;
            last = e.time;
            if (e.id == NO_JOB_ID) continue;
            bool isLO = ji.at(e.id)->criticality == CRIT_LO;
            ASSERT_EQ(isLO, e.type == DRP) << "round " << round << " " << e;
            if (e.type == SCH) {
                ASSERT_TRUE(firstSlot.count(e.id)) << "round " << round << " " << e;
                ASSERT_GE(e.time, firstSlot[e.id]) << "round " << round << " " << e;
            }
        }
    }
}

TEST(SimulateTT, DebugTranscripts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* expected;
    } cases[] = {
        {"TT: late first slot",
         [] {
             JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 2, 3)});
             simulateTT(ji, TTRun{{0}, {}, {Event(4, SCH, 0), Event(6, TER, 0)}}, nullptr);
         },
         "event: time = 4\tid = 0\ttype = 2\n"
         "event: time = 6\tid = 0\ttype = 6\n"
         "PT = J1 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 20, 2, (2, 3))\n"
         "event: time = 0\tid = 0\ttype = 0\n"
         "event: time = 4\tid = 0\ttype = 7\n"
         "event: time = 6\tid = 0\ttype = 7\n"
         "0\t: Event arrival for job J1\n"
         "4\t: Event rule change for job J1\n"
         "6\t: Event rule change for job J1\n"
         "0\t: Event arrival for job J1\n"
         "4\t: Event rule change for job J1\n"
         "6\t: Event rule change for job J1\n"
         "---------------\n"
         "Time 0:\n"
         "J1, arrives and goes ready immediately.\n"
         "0 not terminated - BLOCKING\n"
         "0 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "0 not executing in LO - BLOCKING\n"
         "Job J1 blocked by TT rules\n"
         "Idle time starts\n"
         "---------------\n"
         "Time 4:\n"
         "0 not terminated - BLOCKING\n"
         "0 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "0  executing in LO\n"
         "J1 will be executed\n"
         "---------------\n"
         "Time 6:\n"
         "0  terminated\n"
         "0 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "0  executing in LO\n"
         "J1 has executed for 2\n"
         "J1 will be executed\n"
         "Job J1 will terminate at time 7 = 6+(3-2)\n"
         "---------------\n"
         "Time 7:\n"
         "Job J1 terminated\n"
         "No events\n"
         "Checking: Job J1 met its deadline.\n"},
        {"TT: catch-up, a LO job, two tables",
         [] {
             JobInstance ji = catchUpFour();
             ji.insert(Job(0, 30, CRIT_LO, 2, 2));
             simulateTT(ji, TTRun{{1, 0, 2, 3, 4}, {4, 0, 1, 2, 3}, catchUpRecord, {0, 1, 2}}, nullptr);
         },
         "event: time = 0\tid = 0\ttype = 2\n"
         "event: time = 0\tid = 1\ttype = 2\n"
         "event: time = 6\tid = 2\ttype = 2\n"
         "event: time = 6\tid = 1\ttype = 6\n"
         "event: time = 14\tid = 0\ttype = 2\n"
         "event: time = 14\tid = 2\ttype = 6\n"
         "event: time = 18\tid = 0\ttype = 6\n"
         "PT = J2 J1 J3 J4 J5 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 30, 2, (10, 10))\n"
         "register arrival: J2 : id=1 (0, 30, 2, (6, 6))\n"
         "register arrival: J3 : id=2 (6, 30, 2, (8, 8))\n"
         "register arrival: J4 : id=3 (10, 30, 2, (1, 1))\n"
         "register arrival: J5 : id=4 (0, 30, 1, (2, 2))\n"
         "event: time = 0\tid = 4\ttype = 0\n"
         "event: time = 0\tid = 1\ttype = 0\n"
         "event: time = 0\tid = 0\ttype = 0\n"
         "event: time = 0\tid = 1\ttype = 7\n"
         "event: time = 0\tid = 0\ttype = 7\n"
         "event: time = 6\tid = 2\ttype = 0\n"
         "event: time = 6\tid = 1\ttype = 7\n"
         "event: time = 6\tid = 2\ttype = 7\n"
         "event: time = 10\tid = 3\ttype = 0\n"
         "event: time = 14\tid = 2\ttype = 7\n"
         "event: time = 14\tid = 0\ttype = 7\n"
         "event: time = 18\tid = 0\ttype = 7\n"
         "0\t: Event arrival for job J5\n"
         "0\t: Event arrival for job J2\n"
         "0\t: Event arrival for job J1\n"
         "0\t: Event rule change for job J2\n"
         "0\t: Event rule change for job J1\n"
         "6\t: Event arrival for job J3\n"
         "6\t: Event rule change for job J2\n"
         "6\t: Event rule change for job J3\n"
         "10\t: Event arrival for job J4\n"
         "14\t: Event rule change for job J3\n"
         "14\t: Event rule change for job J1\n"
         "18\t: Event rule change for job J1\n"
         "clearing LO event 0 for LO job J5 at time 0\n"
         "dropping J5\n"
         "Switching to priority at level HI.\n"
         "PT = J2 J1 J3 J4 J5 \n"
         "0\t: Event arrival for job J2\n"
         "0\t: Event arrival for job J1\n"
         "0\t: Event rule change for job J2\n"
         "0\t: Event rule change for job J1\n"
         "6\t: Event arrival for job J3\n"
         "6\t: Event rule change for job J2\n"
         "6\t: Event rule change for job J3\n"
         "10\t: Event arrival for job J4\n"
         "14\t: Event rule change for job J3\n"
         "14\t: Event rule change for job J1\n"
         "18\t: Event rule change for job J1\n"
         "---------------\n"
         "Time 0:\n"
         "J2, arrives and goes ready immediately.\n"
         "J1, arrives and goes ready immediately.\n"
         "1 not terminated - BLOCKING\n"
         "1 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "1  executing in LO\n"
         "0 not terminated - BLOCKING\n"
         "0 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "0  executing in LO\n"
         "J2 will be executed\n"
         "Job J2 will terminate at time 6 = 0+(6-0)\n"
         "---------------\n"
         "Time 6:\n"
         "Job J2 terminated\n"
         "J3, arrives and goes ready immediately.\n"
         "0 not terminated - BLOCKING\n"
         "0 has NOT executed in LO as much as in HI* - LO = 6 HI*=0\n"
         "0 not executing in LO - BLOCKING\n"
         "2 not terminated - BLOCKING\n"
         "2 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "2  executing in LO\n"
         "J1 will be executed\n"
         "---------------\n"
         "Time 10:\n"
         "J4, arrives and goes ready immediately.\n"
         "0 not terminated - BLOCKING\n"
         "0 has NOT executed in LO as much as in HI* - LO = 6 HI*=4\n"
         "0 not executing in LO - BLOCKING\n"
         "2 not terminated - BLOCKING\n"
         "2 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "2  executing in LO\n"
         "3 not terminated - BLOCKING\n"
         "3 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "3 not executing in LO - BLOCKING\n"
         "Job J4 blocked by TT rules\n"
         "J1 has executed for 4\n"
         "J1 will be executed\n"
         "Job J1 will reach execution of lo table  at time 12 = 10+(6-4)\n"
         "---------------\n"
         "Time 12:\n"
         "0 not terminated - BLOCKING\n"
         "0 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "0 not executing in LO - BLOCKING\n"
         "Job J1 blocked by TT rules\n"
         "2 not terminated - BLOCKING\n"
         "2 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "2  executing in LO\n"
         "3 not terminated - BLOCKING\n"
         "3 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "3 not executing in LO - BLOCKING\n"
         "Job J4 blocked by TT rules\n"
         "J1 has executed for 6\n"
         "J3 will be executed\n"
         "---------------\n"
         "Time 14:\n"
         "0 not terminated - BLOCKING\n"
         "0 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "0  executing in LO\n"
         "2  terminated\n"
         "2 has NOT executed in LO as much as in HI* - LO = 8 HI*=2\n"
         "2 not executing in LO - BLOCKING\n"
         "3 not terminated - BLOCKING\n"
         "3 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "3 not executing in LO - BLOCKING\n"
         "Job J4 blocked by TT rules\n"
         "J3 has executed for 2\n"
         "J1 will be executed\n"
         "Job J1 will terminate at time 18 = 14+(10-6)\n"
         "---------------\n"
         "Time 18:\n"
         "Job J1 terminated\n"
         "2  terminated\n"
         "2 has NOT executed in LO as much as in HI* - LO = 8 HI*=2\n"
         "2 not executing in LO - BLOCKING\n"
         "3 not terminated - BLOCKING\n"
         "3 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "3 not executing in LO - BLOCKING\n"
         "Job J4 blocked by TT rules\n"
         "J3 will be executed\n"
         "Job J3 will terminate at time 24 = 18+(8-2)\n"
         "---------------\n"
         "Time 24:\n"
         "Job J3 terminated\n"
         "3 not terminated - BLOCKING\n"
         "3 has exexuted in LO as much as in HI*  - BLOCKING\n"
         "3 not executing in LO - BLOCKING\n"
         "Job J4 blocked by TT rules\n"
         "No events\n"
         "Checking: Job J1 met its deadline.\n"
         "Checking: Job J2 met its deadline.\n"
         "Checking: Job J3 met its deadline.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(debugTranscript(c.name, c.run), c.expected) << c.name;
}
