/*
 * Checks how SimTrace turns scheduling notifications into named traces in a text file, and how a
 * trace read back by name becomes a list of SCHEDULED events again. Job ids count from 0 in events
 * and from 1 in the file, so id 1 is written as J2. A writer must be destroyed before its file is
 * read, with no job still open at that moment, so the writers live in inner scopes and their
 * events end with the job closed. The failure cases run in child processes, since a failed check
 * ends the process.
 */
#include <gtest/gtest.h>

#include "fix_prio.h"
#include "sim_test_util.h"

using namespace SimTest;
using FixPrio::SimTrace;
using Sim::Event;
using std::vector;

namespace {


// Empty when no header matches the name; a trace that is found but holds no interval still gives
// one idle event at 0.
vector<Event> readTrace(const std::string& path, const std::string& name) {
    return asVector(SimTrace::read_trace_from_file(path.c_str(), name));
}

}  // namespace

// An interval stays open until another job or idle is scheduled, or until the open job itself
// terminates or is dropped.
TEST(SimTrace, Writing) {
    struct Case {
        const char* what;
        vector<Event> notified;
        const char* file;
    } cases[] = {
        {"first notification starts the trace DEF", {Event(0, SCH, 1), Event(3, SCH, -1)},
         ">>>>>>>TRACE DEF\nJ2 0 3\n"},
        {"idle closes once; the same job again changes nothing",
         {Event(0, SCH, 0), Event(1, SCH, 0), Event(2, SCH, -1), Event(4, SCH, -1)}, ">>>>>>>TRACE DEF\nJ1 0 2\n"},
        {"preemption closes and opens at one time", {Event(0, SCH, 0), Event(1, SCH, 1), Event(3, Sim::TERMINATION, 1)},
         ">>>>>>>TRACE DEF\nJ1 0 1\nJ2 1 3\n"},
        {"a drop closes only the open job",
         {Event(0, SCH, 0), Event(2, Sim::DROP, 1), Event(3, Sim::DROP, 0), Event(4, Sim::ARRIVAL, 2)},
         ">>>>>>>TRACE DEF\nJ1 0 3\n"},
        {"a termination with nothing open writes nothing",
         {Event(0, SCH, 0), Event(2, Sim::TERMINATION, 0), Event(5, Sim::TERMINATION, 1), Event(6, SCH, 2),
          Event(7, SCH, -1)},
         ">>>>>>>TRACE DEF\nJ1 0 2\nJ3 6 7\n"},
    };
    for (const Case& c : cases) {
        std::string path = tempPath("trace_write.txt");
        {
            // False starts the file anew, so text from the case before cannot reach the
            // comparison.
            SimTrace trace(path.c_str(), false);
            for (const Event& e : c.notified) trace.notify(e);
        }
        EXPECT_EQ(slurp(path), c.file) << c.what;
        // Every file written this way reads back.
        EXPECT_FALSE(readTrace(path, "DEF").empty()) << c.what;
    }
}

// Traces of simulated scenarios, one named trace each, read back by name.
TEST(SimTrace, SimulationRoundTrip) {
    std::string path = tempPath("trace_sim.txt");
    // Job 0 runs 0-1, gives way to job 1 for 1-3 and finishes its remaining three units at 3-6.
    JobInstance pair = makeInstance({Job(0, 10, CRIT_LO, 4, 4), Job(1, 5, CRIT_LO, 2, 2)});
    JobInstance hi = makeInstance({Job(0, 20, CRIT_HI, 2, 5)});
    {
        SimTrace trace(path.c_str(), false);
        vector<int> PT{1, 0};
        FixPrio::FPM fpm(&PT);
        Util::Set<int> all{0, 1};
        Util::Set<int> none;
        trace.start_new_trace("LO");
        // The trace is the callback of the run. The last termination closes the open interval,
        // without which the next start_new_trace would fail.
        EXPECT_TRUE(FixPrio::simulate(&pair, &all, &fpm, &none, true, &all, &trace, false, 1, nullptr, -1, nullptr));

        vector<int> PT1{0};
        FixPrio::FPM fpm1(&PT1);
        Util::Set<int> one{0};
        trace.start_new_trace("HI-J1");
        // The job overruns its LO budget at 2 and is scheduled again there; being the same job, it
        // keeps one interval, 0 to 5.
        EXPECT_TRUE(FixPrio::simulate(&hi, &one, &fpm1, &one, true, &one, &trace, false, 1, nullptr, -1, nullptr));
    }
    EXPECT_EQ(slurp(path), ">>>>>>>TRACE LO\nJ1 0 1\nJ2 1 3\nJ1 3 6\n>>>>>>>TRACE HI-J1\nJ1 0 5\n");
    // Touching intervals give no idle event between them; the single idle event marks the end at
    // 6.
    EXPECT_EQ(readTrace(path, "LO"), vector<Event>({Event(0, SCH, 0), Event(1, SCH, 1), Event(3, SCH, 0),
                                                    Event(6, SCH, -1)}));
    EXPECT_EQ(readTrace(path, "HI-J1"), vector<Event>({Event(0, SCH, 0), Event(5, SCH, -1)}));
    EXPECT_TRUE(readTrace(path, "HI-J2").empty());

    // Appending adds a trace behind the others.
    {
        SimTrace more(path.c_str(), true);
        more.start_new_trace("EXTRA");
        more.notify(Event(2, SCH, 2));
        more.notify(Event(4, Sim::TERMINATION, 2));
    }
    // The first interval starts at 2, so reading puts an idle event at 0 before it.
    EXPECT_EQ(readTrace(path, "EXTRA"), vector<Event>({Event(0, SCH, -1), Event(2, SCH, 2), Event(4, SCH, -1)}));
    EXPECT_EQ(readTrace(path, "LO").size(), 4u);
}

