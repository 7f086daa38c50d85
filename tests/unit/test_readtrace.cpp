/*
 * Puts the same three questions about a job in an event record to two implementations, the
 * functions that walk the list and TraceIndex, and requires equal answers. Hand-written records
 * fix the expected value for both; random records from RecordMaker only set one against the other,
 * with expectSameAnswers choosing the ids and times. Both kinds of comparison go through ask. The
 * last test is separate: it feeds small files to readtrace and checks what it prints and which
 * events it appends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "fix_prio.h"
#include "readtrace.h"
#include "sim_test_util.h"

using namespace SimTest;
using Sim::Event;
using std::vector;

namespace {

const int A = 0;
const int B = 1;

Sim::EventList listOf(const vector<Event>& events) { return Sim::EventList(events.begin(), events.end()); }

// Unscoped, so a failed comparison prints the query as a number: 0, 1 or 2 in this order.
enum Query { EXE_TIME, TERMINATED, EXECUTING };

// The answer of the walk and of the index to one query.
struct Answers {
    // The yes/no queries are stored as 0 or 1, so one int type serves all three.
    int walk;
    int index;
};

Answers ask(const Sim::EventList& record, const TraceIndex& index, Query q, int id, int t) {
    switch (q) {
        case EXE_TIME: return {exe_time(record, id, t), index.exe_time(id, t)};
        case TERMINATED: return {terminated(record, id, t), index.terminated(id, t)};
        default: return {executing(record, id, t), index.executing(id, t)};
    }
}

}  // namespace

// The execution time counts the gap between two recorded instants only when the later one is not
// after t: with A scheduled at 0 and 3 and the next instant at 5, the answer at t = 4 is 3, not 4.
// Being executed, in contrast, lasts through such a gap.
TEST(RecordQueries, Examples) {
    // A and B run from 0; at 5 B runs on and A terminates.
    const vector<Event> shared{Event(0, SCH, A), Event(0, SCH, B), Event(5, SCH, B), Event(5, TER, A)};
    struct Case {
        const char* what;
        vector<Event> record;
        Query query;
        int id, t;
        int expected;
    } cases[] = {
        {"executed up to the termination", shared, EXE_TIME, A, 7, 5},
        {"termination after t", shared, TERMINATED, A, 4, false},
        {"termination at t", shared, TERMINATED, A, 5, true},
        {"running between the recorded instants", shared, EXECUTING, A, 3, true},
        {"another job's later instant without A", shared, EXECUTING, A, 5, false},
        {"the order within an instant does not matter", {Event(0, SCH, B), Event(0, SCH, A), Event(5, TER, A),
                                                          Event(5, SCH, B)},
         EXE_TIME, A, 7, 5},
        {"nothing counted after the last instant up to t", {Event(0, SCH, A), Event(3, SCH, A), Event(5, SCH, B)},
         EXE_TIME, A, 4, 3},
        {"nothing counted after the termination", {Event(0, SCH, A), Event(4, TER, A), Event(6, SCH, B)}, EXE_TIME, A,
         9, 4},
        {"another job at the same instant keeps the job counted",
         {Event(0, SCH, A), Event(2, SCH, A), Event(2, SCH, B), Event(5, SCH, B)}, EXE_TIME, A, 5, 5},
        {"... and running", {Event(0, SCH, A), Event(2, SCH, A), Event(2, SCH, B)}, EXECUTING, A, 4, true},
        {"an idle processor is another job", {Event(0, SCH, A), Event(3, SCH, -1)}, EXECUTING, A, 3, false},
        {"still running after a termination no later instant follows", {Event(0, SCH, B), Event(2, SCH, A),
                                                                          Event(4, TER, A)},
         EXECUTING, A, 9, true},
        {"the walk stops at the first later event", {Event(0, SCH, A), Event(9, SCH, B), Event(2, SCH, B)}, EXECUTING,
         A, 5, true},
        {"... also for the execution", {Event(0, SCH, A), Event(9, SCH, B), Event(2, SCH, B)}, EXE_TIME, A, 5, 0},
        {"a job without events: no execution", shared, EXE_TIME, 7, 9, 0},
        {"... not terminated", shared, TERMINATED, 7, 9, false},
        {"... not running", shared, EXECUTING, 7, 9, false},
    };
    for (const Case& c : cases) {
        Sim::EventList record = listOf(c.record);
        // The temporary index lives until ask has returned, and the answers are plain numbers that
        // do not refer to it.
        Answers got = ask(record, TraceIndex(record), c.query, c.id, c.t);
        EXPECT_EQ(got.walk, c.expected) << c.what;
        EXPECT_EQ(got.index, c.expected) << c.what;
    }
}

namespace {

// Random records: the LO tables the event-driven simulation records, records
// in time order with blocks of one job's events, and records out of order with
// every event type, idle events, repeated terminations and extreme times.
class RecordMaker {
public:
    // A fixed seed repeats the sequence of draws. Each record depends on all draws before it, so
    // one more or one fewer pick changes every later record.
    explicit RecordMaker(unsigned seed) : rng(seed) {}

    Sim::EventList simulated(int* jobs) {
        int n = 2 + pick(6);
        *jobs = n;
        JobInstance ji;
        for (int i = 0; i < n; ++i) {
            int lo = 1 + pick(4);
            // At most 7 jobs of at most 4 units, all arrived by 7, need no longer than 7 + 28 = 35
            // even one after another, far below the deadline of 100.
            ji.insert(Job(pick(8), 100, CRIT_LO, lo, lo));
        }
        // Arcs lead from a smaller to a larger id, so no cycle can arise. With n = 4 and i = 1 the
        // target is 2 or 3. The loop ends before the last job, for which pick would get 0.
        for (int i = 0; i + 1 < n; ++i)
            if (pick(3) == 0) ji.insert(Arc(i, i + 1 + pick(n - i - 1)));
        vector<int> PT(n);
        for (int i = 0; i < n; ++i) PT[i] = i;
        // Shuffling 0 to n - 1 keeps the table a permutation, so no id occurs twice.
        std::shuffle(PT.begin(), PT.end(), rng);
        FixPrio::FPM fpm(&PT);
        Util::Set<int> all = ji.getAllJobIds();
        Util::Set<int> none;
        Sim::EventList record;
        FixPrio::simulate(&ji, &all, &fpm, &none, true, &none, nullptr, true, 1 + pick(3), nullptr, -1, &record);
        return record;
    }

    Sim::EventList arbitrary(int length, bool inOrder, int* jobs) {
        int n = 1 + pick(5);
        *jobs = n;
        // The order matters: records in time order draw from the first four entries, an even mix
        // of SCH and TER, while the others draw from all seven.
        const Sim::Type types[] = {SCH, TER, SCH, TER, SCH, Sim::ARRIVAL, Sim::RULE_CHANGE};
        Sim::EventList record;
        int time = pick(3);
        int id = 0;
        for (int k = 0; k < length; ++k) {
            // A new id ranges from -1, the idle processor, to n - 1.
            if (pick(3) != 0) id = pick(n + 1) - 1;  // else: the same job again
            if (inOrder)
                time += pick(4) == 0 ? 1 + pick(3) : 0;
            else
                time = pick(12) == 0 ? extremes[pick(3)] : pick(15) - 2;
            record.push_back(Event(time, types[pick(inOrder ? 4 : 7)], id));
        }
        return record;
    }

private:
    std::mt19937 rng;
    const int extremes[3] = {NO_TIME, INT_MAX, INT_MAX - 1};

    // Gives 0 to n - 1; n must be positive, as 0 would divide by zero.
    int pick(int n) { return static_cast<int>(rng() % n); }
};

// Every query at every instant that tells records apart: each event time and
// its neighbours, and times before and after the record.
void expectSameAnswers(const Sim::EventList& record, int jobs, const std::string& what) {
    TraceIndex index(record);
    vector<int> times{INT_MIN, INT_MAX, -5, 0};
    for (const Event& e : record) {
        times.push_back(e.time);
        // The guards here and below keep the neighbours of the extreme times from overflowing int.
        if (e.time > INT_MIN) times.push_back(e.time - 1);
        if (e.time < INT_MAX) times.push_back(e.time + 1);
    }
    std::sort(times.begin(), times.end());
    // unique removes only adjacent duplicates, hence the sort before it.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // Includes the idle id -1 and, at both ends, ids beyond those the record makers draw.
    for (int id = -2; id <= jobs; ++id) {
        for (int t : times) {
            for (Query q : {EXE_TIME, TERMINATED, EXECUTING}) {
                Answers got = ask(record, index, q, id, t);
                // ASSERT leaves only this function, so one mismatch ends the current record and
                // the caller goes on with the next.
                ASSERT_EQ(got.index, got.walk) << what << ": query " << q << " id " << id << " t " << t;
            }
        }
    }
}

}  // namespace

TEST(RecordQueries, IndexMatchesTheWalks) {
    RecordMaker make(11);
    for (int round = 0; round < 300; ++round) {
        int jobs = 0;
        Sim::EventList record = make.simulated(&jobs);
        expectSameAnswers(record, jobs, "simulated, round " + std::to_string(round));
        // Lengths run from 1 to 40 and start over, so 300 rounds use each length at least seven
        // times.
        record = make.arbitrary(1 + round % 40, true, &jobs);
        expectSameAnswers(record, jobs, "in order, round " + std::to_string(round));
        record = make.arbitrary(1 + round % 40, false, &jobs);
        expectSameAnswers(record, jobs, "out of order, round " + std::to_string(round));
    }
    int jobs = 0;
    expectSameAnswers(Sim::EventList(), 1, "empty");
    expectSameAnswers(make.arbitrary(3000, true, &jobs), jobs, "long, in order");
    expectSameAnswers(make.arbitrary(1000, false, &jobs), jobs, "long, out of order");
}

TEST(ReadTrace, Records) {
    struct Case {
        const char* what;
        const char* file;  // null: no such file
        vector<Event> events;
        // Fields are echoed as they are read, so the output shows where reading stopped: "1 x
        // EXECUTING" prints the time 1 and nothing more.
        const char* printed;
    } cases[] = {
        {"EXECUTING is a scheduling", "7 2 EXECUTING\n", {Event(7, SCH, 2)}, "7\n2\nEXECUTING\n"},
        {"any other word a termination, in file order", "9 2 executing\n3 0\tDONE",
         {Event(9, TER, 2), Event(3, TER, 0)}, "9\n2\nexecuting\n3\n0\nDONE\n"},
        {"an incomplete last record yields no event", "1 0 EXECUTING\n4 1\n", {Event(1, SCH, 0)},
         "1\n0\nEXECUTING\n4\n1\n"},
        {"reading stops at an id that is no number", "1 x EXECUTING\n2 0 EXECUTING\n", {}, "1\n"},
        {"... and at a time that is no number", "1 0 EXECUTING\nend\n", {Event(1, SCH, 0)}, "1\n0\nEXECUTING\n"},
        {"an empty file", "", {}, ""},
        {"a missing file", nullptr, {}, ""},
    };
    for (const Case& c : cases) {
        std::string path = tempPath("readtrace_records.txt");
        // All cases share one path; without the removal, the missing-file case would find the file
        // of an earlier case.
        std::remove(path.c_str());
        if (c.file) writeTemp("readtrace_records.txt", c.file);
        Sim::EventList events{Event(0, Sim::ARRIVAL, 5)};  // kept: the records are appended
        // Only one capture of stdout may be active; GetCapturedStdout ends it before the next case
        // begins another.
        testing::internal::CaptureStdout();
        readtrace(path.c_str(), &events);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        vector<Event> expected{Event(0, Sim::ARRIVAL, 5)};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(asVector(events), expected) << c.what;
    }
}
