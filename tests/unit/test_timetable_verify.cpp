#include <gtest/gtest.h>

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

class VerifyTest : public testing::Test {
protected:
    void SetUp() override {
        path = dir.file("four.txt");
        std::ofstream(path) << INSTANCE;
        ASSERT_TRUE(hashFile(path, hash));
        ASSERT_TRUE(jobs.read(path.c_str()));
        ExportResult r = exportTables(path, 1, 2, "mctable");
        ASSERT_EQ(r.status, ExportStatus::EXPORTED);
        tables = r.tables;
    }

    std::vector<std::string> verify() {
        std::vector<std::string> lines;
        for (const Violation& v : verifyTables(jobs, hash, tables)) lines.push_back(formatViolation(v));
        return lines;
    }

    // "TABLE rule" of every violation, without repeats.
    std::set<std::string> rules() {
        std::set<std::string> r;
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

JobSlots& slotsOf(TableSet& t, TableKind k, int id) {
    for (JobSlots& s : t.tables[k].jobs)
        if (s.id == id) return s;
    throw std::runtime_error("job not in table");
}

void shift(JobSlots& s, int by) {
    for (Interval& iv : s.engine) iv.start += by, iv.end += by;
    for (ProcessorInterval& iv : s.processors) iv.start += by, iv.end += by;
}

TEST_F(VerifyTest, ExportedTablesOfTheFixtureAreValid) {
    std::string csv = toCsv(tables);
    EXPECT_EQ(csv,
              "table,job,name,resource,processor,start,end\n"
              "LO,0,J1,engine,,0,1\nLO,0,J1,processor,0,1,3\nLO,1,J2,engine,,1,2\nLO,1,J2,processor,1,2,5\n"
              "LO,2,J3,engine,,3,4\nLO,2,J3,processor,0,4,6\nLO,3,J4,engine,,5,6\nLO,3,J4,processor,0,6,8\n"
              "HI,0,J1,engine,,1,2\nHI,0,J1,processor,0,2,6\nHI,1,J2,engine,,2,3\nHI,1,J2,processor,1,3,8\n"
              "HI,3,J4,engine,,6,7\nHI,3,J4,processor,0,7,10\n");
    EXPECT_EQ(verify(), std::vector<std::string>{});
}

struct Mutation {
    const char* name;
    std::function<void(TableSet&)> mutate;
    std::set<std::string> rules;  // exactly the rules that must report
};

const Mutation MUTATIONS[] = {
    {"shift a processor interval",  // J2 then also takes the HI* engine before its LO run
     [](TableSet& t) { slotsOf(t, LO_TABLE, 1).processors[0] = {1, 3, 6}; },
     {"LO engine-access", "HI* hi-not-ahead"}},
    {"shift a job past its deadline",
     [](TableSet& t) { shift(slotsOf(t, HI_TABLE, 3), 51); },
     {"HI* window"}},
    {"swap two engine slots in HI*",
     [](TableSet& t) {
         shift(slotsOf(t, HI_TABLE, 0), 2);  // J1 now takes the engine after J2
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
         shift(slotsOf(t, LO_TABLE, 3), 2);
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
};

TEST_F(VerifyTest, EachPlantedViolationIsCaughtWithItsRule) {
    for (const Mutation& m : MUTATIONS) {
        SCOPED_TRACE(m.name);
        TableSet original = tables;
        m.mutate(tables);
        EXPECT_EQ(rules(), m.rules);
        tables = original;
    }
}

// The lines name the rule, the jobs, the resource and the time.
TEST_F(VerifyTest, ViolationLinesNameJobsResourceAndTime) {
    slotsOf(tables, LO_TABLE, 1).processors[0].processor = 0;  // J2 onto J1's and J3's processor
    shift(slotsOf(tables, HI_TABLE, 3), -1);                   // J4 before J1 ends in HI*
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
    struct Case {
        const char* pointer;  // field to replace; empty: replace the whole text
        json value;
        const char* remove;  // field to remove instead, when set
        std::string message;
    };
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
        json doc = json::parse(valid);
        if (c.remove)
            doc.erase(c.remove);
        else
            doc[json::json_pointer(c.pointer)] = c.value;
        try {
            fromJson(doc.dump());
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    for (const std::string& text : {std::string("{\"format\": "), std::string(""), valid.substr(0, valid.size() / 2)}) {
        try {
            fromJson(text);
            ADD_FAILURE() << "accepted a cut file";
        } catch (const FormatError& e) {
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
}

TEST_F(VerifyTest, FilesThatCannotBeReadAreNamedAsSuch) {
    std::string table = dir.file("t.json");
    std::ofstream(table) << toJson(tables);
    VerifyResult ok = verifyFiles(path, table);
    EXPECT_EQ(ok.status, VerifyStatus::CHECKED);
    EXPECT_TRUE(ok.violations.empty());
    EXPECT_EQ(ok.jobCount[LO_TABLE], 4);
    EXPECT_EQ(ok.jobCount[HI_TABLE], 3);

    VerifyResult noTable = verifyFiles(path, dir.file("missing.json"));
    EXPECT_EQ(noTable.status, VerifyStatus::UNREADABLE_TABLE);
    EXPECT_EQ(noTable.error, "No such file or directory");
    EXPECT_EQ(verifyFiles(dir.file("missing.txt"), table).status, VerifyStatus::UNREADABLE_INSTANCE);
    EXPECT_EQ(verifyFiles(path, dir.path()).status, VerifyStatus::UNREADABLE_TABLE);

    std::ofstream(table) << "[1, 2]";
    VerifyResult bad = verifyFiles(path, table);
    EXPECT_EQ(bad.status, VerifyStatus::MALFORMED_TABLE);
    EXPECT_EQ(bad.error, "/: must be an object, found array");
}

}  // namespace
