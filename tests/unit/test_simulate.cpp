/*
 * Runs the fixed-priority simulation on small job sets and compares its result, its notifications
 * and its recorded events with schedules worked out by hand. A test fills a Scenario, run() hands
 * it to simulateScenario(), which builds the priority tables and id sets for FixPrio::simulate,
 * and the Outcome keeps what came back by each way. Some later tests call the shared steps in
 * SimSteps directly on a RunState, which needs resetProgress() first, and the last one compares
 * the debug text. Ids count from 0 in the code, while case names and printed text count jobs from
 * 1.
 */
#include <gtest/gtest.h>

#include <random>

#include "fix_prio.h"
#include "sim_steps.h"
#include "sim_test_util.h"

using namespace SimTest;
using Sim::Event;
using std::vector;

namespace {

// The arguments of one simulation apart from the jobs. The defaults simulate and check the whole
// instance on one processor with LO jobs dropped at a switch, so a test sets only what it is
// about.
struct Scenario {
    // Job ids from highest to lowest priority: {1, 0} puts job 1 above job 0. A job that is left
    // out is never selected.
    vector<int> lo;  // LO table
    vector<int> hi;  // HI table; empty: one table for both
    // The jobs that overrun their LO budget and go on to their HI budget. A job can be of HI
    // criticality without being listed, as H2 in the HI table test.
    Util::Set<int> hibids;
    bool drop = true;
    vector<int> checks = {-1};  // {-1}: all jobs
    // False ends the run once the checked jobs are finished, even with arrivals pending; true goes
    // on to the last event.
    bool persist = false;
    int nproc = 1;
    vector<int> jobids = {-1};  // {-1}: all jobs
    // Owned by the test, which reads the set after the run.
    Util::Set<int>* intjobs = nullptr;
    // The job whose waiting is watched for intjobs; -1 watches the last job of the table.
    int Jleast = -1;
};

// The two event lists differ in order. Notifications come as things happen, while the recorded
// list puts the newest event first among those of one time. The recorded lists expected below hold
// schedulings and terminations, but no arrivals, overruns or idle events.
struct Outcome {
    bool result;
    vector<Event> notified;
    vector<Event> recorded;
};

// Only the exact list {-1} stands for all jobs. An empty list stays an empty set, which the tests
// with nothing checked depend on.
Util::Set<int> idsOf(JobInstance& ji, const vector<int>& ids) {
    if (ids == vector<int>{-1}) return ji.getAllJobIds();
    return Util::Set<int>(ids.begin(), ids.end());
}

// The scenario is taken by value because the simulation wants non-const pointers to its tables and
// sets. The copy lives until the call returns, and the caller's scenario can be used for another
// run.
bool simulateScenario(JobInstance& ji, Scenario sc, Sim::UserCallback* cb, Sim::EventList* recorded) {
    FixPrio::FPM single(&sc.lo);
    FixPrio::FPM two(&sc.lo, &sc.hi);
    Util::Set<int> jobids = idsOf(ji, sc.jobids);
    Util::Set<int> checks = idsOf(ji, sc.checks);
    // Without a HI table the one-table FPM is used, so the priorities stay the same after a
    // switch.
    return FixPrio::simulate(&ji, &jobids, sc.hi.empty() ? &single : &two, &sc.hibids, sc.drop, &checks, cb,
                             sc.persist, sc.nproc, sc.intjobs, sc.Jleast, recorded);
}

Outcome run(JobInstance& ji, const Scenario& sc) {
    Recorder rec;
    Sim::EventList recorded;
    bool result = simulateScenario(ji, sc, &rec, &recorded);
    return Outcome{result, rec.events, asVector(recorded)};
}

// One processor: A (arrival 0, deadline 10, budget 4) and B (arrival 1,
// deadline `bDeadline`, budget 2).
JobInstance preemptionPair(int bDeadline = 5) {
    // Together the jobs need 6 units and the processor never idles between them, so whichever has
    // the lower priority ends at 6.
    return makeInstance({Job(0, 10, CRIT_LO, 4, 4), Job(1, bDeadline, CRIT_LO, 2, 2)});
}

// H (HI, LO/HI budgets 2/5), L (LO, 4), R (LO, 1), W (LO, 1, arriving at 3).
JobInstance switchFour() {
    return makeInstance({Job(0, 20, CRIT_HI, 2, 5), Job(0, 20, CRIT_LO, 4, 4), Job(0, 20, CRIT_LO, 1, 1),
                         Job(3, 20, CRIT_LO, 1, 1)});
}

}  // namespace

