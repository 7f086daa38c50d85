// Periodic task sets: the set file, the unrolled instance with its map, and
// the refusals (too many jobs, a deadline beyond period - offset, a graph
// whose windows do not fit the task's deadline, faults in the file).
#include <gtest/gtest.h>

#include <fstream>

#include "taskset/figures.h"
#include "taskset/set_file.h"
#include "taskset/task_set.h"
#include "temp_dir.h"

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a read on the next line sees the whole text. An existing file of that name is
// overwritten.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Task a (period 4, deadline 3): s -> c, c HI. Task b (period 6, offset 1,
// deadline 4): x with its own window [1, 4]. Hyperperiod 12: a at 0, 4, 8 and
// b at 1, 7, laid out in release order.
const char* const TWO_TASKS = R"(
[[task]]
name = "a"
period = 4
deadline = 3
jobs = [ { name = "s", wcet = 1 },
         { name = "c", wcet = 1, wcet_hi = 2, criticality = "HI" } ]
arcs = [ ["s", "c"] ]

[[task]]
name = "b"
period = 6
offset = 1
deadline = 4
jobs = [ { name = "x", wcet = 2, arrival = 1, deadline = 4 } ]
)";

TEST(TaskSetUnroll, TwoInlineTasksOverTheirHyperperiod) {
    TempDir dir;
    write(dir.file("set.toml"), TWO_TASKS);
    TaskSet::Set set = TaskSet::readSetFile(dir.file("set.toml"));
    TaskSet::Unrolled u = TaskSet::unroll(set);
    // The least common multiple of 4 and 6. It holds 12 / 4 = 3 copies of a with two jobs each and
    // 12 / 6 = 2 copies of b with one, hence the 8 rows below.
    EXPECT_EQ(u.hyperperiod, 12);
    // A row is release, deadline, criticality (1 LO, 2 HI), LO budget, HI budget. A node's window
    // is shifted by its copy's release: J3 gets 1 + 1 = 2 and 1 + 4 = 5. J6 precedes J7 although
    // both start at 8, because rows follow the release of the copy (7 before 8). Arcs stay within
    // one copy; successive copies of a task are not linked.
    EXPECT_EQ(u.instance.text(),
              "0 3 1 1 1\n"    // J1 a#0/s
              "0 3 2 1 2\n"    // J2 a#0/c
              "2 5 1 2 2\n"    // J3 b#0/x: its own window [1, 4] after the release at 1
              "4 7 1 1 1\n"    // J4 a#1/s
              "4 7 2 1 2\n"    // J5 a#1/c
              "8 11 1 2 2\n"   // J6 b#1/x, released at 7
              "8 11 1 1 1\n"   // J7 a#2/s
              "8 11 2 1 2\n"   // J8 a#2/c
              "( J1 J2 )\n"
              "( J4 J5 )\n"
              "( J7 J8 )\n");
    // The map gives the release and deadline of the task's copy, not the job's own window: J3 is 1
    // to 5 here but 2 to 5 in the instance.
    EXPECT_EQ(TaskSet::mapCsv(set, u),
              "job,task,copy,node,release,deadline\n"
              "J1,a,0,s,0,3\n"
              "J2,a,0,c,0,3\n"
              "J3,b,0,x,1,5\n"
              "J4,a,1,s,4,7\n"
              "J5,a,1,c,4,7\n"
              "J6,b,1,x,7,11\n"
              "J7,a,2,s,8,11\n"
              "J8,a,2,c,8,11\n");
}

TEST(TaskSetUnroll, GraphFileTaskTakesTheTaskDeadlineAsWindow) {
    TempDir dir;
    // STG: dummies 0 and 3 are dropped; tasks 1 (cost 3) -> 2 (cost 2).
    write(dir.file("chain.stg"), "2\n0 0 0\n1 3 1 0\n2 2 1 1\n3 0 1 2\n");
    // The factor turns the costs 3 and 2 into HI budgets 5 (from 4.5) and 3. The chain's deadline
    // 8 differs from its period 10, so the rows below show which of the two becomes the window;
    // tick gives no deadline and gets its period, 5.
    write(dir.file("set.toml"),
          "[[task]]\nname = \"chain\"\nperiod = 10\ndeadline = 8\ngraph = \"chain.stg\"\n"
          "import = { hi = \"all\", hi_budget = \"factor:1.5\" }\n"
          "[[task]]\nname = \"tick\"\nperiod = 5\njobs = [ { wcet = 1 } ]\n");
    TaskSet::Set set = TaskSet::readSetFile(dir.file("set.toml"));
    TaskSet::Unrolled u = TaskSet::unroll(set);
    EXPECT_EQ(u.instance.text(),
              "0 8 2 3 5\n"
              "0 8 2 2 3\n"
              "0 5 1 1 1\n"
              "5 10 1 1 1\n"
              "( J1 J2 )\n");
    // Nodes of a graph file keep their STG task numbers, while an inline job without a name is
    // called n1.
    EXPECT_EQ(TaskSet::mapCsv(set, u),
              "job,task,copy,node,release,deadline\n"
              "J1,chain,0,1,0,8\n"
              "J2,chain,0,2,0,8\n"
              "J3,tick,0,n1,0,5\n"
              "J4,tick,1,n1,5,10\n");
}

