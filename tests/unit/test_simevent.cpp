#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>

#include "sim_test_util.h"
#include "simevent.h"

using Sim::Event;
using Sim::EventList;
using SimTest::asVector;

namespace {

// The insertion rule as stated: walk from the front, insert before the first
// event whose time is >= the new one.
void addByFrontWalk(EventList* list, const Event& e) {
    auto pos = list->begin();
    while (pos != list->end() && pos->time < e.time) ++pos;
    list->insert(pos, e);
}

EventList listOf(std::initializer_list<std::pair<int, int>> timeAndId) {
    EventList list;
    for (auto& ti : timeAndId) Sim::addEvent(&list, Event(ti.first, Sim::ARRIVAL, ti.second));
    return list;
}

std::vector<int> ids(const EventList& list) {
    std::vector<int> v;
    for (const Event& e : list) v.push_back(e.id);
    return v;
}

}  // namespace

TEST(SimEvent, DefaultsAndTypeCodes) {
    Event e;
    EXPECT_EQ(e.time, NO_TIME);
    EXPECT_EQ(e.type, Sim::TYPE_UNKNOWN);
    EXPECT_EQ(e.id, -1);
    EXPECT_EQ(e.from_id, -1);
    const int codes[] = {Sim::ARRIVAL,  Sim::PRECEDENCE, Sim::SCHEDULED, Sim::LAG_VIO,   Sim::WCET_VIO,
                         Sim::DROP,     Sim::TERMINATION, Sim::RULE_CHANGE, Sim::LOW_LAG, Sim::ENGINE,
                         Sim::ENGINE_IN, Sim::ENGINE_OUT};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(codes[i], i);
    EXPECT_EQ(Sim::TYPE_UNKNOWN, 7777);
}