// A header matches when it merely contains the name, so the order of the traces in the file
// decides between ALL-LO and LO.
TEST(SimTrace, Reading) {
    struct Case {
        const char* what;
        const char* file;
        const char* name;
        vector<Event> expected;
    } cases[] = {
        {"first header containing the name", ">>>>>>>TRACE ALL-LO\nJ1 0 2\n>>>>>>>TRACE LO\nJ2 0 2\n", "LO",
         {Event(0, SCH, 0), Event(2, SCH, -1)}},
        {"gap at the start and between", ">>>>>>>TRACE T\nJ3 2 4\nJ1 6 7\n", "T",
         {Event(0, SCH, -1), Event(2, SCH, 2), Event(4, SCH, -1), Event(6, SCH, 0), Event(7, SCH, -1)}},
        {"touching intervals", ">>>>>>>TRACE T\nJ1 0 3\nJ2 3 5\n", "T",
         {Event(0, SCH, 0), Event(3, SCH, 1), Event(5, SCH, -1)}},
        {"empty trace", ">>>>>>>TRACE T\n>>>>>>>TRACE U\nJ1 0 1\n", "T", {Event(0, SCH, -1)}},
        {"no such trace", ">>>>>>>TRACE T\nJ1 0 1\n", "X", {}},
    };
    for (const Case& c : cases) {
        std::string path = writeTemp("trace_read.txt", c.file);
        EXPECT_EQ(readTrace(path, c.name), c.expected) << c.what;
    }
}

TEST(SimTrace, Failures) {
    const char* format = "false && \"Simulation trace format error, expected J%d %d %d\"";
    // A start may equal the end before it but not precede it, and an interval needs a positive
    // length: 2 after 3 fails the first part, 3 to 3 the second.
    const char* order = "start_time>=last_time && start_time<end_time";
    // Wrapped to 32 bits, 4294967296 would become 0 and 4294967297 would become 1, so J4294967297
    // would pass as J1.
    struct Case {
        const char* what;
        const char* file;
        const char* text;
    } cases[] = {
        {"not an interval line", ">>>>>>>TRACE T\nJ1 0\n", format},
        {"stray end of an interval", ">>>>>>>TRACE T\n 5\n", format},
        {"overlap", ">>>>>>>TRACE T\nJ1 0 3\nJ2 2 5\n", order},
        {"empty interval", ">>>>>>>TRACE T\nJ1 3 3\n", order},
        // Numbers that would wrap, and a name whose id is no int.
        {"end past the int range", ">>>>>>>TRACE T\nJ1 0 4294967296\n", format},
        {"start past the int range", ">>>>>>>TRACE T\nJ1 4294967296 4294967297\n", format},
        {"name number past the int range", ">>>>>>>TRACE T\nJ4294967297 0 1\n", format},
        {"name without an id", ">>>>>>>TRACE T\nJ-2147483648 0 1\n", format},
    };
    for (const Case& c : cases) {
        std::string path = writeTemp("trace_bad.txt", c.file);
        EXPECT_EXIT(readTrace(path, "T"), testing::ExitedWithCode(FAILED), failedCheck("src-lib/fix_prio.cpp", c.text))
            << c.what;
    }
    // The missing directory makes opening fail in the write and append modes too, which would
    // otherwise create the file.
    std::string missing = tempPath("no-such-dir/trace.txt");
    EXPECT_EXIT(readTrace(missing, "T"), testing::ExitedWithCode(FAILED),
                failedCheck("src-lib/fix_prio.cpp", "file!=__null && \"Cannot open simulation trace file for reading!\""));
    EXPECT_EXIT(SimTrace(missing.c_str(), false), testing::ExitedWithCode(FAILED),
                failedCheck("src-lib/fix_prio.cpp", "m_file!=__null && \"Cannot open trace file for writing!\""));
    EXPECT_EXIT(SimTrace(missing.c_str(), true), testing::ExitedWithCode(FAILED),
                failedCheck("src-lib/fix_prio.cpp", "m_file!=__null && \"Cannot open trace file for appending!\""));

    std::string path = tempPath("trace_open.txt");
    // The first notification opens job 0, and nothing closes it before the next header.
    EXPECT_EXIT(
        {
            SimTrace trace(path.c_str(), false);
            trace.notify(Event(0, SCH, 0));
            trace.start_new_trace("NEXT");
        },
        testing::ExitedWithCode(FAILED),
        failedCheck("src-lib/fix_prio.cpp",
                    "m_curr_id==NO_JOB_ID && \"Nothing should be running in the start of a new trace!\""));
    // This check sits in the destructor, which runs at the end of the inner scope, still inside
    // the child.
    EXPECT_EXIT(
        {
            SimTrace trace(path.c_str(), false);
            trace.notify(Event(0, SCH, 0));
        },
        testing::ExitedWithCode(FAILED),
        failedCheck("src-lib/fix_prio.cpp",
                    "m_curr_id==NO_JOB_ID && \"Nothing should be running in the end of tracer object!\""));
}
