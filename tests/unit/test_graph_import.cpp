// The graph module's exact decimal scaling, its seeded HI share, its cycle
// reports, the windows it derives from a graph, and the importer that runs
// the whole way from a file.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "graph/export.h"
#include "graph/import.h"
#include "graph/mapping.h"
#include "graph/readers.h"
#include "temp_dir.h"

namespace {

using Graph::Rounding;

struct ScaleCase {
    const char* value;
    const char* scale;
    Rounding rounding;
    bool fits;
    long long expected;
};

TEST(GraphDecimal, ScalesExactlyWithTheStatedRounding) {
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
        Graph::Decimal v, s;
        ASSERT_TRUE(Graph::parseDecimal(c.value, v)) << c.value;
        ASSERT_TRUE(Graph::parseDecimal(c.scale, s)) << c.scale;
        long long out = -1;
        EXPECT_EQ(Graph::scaleToInt(v, s, c.rounding, out), c.fits) << c.value << " x " << c.scale;
        if (c.fits) {
            EXPECT_EQ(out, c.expected) << c.value << " x " << c.scale;
        }
    }
}

TEST(GraphDecimal, RejectsWhatIsNotADecimalNumber) {
    for (const char* text : {"", " 1", "1 ", "1e", "1e+", "inf", "nan", "0x10", "1,5", "--1", ".", "1.2.3"}) {
        Graph::Decimal d;
        EXPECT_FALSE(Graph::parseDecimal(text, d)) << "'" << text << "'";
    }
}

TEST(GraphShare, GeneratorFollowsSplitMix64) {
    // The published first outputs of SplitMix64 from state 0.
    Graph::ShareRng rng(0);
    EXPECT_EQ(rng.next(), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(rng.next(), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(rng.next(), 0x06c45d188009454fULL);
}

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
    g.arcs = {{0, 1}, {1, 2}, {2, 3}, {3, 1}};
    try {
        Graph::adjacency("g.dot", g);
        FAIL() << "no cycle reported";
    } catch (const Graph::ImportError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("cycle "), std::string::npos) << what;
        EXPECT_EQ(what.find("entry"), std::string::npos) << what;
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
    const int arrival[] = {0, 3, 3, 9};
    const int deadline[] = {16, 22, 22, 26};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inst.jobs[i].arrival, arrival[i]) << i;
        EXPECT_EQ(inst.jobs[i].deadline, deadline[i]) << i;
    }
}

// The cost each task of a TGFF file gets, in task order, or the start of the message refusing it.
std::string tgffCosts(const std::string& table, bool strict = false) {
    const std::string graph = "@TASK_GRAPH 0 {\n PERIOD 90\n TASK a TYPE 0\n TASK b TYPE 1\n}\n";
    Graph::ReadOptions o;
    o.strict = strict;
    try {
        Graph::GraphFile f = Graph::readTgff(graph + table, "t", o);
        std::string costs;
        for (const Graph::Task& t : f.dags[0].tasks) costs += *t.attribute("exec_time") + " ";
        return costs + std::to_string(f.notes.size()) + " notes";
    } catch (const Graph::ImportError& e) {
        return e.what();
    }
}

TEST(GraphTgffTables, TellsAColumnHeaderFromARowDescription) {
    const struct {
        const char* table;
        const char* expected;
    } cases[] = {
        {"@PE 0 {\n# type version exec_time\n 0 0 4\n 1 0 6\n}\n", "4 6 0 notes"},
        // A block with two tables, the second the one with the costs.
        {"@PE 0 {\n# price area\n 3.5 0.2\n#------\n# type version exec_time\n 0 0 4\n 1 0 6\n}\n",
         "4 6 0 notes"},
        // A description above each row, one of them with as many words as the row has values.
        {"@PE 0 {\n# type version exec_time\n# the input filter\n 0 0 4\n# a fast transform here\n 1 0 6\n}\n",
         "4 6 1 notes"},
        // No header fits the rows: the message names the row and the line above it.
        {"@PE 0 {\n# one two\n 0 0 4\n}\n", "t:8: a row of 3 values under the '#' line 7 of 2 words"},
    };
    for (const auto& c : cases) EXPECT_EQ(tgffCosts(c.table).substr(0, std::string(c.expected).size()), c.expected) << c.table;
    EXPECT_NE(tgffCosts(cases[2].table, true).find("read without the strict option"), std::string::npos);
}