// A runs 0-1, B preempts it and runs 1-3, then A finishes the 3 units it has left at 6.
TEST(Simulate, PreemptionOnOneProcessor) {
    JobInstance ji = preemptionPair();
    Scenario sc;
    sc.lo = {1, 0};  // B above A
    Outcome out = run(ji, sc);
    EXPECT_TRUE(out.result);
    // At 3 the termination is recorded first and the new scheduling second,
    // which the insertion rule puts before it.
    EXPECT_EQ(out.recorded, vector<Event>({Event(0, SCH, 0), Event(1, SCH, 1), Event(3, SCH, 0), Event(3, TER, 1),
                                           Event(6, TER, 0)}));
    // Here the termination at 3 comes before the scheduling it causes. No idle event follows at 6,
    // because the run stops with its last checked job.
    EXPECT_EQ(out.notified, vector<Event>({Event(0, ARR, 0), Event(0, SCH, 0), Event(1, ARR, 1), Event(1, SCH, 1),
                                           Event(3, TER, 1), Event(3, SCH, 0), Event(6, TER, 0)}));
}

// A miss makes the result false only for a checked job. The late termination is still notified,
// since the miss shows when B ends at 6, not when its deadline 5 passes.
TEST(Simulate, Deadlines) {
    // A above B: B runs 4-6.
    struct Case {
        const char* what;
        int bDeadline;
        vector<int> checks;
        bool persist;
        bool result;
        // In the third case B is put on the processor at 4, but the run ends there with A, so the
        // termination at 6 is absent.
        vector<Event> tail;  // the last notifications
    } cases[] = {
        {"checked miss", 5, {0, 1}, false, false, {Event(4, SCH, 1), Event(6, TER, 1)}},
        {"unchecked miss, persistent run goes on", 5, {0}, true, true, {Event(4, SCH, 1), Event(6, TER, 1)}},
        {"unchecked miss, run ends with the checked jobs", 5, {0}, false, true, {Event(4, TER, 0), Event(4, SCH, 1)}},
        {"termination at the deadline is in time", 6, {0, 1}, false, true, {Event(4, SCH, 1), Event(6, TER, 1)}},
    };
    for (const Case& c : cases) {
        JobInstance ji = preemptionPair(c.bDeadline);
        Scenario sc;
        sc.lo = {0, 1};
        sc.checks = c.checks;
        sc.persist = c.persist;
        Outcome out = run(ji, sc);
        EXPECT_EQ(out.result, c.result) << c.what;
        // Must stop the test before the next line, where a list shorter than the tail would put
        // the iterator before the beginning.
        ASSERT_GE(out.notified.size(), c.tail.size()) << c.what;
        EXPECT_EQ(vector<Event>(out.notified.end() - c.tail.size(), out.notified.end()), c.tail) << c.what;
    }
}

// The HI budget counts from the start of the job, not from the overrun: with 2 and 5 the job has
// run 2 units at the switch and gets 3 more, ending at 5.
TEST(Simulate, OverrunSwitchesToHIBudget) {
    struct Case {
        const char* what;
        int lo, hi;
        vector<Event> notified;
    } cases[] = {
        {"LO 2, HI 5", 2, 5,
         {Event(0, ARR, 0), Event(0, SCH, 0), Event(2, VIO, 0), Event(2, SCH, 0), Event(5, TER, 0)}},
        // Equal budgets: termination and overrun at once, the termination first.
        {"LO 3, HI 3", 3, 3, {Event(0, ARR, 0), Event(0, SCH, 0), Event(3, TER, 0), Event(3, VIO, 0)}},
    };
    for (const Case& c : cases) {
        JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, c.lo, c.hi)});
        Scenario sc;
        sc.lo = {0};
        sc.hibids = {0};
        // With equal budgets the overrun is still pending when the only checked job terminates. A
        // persistent run does not stop at that termination.
        sc.persist = true;
        Outcome out = run(ji, sc);
        EXPECT_TRUE(out.result) << c.what;  // the final check compares exe with the HI budget
        EXPECT_EQ(out.notified, c.notified) << c.what;
    }
}

