/*
 * Exports timetables for a small four-job instance, checks that the verifier accepts them, then
 * breaks one thing at a time and checks which rule or error message results. The fixture writes
 * the instance to a temporary directory, hashes and parses it, and keeps the exported tables in
 * memory. Rule tests edit those tables and pass them to verifyTables with the parsed jobs and the
 * hash. Format tests turn them into JSON text, damage the text and expect fromJson to throw a
 * FormatError with an exact message. File tests go through verifyFiles, whose status separates an
 * unreadable file from a malformed one. Tests that loop over edits of the tables restore them
 * after each case, since the fixture is built once per test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "temp_dir.h"
#include "timetable/content_hash.h"
#include "timetable/export.h"
#include "timetable/table_csv.h"
#include "timetable/table_json.h"
#include "timetable/verify.h"

using namespace Timetable;

namespace {

// Four jobs on two processors, delta 1; J1 -> J4, J3 is the only LO job.
// export gives
//   LO:  J1 engine [0,1) p0 [1,3)   J2 engine [1,2) p1 [2,5)
//        J3 engine [3,4) p0 [4,6)   J4 engine [5,6) p0 [6,8)
//   HI*: J1 engine [1,2) p0 [2,6)   J2 engine [2,3) p1 [3,8)   J4 engine [6,7) p0 [7,10)
const char* const INSTANCE =
    "0 40 2 2 4\n"
    "0 40 2 3 5\n"
    "0 40 1 2 2\n"
    "0 60 2 2 3\n"
    "( J1 J4 )\n";

// Holds one exported, valid set of tables that each test may edit freely, because gtest constructs
// a new fixture for every TEST_F.
class VerifyTest : public testing::Test {
protected:
    // The steps depend on each other: the file must exist before it is hashed, read and exported.
    // A fatal assertion here makes gtest skip the test body, so no test runs on half-built tables.
    void SetUp() override {
        path = dir.file("four.txt");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before hashFile opens it.
        std::ofstream(path) << INSTANCE;
        ASSERT_TRUE(hashFile(path, hash));
        ASSERT_TRUE(jobs.read(path.c_str()));
        // Engine time 1 and two processors are the platform that the expected numbers throughout
        // these tests assume.
        ExportResult r = exportTables(path, 1, 2, "mctable");
        ASSERT_EQ(r.status, ExportStatus::EXPORTED);
        tables = r.tables;
    }

    // Formats the violations in the order the verifier returns them, so a comparison with this
    // list pins wording, order and number.
    std::vector<std::string> verify() {
        std::vector<std::string> lines;
        for (const Violation& v : verifyTables(jobs, hash, tables)) lines.push_back(formatViolation(v));
        return lines;
    }

    // "TABLE rule" of every violation, without repeats.
    std::set<std::string> rules() {
        // A set hides how often and in what order a rule reports. Moving J2 to processor 0 in LO
        // gives two processor-overlap lines, against J1 and J3, but one entry here.
        std::set<std::string> r;
        // Violations of the instance rule concern the header rather than a table, so their table
        // is empty and the rule stands alone.
        for (const Violation& v : verifyTables(jobs, hash, tables))
            r.insert(v.table.empty() ? v.rule : v.table + " " + v.rule);
        return r;
    }

    TempDir dir;
    std::string path;
    std::string hash;
    JobInstance jobs;
    TableSet tables;
};

// Searches by job id, not by position: the HI* table leaves out J3, so J4 has id 3 but is the
// third entry. The reference points into the table and must not be kept across a push_back or
// erase on that list.
JobSlots& slotsOf(TableSet& t, TableKind k, int id) {
    for (JobSlots& s : t.tables[k].jobs)
        if (s.id == id) return s;
    // An exception ends the test with a failure, so a wrong id in a test cannot pass as an edit
    // that changed nothing.
    throw std::runtime_error("job not in table");
}

// Moves the engine slot and the run together, which keeps their lengths and the contact between
// them. Only rules about position in time can then break, not budget or engine-access. A negative
// value moves the job earlier; nothing stops it from going below 0.
void shift(JobSlots& s, int by) {
    for (Interval& iv : s.engine) iv.start += by, iv.end += by;
    for (ProcessorInterval& iv : s.processors) iv.start += by, iv.end += by;
}

// The edits and messages in the other tests are worked out from these exact numbers. If the
// exporter starts to place jobs differently, this test shows it first, and the expectations below
// need new values.
TEST_F(VerifyTest, ExportedTablesOfTheFixtureAreValid) {
    std::string csv = toCsv(tables);
    // Engine rows leave the processor column empty. J3 has no HI rows because it is a LO job, and
    // the table is called HI here but HI* in violation lines.
    EXPECT_EQ(csv,
              "table,job,name,resource,processor,start,end\n"
              "LO,0,J1,engine,,0,1\nLO,0,J1,processor,0,1,3\nLO,1,J2,engine,,1,2\nLO,1,J2,processor,1,2,5\n"
              "LO,2,J3,engine,,3,4\nLO,2,J3,processor,0,4,6\nLO,3,J4,engine,,5,6\nLO,3,J4,processor,0,6,8\n"
              "HI,0,J1,engine,,1,2\nHI,0,J1,processor,0,2,6\nHI,1,J2,engine,,2,3\nHI,1,J2,processor,1,3,8\n"
              "HI,3,J4,engine,,6,7\nHI,3,J4,processor,0,7,10\n");
    // An empty list prints the unexpected violation lines when the comparison fails, where a plain
    // emptiness check would not.
    EXPECT_EQ(verify(), std::vector<std::string>{});
}

// Pairs an edit with the complete set of rules it must trigger. The comparison is for equality, so
// an edit with a side effect has to list that rule too.
struct Mutation {
    const char* name;
    std::function<void(TableSet&)> mutate;
    std::set<std::string> rules;  // exactly the rules that must report
};

// Edits are chosen so that other rules stay quiet. Shifting J4 by 51 in HI* ends its run at 61,
// past deadline 60, but disturbs no other job. Splitting J2 into [2,3) and [4,6) keeps its total
// of 3, so only one-run reports. Moving J4 one unit earlier in HI* starts its run at 6, exactly
// when J1 ends, yet precedence fails because the engine access at 5 counts as the start. The added
// jobs sit at 20 to 23, when everything else has finished.
const Mutation MUTATIONS[] = {
    {"shift a processor interval",  // J2 then also takes the HI* engine before its LO run
     [](TableSet& t) { slotsOf(t, LO_TABLE, 1).processors[0] = {1, 3, 6}; },
     {"LO engine-access", "HI* hi-not-ahead"}},
    {"shift a job past its deadline",
     [](TableSet& t) { shift(slotsOf(t, HI_TABLE, 3), 51); },
     {"HI* window"}},
    {"swap two engine slots in HI*",
     [](TableSet& t) {
         // J1 moves to engine [3,4) and run [4,8), while J2 keeps the engine at [2,3). In LO, J1
         // has it at 0 and J2 at 1, so the order is reversed.
         shift(slotsOf(t, HI_TABLE, 0), 2);  // J1 now takes the engine after J2
         // J4 has to follow, to engine [8,9) and run [9,12). Left at 6 it would start before J1
         // finishes at 8, and precedence and processor-overlap would report as well.
         shift(slotsOf(t, HI_TABLE, 3), 2);
     },
     {"HI* hi-engine-order"}},
    {"two jobs share the engine",
     [](TableSet& t) { shift(slotsOf(t, LO_TABLE, 1), -1); },
     {"LO engine-overlap"}},
    {"overlap two jobs on a processor",
     [](TableSet& t) { slotsOf(t, LO_TABLE, 1).processors[0].processor = 0; },
     {"LO processor-overlap", "HI* hi-processor"}},
    {"shorten a budget",
     [](TableSet& t) { slotsOf(t, HI_TABLE, 1).processors[0].end = 7; },
     {"HI* budget"}},
    {"move a job to another processor in HI*",
     [](TableSet& t) { slotsOf(t, HI_TABLE, 3).processors[0].processor = 1; },
     {"HI* hi-processor", "HI* processor-overlap"}},
    {"break a precedence",
     [](TableSet& t) { shift(slotsOf(t, HI_TABLE, 3), -1); },
     {"HI* precedence", "HI* hi-not-ahead"}},
    {"split a run",
     [](TableSet& t) { slotsOf(t, LO_TABLE, 1).processors = {{1, 2, 3}, {1, 4, 6}}; },
     {"LO one-run"}},
    {"engine held longer than delta",
     [](TableSet& t) {
         // The shift gives engine [7,8) and run [8,10), which makes room for a longer slot.
         shift(slotsOf(t, LO_TABLE, 3), 2);
         // The slot becomes [6,8), two units against delta 1, and still ends where the run starts.
         // The LO run now begins at 8, after the HI* engine access at 6, hence the second expected
         // rule.
         slotsOf(t, LO_TABLE, 3).engine[0].start = 6;
     },
     {"LO engine-access", "HI* hi-not-ahead"}},
    {"no engine access",
     [](TableSet& t) { slotsOf(t, LO_TABLE, 2).engine.clear(); },
     {"LO engine-access"}},
    {"a job is missing",
     [](TableSet& t) { t.tables[LO_TABLE].jobs.erase(t.tables[LO_TABLE].jobs.begin() + 2); },
     {"LO budget"}},
    {"a LO job in the HI* table",
     [](TableSet& t) { t.tables[HI_TABLE].jobs.push_back({2, {{20, 21}}, {{1, 21, 23}}}); },
     {"HI* job"}},
    {"a job the instance does not have",
     [](TableSet& t) { t.tables[LO_TABLE].jobs.push_back({7, {{20, 21}}, {{1, 21, 23}}}); },
     {"LO job"}},
    {"a job listed twice",
     [](TableSet& t) { t.tables[LO_TABLE].jobs.push_back(slotsOf(t, LO_TABLE, 0)); },
     {"LO job"}},
    {"a processor the table does not have",
     [](TableSet& t) { slotsOf(t, LO_TABLE, 1).processors[0].processor = 5; },
     {"LO processor-range", "HI* hi-processor"}},
    {"a table that was not generated",
     [](TableSet& t) { t.tables[HI_TABLE] = Table(); },
     {"HI* generated"}},
    {"another instance's hash",
     [](TableSet& t) { t.instanceHash = "fnv1a64:0000000000000000"; },
     {"instance"}},
    {"an arc missing from the job list",
     [](TableSet& t) { t.jobs[3].predecessors.clear(); },
     {"instance"}},
    {"a renamed job in the job list",
     [](TableSet& t) { t.jobs[2].name = "J9"; },
     {"instance"}},
    {"an arc listed twice in the job list",
     [](TableSet& t) { t.jobs[0].successors = {3, 3}; },
     {"instance"}},
};

// Uses non-fatal checks and a trace with the edit's name, so one wrong row does not hide the
// results of the rows after it.
TEST_F(VerifyTest, EachPlantedViolationIsCaughtWithItsRule) {
    for (const Mutation& m : MUTATIONS) {
        SCOPED_TRACE(m.name);
        // A full copy is needed because some edits erase or append jobs, clear slots or replace a
        // whole table, which could not be undone in place.
        TableSet original = tables;
        m.mutate(tables);
        EXPECT_EQ(rules(), m.rules);
        tables = original;
    }
}

// The lines name the rule, the jobs, the resource and the time.
TEST_F(VerifyTest, ViolationLinesNameJobsResourceAndTime) {
    // J2's run [2,5) now meets J1's [1,3) and J3's [4,6). Each pair is reported at the later of
    // its two starts, 2 and 4.
    slotsOf(tables, LO_TABLE, 1).processors[0].processor = 0;  // J2 onto J1's and J3's processor
    shift(slotsOf(tables, HI_TABLE, 3), -1);                   // J4 before J1 ends in HI*
    // Pins the order as well as the text: the LO table comes first, then HI*, and the rules that
    // compare the two tables come last.
    EXPECT_EQ(verify(), (std::vector<std::string>{
                            "LO processor-overlap: J1 and J2 run on processor 0 together at 2 ([1, 3) and [2, 5))",
                            "LO processor-overlap: J2 and J3 run on processor 0 together at 4 ([2, 5) and [4, 6))",
                            "HI* precedence: J4 starts at 5, before its predecessor J1 finishes at 6",
                            "HI* hi-processor: J2 runs on processor 1 [3, 8) in the HI* table, on processor 0 in "
                            "the LO table",
                            "HI* hi-not-ahead: J4 takes the engine at 5 in the HI* table, before its execution in "
                            "the LO table begins at 6",
                        }));
}

// A table file is read without trusting it: each broken field is named by
// its JSON path, and nothing else is attempted.
TEST_F(VerifyTest, MalformedFilesAreRejectedNamingTheField) {
    using nlohmann::json;
    // Describes one edit of a parsed document: either the value at a JSON pointer is replaced, or,
    // when remove is set, a top-level key is erased and the pointer and value go unused.
    struct Case {
        const char* pointer;  // field to replace; empty: replace the whole text
        json value;
        const char* remove;  // field to remove instead, when set
        std::string message;
    };
    // The limits are tested from just outside: 0 processors where 1 is the least, and an interval
    // from 1 to 1, which is empty because ends are exclusive. The id 3000000000 fits JSON's
    // integers but exceeds 2147483647.
    const std::vector<Case> cases = {
        {"/format", "other", nullptr, "/format: must be \"mcsched-timetable\", found \"other\""},
        {"/format_version", 2, nullptr, "/format_version: version 2 is not supported (this program reads version 1)"},
        {"", nullptr, "delta", "/: missing field \"delta\""},
        {"/processors", 0, nullptr, "/processors: must be at least 1, found 0"},
        {"/tables", json::array(), nullptr, "/tables: must be an object, found array"},
        {"/tables/LO/jobs/0/engine/0/start", "0", nullptr,
         "/tables/LO/jobs/0/engine/0/start: must be an integer, found string"},
        {"/tables/LO/jobs/1/processors/0/end", 4.5, nullptr,
         "/tables/LO/jobs/1/processors/0/end: must be an integer, found a fractional number"},
        {"/tables/HI/jobs/2/processors/0/start", -3, nullptr,
         "/tables/HI/jobs/2/processors/0/start: must be at least 0, found -3"},
        {"/tables/HI/jobs/0/id", 3000000000u, nullptr, "/tables/HI/jobs/0/id: must be at most 2147483647, found 3000000000"},
        {"/tables/LO/jobs/0/processors/0/end", 1, nullptr,
         "/tables/LO/jobs/0/processors/0: the interval must end after it starts, found start 1 and end 1"},
        {"/tables/HI/generated", false, nullptr, "/tables/HI: a table that was not generated must hold no jobs"},
        {"/jobs/2/criticality", "MID", nullptr, "/jobs/2/criticality: must be \"LO\" or \"HI\", found \"MID\""},
        {"/jobs/3/predecessors", json::array({"J1"}), nullptr, "/jobs/3/predecessors/0: must be an integer, found string"},
        {"/tables/LO/jobs/0", 5, nullptr, "/tables/LO/jobs/0: must be an object, found an integer"},
    };
    std::string valid = toJson(tables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Parsed anew for each case so that edits do not add up. The dump later writes compact
        // text with sorted keys, so these cases do not have the exporter's layout.
        json doc = json::parse(valid);
        if (c.remove)
            doc.erase(c.remove);
        else
            doc[json::json_pointer(c.pointer)] = c.value;
        try {
            fromJson(doc.dump());
            // This records a failure without throwing, so the handler below does not catch it. An
            // exception of a type other than FormatError also fails the test, since only that type
            // is caught.
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Covers a text that stops where a value should begin, an empty text, and an export cut in
    // half.
    for (const std::string& text : {std::string("{\"format\": "), std::string(""), valid.substr(0, valid.size() / 2)}) {
        try {
            fromJson(text);
            ADD_FAILURE() << "accepted a cut file";
        } catch (const FormatError& e) {
            // rfind with position 0 tests for a prefix. The rest of the message depends on where
            // the text was cut, so only its beginning is fixed.
            EXPECT_EQ(std::string(e.what()).rfind("parse error at line ", 0), 0u) << e.what();
        }
    }
    // A number no double holds is a malformed file, not an escaping exception.
    try {
        fromJson("{\"format\": \"mcsched-timetable\", \"delta\": 1e999}");
        ADD_FAILURE() << "accepted a number beyond the range of a double";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "number overflow parsing '1e999'");
    }
    // An integer beyond 64 bits is out of range, not a fraction.
    struct Huge {
        // These edits are made on the text because the JSON library keeps an integer beyond 64
        // bits as a double, so a parsed and dumped document would no longer contain the same
        // digits.
        std::string from, to, message;
    } huge[] = {
        {"\"delta\": 1", "\"delta\": 99999999999999999999", "/delta: integer out of range, found 99999999999999999999"},
        {"\"predecessors\": []", "\"predecessors\": [-99999999999999999999]",
         "/jobs/0/predecessors/0: integer out of range, found -99999999999999999999"},
    };
    for (const Huge& h : huge) {
        std::string text = valid;
        // The first match decides the expected path: the first empty predecessors list belongs to
        // J1, hence /jobs/0.
        std::size_t at = text.find(h.from);
        ASSERT_NE(at, std::string::npos) << h.from;
        text.replace(at, h.from.size(), h.to);
        try {
            fromJson(text);
            ADD_FAILURE() << "accepted " << h.to;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.what(), h.message);
        }
    }
}

// The job list in the header is checked field by field against the
// instance, each difference named by its JSON path; the order of an arc list
// does not matter.
TEST_F(VerifyTest, HeaderJobsAreComparedFieldByFieldWithTheirPath) {
    // Holds the full expected lines rather than rule names, since all of these edits break the
    // same instance rule and differ only in path and values.
    struct Case {
        const char* name;
        std::function<void(TableSet&)> mutate;
        std::vector<std::string> lines;
    };
    // Built inside the test because the last case needs the fixture's hash. Arc lists hold job ids
    // but are printed as names, so {0, 0} appears as {J1 J1}. An extra job gives just the count
    // line, with no line about the added entry itself.
    const std::vector<Case> cases = {
        {"renamed", [](TableSet& t) { t.jobs[2].name = "J9"; },
         {"instance: /jobs/2/name (J3): the table gives name \"J9\", the instance J3"}},
        {"later deadline", [](TableSet& t) { t.jobs[1].deadline = 41; },
         {"instance: /jobs/1/deadline (J2): the table gives deadline 41, the instance 40"}},
        {"arc twice", [](TableSet& t) { t.jobs[3].predecessors = {0, 0}; },
         {"instance: /jobs/3/predecessors (J4): the table gives predecessors {J1 J1}, the instance {J1}"}},
        {"a job too many", [](TableSet& t) { t.jobs.push_back(t.jobs.back()); },
         {"instance: /jobs: the table describes 5 jobs, the instance has 4"}},
        {"another instance", [](TableSet& t) { t.instanceHash = "fnv1a64:0000000000000000"; },
         {"instance: /instance/hash: the table was made from an instance with hash fnv1a64:0000000000000000, this "
          "instance file has hash " + hash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableSet original = tables;
        c.mutate(tables);
        EXPECT_EQ(verify(), c.lines);
        tables = original;
    }
}

// Needs a job with two predecessors, which the fixture's instance lacks, so it exports one of its
// own: J1 and J2 both lead to J3.
TEST(VerifyArcs, TheOrderOfAnArcListDoesNotMatter) {
    TempDir dir;
    std::string path = dir.file("join.txt");
    std::ofstream(path) << "0 40 2 2 4\n0 40 2 3 5\n0 60 2 2 3\n( J1 J3 )\n( J2 J3 )\n";
    ExportResult r = exportTables(path, 1, 2, "mctable");
    ASSERT_EQ(r.status, ExportStatus::EXPORTED);
    // Confirms that the exporter writes the ids in ascending order; otherwise the replacement
    // below would not be a reordering.
    ASSERT_EQ(r.tables.jobs[2].predecessors, (std::vector<int>{0, 1}));
    std::string text = toJson(r.tables);
    // Must match the exporter's indentation and line breaks exactly. A change of layout there
    // stops the test at the search below instead of letting it pass on unedited text.
    const std::string ascending = "\"predecessors\": [\n        0,\n        1\n      ]";
    std::size_t list = text.find(ascending);
    ASSERT_NE(list, std::string::npos) << text;
    text.replace(list, ascending.size(), "\"predecessors\": [1, 0]");
    std::string table = dir.file("join.table.json");
    std::ofstream(table) << text;
    VerifyResult v = verifyFiles(path, table);
    ASSERT_EQ(v.status, VerifyStatus::CHECKED) << v.error;
    // gtest evaluates the streamed message only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(v.violations.empty()) << formatViolation(v.violations.front());
}

// verify can be told the platform the table is for; a table for another
// engine time or processor count breaks the platform rule.
TEST_F(VerifyTest, APinnedPlatformMustBeTheTables) {
    struct Case {
        Platform target;
        std::vector<std::string> lines;
    };
    // A 0 in the target leaves that value unchecked, so {1, 0} and {0, 2} both accept the table
    // made for engine time 1 and 2 processors. When both values differ, as in {3, 1}, both lines
    // appear, delta first.
    const std::vector<Case> cases = {
        {{1, 2}, {}},
        {{1, 0}, {}},
        {{0, 2}, {}},
        {{2, 0}, {"platform: /delta: the table is made for engine time 1, the target has engine time 2"}},
        {{1, 4}, {"platform: /processors: the table is made for 2 processor(s), the target has 4"}},
        {{3, 1},
         {"platform: /delta: the table is made for engine time 1, the target has engine time 3",
          "platform: /processors: the table is made for 2 processor(s), the target has 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target.delta) + " " + std::to_string(c.target.processors));
        std::vector<std::string> lines;
        for (const Violation& v : verifyTables(jobs, hash, tables, c.target)) lines.push_back(formatViolation(v));
        EXPECT_EQ(lines, c.lines);
    }
    std::string table = dir.file("t.json");
    std::ofstream(table) << toJson(tables);
    // The result reports the platform stated in the table, 2 processors, and not the 3 that were
    // asked for.
    VerifyResult pinned = verifyFiles(path, table, Platform{1, 3});
    ASSERT_EQ(pinned.status, VerifyStatus::CHECKED);
    EXPECT_EQ(pinned.violations.size(), 1u);
    EXPECT_EQ(pinned.delta, 1);
    EXPECT_EQ(pinned.processors, 2);
}

// Ambiguous text is refused where the plain parser would pick one reading:
// a key twice in an object (the parser keeps the last, another reader the
// first), a NUL byte (the parser stops there, as if the text ended) and
// anything after the document.
TEST_F(VerifyTest, AmbiguousFilesAreRefusedNamingWhere) {
    const std::string valid = toJson(tables);
    // Replaces the first occurrence only. The check cannot be an ASSERT, which needs a function
    // returning void, so a failed search is recorded and the text comes back unchanged.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // The LO table once more, after the first: a broken one before a valid one.
    std::size_t lo = valid.find("\"LO\": {");
    // Includes the indentation before the HI key, so the slice taken from lo to hi ends with the
    // comma and line break after the LO table and can be pasted twice in a row.
    std::size_t hi = valid.find("    \"HI\": {");
    std::string loTable = valid.substr(lo, hi - lo);
    std::string brokenLo = loTable;
    const std::string firstStart = "\"start\": 0";
    // J1's engine slot becomes start 9, end 1, which is invalid in itself. The expected message
    // still names the duplicate key, so that finding has to win over the interval error.
    brokenLo.replace(brokenLo.find(firstStart), firstStart.size(), "\"start\": 9");
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // Paths escape key characters as JSON Pointer does, "/" as ~1 and "~" as ~0, which turns
    // "a/b~" into a~1b~0. Strings with a NUL byte are built with an explicit length, 8 and 9,
    // because construction from a plain literal would stop at the NUL. In the inner case the byte
    // is at column 8: two spaces, a quote and "form" fill the first seven.
    const std::vector<Case> cases = {
        {"LO table twice", valid.substr(0, lo) + brokenLo + loTable + valid.substr(hi),
         "/tables/LO: duplicate key; each key may appear once in an object"},
        {"top-level key twice", replaced("\"delta\": 1,", "\"delta\": 1, \"delta\": 2,"),
         "/delta: duplicate key; each key may appear once in an object"},
        {"key twice in an interval",
         replaced("\"processor\": 1,", "\"processor\": 1, \"processor\": 0,"),
         "/tables/LO/jobs/1/processors/0/processor: duplicate key; each key may appear once in an object"},
        {"unknown key twice in a job entry",
         replaced("\"name\": \"J4\",", "\"name\": \"J4\", \"a/b~\": 1, \"a/b~\": 2,"),
         "/jobs/3/a~1b~0: duplicate key; each key may appear once in an object"},
        {"NUL byte and garbage after the document", valid + std::string("\0garbage", 8),
         "parse error at line " + std::to_string(std::count(valid.begin(), valid.end(), '\n') + 1) +
             ", column 1: NUL byte; a table file is JSON text and holds none"},
        {"NUL byte inside", replaced("\"format\"", std::string("\"form\0at\"", 9)),
         "parse error at line 2, column 8: NUL byte; a table file is JSON text and holds none"},
        {"garbage after the document", valid + "{}",
         "parse error at line " + std::to_string(std::count(valid.begin(), valid.end(), '\n') + 1) +
             ", column 1: syntax error while parsing value - unexpected '{'; expected end of input"},
        {"job entry without a name", replaced("\"name\": \"J2\",", ""), "/jobs/1: missing field \"name\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            fromJson(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Unknown keys, each once, are still ignored; white space may follow.
    EXPECT_NO_THROW(fromJson(replaced("\"name\": \"J4\",", "\"name\": \"J4\", \"note\": {\"a\": 1},") + "\n \n"));
}

// A file in the layout the exporter writes is read event by event, one with a
// key no reader knows through the document; both give the same tables, for
// complete tables and for partial ones with their failure.
TEST_F(VerifyTest, BothReadersGiveTheSameTables) {
    TableSet partial = tables;
    // Gives the copy a failure and a miss so that these optional parts of the format go through
    // both readers too.
    partial.failure = Failure{true, false, "HI-J2", 1, 4, Miss{0, 40, 41}};
    partial.tables[HI_TABLE].generated = false;
    // The partial flag is what allows jobs in a table that was not generated; without it the
    // reader refuses such a table, as the malformed-file cases show.
    partial.tables[HI_TABLE].partial = true;
    partial.tables[HI_TABLE].miss = Miss{0, 40, 41};
    for (const TableSet* t : {&tables, &partial}) {
        std::string text = toJson(*t);
        std::string noted = text;
        // Position 1 is just after the opening brace, so the unknown key comes first in the
        // document. Its nested array, object and null must all be skipped.
        noted.insert(1, "\n  \"note\": [1, {\"a\": null}],");
        TableSet direct = fromJson(text);
        // Tables are compared through their JSON text, so a field that toJson does not write would
        // go unnoticed.
        EXPECT_EQ(toJson(direct), text);
        EXPECT_EQ(toJson(fromJson(noted)), text);
        EXPECT_EQ(direct.failure.present, t->failure.present);
    }
}

// A path is any byte string; the JSON text replaces what is not UTF-8 and
// stays readable, and so does the page of the HTML export.
TEST_F(VerifyTest, AnInstancePathThatIsNotUtf8IsWrittenReplaced) {
    tables.instanceFile = "jobs\xff\xfe.txt";
    std::string text;
    ASSERT_NO_THROW(text = toJson(tables));
    // Each invalid byte becomes its own U+FFFD, bytes ef bf bd, so two bad bytes give two
    // replacements. The original path cannot be recovered from the file, and reading it back
    // yields the replaced one.
    EXPECT_NE(text.find("\"file\": \"jobs\xef\xbf\xbd\xef\xbf\xbd.txt\""), std::string::npos);
    EXPECT_EQ(fromJson(text).instanceFile, "jobs\xef\xbf\xbd\xef\xbf\xbd.txt");
    EXPECT_NO_THROW(render(tables, Format::HTML));
    EXPECT_NO_THROW(render(tables, Format::CSV));
}

TEST_F(VerifyTest, FilesThatCannotBeReadAreNamedAsSuch) {
    std::string table = dir.file("t.json");
    std::ofstream(table) << toJson(tables);
    VerifyResult ok = verifyFiles(path, table);
    EXPECT_EQ(ok.status, VerifyStatus::CHECKED);
    EXPECT_TRUE(ok.violations.empty());
    // The counts are taken per table: HI* has 3 because the LO job J3 is left out.
    EXPECT_EQ(ok.jobCount[LO_TABLE], 4);
    EXPECT_EQ(ok.jobCount[HI_TABLE], 3);

    VerifyResult noTable = verifyFiles(path, dir.file("missing.json"));
    EXPECT_EQ(noTable.status, VerifyStatus::UNREADABLE_TABLE);
    EXPECT_EQ(noTable.error, "No such file or directory");
    EXPECT_EQ(verifyFiles(dir.file("missing.txt"), table).status, VerifyStatus::UNREADABLE_INSTANCE);
    // A directory exists but still counts as unreadable, not as malformed.
    EXPECT_EQ(verifyFiles(path, dir.path()).status, VerifyStatus::UNREADABLE_TABLE);

    // Only regular files are read: a FIFO or a device would block or never end.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& other : {dir.file("fifo"), std::string("/dev/zero")}) {
        SCOPED_TRACE(other);
        VerifyResult asTable = verifyFiles(path, other);
        EXPECT_EQ(asTable.status, VerifyStatus::UNREADABLE_TABLE);
        EXPECT_EQ(asTable.error.rfind("not a regular file (a ", 0), 0u) << asTable.error;
        VerifyResult asInstance = verifyFiles(other, table);
        EXPECT_EQ(asInstance.status, VerifyStatus::UNREADABLE_INSTANCE);
        // The reason does not depend on the role of the file; only the status says whether the
        // instance or the table was refused.
        EXPECT_EQ(asInstance.error, asTable.error);
        EXPECT_EQ(exportTables(other, 1, 1, "mctable").status, ExportStatus::UNREADABLE);
    }

    // Opening the stream truncates the earlier valid table. The new content is well-formed JSON of
    // the wrong kind, so the file is readable and the status must be MALFORMED_TABLE.
    std::ofstream(table) << "[1, 2]";
    VerifyResult bad = verifyFiles(path, table);
    EXPECT_EQ(bad.status, VerifyStatus::MALFORMED_TABLE);
    EXPECT_EQ(bad.error, "/: must be an object, found array");
}

}  // namespace
