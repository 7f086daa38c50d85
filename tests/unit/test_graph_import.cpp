// The graph module's exact decimal scaling, its seeded HI share, its cycle
// reports, the windows it derives from a graph, and the importer that runs
// the whole way from a file.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "graph/import.h"
#include "graph/mapping.h"
#include "graph/readers.h"
#include "temp_dir.h"

namespace {

using Graph::Rounding;

// One product to compute: `value` times `scale`, rounded as `rounding` says. `expected` counts
// only when `fits` is true; the refused rows hold 0 there as filler.
struct ScaleCase {
    const char* value;
    const char* scale;
    Rounding rounding;
    bool fits;
    long long expected;
};

TEST(GraphDecimal, ScalesExactlyWithTheStatedRounding) {
    // The upper limit is tested from both sides: 2147483647 is accepted, while 2147483648 is
    // refused, whether written directly or reached as 214748364.8 x 10. At the lower end -0 counts
    // as 0 and -1 is refused. Rounding applies to the product, not to the factors: 1.5e3 x 0.001
    // is 1.5, which UP takes to 2.
    const ScaleCase cases[] = {
        {"0.1", "10", Rounding::UP, true, 1},  // no binary floating point: 0.1 x 10 is 1, not 1.0000000000000002
        {"13.59", "10", Rounding::UP, true, 136},
        {"10.2", "1", Rounding::UP, true, 11},
        {"10.2", "1", Rounding::NEAREST, true, 10},
        {"2.5", "1", Rounding::NEAREST, true, 3},
        {"2.5", "1", Rounding::DOWN, true, 2},
        {"1.5e3", "0.001", Rounding::UP, true, 2},
        {"1e-50", "1", Rounding::UP, true, 1},
        {"1e-50", "1", Rounding::NEAREST, true, 0},
        {"2147483647", "1", Rounding::UP, true, 2147483647},
        {"2147483648", "1", Rounding::UP, false, 0},
        {"214748364.8", "10", Rounding::UP, false, 0},
        {"1e300", "1", Rounding::UP, false, 0},
        {"-0", "1", Rounding::UP, true, 0},
        {"-1", "1", Rounding::UP, false, 0},
        // More significant digits than are kept: the dropped ones still round up.
        {"1.0000000000000000000000000000001", "1", Rounding::UP, true, 2},
        {"123456789012345678901234567890123456789", "1e-30", Rounding::UP, true, 123456790},
    };
    for (const ScaleCase& c : cases) {
        // Parsing is asserted, not merely expected, so a row whose text fails to parse ends the
        // test before unset decimals are scaled.
        Graph::Decimal v, s;
        ASSERT_TRUE(Graph::parseDecimal(c.value, v)) << c.value;
        ASSERT_TRUE(Graph::parseDecimal(c.scale, s)) << c.scale;
        // No row expects -1, so a call that reports success without storing a result is caught by
        // the comparison below.
        long long out = -1;
        EXPECT_EQ(Graph::scaleToInt(v, s, c.rounding, out), c.fits) << c.value << " x " << c.scale;
        if (c.fits) {
            EXPECT_EQ(out, c.expected) << c.value << " x " << c.scale;
        }
    }
}

// The whole string has to be a number: a blank on either side, an exponent without digits, a
// second sign or a second point each make the parse fail instead of yielding the part that could
// be read.
TEST(GraphDecimal, RejectsWhatIsNotADecimalNumber) {
    for (const char* text : {"", " 1", "1 ", "1e", "1e+", "inf", "nan", "0x10", "1,5", "--1", ".", "1.2.3"}) {
        Graph::Decimal d;
        EXPECT_FALSE(Graph::parseDecimal(text, d)) << "'" << text << "'";
    }
}

TEST(GraphShare, GeneratorFollowsSplitMix64) {
    // The published first outputs of SplitMix64 from state 0.
    Graph::ShareRng rng(0);
    // Each call advances the state, so these three values hold only in this order and only from a
    // fresh generator.
    EXPECT_EQ(rng.next(), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(rng.next(), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(rng.next(), 0x06c45d188009454fULL);
}

// Builds one graph of `n` tasks in a row, t0 -> t1 -> ..., each with the same cost text. The
// attribute is stored under "c", the name given in `costAttribute`; the two must agree for the
// mapping to find the costs. A chain of 4 has 3 arcs, and only its first and last task lack a
// neighbour on one side, which the zero-cost test relies on.
Graph::GraphFile chainFile(int n, const char* cost) {
    Graph::GraphFile f;
    f.file = "chain";
    f.costAttribute = "c";
    f.dags.emplace_back();
    for (int i = 0; i < n; ++i) {
        Graph::Task t;
        t.id = "t" + std::to_string(i);
        t.attributes.emplace_back("c", cost);
        f.dags[0].tasks.push_back(t);
        if (i > 0) f.dags[0].arcs.emplace_back(i - 1, i);
    }
    return f;
}

TEST(GraphShare, DrawsRoundedShareOfJobsAndRepeatsWithTheSeed) {
    Graph::MapOptions o;
    o.hi = Graph::HiMode::SHARE;
    Graph::parseDecimal("0.25", o.hiShare);
    o.seed = 42;
    // Maps a newly built chain on each call, so two calls with one seed start from equal input and
    // nothing carries over from the earlier draw except the options, whose seed is set again here.
    auto hiSet = [&](std::uint64_t seed) {
        o.seed = seed;
        Graph::GraphFile f = chainFile(10, "3");
        Graph::MapReport r;
        Graph::Instance inst = Graph::mapGraphs(f, {0}, o, r);
        std::vector<int> hi;
        for (const Job& j : inst.jobs)
            if (j.criticality == CRIT_HI) {
                hi.push_back(j.id);
                EXPECT_EQ(j.hi_wcet, 6);  // factor 2 by default
            }
        return hi;
    };
    std::vector<int> first = hiSet(42);
    EXPECT_EQ(first.size(), 3u);  // round(0.25 x 10) = 3 (2.5 rounds up)
    // Compares the job ids in order, not just how many there are: the same seed has to pick the
    // same jobs.
    EXPECT_EQ(hiSet(42), first);
}

TEST(GraphCycle, NamesTheCycleNotTheTasksLeadingIntoIt) {
    Graph::TaskGraph g;
    for (const char* id : {"entry", "a", "b", "c"}) {
        Graph::Task t;
        t.id = id;
        t.where = std::string("line of ") + id;
        g.tasks.push_back(t);
    }
    // Arcs are pairs of positions in `tasks`: entry -> a leads into the loop a -> b -> c -> a and
    // is not part of it.
    g.arcs = {{0, 1}, {1, 2}, {2, 3}, {3, 1}};
    try {
        Graph::adjacency("g.dot", g);
        FAIL() << "no cycle reported";
    } catch (const Graph::ImportError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("cycle "), std::string::npos) << what;
        // Each task's `where` text contains its id, so this also rules out a message that mentions
        // only the place of the entry task.
        EXPECT_EQ(what.find("entry"), std::string::npos) << what;
        // The arcs are looked for one by one because the report may start at any task of the loop.
        for (const char* part : {"a -> b", "b -> c", "c -> a"})
            EXPECT_NE(what.find(part), std::string::npos) << what << " lacks " << part;
    }
}

TEST(GraphWindows, AsapAlapWindowsHoldEachJobWithItsEngineTime) {
    // a -> b, a -> c, b -> d, c -> d with budgets 2, 5, 1, 3 and engine time 1:
    // critical path (2+1) + (5+1) + (3+1) = 13, D = slack 2 x 13 = 26.
    Graph::GraphFile f;
    f.file = "diamond";
    f.costAttribute = "c";
    f.dags.emplace_back();
    const char* costs[] = {"2", "5", "1", "3"};
    for (int i = 0; i < 4; ++i) {
        Graph::Task t;
        t.id = std::string(1, static_cast<char>('a' + i));
        t.attributes.emplace_back("c", costs[i]);
        f.dags[0].tasks.push_back(t);
    }
    f.dags[0].arcs = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
    Graph::MapOptions o;
    o.window = Graph::WindowMode::ASAP_ALAP;
    Graph::MapReport r;
    Graph::Instance inst = Graph::mapGraphs(f, {0}, o, r);
    EXPECT_EQ(r.dags[0].criticalPath, 13);
    EXPECT_EQ(r.dags[0].horizon, 26);
    // The earliest start follows the longest path from the entry: b and c wait for a's 2+1 = 3,
    // and d waits for the slower branch, max(3+5+1, 3+1+1) = 9.
    const int arrival[] = {0, 3, 3, 9};
    // Deadlines run backwards from 26: b and c must leave room for d's 3+1, giving 22, and a takes
    // the tighter of its successors, min(22-6, 22-2) = 16.
    const int deadline[] = {16, 22, 22, 26};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inst.jobs[i].arrival, arrival[i]) << i;
        EXPECT_EQ(inst.jobs[i].deadline, deadline[i]) << i;
    }
}