// With dropping, L, R and W go at time 2 whatever their state, so W is dropped before its arrival
// at 3 and that arrival is never notified. H has 5 - 2 = 3 units left and ends at 5 in both cases,
// as it heads the table.
TEST(Simulate, DropAtTheSwitch) {
    // Two processors; H overruns at 2 while L runs, R is ready and W waits.
    struct Case {
        bool drop;
        // A scheduling step notifies the processors in order from 0, with -1 for an idle one. On
        // the switch with dropping, processor 0 keeps H and processor 1 goes idle.
        vector<Event> notified;
    } cases[] = {
        {true,
         {Event(0, ARR, 2), Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, 0), Event(0, SCH, 1), Event(2, VIO, 0),
          Event(2, DRP, 1), Event(2, DRP, 2), Event(2, DRP, 3), Event(2, SCH, 0), Event(2, SCH, -1), Event(5, TER, 0)}},
        // Kept LO jobs run on; same-time terminations come in reverse
        // processor order; W is repacked onto processor 0.
        {false,
         {Event(0, ARR, 2), Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, 0), Event(0, SCH, 1), Event(2, VIO, 0),
          Event(2, SCH, 0), Event(2, SCH, 1), Event(3, ARR, 3), Event(3, SCH, 0), Event(3, SCH, 1), Event(4, TER, 1),
          Event(4, SCH, 0), Event(4, SCH, 2), Event(5, TER, 2), Event(5, TER, 0), Event(5, SCH, 3), Event(5, SCH, -1),
          Event(6, TER, 3)}},
    };
    for (const Case& c : cases) {
        JobInstance ji = switchFour();
        Scenario sc;
        sc.lo = {0, 1, 2, 3};
        sc.hibids = {0};
        sc.drop = c.drop;
        sc.nproc = 2;
        Outcome out = run(ji, sc);
        EXPECT_TRUE(out.result) << "drop " << c.drop;
        EXPECT_EQ(out.notified, c.notified) << "drop " << c.drop;
    }
}

// Under the LO table H1 runs 0-2. The HI table then lets H2 run its 3 units first, 2-5, and H1
// finishes its remaining 4 - 2 = 2 units at 7.
TEST(Simulate, HITableAfterTheSwitch) {
    // Two HI jobs on one processor; H1 overruns at 2, after which the HI
    // table puts H2 first.
    JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 2, 4), Job(0, 20, CRIT_HI, 3, 3)});
    Scenario sc;
    sc.lo = {0, 1};
    sc.hi = {1, 0};
    // H2 stays out of the set: its budgets are equal, and the only switch wanted is the one by H1.
    sc.hibids = {0};
    Outcome out = run(ji, sc);
    EXPECT_TRUE(out.result);
    // The overrun at 2 leaves no event of its own here; it shows only as the change from H1 to H2.
    EXPECT_EQ(out.recorded, vector<Event>({Event(0, SCH, 0), Event(2, SCH, 1), Event(5, SCH, 0), Event(5, TER, 1),
                                           Event(7, TER, 0)}));
}