TEST(GraphStg, HeaderCountingTheDummiesIsReadOnlyWhenTheyAreThere) {
    Graph::GraphFile f = Graph::readStg("4\n0 0 0\n1 5 1 0\n2 6 1 1\n3 0 1 2\n", "s");
    ASSERT_EQ(f.dags[0].tasks.size(), 4u);
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_NE(f.notes[0].find("the header counts the dummies"), std::string::npos);
    // The same count with a real last task is a short file, and a repeated id is named as one.
    EXPECT_THROW(Graph::readStg("4\n0 0 0\n1 5 1 0\n2 6 1 1\n3 4 1 2\n", "s"), Graph::ImportError);
    try {
        Graph::readStg("2\n0 0 0\n1 3 1 0\n1 4 1 0\n3 0 1 1\n", "s");
        FAIL() << "a repeated id was read";
    } catch (const Graph::ImportError& e) {
        EXPECT_STREQ(e.what(), "s:4: duplicate id 1");
    }
}

TEST(GraphWindows, PlatformWindowHoldsTheEngineAndTheWork) {
    // Ten independent tasks of cost 3: critical path 4 (engine time 1); the engine needs 10,
    // four processors need ceil(30 / 4) + 4 = 12.
    Graph::GraphFile f;
    f.file = "w";
    f.costAttribute = "c";
    f.dags.emplace_back();
    for (int i = 0; i < 10; ++i) {
        Graph::Task t;
        t.id = "t" + std::to_string(i);
        t.attributes.emplace_back("c", "3");
        f.dags[0].tasks.push_back(t);
    }
    const struct {
        int processors, delta;
        long long horizon;
    } cases[] = {{4, 1, 24}, {1, 1, 68}, {30, 1, 20}, {30, 5, 100}};
    for (const auto& c : cases) {
        Graph::MapOptions o;
        o.window = Graph::WindowMode::PLATFORM;
        o.processors = c.processors;
        o.delta = c.delta;
        Graph::MapReport r;
        Graph::Instance inst = Graph::mapGraphs(f, {0}, o, r);
        EXPECT_EQ(r.dags[0].horizon, c.horizon) << c.processors << " " << c.delta;
        Graph::InstanceStats st = Graph::instanceStats(inst, c.delta);
        EXPECT_GT(Graph::feasibility(st, c.delta, c.processors).fewest, 0);
    }
    Graph::MapOptions slack;
    Graph::MapReport r;
    Graph::Instance tight = Graph::mapGraphs(f, {0}, slack, r);  // D = 2 x 4 = 8 < 10 engine accesses
    Graph::Feasibility none = Graph::feasibility(Graph::instanceStats(tight, 1), 1, 4);
    EXPECT_EQ(none.fewest, 0);
    EXPECT_NE(none.reason.find("engine is held 10 x 1 = 10"), std::string::npos) << none.reason;
}

TEST(GraphCosts, DefaultAndMinimumCosts) {
    Graph::GraphFile f = chainFile(5, "2");
    f.dags[0].tasks[1].attributes.clear();   // no cost
    f.dags[0].tasks[2].attributes[0].second = "-1.5";
    f.dags[0].tasks[3].attributes[0].second = "0";
    Graph::MapOptions o;
    Graph::MapReport r;
    EXPECT_THROW(Graph::mapGraphs(f, {0}, o, r), Graph::ImportError);
    std::string error;
    ASSERT_TRUE(Graph::parseDefaultCost("7", o.defaultCost, error));
    o.minCost = 4;
    Graph::Instance inst = Graph::mapGraphs(f, {0}, o, r);
    std::vector<int> budgets;
    for (const Job& j : inst.jobs) budgets.push_back(j.lo_wcet);
    EXPECT_EQ(budgets, (std::vector<int>{4, 7, 4, 4, 4}));
    EXPECT_EQ(r.notes.size(), 4u);  // negative, zero, raised, default
    o.strict = true;
    EXPECT_THROW(Graph::mapGraphs(f, {0}, o, r), Graph::ImportError);
    for (const char* bad : {"0", "uniform:3:2", "uniform:0:4", "uniform:2", "x", "2147483648"})
        EXPECT_FALSE(Graph::parseDefaultCost(bad, o.defaultCost, error)) << bad;
}

