/*
 * Runs the two table generators of VeskSimulator on small job sets and compares the tables, events
 * and debug output with schedules worked out by hand. simulateVesk builds a LO table in which a
 * job passes a single engine for delta time units and then runs on a processor until it ends.
 * simulateTTVesk builds the HI* table from that result, so the LO run must come first and its
 * mapper must be handed on. The helpers wrap both calls: LORun and HIRun hold the parameters,
 * Outcome what is compared. Job ids count from 0 in the code and from 1 in the printed tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim_test_util.h"
#include "vesk_simulator.h"

using namespace SimTest;
using Sim::Event;
using std::string;
using std::vector;

namespace {

// One run of simulateVesk; ids {-1} stand for all jobs.
struct LORun {
    // Job ids from highest to lowest priority. A job left out is never given the engine, which the
    // final-check test relies on.
    vector<int> lo;
    vector<int> hi;  // empty: one table for both behaviours
    // Jobs that exceed their LO budget. The first overrun switches the run to HI budgets, and a
    // later one causes no second switch.
    Util::Set<int> hibids;
    // At the switch, LO jobs that are pending, in the engine or on a processor are discarded.
    bool drop = true;
    // Jobs whose deadlines decide the result, and which the final check expects to be terminated
    // or dropped. Other jobs may end late without failing the run.
    vector<int> checks = {-1};
    // With false the run ends once the checked jobs are done, so the table may lack the remaining
    // jobs.
    bool persist = true;
    int nproc = 1;
    // Time a job spends in the engine before it can start on a processor; 0 lets it pass at once.
    int delta = 1;
};

// One run of simulateTTVesk after it.
struct HIRun {
    vector<int> checks = {-1};
    bool persist = true;
};

// Mapping and events are kept apart because they tell different things: loEvents holds the starts
// and ends on processors, while notified is everything the callback received, including passes in
// which a processor stayed idle (job -1).
struct Outcome {
    bool result;
    string mapping;  // engine order, then every job's intervals
    vector<Event> loEvents;
    vector<Event> notified;
};

// The list must be exactly {-1} to mean all jobs; with a further element, -1 is taken as an
// ordinary id.
Util::Set<int> idsOf(JobInstance& ji, const vector<int>& ids) {
    if (ids == vector<int>{-1}) return ji.getAllJobIds();
    return Util::Set<int>(ids.begin(), ids.end());
}

// The engine order comes first, then the intervals, both from one capture. No other capture may be
// open at the time.
string mapperText(const VeskMapper& m) {
    testing::internal::CaptureStdout();
    m.printJobOrder();
    m.printMapping();
    return testing::internal::GetCapturedStdout();
}

// The run is taken by value because the simulator gets non-const pointers to its vectors and sets;
// the copy lives until the call returns. loEvents and cb may be null, as the debug transcripts
// pass them.
bool simulateLO(JobInstance& ji, LORun r, VeskMapper& mapper, Sim::EventList* loEvents, Sim::UserCallback* cb) {
    FixPrio::FPM single(&r.lo);
    FixPrio::FPM two(&r.lo, &r.hi);
    Util::Set<int> all = ji.getAllJobIds();
    Util::Set<int> checks = idsOf(ji, r.checks);
    Util::Set<int> intjobs;
    return VeskSimulator::simulateVesk(&ji, &all, r.hi.empty() ? &single : &two, &r.hibids, r.drop, &checks, mapper,
                                       cb, r.persist, r.nproc, &intjobs, -1, loEvents, r.delta);
}

// Processor count and delta come from the LO run so that both tables describe the same platform.
// The run's own checks and persist come from HIRun.
bool simulateHI(JobInstance& ji, const LORun& lo, HIRun r, VeskMapper& mapper, VeskMapper& loMapper,
                Sim::EventList* loEvents, Sim::UserCallback* cb) {
    // With separate tables the HI* run uses the one valid after the switch, otherwise the single
    // table serves both.
    vector<int> hiTable = lo.hi.empty() ? lo.lo : lo.hi;
    FixPrio::FPM fpm(&hiTable);
    Util::Set<int> all = ji.getAllJobIds();
    Util::Set<int> checks = idsOf(ji, r.checks);
    Util::Set<int> intjobs;
    return VeskSimulator::simulateTTVesk(&ji, &all, &fpm, loEvents, &all, &checks, mapper, loMapper, cb, r.persist,
                                         lo.nproc, &intjobs, -1, lo.delta);
}

Outcome runLO(JobInstance& ji, const LORun& r) {
    VeskMapper mapper;
    Sim::EventList loEvents;
    Recorder rec;
    bool result = simulateLO(ji, r, mapper, &loEvents, &rec);
    return Outcome{result, mapperText(mapper), asVector(loEvents), rec.events};
}

// The LO table, then the HI* table from it; the outcome is the HI* run's,
// with the LO run's events.
Outcome runHI(JobInstance& ji, const LORun& lo, const HIRun& hi, string* loMapping = nullptr) {
    // The Recorder is attached to the second run alone, so notified holds nothing of the LO run.
    // Its table can be had through loMapping.
    VeskMapper loMapper;
    Sim::EventList loEvents;
    simulateLO(ji, lo, loMapper, &loEvents, nullptr);
    if (loMapping) *loMapping = mapperText(loMapper);
    VeskMapper mapper;
    Recorder rec;
    bool result = simulateHI(ji, lo, hi, mapper, loMapper, &loEvents, &rec);
    return Outcome{result, mapperText(mapper), asVector(loEvents), rec.events};
}

// The HI* table from a LO table written by hand.
Outcome runHIFrom(JobInstance& ji, VeskMapper& loMapper, const LORun& lo, const HIRun& hi) {
    // The generator gets an empty event list here: the hand-written mapper alone supplies the LO
    // starts and the engine order.
    Sim::EventList none;
    VeskMapper mapper;
    Recorder rec;
    bool result = simulateHI(ji, lo, hi, mapper, loMapper, &none, &rec);
    return Outcome{result, mapperText(mapper), {}, rec.events};
}

// Keeps the original order, so comparisons also check the sequence of events at one instant.
vector<Event> ofType(const vector<Event>& events, Sim::Type type) {
    vector<Event> kept;
    for (const Event& e : events)
        if (e.type == type) kept.push_back(e);
    return kept;
}

// Two HI jobs of the HI* example: J1 (budgets 2/4) above J2 (2/3), both
// arriving at 0 with deadline `d2` for J2.
JobInstance hiPair(int d2 = 20) {
    // Job takes arrival, deadline, criticality, LO budget and HI budget, in this order.
    return makeInstance({Job(0, 20, CRIT_HI, 2, 4), Job(0, d2, CRIT_HI, 2, 3)});
}

}  // namespace

// A job is admitted when the engine is free and a processor is idle. With one processor and delta
// 2, A takes the engine [0, 2) and runs [2, 5), so B enters at 5 and runs [7, 8). With two
// processors B enters at 2, as soon as A leaves the engine, and runs [4, 5) on the second one.
TEST(VeskSimulate, EngineThenProcessor) {
    // A (budget 3) above B (budget 1), both arriving at 0.
    struct Case {
        const char* what;
        int bCriticality;
        int nproc;
        int delta;
        string mapping;
        // Simultaneous ends may be listed here in another order than in the callbacks: at 5 the
        // two-processor case has job 0 first here but job 1 first in notified.
        vector<Event> loEvents;
        vector<Event> notified;
    } cases[] = {
        // B gets the engine only when A ends: no processor is idle before.
        {"one processor", CRIT_HI, 1, 2,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 2) ; p1 : [2 - 5) ; }\nJob 2: {p0 : [5 - 7) ; p1 : [7 - 8) ; }\n",
         {Event(2, SCH, 0), Event(5, TER, 0), Event(7, SCH, 1), Event(8, TER, 1)},
         // One SCHEDULED per processor and pass: twice at an engine admission.
         {Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, -1), Event(0, SCH, -1), Event(2, SCH, 0),
          Event(5, TER, 0), Event(5, SCH, -1), Event(5, SCH, -1), Event(7, SCH, 1), Event(8, TER, 1),
          Event(8, SCH, -1)}},
        {"two processors: B enters the engine when A leaves it", CRIT_HI, 2, 2,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 2) ; p1 : [2 - 5) ; }\nJob 2: {p0 : [2 - 4) ; p2 : [4 - 5) ; }\n",
         {Event(2, SCH, 0), Event(4, SCH, 1), Event(5, TER, 0), Event(5, TER, 1)},
         {Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, -1), Event(0, SCH, -1), Event(0, SCH, -1),
          Event(0, SCH, -1), Event(2, SCH, 0), Event(2, SCH, -1), Event(2, SCH, 0), Event(2, SCH, -1),
          Event(4, SCH, 0), Event(4, SCH, 1), Event(5, TER, 1), Event(5, TER, 0), Event(5, SCH, -1),
          Event(5, SCH, -1)}},
        // With delta 0 both pass the engine and start at 0.
        {"no engine time", CRIT_HI, 2, 0,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 0) ; p1 : [0 - 3) ; }\nJob 2: {p0 : [0 - 0) ; p2 : [0 - 1) ; }\n",
         {Event(0, SCH, 1), Event(0, SCH, 0), Event(1, TER, 1), Event(3, TER, 0)},
         {Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, -1), Event(0, SCH, -1), Event(0, SCH, 0),
          Event(0, SCH, -1), Event(0, SCH, 0), Event(0, SCH, 1), Event(1, TER, 1), Event(1, SCH, 0),
          Event(1, SCH, -1), Event(3, TER, 0), Event(3, SCH, -1), Event(3, SCH, -1)}},
        // A LO job passes the engine but stays out of the engine order.
        {"LO job", CRIT_LO, 1, 2, "[ J1 ]\nJob 1: {p0 : [0 - 2) ; p1 : [2 - 5) ; }\nJob 2: {p0 : [5 - 7) ; p1 : [7 - 8) ; }\n",
         {Event(2, SCH, 0), Event(5, TER, 0), Event(7, SCH, 1), Event(8, TER, 1)},
         {Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, -1), Event(0, SCH, -1), Event(2, SCH, 0),
          Event(5, TER, 0), Event(5, SCH, -1), Event(5, SCH, -1), Event(7, SCH, 1), Event(8, TER, 1),
          Event(8, SCH, -1)}},
    };
    for (const Case& c : cases) {
        // Equal LO and HI budgets keep the switch out of these cases; just B's criticality, the
        // processor count and delta vary.
        JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 3, 3), Job(0, 20, c.bCriticality, 1, 1)});
        LORun r;
        r.lo = {0, 1};
        r.nproc = c.nproc;
        r.delta = c.delta;
        Outcome out = runLO(ji, r);
        EXPECT_TRUE(out.result) << c.what;
        EXPECT_EQ(out.mapping, c.mapping) << c.what;
        EXPECT_EQ(out.loEvents, c.loEvents) << c.what;
        EXPECT_EQ(out.notified, c.notified) << c.what;
    }
}

// B's end at 8 is the sum 2 + 3 + 2 + 1 of both engine accesses and both budgets. A deadline of 8
// is therefore met and one of 7 is missed by one unit.
TEST(VeskSimulate, Deadlines) {
    // A (budget 3) then B (budget 1) on one processor, delta 2: B ends at 8.
    struct Case {
        const char* what;
        int bDeadline;
        vector<int> checks;
        bool persist;
        bool result;
        // In the failing case the table still contains B's late interval [7, 8), because the miss
        // takes effect when the job ends, not when it is placed.
        string mapping;
    } cases[] = {
        {"ending at the deadline is in time", 8, {-1}, true, true,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 2) ; p1 : [2 - 5) ; }\nJob 2: {p0 : [5 - 7) ; p1 : [7 - 8) ; }\n"},
        {"checked job late", 7, {-1}, true, false,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 2) ; p1 : [2 - 5) ; }\nJob 2: {p0 : [5 - 7) ; p1 : [7 - 8) ; }\n"},
        {"unchecked job late", 7, {0}, true, true,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 2) ; p1 : [2 - 5) ; }\nJob 2: {p0 : [5 - 7) ; p1 : [7 - 8) ; }\n"},
        // The run stops with J1: J2 has just been sent to the engine.
        {"not persistent", 20, {0}, false, true, "[ J1 ]\nJob 1: {p0 : [0 - 2) ; p1 : [2 - 5) ; }\n"},
    };
    for (const Case& c : cases) {
        JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 3, 3), Job(0, c.bDeadline, CRIT_HI, 1, 1)});
        LORun r;
        r.lo = {0, 1};
        r.delta = 2;
        r.checks = c.checks;
        r.persist = c.persist;
        Outcome out = runLO(ji, r);
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_EQ(out.mapping, c.mapping) << c.what;
    }
}

// With delta 1, P runs [1, 3) and X, admitted at 1, runs [2, 3) on the second processor. S becomes
// ready when P ends at 3, so it takes the engine [3, 4) and runs [4, 5).
TEST(VeskSimulate, PrecedenceAndEngineOrder) {
    // P precedes S; the ready X is above S, so the engine serves P, X, S.
    JobInstance ji = makeInstance({Job(0, 30, CRIT_HI, 2, 2), Job(0, 30, CRIT_HI, 1, 1), Job(0, 30, CRIT_HI, 1, 1)},
                                  {Arc(0, 1)});
    LORun r;
    // The order is P, X, S, so S has the lowest priority although its id lies between the others.
    r.lo = {0, 2, 1};
    r.nproc = 2;
    Outcome out = runLO(ji, r);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.mapping,
              "[ J1 J3 J2 ]\n"
              "Job 1: {p0 : [0 - 1) ; p1 : [1 - 3) ; }\n"
              "Job 2: {p0 : [3 - 4) ; p1 : [4 - 5) ; }\n"
              "Job 3: {p0 : [1 - 2) ; p2 : [2 - 3) ; }\n");
    // The event carries the released job first and its predecessor second, at the time the
    // predecessor ends.
    EXPECT_EQ(ofType(out.notified, Sim::PRECEDENCE), vector<Event>({Event(3, Sim::PRECEDENCE, 1, 0)}));
}

// An overrun comes one LO budget after the job's start on a processor, not after its arrival. In
// the first case H starts at 1 with budgets 3 and 5, so it overruns at 4 and ends at 6. G starts
// at 2 with 3 and 4; its end moves from 5 to 6 at the switch.
TEST(VeskSimulate, OverrunSwitchesToHIBudgets) {
    // H overruns its LO budget; every other job is a HI job that does not.
    struct Case {
        const char* what;
        vector<Job> jobs;
        // In the case with three jobs, job 1 is listed too, but its overrun would fall at 2 + 4 =
        // 6, after the switch at 3. It runs on to 2 + 5 = 7 and no event is reported for it.
        Util::Set<int> hibids;
        int nproc;
        string mapping;
        vector<Event> overruns;
    } cases[] = {
        // G, placed before the switch, ends with its HI budget after it.
        {"running job ends with its HI budget", {Job(0, 20, CRIT_HI, 3, 5), Job(0, 20, CRIT_HI, 3, 4)}, {0}, 2,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 1) ; p1 : [1 - 6) ; }\nJob 2: {p0 : [1 - 2) ; p2 : [2 - 6) ; }\n",
         {Event(4, VIO, 0)}},
        // G is due at 3 with its LO budget just as H overruns: it goes on.
        {"job due at the switch instant", {Job(0, 20, CRIT_HI, 2, 5), Job(0, 20, CRIT_HI, 1, 3)}, {0}, 2,
         "[ J1 J2 ]\nJob 1: {p0 : [0 - 1) ; p1 : [1 - 6) ; }\nJob 2: {p0 : [1 - 2) ; p2 : [2 - 5) ; }\n",
         {Event(3, VIO, 0)}},
        // H2 would overrun at 6, after G ended at 5 with its HI budget: no
        // second switch.
        {"one switch only",
         {Job(0, 20, CRIT_HI, 2, 5), Job(0, 20, CRIT_HI, 4, 5), Job(0, 20, CRIT_HI, 1, 2)}, {0, 1}, 3,
         "[ J1 J2 J3 ]\nJob 1: {p0 : [0 - 1) ; p1 : [1 - 6) ; }\nJob 2: {p0 : [1 - 2) ; p2 : [2 - 7) ; }\n"
         "Job 3: {p0 : [2 - 3) ; p3 : [3 - 5) ; }\n",
         {Event(3, VIO, 0)}},
        // Equal budgets: termination and overrun at once, the termination first.
        {"overrun with equal budgets", {Job(0, 20, CRIT_HI, 3, 3)}, {0}, 1,
         "[ J1 ]\nJob 1: {p0 : [0 - 1) ; p1 : [1 - 4) ; }\n", {Event(4, VIO, 0)}},
    };
    for (const Case& c : cases) {
        JobInstance ji = makeInstance(c.jobs);
        LORun r;
        // Priorities follow the ids, so the first job in the list is the highest.
        for (int i = 0; i < ji.size(); ++i) r.lo.push_back(i);
        r.hibids = c.hibids;
        r.nproc = c.nproc;
        Outcome out = runLO(ji, r);
        EXPECT_TRUE(out.result) << c.what;  // the final check accepts every budget
        EXPECT_EQ(out.mapping, c.mapping) << c.what;
        EXPECT_EQ(ofType(out.notified, VIO), c.overruns) << c.what;
    }
}

// H holds the only processor from 1 to 5, so X and Y are both still waiting when the switch comes
// at 3. At 5 the new table decides: Y gets the engine [5, 6) and X follows at 7.
TEST(VeskSimulate, HITableAfterTheSwitch) {
    // H overruns at 3; afterwards Y is above X.
    JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 2, 4), Job(0, 20, CRIT_HI, 1, 1), Job(0, 20, CRIT_HI, 1, 1)});
    LORun r;
    r.lo = {0, 1, 2};
    // Swaps jobs 1 and 2 against the LO table; without the swap J2 would be served before J3 and
    // the order would print as J1 J2 J3.
    r.hi = {0, 2, 1};
    r.hibids = {0};
    Outcome out = runLO(ji, r);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.mapping,
              "[ J1 J3 J2 ]\n"
              "Job 1: {p0 : [0 - 1) ; p1 : [1 - 5) ; }\n"
              "Job 2: {p0 : [7 - 8) ; p1 : [8 - 9) ; }\n"
              "Job 3: {p0 : [5 - 6) ; p1 : [6 - 7) ; }\n");
}

// A dropped job keeps the part of its interval that has passed. L starts at 2 with budget 5 and
// would end at 7, but is recorded as [2, 3). In the second case its engine access [3, 6) is cut to
// [3, 4), after which K occupies the engine [4, 7).
TEST(VeskSimulate, DropFreesEngineAndProcessor) {
    struct Case {
        const char* what;
        vector<Job> jobs;
        int nproc;
        int delta;
        string mapping;
        // Drops at one instant are expected in ascending id order, here the running job 1 before
        // the pending job 2.
        vector<Event> drops;
    } cases[] = {
        // L runs on processor 1 when H overruns at 3: dropped with the pending
        // M, it frees processor 1 for K at once.
        {"LO job on a processor",
         {Job(0, 20, CRIT_HI, 2, 4), Job(0, 20, CRIT_LO, 5, 5), Job(0, 20, CRIT_LO, 2, 2), Job(3, 20, CRIT_HI, 1, 1)},
         2, 1,
         "[ J1 J4 ]\n"
         "Job 1: {p0 : [0 - 1) ; p1 : [1 - 5) ; }\n"
         "Job 2: {p0 : [1 - 2) ; p2 : [2 - 3) ; }\n"
         "Job 4: {p0 : [3 - 4) ; p2 : [4 - 5) ; }\n",
         {Event(3, DRP, 1), Event(3, DRP, 2)}},
        // L is in the engine when H overruns at 4: K gets the engine at 4.
        {"LO job in the engine", {Job(0, 20, CRIT_HI, 1, 3), Job(0, 20, CRIT_LO, 1, 1), Job(0, 20, CRIT_HI, 1, 1)}, 2,
         3,
         "[ J1 J3 ]\n"
         "Job 1: {p0 : [0 - 3) ; p1 : [3 - 6) ; }\n"
         "Job 2: {p0 : [3 - 4) ; }\n"
         "Job 3: {p0 : [4 - 7) ; p1 : [7 - 8) ; }\n",  // processor 0 is free again at 6
         {Event(4, DRP, 1)}},
    };
    for (const Case& c : cases) {
        JobInstance ji = makeInstance(c.jobs);
        LORun r;
        for (int i = 0; i < ji.size(); ++i) r.lo.push_back(i);
        r.hibids = {0};
        r.nproc = c.nproc;
        r.delta = c.delta;
        Outcome out = runLO(ji, r);
        EXPECT_TRUE(out.result) << c.what;  // dropped LO jobs pass the final check
        EXPECT_EQ(out.mapping, c.mapping) << c.what;
        EXPECT_EQ(ofType(out.notified, DRP), c.drops) << c.what;
    }
}

// The final check ends the process, so the run is placed in a death test, where gtest executes it
// in a child process and matches its stderr. The pattern fixes the program name, source path and
// function, so renaming one of them breaks this test; the line number may change freely.
TEST(VeskSimulate, FinalCheckReportsThisModule) {
    // J2 is checked but missing from the table: it never gets the engine.
    JobInstance ji = makeInstance({Job(0, 10, CRIT_HI, 1, 1), Job(0, 10, CRIT_HI, 1, 1)});
    LORun r;
    // Job 1 is missing here but is checked all the same, because checks defaults to all jobs.
    r.lo = {0};
    EXPECT_EXIT(runLO(ji, r), testing::ExitedWithCode(FAILED),
                "^unit_tests: src-lib/vesk_simulator\\.cpp:[0-9]+: void VeskSimulator::assertAllJobsTerminated\\(.*\\): "
                "Assertion `prjobs->at\\(\\*id\\)\\.status == DROPPED && \"checked job must be either dropped or "
                "terminated!\"' failed\\.\n$");
}

// The HI* table holds a job back until the instant its LO execution starts on a processor, then
// sends it through the engine and runs it for its HI budget. J1 is released at 1, takes the engine
// [1, 2) and runs 4 units to 6. J2 is released at 4, but the processor is busy until 6, so it runs
// [7, 10).
TEST(VeskTTSimulate, WorkedExample) {
    JobInstance ji = hiPair();
    LORun lo;
    lo.lo = {0, 1};
    string loMapping;
    Outcome out = runHI(ji, lo, HIRun(), &loMapping);
    EXPECT_EQ(loMapping, "[ J1 J2 ]\nJob 1: {p0 : [0 - 1) ; p1 : [1 - 3) ; }\nJob 2: {p0 : [3 - 4) ; p1 : [4 - 6) ; }\n");
    EXPECT_EQ(out.loEvents, vector<Event>({Event(1, SCH, 0), Event(3, TER, 0), Event(4, SCH, 1), Event(6, TER, 1)}));
    EXPECT_TRUE(out.result);
    // Both wait for their LO execution; J1 enters the engine at 1, J2 waits
    // for processor 0 until 6.
    EXPECT_EQ(out.mapping,
              "[ J1 J2 ]\nJob 1: {p0 : [1 - 2) ; p1 : [2 - 6) ; }\nJob 2: {p0 : [6 - 7) ; p1 : [7 - 10) ; }\n");
    // J2's release at 4 shows up as another scheduling pass with J1 still on the processor, hence
    // the second SCHEDULED for job 0.
    EXPECT_EQ(out.notified, vector<Event>({Event(0, ARR, 1), Event(0, ARR, 0), Event(0, SCH, -1), Event(1, SCH, -1),
                                           Event(1, SCH, -1), Event(2, SCH, 0), Event(4, SCH, 0), Event(6, TER, 0),
                                           Event(6, SCH, -1), Event(6, SCH, -1), Event(7, SCH, 1), Event(10, TER, 1),
                                           Event(10, SCH, -1)}));
}

// J2 ends at 10 in the HI* table, so deadline 9 is missed and 10 is met. Without persistence and
// with J1 alone checked, the run is over at 6, before J2 enters the engine.
TEST(VeskTTSimulate, Outcomes) {
    struct Case {
        const char* what;
        int d2;
        HIRun hi;
        bool result;
        string mapping;
    } cases[] = {
        {"J2 late", 9, HIRun(), false,
         "[ J1 J2 ]\nJob 1: {p0 : [1 - 2) ; p1 : [2 - 6) ; }\nJob 2: {p0 : [6 - 7) ; p1 : [7 - 10) ; }\n"},
        {"J2 at its deadline", 10, HIRun(), true,
         "[ J1 J2 ]\nJob 1: {p0 : [1 - 2) ; p1 : [2 - 6) ; }\nJob 2: {p0 : [6 - 7) ; p1 : [7 - 10) ; }\n"},
        {"not persistent, only J1 checked", 20, HIRun{{0}, false}, true, "[ J1 ]\nJob 1: {p0 : [1 - 2) ; p1 : [2 - 6) ; }\n"},
    };
    for (const Case& c : cases) {
        JobInstance ji = hiPair(c.d2);
        LORun lo;
        lo.lo = {0, 1};
        // J2 stays unchecked in the LO run, so the deadline varied here is judged by the HI* run
        // alone.
        lo.checks = {0};
        Outcome out = runHI(ji, lo, c.hi);
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_EQ(out.mapping, c.mapping) << c.what;
    }
}

// L occupies the LO table until 3, so H's engine access is [3, 4) and its release comes at 4. From
// there the HI* table needs one unit of engine and three of HI budget: [4, 5) and [5, 8).
TEST(VeskTTSimulate, LOJobsDroppedAtZero) {
    // The LO job L runs first in the LO table; the HI* table has only H,
    // still waiting for H's LO start at 4.
    JobInstance ji = makeInstance({Job(0, 20, CRIT_LO, 2, 2), Job(0, 20, CRIT_HI, 1, 3)});
    LORun lo;
    lo.lo = {0, 1};
    string loMapping;
    Outcome out = runHI(ji, lo, HIRun(), &loMapping);
    EXPECT_EQ(loMapping, "[ J2 ]\nJob 1: {p0 : [0 - 1) ; p1 : [1 - 3) ; }\nJob 2: {p0 : [3 - 4) ; p1 : [4 - 5) ; }\n");
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.mapping, "[ J2 ]\nJob 2: {p0 : [4 - 5) ; p1 : [5 - 8) ; }\n");
    // The first two notifications suffice to show that L is dropped before H's arrival is handled.
    EXPECT_EQ(vector<Event>(out.notified.begin(), out.notified.begin() + 2),
              vector<Event>({Event(0, DRP, 0), Event(0, ARR, 1)}));
}

TEST(VeskTTSimulate, RulesOnHandWrittenTables) {
    // HI jobs with HI budget 2; the LO table is written directly.
    struct Interval {
        // As in the mapper, proc -1 is the engine. The times are free inputs here and need not
        // come from a LO run that was really simulated.
        int job, proc, start, end;
    };
    // Release follows the processor start, not the engine entry: the first job has LO intervals
    // [6, 7) and [7, 9) and enters the engine at 7. The second arrives at 2, while its LO interval
    // [1, 4) is already running, so it enters at once.
    struct Case {
        const char* what;
        vector<int> arrivals;
        // The HI* run grants the engine strictly in this order. In the "engine order" case J1
        // waits from 2 until J2, arriving at 4, has left the engine at 5.
        vector<int> order;  // LO engine order
        vector<Interval> lo;
        int nproc;
        string mapping;
    } cases[] = {
        {"waits for its LO execution", {0}, {0}, {{0, -1, 6, 7}, {0, 0, 7, 9}}, 1,
         "[ J1 ]\nJob 1: {p0 : [7 - 8) ; p1 : [8 - 10) ; }\n"},
        {"ready after its LO execution began: not held back", {2}, {0}, {{0, -1, 0, 1}, {0, 0, 1, 4}}, 1,
         "[ J1 ]\nJob 1: {p0 : [2 - 3) ; p1 : [3 - 5) ; }\n"},
        // J1 is ready at 2 on an idle processor 1, but J2 comes first in the
        // engine order and arrives only at 4.
        {"engine order", {0, 4}, {1, 0}, {{1, -1, 0, 1}, {1, 0, 1, 3}, {0, -1, 1, 2}, {0, 1, 2, 4}}, 2,
         "[ J2 J1 ]\nJob 1: {p0 : [5 - 6) ; p2 : [6 - 8) ; }\nJob 2: {p0 : [4 - 5) ; p1 : [5 - 7) ; }\n"},
        // J2 is missing from the engine order: never granted the engine.
        {"job not in the engine order", {0, 0}, {0}, {{0, -1, 0, 1}, {0, 0, 1, 2}, {1, 0, 2, 3}}, 1,
         "[ J1 ]\nJob 1: {p0 : [1 - 2) ; p1 : [2 - 4) ; }\n"},
    };
    for (const Case& c : cases) {
        vector<Job> jobs;
        // The HI budget of 2 gives the length of the processor intervals in the expected mappings,
        // whatever length the LO table has.
        for (int a : c.arrivals) jobs.push_back(Job(a, 30, CRIT_HI, 1, 2));
        JobInstance ji = makeInstance(jobs);
        VeskMapper loMapper;
        // The order has to be entered separately, since recording intervals does not fill it.
        for (int id : c.order) loMapper.addJobToEngine(id);
        for (const Interval& x : c.lo) loMapper.mapJobToProcessor(x.job, x.proc, x.start, x.end);
        LORun lo;
        for (int i = 0; i < ji.size(); ++i) lo.lo.push_back(i);
        lo.nproc = c.nproc;
        HIRun hi;
        hi.checks = c.order;  // a job outside the engine order would fail the final check
        Outcome out = runHIFrom(ji, loMapper, lo, hi);
        EXPECT_TRUE(out.result) << c.what;
        EXPECT_EQ(out.mapping, c.mapping) << c.what;
    }
}

// A held-back job needs a later processor start in the LO table as its release. If there is none,
// the generator returns false and does not wait for it.
TEST(VeskTTSimulate, HeldBackWithoutLaterLOExecution) {
    // The LO table stopped at J1's late end, before J2 ran: J2 is held back
    // at 0 with nothing to release it, and the HI* table is not generated.
    JobInstance ji = makeInstance({Job(0, 2, CRIT_HI, 2, 2), Job(0, 20, CRIT_HI, 1, 1)});
    LORun lo;
    lo.lo = {0, 1};
    VeskMapper loMapper;
    Sim::EventList loEvents;
    // J1 runs [1, 3) against a deadline of 2. Being checked, its miss ends the run at 3, and J2
    // gets no interval.
    EXPECT_FALSE(simulateLO(ji, lo, loMapper, &loEvents, nullptr));
    VeskMapper mapper;
    EXPECT_FALSE(simulateHI(ji, lo, HIRun(), mapper, loMapper, &loEvents, nullptr));
    // Even J1, which has a LO start at 1, is absent: the run gives up at time 0, before it enters
    // the engine.
    EXPECT_EQ(mapperText(mapper), "[ ]\n");

    // The same with an empty LO table.
    VeskMapper empty;
    VeskMapper mapper2;
    EXPECT_FALSE(simulateHI(ji, lo, HIRun(), mapper2, empty, &loEvents, nullptr));
}

// Unlike the previous test, both jobs have a LO start, so both are released and the run goes on to
// its end. J2 is then neither terminated nor dropped, and the final check stops the process.
TEST(VeskTTSimulate, FinalCheckReportsThisModule) {
    // J2 never gets the engine (missing from the LO engine order).
    JobInstance ji = makeInstance({Job(0, 30, CRIT_HI, 1, 2), Job(0, 30, CRIT_HI, 1, 2)});
    VeskMapper loMapper;
    loMapper.addJobToEngine(0);
    loMapper.mapJobToProcessor(0, 0, 1, 2);
    // This interval releases J2 at 2; without it the run would return false at time 0 and never
    // reach the final check.
    loMapper.mapJobToProcessor(1, 0, 2, 3);
    LORun lo;
    lo.lo = {0, 1};
    EXPECT_EXIT(runHIFrom(ji, loMapper, lo, HIRun()), testing::ExitedWithCode(FAILED),
                failedCheck("src-lib/vesk_simulator.cpp",
                            "prjobs->at(*id).status == DROPPED && \"checked job must be either dropped or terminated!\""));
}

// Compares the debug output as a whole, so a changed message, blank or order of lines needs the
// same change here. Job names in it count from 1, processors from 0.
TEST(VeskSimulate, DebugTranscripts) {
    // In this style gtest starts the test binary again for a death test instead of going on in a
    // forked copy. gtest restores its flags after the test, so other tests are not affected.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        // The simulation is stored as a function and not run while the table is built, so its
        // output appears when debugTranscript calls it.
        std::function<void()> run;
        const char* expected;
    } cases[] = {
        {"LO table",
         [] {
             // J1 is placed at 2 and ends at 2 + 3 = 5, within its deadline of 7. J2 then needs
             // the engine until 7 and ends at 8.
             JobInstance ji = makeInstance({Job(0, 7, CRIT_HI, 3, 3), Job(0, 20, CRIT_LO, 1, 1)});
             LORun r;
             r.lo = {0, 1};
             r.delta = 2;
             VeskMapper mapper;
             simulateLO(ji, r, mapper, nullptr, nullptr);
         },
         "PT = J1 J2 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 7, 2, (3, 3))\n"
         "register arrival: J2 : id=1 (0, 20, 1, (1, 1))\n"
         "---------------\nTime 0:\n"
         "J2, arrives and goes ready immediately.\n"
         "J1, arrives and goes ready immediately.\n"
         "---------------\nTime 0:\n"
         "ENGINE_IN: J1 entered the engine at t = 0\n"
         "---------------\nTime 2:\n"
         "ENGINE_OUT: J1 left the engine at t = 2\n"
         "Job J1 will terminate at time 5 = 2+(3-0)\n"
         "J1 will be executed on processor 0\n"
         "---------------\nTime 5:\n"
         "Job J1 terminated\n"
         "JOB 1 EXECUTED FOR 3\n"
         "---------------\nTime 5:\n"
         "ENGINE_IN: J2 entered the engine at t = 5\n"
         "---------------\nTime 7:\n"
         "ENGINE_OUT: J2 left the engine at t = 7\n"
         "Job J2 will terminate at time 8 = 7+(1-0)\n"
         "J2 will be executed on processor 0\n"
         "---------------\nTime 8:\n"
         "Job J2 terminated\n"
         "JOB 2 EXECUTED FOR 1\n"
         "Checking: Job J1 met its deadline.\n"
         "Checking: Job J2 met its deadline.\n"},
        {"late placement and switch with drop",
         [] {
             // H overruns at 3 while L runs: L is dropped, G ends late.
             JobInstance ji = makeInstance(
                 {Job(0, 20, CRIT_HI, 2, 4), Job(0, 20, CRIT_LO, 5, 5), Job(0, 4, CRIT_HI, 1, 1)});
             // H and L fill both processors, so G has to wait until the drop at 3 frees one. It
             // leaves the engine at 4, and 4 + 1 = 5 exceeds its deadline of 4; the miss is
             // announced at placement and noted again at its end.
             LORun r;
             r.lo = {0, 1, 2};
             r.hibids = {0};
             r.nproc = 2;
             // Job 2 is left out so that its late end does not stop the run before H ends at 5.
             r.checks = {0, 1};
             VeskMapper mapper;
             simulateLO(ji, r, mapper, nullptr, nullptr);
         },
         "PT = J1 J2 J3 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 20, 2, (2, 4))\n"
         "register arrival: J2 : id=1 (0, 20, 1, (5, 5))\n"
         "register arrival: J3 : id=2 (0, 4, 2, (1, 1))\n"
         "---------------\nTime 0:\n"
         "J3, arrives and goes ready immediately.\n"
         "J2, arrives and goes ready immediately.\n"
         "J1, arrives and goes ready immediately.\n"
         "---------------\nTime 0:\n"
         "ENGINE_IN: J1 entered the engine at t = 0\n"
         "---------------\nTime 1:\n"
         "ENGINE_OUT: J1 left the engine at t = 1\n"
         "Job J1 will terminate at time 5 = 1+(2-0)\n"
         "J1 will be executed on processor 0\n"
         "---------------\nTime 1:\n"
         "ENGINE_IN: J2 entered the engine at t = 1\n"
         "---------------\nTime 2:\n"
         "ENGINE_OUT: J2 left the engine at t = 2\n"
         "Job J2 will terminate at time 7 = 2+(5-0)\n"
         "J2 will be executed on processor 1\n"
         "---------------\nTime 3:\n"
         "Job J1 violates WCET dropping all LO_JOBs\n"
         "clearing LO event 6 for LO job J2 at time 7\n"
         "dropping J2\n"
         "---------------\nTime 3:\n"
         "ENGINE_IN: J3 entered the engine at t = 3\n"
         "---------------\nTime 4:\n"
         "ENGINE_OUT: J3 left the engine at t = 4\n"
         "\n\n-----------MISSED DEADLINE!!! Job 3 will miss its deadline ------------------\n\n"
         "Job J3 will terminate at time 5 = 4+(1-0)\n"
         "J3 will be executed on processor 1\n"
         "---------------\nTime 5:\n"
         "Job J3 terminated\n"
         "JOB 3 EXECUTED FOR 1\n"
         "NOTE: DEADLINE MISS.\n"
         "Job J1 terminated\n"
         "JOB 1 EXECUTED FOR 4\n"
         "Checking: Job J1 met its deadline.\n"
         "Checking if Job J2 was dropped.\n"
         "Checking: Job J2 was dropped.\n"},
        {"HI* table",
         [] {
             // J2 is a LO job and is dropped before the first arrival. J1 is blocked at 0 and
             // unblocked at 2, the start of its processor interval below, not at its engine entry
             // at 1. It ends at 3 + 4 = 7 with its HI budget.
             JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 2, 4), Job(0, 20, CRIT_LO, 1, 1)});
             LORun lo;
             lo.lo = {0, 1};
             VeskMapper loMapper;
             loMapper.addJobToEngine(0);
             loMapper.mapJobToProcessor(0, -1, 1, 2);
             loMapper.mapJobToProcessor(0, 0, 2, 4);
             VeskMapper mapper;
             Sim::EventList none;
             simulateHI(ji, lo, HIRun(), mapper, loMapper, &none, nullptr);
         },
         "PT = J1 J2 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 20, 2, (2, 4))\n"
         "register arrival: J2 : id=1 (0, 20, 1, (1, 1))\n"
         "clearing LO event 0 for LO job J2 at time 0\n"
         "dropping J2\n"
         "---------------\nTime 0:\n"
         "0\t: Event arrival for job J1\n"
         "J1, arrives and goes ready immediately.\n"
         "BLOCKING: J1\n"
         "---------------\nTime 2:\n"
         "2\t: Event low_lag for job J1\n"
         "UNBLOCKING: J1\n"
         "---------------\nTime 2:\n"
         "2\t: Event  for job J1\n"
         "ENGINE_IN: J1 entered the engine at t = 2\n"
         "---------------\nTime 3:\n"
         "3\t: Event  for job J1\n"
         "ENGINE_OUT: J1 left the engine at t = 3\n"
         "Job J1 will terminate at time 7 = 3+(4-0)\n"
         "J1 will be executed on processor 0\n"
         "---------------\nTime 7:\n"
         "7\t: Event termination for job J1\n"
         "Job J1 terminated\n"
         "JOB 1 EXECUTED FOR 4\n"
         "Checking: Job J1 met its deadline.\n"
         "Checking if Job J2 was dropped.\n"
         "Checking: Job J2 was dropped.\n"},
        {"HI* table without later LO execution",
         [] {
             JobInstance ji = makeInstance({Job(0, 20, CRIT_HI, 2, 4)});
             LORun lo;
             lo.lo = {0};
             // With no LO interval for J1 the transcript ends right after the blocking, without
             // any engine or deadline line.
             VeskMapper empty;
             VeskMapper mapper;
             Sim::EventList none;
             simulateHI(ji, lo, HIRun(), mapper, empty, &none, nullptr);
         },
         "PT = J1 \n"
         "no int list\n"
         "register arrival: J1 : id=0 (0, 20, 2, (2, 4))\n"
         "---------------\nTime 0:\n"
         "0\t: Event arrival for job J1\n"
         "J1, arrives and goes ready immediately.\n"
         "BLOCKING: J1\n"
         "Job J1 blocked by TT rules but is never unblocked!\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(debugTranscript(c.name, c.run), c.expected) << c.name;
}