TEST(TaskSetFile, WrittenSetReadsBackToTheSameUnrolledInstance) {
    TempDir dir;
    write(dir.file("chain.stg"), "2\n0 0 0\n1 3 1 0\n2 2 1 1\n3 0 1 2\n");
    // Two levels of escaping: the file holds two backslashes, which TOML reads as one. The name
    // therefore only survives the round trip if setText escapes it again.
    write(dir.file("set.toml"), std::string(TWO_TASKS) +
                                    "[[task]]\nname = \"file\\\\q\"\nperiod = 12\ngraph = \"chain.stg\"\n");
    TaskSet::Set set = TaskSet::readSetFile(dir.file("set.toml"));
    // again.toml is never written: parseSet works on the text, and the directory is passed
    // separately because the third task still names chain.stg.
    TaskSet::Set again = TaskSet::parseSet(TaskSet::setText(set), "again.toml", dir.path());
    // Fatal on a mismatch, since the next line indexes the third task.
    ASSERT_EQ(again.tasks.size(), 3u);
    EXPECT_EQ(again.tasks[2].name, "file\\q");
    TaskSet::Unrolled a = TaskSet::unroll(set), b = TaskSet::unroll(again);
    EXPECT_EQ(b.instance.text(), a.instance.text());
    EXPECT_EQ(TaskSet::mapCsv(again, b), TaskSet::mapCsv(set, a));
}

// One row of the table below: the set's label, the arguments for figures, and the expected
// verdicts in the order spansFit, loFits, hiFits, engineFits.
struct ConditionCase {
    const char* set;
    int processors, delta;
    bool spans, lo, hi, engine;
};

TEST(TaskSetFigures, UtilisationsSpansAndTheNecessaryConditions) {
    TempDir dir;
    write(dir.file("set.toml"), TWO_TASKS);
    TaskSet::Set two = TaskSet::readSetFile(dir.file("set.toml"));
    TaskSet::SetFigures f = TaskSet::figures(two, 1, 1);
    ASSERT_EQ(f.tasks.size(), 2u);
    EXPECT_EQ(f.tasks[0].loWork, 2);
    EXPECT_EQ(f.tasks[0].hiWork, 2);  // c alone is HI
    EXPECT_DOUBLE_EQ(f.tasks[0].loUtilisation, 0.5);
    EXPECT_DOUBLE_EQ(f.tasks[0].density, 2.0 / 3);
    EXPECT_EQ(f.tasks[0].span, 5);  // s (1 + 1), then c with its HI budget (1 + 2)
    // One delta plus x's budget, 1 + 2; x's arrival of 1 within its window is not added.
    EXPECT_EQ(f.tasks[1].span, 3);
    EXPECT_DOUBLE_EQ(f.loUtilisation, 0.5 + 2.0 / 6);
    EXPECT_DOUBLE_EQ(f.hiUtilisation, 0.5);
    // Each job costs one delta of engine time: a has 2 jobs per 4 units and b has 1 per 6.
    EXPECT_DOUBLE_EQ(f.engineLoad, 2.0 / 4 + 1.0 / 6);

    // One task of period 2 with 3 units of parallel work: LO utilisation 1.5.
    write(dir.file("heavy.toml"), "[[task]]\nname = \"h\"\nperiod = 2\njobs = [ { wcet = 2 }, { wcet = 1 } ]\n");
    TaskSet::Set heavy = TaskSet::readSetFile(dir.file("heavy.toml"));
    // At delta 0 the span of a is 1 + 2 = 3, which just fits its deadline 3, so equality passes.
    // The heavy set has no HI work, so only its LO condition depends on the processors: 1.5
    // exceeds 1 but not 2.
    const ConditionCase cases[] = {
        {"two", 1, 0, true, true, true, true},
        {"two", 1, 1, false, true, true, true},   // a's span 5 beyond its deadline 3
        {"two", 1, 2, false, true, true, false},  // engine: 8 jobs x 2 in a hyperperiod of 12
        {"heavy", 1, 0, true, false, true, true},
        {"heavy", 2, 0, true, true, true, true},
    };
    for (const ConditionCase& c : cases) {
        TaskSet::SetFigures g = TaskSet::figures(std::string(c.set) == "two" ? two : heavy, c.processors, c.delta);
        std::string label = std::string(c.set) + " m=" + std::to_string(c.processors) + " delta=" + std::to_string(c.delta);
        EXPECT_EQ(g.spansFit, c.spans) << label;
        EXPECT_EQ(g.loFits, c.lo) << label;
        EXPECT_EQ(g.hiFits, c.hi) << label;
        EXPECT_EQ(g.engineFits, c.engine) << label;
        EXPECT_EQ(g.holds(), c.spans && c.lo && c.hi && c.engine) << label;
    }
}

struct Refusal {
    const char* name;
    std::string set;  // the set file's text
    const char* message;  // a part of the error's text
};