TEST(GraphDummies, DropsZeroCostEntryAndExitButNotAZeroCostMiddle) {
    Graph::GraphFile f = chainFile(4, "2");
    f.dags[0].tasks[0].attributes[0].second = "0";
    f.dags[0].tasks[3].attributes[0].second = "0.0";
    Graph::MapReport r;
    Graph::Instance inst = Graph::mapGraphs(f, {0}, Graph::MapOptions(), r);
    EXPECT_EQ(inst.jobs.size(), 2u);
    EXPECT_EQ(inst.arcs.size(), 1u);
    EXPECT_EQ(r.dags[0].droppedTasks, 2u);
    EXPECT_EQ(r.dags[0].droppedArcs, 2u);

    Graph::GraphFile middle = chainFile(3, "2");
    middle.dags[0].tasks[1].attributes[0].second = "0";
    Graph::MapOptions strict;
    strict.strict = true;
    EXPECT_THROW(Graph::mapGraphs(middle, {0}, strict, r), Graph::ImportError);
    EXPECT_EQ(Graph::mapGraphs(middle, {0}, Graph::MapOptions(), r).jobs[1].lo_wcet, 1);  // the minimum cost
}

// One policy for every format: a UTF-8 byte-order mark opening a file is
// skipped; what follows the document (a second XML root, text beside it,
// anything after a NUL in JSON), a key given twice and a number given as text
// are refused, not ignored or taken.
TEST(GraphFormats, OneByteOrderMarkAndTrailingDataPolicy) {
    const std::string BOM = "\xEF\xBB\xBF";
    const std::pair<Graph::Format, std::string> valid[] = {
        {Graph::Format::DOT, "digraph g { a [wcet=2]; b [wcet=3]; a -> b; }\n"},
        {Graph::Format::STG, "2\n0 0 0\n1 4 1 0\n2 3 1 1\n3 0 1 2\n"},
        {Graph::Format::DAX, "<adag name=\"w\">\n<job id=\"a\" runtime=\"1\"/>\n<job id=\"b\" runtime=\"2\"/>\n</adag>\n"},
        {Graph::Format::WFJSON,
         "{\"workflow\": {\"tasks\": [{\"name\": \"a\", \"runtime\": 1}, {\"name\": \"b\", \"runtime\": 2}]}}\n"},
        {Graph::Format::TGFF, "@TASK_GRAPH 0 {\n  TASK a TYPE 0\n  TASK b TYPE 0\n}\n@PE 0 {\n# type exec_time\n 0 3\n}\n"},
        {Graph::Format::MCDAG,
         "<mcsystem><mcdag name=\"m\" deadline=\"20\"><actor name=\"a\"><clo>1</clo><chi>2</chi></actor>"
         "<actor name=\"b\"><clo>1</clo><chi>0</chi></actor></mcdag></mcsystem>\n"},
    };
    for (const auto& v : valid) {
        const std::string name = "f." + Graph::formatName(v.first);
        Graph::GraphFile plain = Graph::readGraph(v.first, v.second, name);
        Graph::GraphFile marked = Graph::readGraph(v.first, BOM + v.second, name);
        ASSERT_EQ(plain.dags.size(), marked.dags.size()) << name;
        EXPECT_EQ(plain.dags[0].tasks.size(), marked.dags[0].tasks.size()) << name;
        EXPECT_EQ(Graph::detectFormat("f", BOM + v.second), Graph::detectFormat("f", v.second)) << name;
    }

    struct Refused {
        Graph::Format format;
        std::string content;
        std::string error;
    } refused[] = {
        {Graph::Format::DAX, "<adag name=\"w\"><job id=\"a\" runtime=\"1\"/></adag>\n<adag/>\n",
         "f:2: <adag>: a second root element"},
        {Graph::Format::DAX, "<adag name=\"w\"><job id=\"a\" runtime=\"1\"/></adag>\ntrailing words\n",
         "f:2: text outside the root element"},
        {Graph::Format::WFJSON, "{\"workflow\": {\"tasks\": [{\"name\": \"a\", \"runtime\": 1}]}}\n" + std::string(1, '\0') + "junk",
         "f: JSON: a NUL byte at byte 56 (a text file holds none)"},
        {Graph::Format::WFJSON, "{\"workflow\": {\"tasks\": [{\"name\": \"a\", \"runtime\": 1, \"runtime\": 5}]}}",
         "f: JSON: duplicate key 'runtime'"},
        {Graph::Format::WFJSON, "{\"workflow\": {\"tasks\": [{\"name\": \"a\", \"runtime\": \"3\"}]}}",
         "f:/workflow/tasks/0/runtime: must be a number, found string"},
        {Graph::Format::WFJSON, std::string(100, '[') + std::string(100, ']'), "f: JSON: nested more than 64 deep"},
    };
    for (const Refused& r : refused) {
        try {
            Graph::readGraph(r.format, r.content, "f");
            ADD_FAILURE() << "accepted: " << r.content;
        } catch (const Graph::ImportError& e) {
            EXPECT_EQ(std::string(e.what()), r.error);
        }
    }
}