TEST(SimEvent, InsertionOrder) {
    struct Case {
        const char* what;
        EventList list;  // built with addEvent, ids in the order added
        std::vector<int> expected;
    } cases[] = {
        {"one event", listOf({{5, 1}}), {1}},
        {"same time: newest first", listOf({{5, 1}, {5, 2}}), {2, 1}},
        {"x, y, z at one time give z, y, x", listOf({{3, 1}, {3, 2}, {3, 3}}), {3, 2, 1}},
        {"smaller than all goes first", listOf({{5, 1}, {7, 2}, {1, 3}}), {3, 1, 2}},
        {"larger than all goes last", listOf({{5, 1}, {7, 2}, {9, 3}}), {1, 2, 3}},
        {"equal to some: before them, after earlier ones",
         listOf({{2, 1}, {5, 2}, {5, 3}, {8, 4}, {5, 5}}),
         {1, 5, 3, 2, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(c.list), c.expected) << c.what;
}

TEST(SimEvent, RemoveReturnsFollowingEvent) {
    EventList list = listOf({{1, 1}, {2, 2}});
    auto next = Sim::removeEvent(&list, list.begin());
    ASSERT_NE(next, list.end());
    EXPECT_EQ(next->id, 2);
    EXPECT_EQ(Sim::removeEvent(&list, next), list.end());
    EXPECT_TRUE(list.empty());
}

// addEvent walks from the back and EventQueue indexes the first event of each
// time; both must keep exactly the order of the rule walking from the front,
// under random insertions (many at equal times) and removals.
TEST(SimEvent, ListAndQueueMatchTheFrontWalkRule) {
    std::mt19937 rng(11);
    for (int range : {3, 40, 100000}) {
        EventList reference;
        EventList list;
        Sim::EventQueue queue;
        for (int step = 0; step < 6000; ++step) {
            bool remove = !reference.empty() && rng() % 3 == 0;
            if (remove) {
                std::size_t k = rng() % reference.size();
                Sim::removeEvent(&reference, std::next(reference.begin(), k));
                Sim::removeEvent(&list, std::next(list.begin(), k));
                Sim::removeEvent(&queue, std::next(queue.begin(), k));
            } else {
                Event e(static_cast<int>(rng() % range), Sim::ARRIVAL, step, static_cast<int>(rng() % 7) - 1);
                addByFrontWalk(&reference, e);
                Sim::addEvent(&list, e);
                Sim::addEvent(&queue, e);
            }
            if (step % 499 == 0 || step > 5950) {
                ASSERT_EQ(asVector(list), asVector(reference)) << "range " << range << " step " << step;
                ASSERT_EQ(asVector(queue.list()), asVector(reference)) << "range " << range << " step " << step;
            }
        }
        EXPECT_EQ(queue.size(), reference.size());
    }
}

// A queue that defers a batch of arrivals holds, at its front, what a list
// holding them from the start holds, as a run uses it: the events of the
// first time handled and erased, new events added at that time or later,
// copies going on on their own, and the droppable arrivals dropped once
// (those already listed erased by the caller, as at a switch).
TEST(SimEvent, DeferredArrivalsKeepTheListOrder) {
    std::mt19937 rng(5);
    for (int range : {4, 50, 5000}) {
        std::vector<Event> arrivals;
        std::vector<char> droppable;
        EventList reference;
        for (int id = 0; id < 400; ++id) {
            arrivals.push_back(Event(static_cast<int>(rng() % range), Sim::ARRIVAL, id));
            droppable.push_back(rng() % 2);
            addByFrontWalk(&reference, arrivals.back());
        }
        Sim::EventQueue queue;
        queue.defer(std::make_shared<const Sim::DeferredEvents>(arrivals, droppable));
        std::vector<std::pair<Sim::EventQueue, EventList>> copies;
        bool dropped = false;
        for (int step = 0; !reference.empty(); ++step) {
            ASSERT_EQ(queue.size(), reference.size()) << "range " << range << " step " << step;
            int t = queue.front().time;
            ASSERT_EQ(t, reference.front().time);
            // The whole group of time t, in order.
            std::vector<Event> group, expected;
            for (auto e = queue.begin(); e != queue.end() && e->time == t; ++e) group.push_back(*e);
            for (auto e = reference.begin(); e != reference.end() && e->time == t; ++e) expected.push_back(*e);
            ASSERT_EQ(asVector(EventList(group.begin(), group.end())), asVector(EventList(expected.begin(), expected.end())))
                << "range " << range << " step " << step;
            if (step % 37 == 5) copies.emplace_back(queue, reference);
            if (!dropped && step == 60) {
                dropped = true;
                queue.dropDeferred();
                auto isDroppable = [&](const Event& e) { return e.type == Sim::ARRIVAL && droppable[e.id]; };
                for (auto e = queue.begin(); e != queue.end();) e = isDroppable(*e) ? queue.erase(e) : std::next(e);
                for (auto e = reference.begin(); e != reference.end();)
                    e = isDroppable(*e) ? reference.erase(e) : std::next(e);
                continue;
            }
            // Erase one event of time t, and add a few at t or later.
            std::size_t k = rng() % group.size();
            queue.erase(std::next(queue.begin(), k));
            reference.erase(std::next(reference.begin(), k));
            for (int a = static_cast<int>(rng() % 3); a > 0 && step < 1500; --a) {
                Event e(t + static_cast<int>(rng() % (range / 2 + 2)), Sim::TERMINATION, 1000 + step);
                queue.add(e);
                addByFrontWalk(&reference, e);
            }
        }
        EXPECT_TRUE(queue.empty());
        // The copies go on as their originals did: the same order to the end.
        for (auto& copy : copies) {
            std::vector<Event> seen;
            while (!copy.first.empty()) {
                seen.push_back(copy.first.front());
                copy.first.erase(copy.first.begin());
            }
            EXPECT_EQ(asVector(EventList(seen.begin(), seen.end())), asVector(copy.second)) << "range " << range;
        }
    }
}

// A caller's list need not be in time order; the rule still decides the
// place. The recorder used by the simulations gives the same lists for
// non-decreasing times, and the same again after an earlier time.
TEST(SimEvent, UnorderedCallerListKeepsTheFrontWalkRule) {
    auto unordered = [] {
        EventList l;
        for (int time : {5, 1, 7, 3}) l.push_back(Event(time, Sim::TERMINATION, time));
        return l;
    };
    EventList list = unordered();
    Sim::addEvent(&list, Event(3, Sim::SCHEDULED, 9));
    std::vector<int> times;
    for (const Event& e : list) times.push_back(e.time);
    EXPECT_EQ(times, (std::vector<int>{3, 5, 1, 7, 3}));

    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        EventList reference = unordered();
        EventList recorded = unordered();
        Sim::EventRecorder recorder;
        int time = 0;
        for (int step = 0; step < 60; ++step) {
            time += (step == 30) ? -4 : static_cast<int>(rng() % 3);  // once, an earlier time
            Event e(time, Sim::SCHEDULED, step);
            addByFrontWalk(&reference, e);
            recorder.add(&recorded, e);
        }
        ASSERT_EQ(asVector(recorded), asVector(reference)) << "round " << round;
    }
}

TEST(SimEvent, ScheduleExtraction) {
    auto ev = [](int t, Sim::Type ty, int id) { return Event(t, ty, id); };
    struct Case {
        const char* what;
        EventList all;
        EventList expected;
    } cases[] = {
        {"no SCHEDULED events", {ev(0, Sim::ARRIVAL, 1), ev(3, Sim::TERMINATION, 1)}, {}},
        {"closed at the last termination",
         {ev(0, Sim::ARRIVAL, 4), ev(0, Sim::SCHEDULED, 4), ev(7, Sim::PRECEDENCE, 2), ev(12, Sim::TERMINATION, 3),
          ev(12, Sim::SCHEDULED, 4), ev(20, Sim::TERMINATION, 4)},
         {ev(0, Sim::SCHEDULED, 4), ev(12, Sim::SCHEDULED, 4), ev(20, Sim::SCHEDULED, -1)}},
        {"no termination: closing time NO_TIME", {ev(2, Sim::SCHEDULED, 1)},
         {ev(2, Sim::SCHEDULED, 1), ev(NO_TIME, Sim::SCHEDULED, -1)}},
        {"already idle at the end", {ev(0, Sim::SCHEDULED, 1), ev(4, Sim::TERMINATION, 1), ev(4, Sim::SCHEDULED, -1)},
         {ev(0, Sim::SCHEDULED, 1), ev(4, Sim::SCHEDULED, -1)}},
    };
    for (const Case& c : cases) EXPECT_EQ(asVector(Sim::get_schedule_events(c.all)), asVector(c.expected)) << c.what;
}

TEST(SimEvent, PrintEvents) {
    EventList list;
    const Sim::Type types[] = {Sim::ARRIVAL,    Sim::PRECEDENCE, Sim::SCHEDULED, Sim::LAG_VIO,    Sim::WCET_VIO,
                               Sim::DROP,       Sim::TERMINATION, Sim::RULE_CHANGE, Sim::LOW_LAG, Sim::ENGINE,
                               Sim::ENGINE_IN,  Sim::ENGINE_OUT,  Sim::TYPE_UNKNOWN};
    int t = 0;
    for (Sim::Type ty : types) list.push_back(Event(t++, ty, 2, 0));
    list.push_back(Event(12, Sim::SCHEDULED, -1));
    testing::internal::CaptureStdout();
    Sim::print_events(&list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0\t: Event arrival for job J3\n"
              "1\t: Event  for job J3\n"
              "2\t: Event scheduled for job J3\n"
              "3\t: Event lag_vio for job J3\n"
              "4\t: Event wcet_vio for job J3\n"
              "5\t: Event drop for job J3\n"
              "6\t: Event termination for job J3\n"
              "7\t: Event rule change for job J3\n"
              "8\t: Event low_lag for job J3\n"
              "9\t: Event ENGINE for job J3\n"
              "10\t: Event  for job J3\n"
              "11\t: Event  for job J3\n"
              "12\t: Event  for job J3\n"
              "12\t: Event idle\n");
}