TEST(TaskSetUnroll, RefusesWithTheCause) {
    const std::string job = "jobs = [ { wcet = 1 } ]\n";
    const std::string tick = "[[task]]\nname = \"tick\"\nperiod = 1\n" + job;
    const Refusal cases[] = {
        {"too many jobs, counted",
         (tick + "[[task]]\nname = \"slow\"\nperiod = 1000003\n" + job),
         "the hyperperiod 1,000,003 would hold 1,000,004 jobs, more than the 1,000,000"},
        {"deadline beyond period - offset", "[[task]]\nname = \"a\"\nperiod = 10\noffset = 3\ndeadline = 8\n"
         "jobs = [ { wcet = 1 } ]\n",
         ":1: task 'a': deadline 8 is beyond period - offset = 10 - 3 = 7"},
        {"window beyond the deadline", "[[task]]\nname = \"a\"\nperiod = 10\ndeadline = 6\n"
         "jobs = [ { name = \"late\", wcet = 1, deadline = 7 } ]\n",
         "task 'a': node 'late': its window [0, 7] does not fit the task's deadline 6"},
        {"budget beyond its window", "[[task]]\nname = \"a\"\nperiod = 10\njobs = [ { wcet = 4, arrival = 8 } ]\n",
         "node 'n1': budget 4 does not fit the window [8, 10)"},
        {"unknown key, with its line", "[[task]]\nname = \"a\"\nperiod = 4\nperoid = 5\n" + job,
         ":4: unknown key 'peroid' in a task"},
        {"a task named twice", tick + tick, "task 'tick' is named twice"},
        {"no period", "[[task]]\nname = \"a\"\n" + job, "task 'a': no 'period'"},
        {"both graph and jobs", "[[task]]\nname = \"a\"\nperiod = 4\ngraph = \"g.stg\"\n" + job,
         "give either 'graph' (a file) or 'jobs' (a list)"},
        {"a cycle", "[[task]]\nname = \"a\"\nperiod = 9\njobs = [ { name = \"p\", wcet = 1 }, { name = \"q\", wcet = 1 } ]\n"
         "arcs = [ [\"p\", \"q\"], [\"q\", \"p\"] ]\n", "task 'a': cycle "},
        {"an arc to a job not listed", "[[task]]\nname = \"a\"\nperiod = 4\n" + job + "arcs = [ [\"n1\", \"z\"] ]\n",
         "names job 'z', which is not in 'jobs'"},
        {"a LO job with a HI budget", "[[task]]\nname = \"a\"\nperiod = 4\njobs = [ { wcet = 1, wcet_hi = 2 } ]\n",
         "is LO; only HI jobs have 'wcet_hi'"},
        {"a missing graph file", "[[task]]\nname = \"a\"\nperiod = 4\ngraph = \"none.stg\"\n",
         ":4: task 'a': cannot"},
        {"a name holding the label separator", "[[task]]\nname = \"a#b\"\nperiod = 4\n" + job, "may not hold"},
        {"not TOML", "[[task]\n", "set.toml:1:"},
    };
    for (const Refusal& c : cases) {
        TempDir dir;
        write(dir.file("set.toml"), c.set);
        try {
            // Both calls sit in the same try, so a case may be refused while reading or while
            // unrolling; only the error type and text matter.
            TaskSet::unroll(TaskSet::readSetFile(dir.file("set.toml")));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const TaskSet::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            // With start position 0, rfind can match only at the beginning, so the error must open
            // with the set file's path.
            EXPECT_EQ(std::string(e.what()).rfind(dir.file("set.toml"), 0), 0u) << c.name << ": " << e.what();
        }
    }
}

TEST(TaskSetUnroll, SizeSaturatesInsteadOfOverflowing) {
    TaskSet::Set set;
    set.file = "primes";
    // Five periods near 2^31, pairwise coprime: their product is far above 2^100.
    for (long long p : {2147483647LL, 2147483629LL, 2147483587LL, 2147483579LL, 2147483563LL}) {
        TaskSet::Task t;
        t.name = "p" + std::to_string(p);
        t.period = t.deadline = p;
        // The set is built without a parser, so the test itself keeps jobs and nodes parallel: one
        // job with id 0, one node name.
        Job j(0, 1, CRIT_LO, 1, 1);
        j.id = 0;
        t.graph.jobs.push_back(j);
        t.nodes.push_back("n");
        set.tasks.push_back(t);
    }
    TaskSet::Size s = TaskSet::size(set);
    // The true product is near 2^155, beyond even 128 bits, so the size stops at 2^100. The cast
    // comes before the shift because an int cannot be shifted by 100.
    EXPECT_EQ(s.hyperperiod, static_cast<unsigned __int128>(1) << 100);
    try {
        TaskSet::unroll(set);
        ADD_FAILURE() << "accepted";
    } catch (const TaskSet::Error& e) {
        // The number is 2^100 written out. A capped count is only a lower bound, hence "more
        // than", whereas the countable case above states its exact total.
        EXPECT_NE(std::string(e.what()).find("would hold more than 1,267,650,600,228,229,401,496,703,205,376 jobs"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