// Two task graphs; in the second a middle task costs nothing (type 1), which
// the mapping refuses when strict.
const char* const TWO_GRAPHS =
    "@TASK_GRAPH 0 {\n  PERIOD 100\n  TASK a TYPE 0\n  TASK b TYPE 0\n  ARC x FROM a TO b TYPE 0\n}\n"
    "@TASK_GRAPH 1 {\n  PERIOD 100\n  TASK c TYPE 0\n  TASK d TYPE 1\n  TASK e TYPE 0\n"
    "  ARC y FROM c TO d TYPE 0\n  ARC z FROM d TO e TYPE 0\n}\n"
    "@PE 0 {\n# type version exec_time\n  0 0 5\n  1 0 0\n}\n";

TEST(GraphImportFile, MapsGroupsUntilTheFirstFaultAndKeepsWhatCameBefore) {
    TempDir dir;
    std::ofstream(dir.file("two.tgff")) << TWO_GRAPHS;
    Graph::ImportOptions options;
    options.dags = Graph::DagMode::SPLIT;
    options.map.strict = true;
    Graph::ImportResult r = Graph::importFile(dir.file("two.tgff"), options);
    EXPECT_EQ(r.file.format, "tgff");
    EXPECT_EQ(r.groups.size(), 2u);
    ASSERT_EQ(r.instances.size(), 1u);
    EXPECT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.instances[0].jobs.size(), 2u);
    EXPECT_NE(r.failure.find("cost 0 on a task with predecessors and successors"), std::string::npos) << r.failure;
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
        ADD_FAILURE() << "a missing file was imported";
    } catch (const Graph::UnreadableFile& e) {
        EXPECT_FALSE(e.opened);
        EXPECT_EQ(e.error, ENOENT);
        EXPECT_EQ(std::string(e.what()), "cannot read " + dir.file("none.dot") + ": No such file or directory");
    }
    try {
        Graph::importFile(dir.path(), Graph::ImportOptions());
        ADD_FAILURE() << "a directory was imported";
    } catch (const Graph::UnreadableFile& e) {
        EXPECT_FALSE(e.opened);  // refused before it is opened: inputs are regular files
        EXPECT_EQ(e.error, EISDIR);
    }
    std::ofstream(dir.file("g.dot")) << "digraph g { a [wcet=1]; }\n";
    Graph::ImportOptions named;
    named.format = "gml";
    EXPECT_THROW(Graph::importFile(dir.file("g.dot"), named), Graph::ImportError);
    named.format = "dot";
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
        std::string doc = std::string(R"({"workflow": {"tasks": [{"name": "a", "runtime": 1, )") + c.aLists +
                          R"(}, {"name": "b", "runtime": 2, )" + c.bLists + "}]}}";
        Graph::GraphFile f = Graph::readWfJson(doc, "w.json");
        ASSERT_EQ(f.dags.size(), 1u);
        EXPECT_EQ(f.dags[0].arcs, (std::vector<std::pair<int, int>>{{0, 1}}));
    }
}

}  // namespace
