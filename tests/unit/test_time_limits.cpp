// Simulations on windows that end at the top of the int range: completions
// that fit are exact, and one that would fall past 2147483647 is a deadline
// miss, never a wrapped time.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "fix_prio.h"
#include "sched_all.h"
#include "sim_test_util.h"
#include "vesk_simulator.h"

using namespace SimTest;
using Sim::Event;
using std::vector;

namespace {

const int TOP = INT_MAX;

vector<int> allIdsInOrder(JobInstance& ji) {
    vector<int> ids;
    for (int id : ji.getAllJobIds()) ids.push_back(id);
    return ids;
}

vector<Event> terminations(const vector<Event>& events) {
    vector<Event> kept;
    for (const Event& e : events)
        if (e.type == TER) kept.push_back(e);
    return kept;
}

}  // namespace

// The event-driven simulation on one processor, table in id order, every job
// checked; `overrun` are the jobs that overrun their LO budget.
TEST(TimeLimits, EventDrivenSimulation) {
    struct Case {
        const char* what;
        vector<Job> jobs;
        Util::Set<int> overrun;
        bool schedulable;
        vector<Event> terminated;  // notified TERMINATION events
    } cases[] = {
        {"completion exactly at the top", {Job(TOP - 2, TOP, CRIT_LO, 2, 2)}, {}, true, {Event(TOP, TER, 0)}},
        // No switch: the job has run its LO budget, not its HI budget.
        {"HI job ending at the top with its LO budget",
         {Job(TOP - 7, TOP, CRIT_LO, 1, 1), Job(TOP - 7, TOP, CRIT_HI, 6, 7)},
         {},
         true,
         {Event(TOP - 6, TER, 0), Event(TOP, TER, 1)}},
        // t + budget passes the top although t + budget - exe does not.
        {"overrun whose budget sum passes the top",
         {Job(2147483600, TOP, CRIT_HI, 20, 46)},
         {0},
         true,
         {Event(2147483646, TER, 0)}},
        {"second job two units late",
         {Job(TOP - 2, TOP, CRIT_LO, 2, 2), Job(TOP - 2, TOP, CRIT_LO, 2, 2)},
         {},
         false,
         {Event(TOP, TER, 0), Event(TOP, TER, 1)}},
        {"three jobs of more than a third of the range",
         {Job(0, TOP, CRIT_LO, 1073741825, 1073741825), Job(0, TOP, CRIT_LO, 1073741825, 1073741825),
          Job(0, TOP, CRIT_LO, 1073741825, 1073741825)},
         {},
         false,
         {Event(1073741825, TER, 0), Event(TOP, TER, 1)}},
    };
    for (Case& c : cases) {
        JobInstance ji = makeInstance(c.jobs);
        vector<int> table = allIdsInOrder(ji);
        FixPrio::FPM fpm(&table);
        Util::Set<int> all = ji.getAllJobIds();
        Recorder rec;
        bool result = FixPrio::simulate(&ji, &all, &fpm, &c.overrun, true, &all, &rec, false, 1, nullptr, -1, nullptr);
        EXPECT_EQ(result, c.schedulable) << c.what;
        EXPECT_EQ(terminations(rec.events), c.terminated) << c.what;
    }
}

// A busy interval whose last job would end past the top ends at the top.
TEST(TimeLimits, BusyIntervalEndsAtTheTop) {
    JobInstance ji = makeInstance({Job(TOP - 2, TOP, CRIT_LO, 2, 2), Job(TOP - 2, TOP, CRIT_LO, 2, 2)});
    Util::Set<int> all = ji.getAllJobIds();
    std::unique_ptr<Sched::BusyIntervalList> list(Sched::computeLOBusyIntervals(&ji, &all));
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().time_range.min(), TOP - 2);
    EXPECT_EQ(list->front().time_range.max(), TOP);
    EXPECT_EQ(list->front().jobids, Util::Set<int>({0, 1}));
}

// The time-triggered simulation replays a LO table with HI budgets: the
// second job would end 1 past the top.
TEST(TimeLimits, TimeTriggeredSimulation) {
    JobInstance ji = makeInstance({Job(2147483640, TOP, CRIT_HI, 2, 4), Job(2147483640, TOP, CRIT_HI, 2, 4)});
    Sim::EventList lo{Event(2147483640, SCH, 0), Event(2147483642, TER, 0), Event(2147483642, SCH, 1),
                      Event(2147483644, TER, 1)};
    vector<int> table = {0, 1};
    FixPrio::FPM fpm(&table);
    Util::Set<int> all = ji.getAllJobIds();
    Util::Set<int> none;
    Recorder rec;
    EXPECT_FALSE(FixPrio::simulateTT(&ji, &all, &fpm, &lo, &none, &all, &rec, false, 1, nullptr, -1));
    EXPECT_EQ(terminations(rec.events), (vector<Event>{Event(2147483644, TER, 0), Event(TOP, TER, 1)}));
}

// Engine-access simulations (delta 1, one processor), the LO table and the
// HI* table replaying it with HI budgets.
TEST(TimeLimits, EngineAccessSimulations) {
    struct Case {
        const char* what;
        vector<Job> jobs;
        vector<int> table;
        bool loGenerated;
        bool hiGenerated;
        const char* loMapping;
    } cases[] = {
        // J2 runs first; J1 then needs until 1 past the top. The HI* table
        // drops J1.
        {"LO job past the top",
         {Job(2147483630, TOP, CRIT_LO, 11, 11), Job(2147483630, TOP, CRIT_HI, 5, 6)},
         {1, 0},
         false,
         true,
         "[ J2 ]\n"
         "Job 1: {p0 : [2147483636 - 2147483637) ; p1 : [2147483637 - 2147483647) ; }\n"
         "Job 2: {p0 : [2147483630 - 2147483631) ; p1 : [2147483631 - 2147483636) ; }\n"},
        // J2 ends at the top with its LO budget, which is no overrun; with its
        // HI budget in the HI* table it would end 2 past the top.
        {"HI job at the top in LO behaviour",
         {Job(2147483630, TOP, CRIT_LO, 11, 11), Job(2147483630, TOP, CRIT_HI, 4, 6)},
         {0, 1},
         true,
         false,
         "[ J2 ]\n"
         "Job 1: {p0 : [2147483630 - 2147483631) ; p1 : [2147483631 - 2147483642) ; }\n"
         "Job 2: {p0 : [2147483642 - 2147483643) ; p1 : [2147483643 - 2147483647) ; }\n"},
    };
    for (Case& c : cases) {
        JobInstance ji = makeInstance(c.jobs);
        FixPrio::FPM fpm(&c.table);
        Util::Set<int> all = ji.getAllJobIds();
        Util::Set<int> none;
        Util::Set<int> intjobs;
        VeskMapper loMapper;
        Sim::EventList loEvents;
        bool lo = VeskSimulator::simulateVesk(&ji, &all, &fpm, &none, true, &all, loMapper, nullptr, true, 1, &intjobs,
                                              -1, &loEvents, 1);
        EXPECT_EQ(lo, c.loGenerated) << c.what;
        testing::internal::CaptureStdout();
        loMapper.printJobOrder();
        loMapper.printMapping();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.loMapping) << c.what;
        VeskMapper hiMapper;
        bool hi = VeskSimulator::simulateTTVesk(&ji, &all, &fpm, &loEvents, &all, &all, hiMapper, loMapper, nullptr,
                                                true, 1, &intjobs, -1, 1);
        EXPECT_EQ(hi, c.hiGenerated) << c.what;
    }
}