TEST(GraphDummies, DropsZeroCostEntryAndExitButNotAZeroCostMiddle) {
    Graph::GraphFile f = chainFile(4, "2");
    // The costs become 0, 2, 2, 0. Both ends go, each taking its one arc along, which leaves two
    // jobs joined by one arc. The second zero is spelled "0.0" to show that the value counts, not
    // the text.
    f.dags[0].tasks[0].attributes[0].second = "0";
    f.dags[0].tasks[3].attributes[0].second = "0.0";
    Graph::MapReport r;
    Graph::Instance inst = Graph::mapGraphs(f, {0}, Graph::MapOptions(), r);
    EXPECT_EQ(inst.jobs.size(), 2u);
    EXPECT_EQ(inst.arcs.size(), 1u);
    EXPECT_EQ(r.dags[0].droppedTasks, 2u);
    EXPECT_EQ(r.dags[0].droppedArcs, 2u);

    // Here the zero sits on t1, which has a neighbour on both sides, so the mapping throws instead
    // of dropping it.
    Graph::GraphFile middle = chainFile(3, "2");
    middle.dags[0].tasks[1].attributes[0].second = "0";
    EXPECT_THROW(Graph::mapGraphs(middle, {0}, Graph::MapOptions(), r), Graph::ImportError);
}