// Selected jobs fill the processors from 0 in table order, so a running job can change its
// processor when a higher one ends.
TEST(Simulate, RepackingOnTwoProcessors) {
    JobInstance ji = makeInstance({Job(0, 20, CRIT_LO, 3, 3), Job(0, 20, CRIT_LO, 5, 5), Job(0, 20, CRIT_LO, 4, 4)});
    Scenario sc;
    sc.lo = {0, 1, 2};
    sc.nproc = 2;
    Outcome out = run(ji, sc);
    EXPECT_TRUE(out.result);
    // J1 ends at 3: J2 moves to processor 0, J3 starts on processor 1.
    EXPECT_EQ(out.notified, vector<Event>({Event(0, ARR, 2), Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, 0),
                                           Event(0, SCH, 1), Event(3, TER, 0), Event(3, SCH, 1), Event(3, SCH, 2),
                                           Event(5, TER, 1), Event(5, SCH, 2), Event(5, SCH, -1), Event(7, TER, 2)}));
    // Compared with the notifications, the events of one time are reversed, and the idle event of
    // processor 1 at 5 is not there.
    EXPECT_EQ(out.recorded, vector<Event>({Event(0, SCH, 1), Event(0, SCH, 0), Event(3, SCH, 2), Event(3, SCH, 1),
                                           Event(3, TER, 0), Event(5, SCH, 2), Event(5, TER, 1), Event(7, TER, 2)}));
}

// The checked set and the persist flag together decide how far a run goes. The result is true in
// these cases even where U is never simulated.
TEST(Simulate, EarlyEnds) {
    // A (checked) ends at 2 while U's arrival at 5 is still pending.
    JobInstance ji = makeInstance({Job(0, 10, CRIT_LO, 2, 2), Job(5, 20, CRIT_LO, 1, 1)});
    struct Case {
        const char* what;
        // The empty list means that nothing is checked. It must not be confused with {-1}, which
        // checks all jobs.
        vector<int> checks;
        bool persist;
        vector<Event> notified;
    } cases[] = {
        {"not persistent: stops after the last checked job", {0}, false,
         {Event(0, ARR, 0), Event(0, SCH, 0), Event(2, TER, 0)}},
        {"persistent: runs to the end", {0}, true,
         {Event(0, ARR, 0), Event(0, SCH, 0), Event(2, TER, 0), Event(2, SCH, -1), Event(5, ARR, 1), Event(5, SCH, 1),
          Event(6, TER, 1)}},
        {"nothing checked, not persistent: nothing simulated", {}, false, {}},
    };
    for (const Case& c : cases) {
        Scenario sc;
        sc.lo = {0, 1};
        sc.checks = c.checks;
        sc.persist = c.persist;
        Outcome out = run(ji, sc);
        EXPECT_TRUE(out.result) << c.what;
        EXPECT_EQ(out.notified, c.notified) << c.what;
    }
}

// P ends at 2 and releases both successors. S1 stands above S2 in the table and runs 2-3, so S2,
// though it arrived at 0, runs 3-4.
TEST(Simulate, PrecedenceRelease) {
    // P precedes S1 (arriving at 2, when P ends) and S2 (arrived at 0).
    JobInstance ji =
        makeInstance({Job(0, 10, CRIT_LO, 2, 2), Job(2, 10, CRIT_LO, 1, 1), Job(0, 10, CRIT_LO, 1, 1)},
                     {Arc(0, 1), Arc(0, 2)});
    Scenario sc;
    sc.lo = {0, 1, 2};
    Outcome out = run(ji, sc);
    EXPECT_TRUE(out.result);
    // Precedence events newest first, before the arrival at the same time; S1
    // takes the processor P freed at once.
    EXPECT_EQ(out.notified,
              vector<Event>({Event(0, ARR, 2), Event(0, ARR, 0), Event(0, SCH, 0), Event(2, TER, 0),
                             Event(2, PRE, 2, 0), Event(2, PRE, 1, 0), Event(2, ARR, 1), Event(2, SCH, 1),
                             Event(3, TER, 1), Event(3, SCH, 2), Event(4, TER, 2)}));

    // A successor outside the simulated jobs gets no precedence event.
    Scenario only;
    only.lo = {0, 1, 2};
    // The arcs from P stay in the instance and the table still names the three jobs; only the set
    // of simulated jobs shrinks.
    only.jobids = {0};
    only.checks = {0};
    Outcome alone = run(ji, only);
    EXPECT_TRUE(alone.result);
    EXPECT_EQ(alone.notified, vector<Event>({Event(0, ARR, 0), Event(0, SCH, 0), Event(2, TER, 0)}));
}

// H1 and L fill the two processors until the switch at 1. Without the release H2 would wait for L,
// which has been dropped and never ends. Instead it takes processor 1 at once and ends at 2,
// before H1 at 3.
TEST(Simulate, HIPrecedenceAfterDrop) {
    // L (LO) -> H2 (HI); H1 overruns before L ends: the LO arc no longer holds
    // and H2, arrived and waiting for L, goes ready at the switch.
    JobInstance ji = makeInstance(
        {Job(0, 20, CRIT_HI, 1, 3), Job(0, 20, CRIT_LO, 4, 4), Job(0, 20, CRIT_HI, 1, 1)}, {Arc(1, 2)});
    Scenario sc;
    sc.lo = {0, 1, 2};
    sc.hibids = {0};
    sc.nproc = 2;
    Outcome out = run(ji, sc);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.notified,
              vector<Event>({Event(0, ARR, 2), Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, 0), Event(0, SCH, 1),
                             Event(1, VIO, 0), Event(1, DRP, 1), Event(1, SCH, 0), Event(1, SCH, 2), Event(2, TER, 2),
                             Event(2, SCH, 0), Event(2, SCH, -1), Event(3, TER, 0)}));
}

// A job is collected when it runs while the watched job is ready but has no processor. The jobs
// are alike and arrive together, so the table order alone decides who waits.
TEST(Simulate, InterferingJobs) {
    JobInstance ji = makeInstance(vector<Job>(3, Job(0, 20, CRIT_LO, 2, 2)));
    struct Case {
        const char* what;
        int nproc;
        int Jleast;
        // In the first case J1 runs 0-2 and J2 2-4 while J3 waits, so both are collected although
        // J3 waits behind them one after the other.
        Util::Set<int> expected;
    } cases[] = {
        {"default: the last job of the table waits behind J1", 1, -1, {0, 1}},
        {"watched job runs at once", 1, 0, {}},
        {"two processors, J3 waits behind J1 and J2", 2, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        Util::Set<int> intjobs;
        Scenario sc;
        sc.lo = {0, 1, 2};
        sc.nproc = c.nproc;
        sc.intjobs = &intjobs;
        sc.Jleast = c.Jleast;
        EXPECT_TRUE(run(ji, sc).result) << c.what;
        EXPECT_EQ(intjobs, c.expected) << c.what;
    }

    // An empty table has no last job to watch: nothing is collected, also
    // while a job is ready and every processor idle.
    JobInstance late = makeInstance({Job(0, 20, CRIT_LO, 2, 2), Job(5, 20, CRIT_LO, 2, 2)});
    Util::Set<int> intjobs;
    Scenario sc;
    // The table is left empty, so no job can run, and a checked job that never ends would fail the
    // final check. With nothing checked, the run has to be persistent to simulate anything.
    sc.checks = {};
    sc.persist = true;
    sc.intjobs = &intjobs;
    Outcome out = run(late, sc);
    EXPECT_TRUE(out.result);
    // Idle is notified once, at 0. The arrival at 5 changes nothing on the processor and brings no
    // second idle event.
    EXPECT_EQ(out.notified, vector<Event>({Event(0, ARR, 0), Event(0, SCH, -1), Event(5, ARR, 1)}));
    EXPECT_TRUE(intjobs.empty());
}

// The default scenario checks all jobs, so J1 is checked although only J2 can run.
TEST(Simulate, CheckedJobNeverRun) {
    // J1 is checked but missing from the table: the final check stops the run.
    JobInstance ji = makeInstance({Job(0, 10, CRIT_LO, 1, 1), Job(0, 10, CRIT_LO, 1, 1)});
    Scenario sc;
    sc.lo = {1};
    // The pattern is anchored at both ends, so the message must be the whole error output; only
    // the source line and the parameter list are left open.
    EXPECT_EXIT(run(ji, sc), testing::ExitedWithCode(FAILED),
                "^unit_tests: src-lib/fix_prio\\.cpp:[0-9]+: void FixPrio::assertAllJobsTerminated\\(.*\\): "
                "Assertion `prjobs->at\\(\\*id\\)\\.status == DROPPED && \"checked job must be either dropped or "
                "terminated!\"' failed\\.\n$");
}

// The shared steps report their checks at the site of the calling simulation.
TEST(Simulate, StepChecksReportTheCaller) {
    // MCS_HERE hands over the place of the call, so the messages below name this test and not the
    // source of the steps.
    JobInstance ji = makeInstance({Job(0, 10, CRIT_LO, 1, 1), Job(0, 10, CRIT_LO, 1, 1)}, {Arc(0, 1)});
    Util::Set<int> all{0, 1};
    Util::Set<int> none;
    SimSteps::RunState s(&ji, &all, &none, nullptr, false, 1, false);
    s.resetProgress();
    s.live_criticality = CRIT_HI;  // a LO arc after the switch
    // Placed by hand, this is a state a step must refuse: a precedence from a LO job still queued
    // after the switch to HI.
    s.precedences.push_back(Event(0, PRE, 1, 0));
    // The step runs and fails in a child process, so s is unchanged here and can serve the second
    // check.
    EXPECT_EXIT(SimSteps::handlePrecedences(s, MCS_HERE), testing::ExitedWithCode(FAILED),
                "^unit_tests: tests/unit/test_simulate\\.cpp:[0-9]+: virtual void "
                "Simulate_StepChecksReportTheCaller_Test::TestBody\\(\\): Assertion `crit_bound >= live_criticality "
                "&& \"Should not look at dropped precedences\"' failed\\.\n$");

    // The termination names a job that was never put on a processor, so the search for its
    // processor runs past the single one and i < nproc fails.
    s.progress[1].lastsched = 0;
    s.events.add(Event(0, TER, 1));  // J2 is on no processor
    EXPECT_EXIT(SimSteps::handleTerminations(s, 0, nullptr, nullptr, MCS_HERE), testing::ExitedWithCode(FAILED),
                failedCheck("tests/unit/test_simulate.cpp", "i<nproc"));
}

// Selection follows the table without scanning it; it must hand out exactly
// what a scan of the table for READY jobs would, also for a table naming a
// job twice, while jobs change status at random.
TEST(Simulate, SelectionMatchesTableScan) {
    // The fixed seed repeats the same sequence of random numbers, so a failing round and step can
    // be reached again.
    std::mt19937 rng(5);
    // The larger table spans several summary words of the bit set.
    for (int round = 0; round < 5; ++round) {
        // The large round takes fewer steps because the comparison scan walks the table in each
        // step.
        const int n = round < 4 ? 150 : 9000;
        const int steps = round < 4 ? 3000 : 1500;
        JobInstance ji = makeInstance(vector<Job>(n, Job(0, 10, CRIT_LO, 1, 1)));
        Util::Set<int> all = ji.getAllJobIds();
        // The rounds use 1, 2, 3, 4 and again 1 processors.
        SimSteps::RunState s(&ji, &all, &all, nullptr, false, 1 + round % 4, false);
        s.resetProgress();
        vector<int> table(n);
        for (int i = 0; i < n; ++i) table[i] = i;
        std::shuffle(table.begin(), table.end(), rng);
        // Cut after the shuffle, so the ten missing jobs are random ones. They may still go ready
        // below and must never be selected.
        table.resize(n - 10);                          // some jobs are not in the table
        // A ready job named twice can be handed out twice, since the scan below takes each table
        // entry by itself.
        table.push_back(table[rng() % table.size()]);  // one twice
        s.setPT(table);
        const FixPrio::Status others[] = {FixPrio::WAITING, FixPrio::ARRIVED, FixPrio::TERMINATED, FixPrio::DROPPED,
                                          FixPrio::PASSIVE};
        for (int step = 0; step < steps; ++step) {
            int id = static_cast<int>(rng() % n);
            // Going ready passes through makeReady(), but leaving that state is a plain write to
            // the status. Selection therefore has to look at the current status and cannot count
            // on being told.
            if (rng() % 2)
                s.makeReady(id);
            else
                s.progress[id].status = others[rng() % 5];
            vector<int> selection;
            int placed = SimSteps::selectReady(s, &selection);
            // Processors without a job keep NO_JOB_ID, so the comparison also covers the unfilled
            // end of the selection. With 4 processors and 2 ready jobs in the table, the last two
            // entries stay empty and k is 2.
            vector<int> scan(s.nproc, NO_JOB_ID);
            int k = 0;
            for (int j : table)
                if (k < s.nproc && s.progress[j].status == FixPrio::READY) scan[k++] = j;
            ASSERT_EQ(selection, scan) << "round " << round << " step " << step;
            ASSERT_EQ(placed, k);
        }
    }
}

// Compares the debug text of whole runs, which shows the arithmetic behind an event. A termination
// is printed as the current time plus the budget less what has been executed: J1, resumed at 3
// after 1 of 4 units, ends at 6 = 3+(4-1).
TEST(Simulate, DebugTranscripts) {
    // In this style the child of a death test starts the test program afresh instead of going on
    // from a fork of the running one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* expected;
    } cases[] = {
        {"preemption",
         [] {
             JobInstance ji = preemptionPair();
             // A set is passed here and the text still says "no int list", as it does for the next
             // case without a set. Both leave Jleast at -1; the last case sets Jleast to 3 and the
             // line is absent.
             Util::Set<int> intjobs;
             Scenario sc;
             sc.lo = {1, 0};
             sc.intjobs = &intjobs;
             simulateScenario(ji, sc, nullptr, nullptr);
         },
         "PT = J2 J1 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 10, 1, (4, 4))\n"
         "register arrival: J2 : id=1 (1, 5, 1, (2, 2))\n"
         "---------------\nTime 0:\n"
         "J1, arrives and goes ready immediately.\n"
         "J1 will be executed\n"
         "---------------\nTime 1:\n"
         "J2, arrives and goes ready immediately.\n"
         "J1 has executed for 1\n"
         "J2 will be executed\n"
         "Job J2, id 1 interfere with Jleast(J1)\n"
         "Job J2 will terminate at time 3 = 1+(2-0)\n"
         "---------------\nTime 3:\n"
         "Job J2 terminated\n"
         "J1 will be executed\n"
         "Job J1 will terminate at time 6 = 3+(4-1)\n"
         "---------------\nTime 6:\n"
         "Job J1 terminated\n"
         "Checking: Job J1 met its deadline.\n"
         "Checking: Job J2 met its deadline.\n"},
        {"switch",
         [] {
             JobInstance ji = switchFour();
             Scenario sc;
             sc.lo = {0, 1, 2, 3};
             // Same order as the LO table, but giving a HI table at all is what brings the
             // switching line and the second PT line. The pending arrival of J4 at 3 is cleared at
             // the switch; its event code 0 is ARRIVAL.
             sc.hi = {0, 1, 2, 3};
             sc.hibids = {0};
             sc.nproc = 2;
             simulateScenario(ji, sc, nullptr, nullptr);
         },
         "PT = J1 J2 J3 J4 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 20, 2, (2, 5))\n"
         "register arrival: J2 : id=1 (0, 20, 1, (4, 4))\n"
         "register arrival: J3 : id=2 (0, 20, 1, (1, 1))\n"
         "register arrival: J4 : id=3 (3, 20, 1, (1, 1))\n"
         "---------------\nTime 0:\n"
         "J3, arrives and goes ready immediately.\n"
         "J2, arrives and goes ready immediately.\n"
         "J1, arrives and goes ready immediately.\n"
         "J1 will be executed\n"
         "J2 will be executed\n"
         "---------------\nTime 2:\n"
         "Job J1 violates WCET dropping all LO_JOBs\n"
         "clearing LO event 0 for LO job J4 at time 3\n"
         "dropping J2\n"
         "dropping J3\n"
         "dropping J4\n"
         "Switching to priority at level HI.\n"
         "PT = J1 J2 J3 J4 \n"
         "J1 has executed for 2\n"
         "J1 will be executed\n"
         "Job J1 will terminate at time 5 = 2+(5-2)\n"
         "---------------\nTime 5:\n"
         "Job J1 terminated\n"
         "Checking: Job J1 met its deadline.\n"
         "Checking if Job J2 was dropped.\n"
         "Checking: Job J2 was dropped.\n"
         "Checking if Job J3 was dropped.\n"
         "Checking: Job J3 was dropped.\n"
         "Checking if Job J4 was dropped.\n"
         "Checking: Job J4 was dropped.\n"},
        {"misses and early end",
         [] {
             // Two runs share one transcript. J2 ends at 6, past its deadline 5, in both; whether
             // it is checked decides between a note and an error.
             JobInstance ji = makeInstance({Job(0, 10, CRIT_LO, 4, 4), Job(1, 5, CRIT_LO, 2, 2),
                                            Job(8, 20, CRIT_LO, 1, 1), Job(12, 20, CRIT_LO, 1, 1)});
             Scenario sc;
             sc.lo = {0, 1, 2, 3};
             // J2 is not checked, so its miss is only noted. The run ends at 9 with J3, before J4
             // arrives at 12.
             sc.checks = {0, 2};
             sc.Jleast = 3;
             simulateScenario(ji, sc, nullptr, nullptr);
             // Now the miss of J2 counts, and the run stops at 6 without the closing deadline
             // checks. Jleast stays 3 from the first run.
             sc.checks = {0, 1};
             simulateScenario(ji, sc, nullptr, nullptr);
         },
         "PT = J1 J2 J3 J4 \n"
         "register arrival: J1 : id=0 (0, 10, 1, (4, 4))\n"
         "register arrival: J2 : id=1 (1, 5, 1, (2, 2))\n"
         "register arrival: J3 : id=2 (8, 20, 1, (1, 1))\n"
         "register arrival: J4 : id=3 (12, 20, 1, (1, 1))\n"
         "---------------\nTime 0:\n"
         "J1, arrives and goes ready immediately.\n"
         "J1 will be executed\n"
         "---------------\nTime 1:\n"
         "J2, arrives and goes ready immediately.\n"
         "J1 has executed for 1\n"
         "J1 will be executed\n"
         "Job J1 will terminate at time 4 = 1+(4-1)\n"
         "---------------\nTime 4:\n"
         "Job J1 terminated\n"
         "J2 will be executed\n"
         "Job J2 will terminate at time 6 = 4+(2-0)\n"
         "---------------\nTime 6:\n"
         "Job J2 terminated\n"
         "NOTE: DEADLINE MISS.\n"
         "Idle time starts\n"
         "---------------\nTime 8:\n"
         "J3, arrives and goes ready immediately.\n"
         "J3 will be executed\n"
         "Job J3 will terminate at time 9 = 8+(1-0)\n"
         "---------------\nTime 9:\n"
         "Job J3 terminated\n"
         "Not persistent. All checked jobs met their deadlines.\n"
         "Checking: Job J1 met its deadline.\n"
         "Checking: Job J3 met its deadline.\n"
         "PT = J1 J2 J3 J4 \n"
         "register arrival: J1 : id=0 (0, 10, 1, (4, 4))\n"
         "register arrival: J2 : id=1 (1, 5, 1, (2, 2))\n"
         "register arrival: J3 : id=2 (8, 20, 1, (1, 1))\n"
         "register arrival: J4 : id=3 (12, 20, 1, (1, 1))\n"
         "---------------\nTime 0:\n"
         "J1, arrives and goes ready immediately.\n"
         "J1 will be executed\n"
         "---------------\nTime 1:\n"
         "J2, arrives and goes ready immediately.\n"
         "J1 has executed for 1\n"
         "J1 will be executed\n"
         "Job J1 will terminate at time 4 = 1+(4-1)\n"
         "---------------\nTime 4:\n"
         "Job J1 terminated\n"
         "J2 will be executed\n"
         "Job J2 will terminate at time 6 = 4+(2-0)\n"
         "---------------\nTime 6:\n"
         "Job J2 terminated\n"
         "ERROR DEADLINE MISS!!!\n"
         "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(debugTranscript(c.name, c.run), c.expected) << c.name;
}