// Two task graphs; in the second a middle task costs nothing (type 1), which
// the mapping refuses.
const char* const TWO_GRAPHS =
    "@TASK_GRAPH 0 {\n  PERIOD 100\n  TASK a TYPE 0\n  TASK b TYPE 0\n  ARC x FROM a TO b TYPE 0\n}\n"
    "@TASK_GRAPH 1 {\n  PERIOD 100\n  TASK c TYPE 0\n  TASK d TYPE 1\n  TASK e TYPE 0\n"
    "  ARC y FROM c TO d TYPE 0\n  ARC z FROM d TO e TYPE 0\n}\n"
    "@PE 0 {\n# type version exec_time\n  0 0 5\n  1 0 0\n}\n";

TEST(GraphImportFile, MapsGroupsUntilTheFirstFaultAndKeepsWhatCameBefore) {
    TempDir dir;
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the import opens it.
    std::ofstream(dir.file("two.tgff")) << TWO_GRAPHS;
    Graph::ImportOptions options;
    options.dags = Graph::DagMode::SPLIT;
    // A mapping fault is not thrown out of the import but stored in `failure`. Both graphs form a
    // group, yet only the first yields an instance and a report.
    Graph::ImportResult r = Graph::importFile(dir.file("two.tgff"), options);
    EXPECT_EQ(r.file.format, "tgff");
    EXPECT_EQ(r.groups.size(), 2u);
    ASSERT_EQ(r.instances.size(), 1u);
    EXPECT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.instances[0].jobs.size(), 2u);
    EXPECT_NE(r.failure.find("cost 0 on a task with predecessors and successors"), std::string::npos) << r.failure;
    // The totals cover the file as read, 2+3 tasks and 1+2 arcs, including the graph that was not
    // mapped.
    EXPECT_EQ(r.tasks(), 5u);
    EXPECT_EQ(r.arcs(), 3u);

    // Merged, the fault stops the one instance; read only, nothing is mapped.
    options.dags = Graph::DagMode::MERGE;
    r = Graph::importFile(dir.file("two.tgff"), options);
    EXPECT_TRUE(r.instances.empty());
    EXPECT_FALSE(r.failure.empty());
    options.structureOnly = true;
    r = Graph::importFile(dir.file("two.tgff"), options);
    EXPECT_TRUE(r.failure.empty());
    EXPECT_TRUE(r.groups.empty());
    EXPECT_EQ(r.content, TWO_GRAPHS);
    EXPECT_EQ(r.file.dags.size(), 2u);
}

TEST(GraphImportFile, RefusesWhatItCannotReadOrName) {
    TempDir dir;
    try {
        Graph::importFile(dir.file("none.dot"), Graph::ImportOptions());
        // A non-fatal failure, so the directory case below still runs.
        ADD_FAILURE() << "a missing file was imported";
    } catch (const Graph::UnreadableFile& e) {
        EXPECT_FALSE(e.opened);
        EXPECT_EQ(e.error, ENOENT);
        EXPECT_EQ(std::string(e.what()), "cannot read " + dir.file("none.dot") + ": No such file or directory");
    }
    try {
        // Opening a directory for reading succeeds on Linux and only the read fails, hence
        // `opened` is true here and false for the missing file.
        Graph::importFile(dir.path(), Graph::ImportOptions());
        ADD_FAILURE() << "a directory was imported";
    } catch (const Graph::UnreadableFile& e) {
        EXPECT_TRUE(e.opened);
        EXPECT_EQ(e.error, EISDIR);
    }
    std::ofstream(dir.file("g.dot")) << "digraph g { a [wcet=1]; }\n";
    Graph::ImportOptions named;
    // The same file is refused as "gml" and read as "dot", so its extension does not override a
    // format that is named.
    named.format = "gml";
    EXPECT_THROW(Graph::importFile(dir.file("g.dot"), named), Graph::ImportError);
    named.format = "dot";
    // `at(0)` throws if no instance was made, where plain indexing would read past the end.
    EXPECT_EQ(Graph::importFile(dir.file("g.dot"), named).instances.at(0).jobs.size(), 1u);
}

// Files list an arc once as a child and once as a parent, but a file may
// give it on one side only: either side alone makes the arc.
TEST(GraphWfJson, TakesAnArcFromEitherListAlone) {
    struct Case {
        const char* what;
        const char* aLists;  // the lists of task a
        const char* bLists;  // the lists of task b
    };
    const Case cases[] = {
        {"children only", R"("children": ["b"])", R"("parents": [])"},
        {"parents only", R"("children": [])", R"("parents": ["a"])"},
        {"both", R"("children": ["b"])", R"("parents": ["a"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's lists are spliced in as the last members of each task object, which is why
        // the fragments carry no trailing comma.
        std::string doc = std::string(R"({"workflow": {"tasks": [{"name": "a", "runtime": 1, )") + c.aLists +
                          R"(}, {"name": "b", "runtime": 2, )" + c.bLists + "}]}}";
        Graph::GraphFile f = Graph::readWfJson(doc, "w.json");
        ASSERT_EQ(f.dags.size(), 1u);
        // The third case states the arc on both sides and still has to give it once, not twice.
        EXPECT_EQ(f.dags[0].arcs, (std::vector<std::pair<int, int>>{{0, 1}}));
    }
}

}  // namespace
