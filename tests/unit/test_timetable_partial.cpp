// Tables up to a failure (export with partial tables), how the verifier
// treats them, and the trace-event form of a table file.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "temp_dir.h"
#include "timetable/content_hash.h"
#include "timetable/export.h"
#include "timetable/table_csv.h"
#include "timetable/table_json.h"
#include "timetable/table_trace.h"
#include "timetable/verify.h"

using namespace Timetable;

namespace {

// One processor, delta 1 unless a case says otherwise.
//
// late: both HI, window [0, 11). LO: J1 e[0,1) p[1,3), J2 e[3,4) p[4,6).
//   HI*: J1 e[1,2) p[2,10) (HI budget 8), J2 waits for processor 0,
//   e[10,11) p[11,13): J2 misses its deadline 11 at 13. Schedulable.
// twolo: two LO jobs with window [0, 4) and budget 3: the LO scenario
//   fails (J2 runs [3,6) in the check); LO table J1 e[0,1) p[1,4),
//   J2 e[4,5) p[5,8), a miss at 8.
// overrun: J1 HI (LO 2, HI 6) and J2 HI arriving at 1 with window [1, 11)
//   and budget 6: in the check's LO scenario J1 runs [0,2), J2 [2,8); when
//   J1 overruns at 2 it keeps the processor until 6, and J2 ends at 12.
// past_range: one HI job in [2147483600, 2147483647) with HI budget 46: in
//   the HI* table it starts at 2147483602, so it would end past the int
//   range; its interval is cut at INT_MAX, 45 units, and that is the miss.
struct PartialCase {
    const char* name;
    const char* instance;
    bool schedulable;
    const char* scenario;
    int overrun, switchTime;      // NO_JOB_ID / NO_TIME when none
    int missed, deadline, missEnd;
    bool partial[TABLE_COUNT];    // which tables are partial
    const char* timeline;         // the check's scenario as it ran: "J<k> p<processor> [start,end)" each
};

const PartialCase CASES[] = {
    {"late", "0 11 2 2 8\n0 11 2 2 2\n", true, "HI*", NO_JOB_ID, NO_TIME, 1, 11, 13, {false, true}, ""},
    {"twolo", "0 4 1 3 3\n0 4 1 3 3\n", false, "LO", NO_JOB_ID, NO_TIME, 1, 4, 6, {true, false}, "J1 p0 [0,3) J2 p0 [3,6)"},
    {"overrun", "0 10 2 2 6\n1 11 2 6 6\n", false, "HI-J1", 0, 2, 1, 11, 12, {false, true}, "J1 p0 [0,6) J2 p0 [6,12)"},
    {"past_range", "2147483600 2147483647 2 20 46\n", true, "HI*", NO_JOB_ID, NO_TIME, 0, INT_MAX, INT_MAX,
     {false, true}, ""},
};

std::string timelineText(const Table& t) {
    std::string out;
    for (const JobSlots& s : t.jobs)
        for (const ProcessorInterval& iv : s.processors)
            out += (out.empty() ? "" : " ") + Job::nameFromId(s.id) + " p" + std::to_string(iv.processor) + " [" +
                   std::to_string(iv.start) + "," + std::to_string(iv.end) + ")";
    return out;
}

class PartialExport : public testing::TestWithParam<PartialCase> {
protected:
    void SetUp() override {
        path = dir.file(std::string(GetParam().name) + ".txt");
        std::ofstream(path) << GetParam().instance;
        ASSERT_TRUE(hashFile(path, hash));
        ASSERT_TRUE(jobs.read(path.c_str()));
    }
    TempDir dir;
    std::string path, hash;
    JobInstance jobs;
};

TEST_P(PartialExport, NamesTheFailingScenarioAndItsMiss) {
    const PartialCase& c = GetParam();
    ExportResult r = exportTables(path, 1, 1, "mctable", true);
    EXPECT_EQ(r.status, c.schedulable ? ExportStatus::EXPORTED : ExportStatus::NOT_SCHEDULABLE);
    const Failure& f = r.tables.failure;
    ASSERT_TRUE(f.present);
    EXPECT_EQ(f.schedulable, c.schedulable);
    EXPECT_EQ(f.scenario, c.scenario);
    EXPECT_EQ(std::make_tuple(f.overrunJob, f.switchTime), std::make_tuple(c.overrun, c.switchTime));
    EXPECT_EQ(std::make_tuple(f.miss.job, f.miss.deadline, f.miss.end),
              std::make_tuple(c.missed, c.deadline, c.missEnd));
    // The scenario's own timeline, for the check's failure only, ends with its miss.
    EXPECT_EQ(f.timeline.partial, !c.schedulable);
    EXPECT_EQ(timelineText(f.timeline), c.timeline);
    for (int k = 0; k < TABLE_COUNT; ++k) {
        const Table& t = r.tables.tables[k];
        EXPECT_EQ(t.partial, c.partial[k]) << tableName(TableKind(k));
        EXPECT_NE(t.partial, t.generated) << tableName(TableKind(k));
        if (!t.partial) continue;
        // The table's own miss: its job finishes after its deadline in the table.
        ASSERT_NE(t.miss.job, NO_JOB_ID);
        EXPECT_TRUE(t.miss.end > t.miss.deadline || t.miss.end == INT_MAX) << t.miss.end;
        EXPECT_EQ(t.miss.deadline, jobs.at(t.miss.job)->deadline);
    }
}

TEST_P(PartialExport, PartialTablesKeepTheRulesAndSurviveTheFile) {
    ExportResult r = exportTables(path, 1, 1, "mctable", true);
    std::vector<std::string> lines;
    for (const Violation& v : verifyTables(jobs, hash, r.tables)) lines.push_back(formatViolation(v));
    EXPECT_EQ(lines, std::vector<std::string>{});

    TableSet back = fromJson(toJson(r.tables));
    EXPECT_EQ(toJson(back), toJson(r.tables));
    EXPECT_TRUE(back.failure.present);
    EXPECT_EQ(back.failure.timeline.partial, r.tables.failure.timeline.partial);
    EXPECT_EQ(timelineText(back.failure.timeline), GetParam().timeline);
    // Read as a document too (a field the direct reader does not know sends it there).
    std::string text = toJson(r.tables);
    text.insert(text.find('{') + 1, "\"later\": 1,");
    EXPECT_EQ(toJson(fromJson(text)), toJson(r.tables));
    for (int k = 0; k < TABLE_COUNT; ++k) EXPECT_EQ(back.tables[k].partial, r.tables.tables[k].partial);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PartialExport, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<PartialCase>& i) { return std::string(i.param.name); });

class PartialFixture : public testing::Test {
protected:
    void SetUp() override {
        path = dir.file("late.txt");
        std::ofstream(path) << CASES[0].instance;
        ASSERT_TRUE(hashFile(path, hash));
        ASSERT_TRUE(jobs.read(path.c_str()));
        ExportResult r = exportTables(path, 1, 1, "mctable", true);
        tables = r.tables;
    }
    std::set<std::string> rules() {
        std::set<std::string> out;
        for (const Violation& v : verifyTables(jobs, hash, tables)) out.insert(v.table + " " + v.rule);
        return out;
    }
    TempDir dir;
    std::string path, hash;
    JobInstance jobs;
    TableSet tables;
};

TEST_F(PartialFixture, WithoutPartialNothingChanges) {
    ExportResult plain = exportTables(path, 1, 1, "mctable");
    EXPECT_FALSE(plain.tables.failure.present);
    EXPECT_FALSE(plain.tables.tables[HI_TABLE].generated);
    EXPECT_TRUE(plain.tables.tables[HI_TABLE].jobs.empty());
    EXPECT_EQ(toJson(plain.tables).find("partial"), std::string::npos);
    // The generated LO table is written the same either way; the partial
    // file adds the scenario and the HI* table up to J2's miss.
    EXPECT_EQ(toJson(plain.tables).substr(toJson(plain.tables).find("\"LO\"")).substr(0, 300),
              toJson(tables).substr(toJson(tables).find("\"LO\"")).substr(0, 300));
    EXPECT_EQ(toCsv(tables), "table,job,name,resource,processor,start,end\n"
                             "scenario HI*,1,J2,miss,,11,13\n"
                             "HI,1,J2,miss,,11,13\n" +
                                 toCsv(plain.tables).substr(toCsv(plain.tables).find('\n') + 1) +
                                 "HI,0,J1,engine,,1,2\nHI,0,J1,processor,0,2,10\n"
                                 "HI,1,J2,engine,,10,11\nHI,1,J2,processor,0,11,13\n");
}

// Faults in a partial table are still found; the miss must be the table's own.
TEST_F(PartialFixture, TheVerifierChecksWhatAPartialTableHolds) {
    struct Fault {
        const char* what;
        std::function<void(TableSet&)> apply;
        std::set<std::string> rules;
    };
    auto hiJob = [](TableSet& t, int id) -> JobSlots& {
        for (JobSlots& s : t.tables[HI_TABLE].jobs)
            if (s.id == id) return s;
        throw std::runtime_error("no such job");
    };
    const std::vector<Fault> faults = {
        {"the miss moved", [](TableSet& t) { t.tables[HI_TABLE].miss.end = 12; }, {"HI* miss", "HI* window"}},
        {"the miss names another deadline", [](TableSet& t) { t.tables[HI_TABLE].miss.deadline = 12; },
         {"HI* miss"}},
        {"J2 on the processor while J1 still runs",
         [&](TableSet& t) {
             JobSlots& j2 = hiJob(t, 1);
             j2.engine[0] = Interval{8, 9};
             j2.processors[0] = ProcessorInterval{0, 9, 11};
             t.tables[HI_TABLE].miss = Miss();
         },
         {"HI* processor-overlap"}},
        {"J1 runs too short although it finished",
         [&](TableSet& t) { hiJob(t, 0).processors[0].end = 9; }, {"HI* budget"}},
        {"J1 ends after its deadline too",
         [&](TableSet& t) { hiJob(t, 0).processors[0].end = 12; }, {"HI* budget", "HI* window", "HI* processor-overlap"}},
    };
    EXPECT_EQ(rules(), std::set<std::string>{});
    const TableSet good = tables;
    for (const Fault& f : faults) {
        tables = good;
        f.apply(tables);
        EXPECT_EQ(rules(), f.rules) << f.what;
    }
    // A job that had only taken the engine when the table stopped is fine.
    tables = good;
    hiJob(tables, 1).processors.clear();
    tables.tables[HI_TABLE].miss = Miss();
    EXPECT_EQ(rules(), std::set<std::string>{});
    // The same in a table that is not partial is a budget violation.
    tables.tables[HI_TABLE].partial = false;
    tables.tables[HI_TABLE].generated = true;
    EXPECT_EQ(rules(), std::set<std::string>{"HI* budget"});
}

TEST(PartialFile, ReaderRefusesInconsistentMarks) {
    struct Case {
        const char* table;
        const char* error;
    };
    const Case cases[] = {
        {R"({"generated": true, "partial": true, "miss": null, "jobs": []})",
         "/tables/LO/partial: a generated table is not partial"},
        {R"({"generated": false, "jobs": [{"id": 0, "engine": [], "processors": []}]})",
         "/tables/LO: a table that was not generated must hold no jobs"},
        {R"({"generated": false, "partial": true, "miss": {"job": 0, "name": "J1", "deadline": 5, "end": 5}, "jobs": []})",
         "/tables/LO/miss: a miss ends after the deadline, found deadline 5 and end 5"},
    };
    for (const Case& c : cases) {
        std::string text = std::string(R"({"format": "mcsched-timetable", "format_version": 1, "program": "p",
            "version": "v", "instance": {"file": "f", "hash": "h"}, "delta": 1, "processors": 1, "jobs": [],
            "tables": {"LO": )") + c.table + R"(, "HI": {"generated": true, "jobs": []}}})";
        try {
            fromJson(text);
            ADD_FAILURE() << "accepted " << c.table;
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// ---------------------------------------------------------------- trace events

using json = nlohmann::json;

// The rules of the trace-event format that viewers rely on, checked on a
// parsed file; returns what the file holds as (table pid, thread, name, ts, dur).
std::vector<std::tuple<int, int, std::string, long, long>> checkTrace(const json& doc) {
    std::vector<std::tuple<int, int, std::string, long, long>> complete;
    EXPECT_TRUE(doc.is_object());
    EXPECT_TRUE(doc.contains("traceEvents") && doc["traceEvents"].is_array());
    if (doc.contains("displayTimeUnit")) {
        std::string unit = doc["displayTimeUnit"];
        EXPECT_TRUE(unit == "ms" || unit == "ns") << unit;
    }
    std::set<int> namedProcesses;
    std::set<std::pair<int, int>> namedThreads, usedThreads;
    for (const json& e : doc["traceEvents"]) {
        EXPECT_TRUE(e.contains("ph") && e["ph"].is_string()) << e;
        EXPECT_TRUE(e.contains("name") && e["name"].is_string()) << e;
        EXPECT_TRUE(e.contains("pid") && e["pid"].is_number_integer()) << e;
        std::string ph = e["ph"];
        if (ph == "M") {
            std::string name = e["name"];
            EXPECT_TRUE(e.contains("cat") && e["cat"].is_string()) << e;
            EXPECT_TRUE(name == "process_name" || name == "thread_name" || name == "process_sort_index" ||
                        name == "thread_sort_index")
                << e;
            EXPECT_TRUE(e.contains("args") && e["args"].is_object()) << e;
            if (name == "process_name") namedProcesses.insert(e["pid"].get<int>());
            if (name == "thread_name") {
                EXPECT_TRUE(e["args"]["name"].is_string()) << e;
                namedThreads.insert({e["pid"].get<int>(), e["tid"].get<int>()});
            }
            continue;
        }
        EXPECT_TRUE(e.contains("tid") && e["tid"].is_number_integer() && e["tid"].get<int>() >= 1) << e;
        EXPECT_TRUE(e.contains("ts") && e["ts"].is_number()) << e;
        if (ph == "X") {
            EXPECT_TRUE(e.contains("dur") && e["dur"].is_number() && e["dur"].get<double>() >= 0) << e;
            EXPECT_TRUE(e["args"].contains("job")) << e;
            usedThreads.insert({e["pid"].get<int>(), e["tid"].get<int>()});
            complete.emplace_back(e["pid"], e["tid"], e["name"], e["ts"], e["dur"]);
        } else if (ph == "i" || ph == "I") {
            std::string s = e.value("s", "t");
            EXPECT_TRUE(s == "g" || s == "p" || s == "t") << e;
        } else {
            ADD_FAILURE() << "unexpected phase " << ph;
        }
    }
    for (const auto& t : usedThreads) {
        EXPECT_TRUE(namedThreads.count(t)) << "thread " << t.first << "/" << t.second << " has no name";
        EXPECT_TRUE(namedProcesses.count(t.first)) << "process " << t.first << " has no name";
    }
    return complete;
}

std::vector<json> instants(const json& doc) {
    std::vector<json> out;
    for (const json& e : doc["traceEvents"])
        if (e["ph"] == "i") out.push_back(e);
    return out;
}

TEST_F(PartialFixture, TraceHoldsEveryIntervalOnItsThread) {
    ExportResult r = exportTables(path, 1, 1, "mctable");  // LO generated, HI* not
    for (const TableSet* t : {&r.tables, &tables}) {
        json doc = json::parse(toTrace(*t));
        std::multiset<std::tuple<int, int, std::string, long, long>> got, want;
        for (const auto& e : checkTrace(doc)) got.insert(e);
        for (int k = 0; k < TABLE_COUNT; ++k)
            for (const JobSlots& s : t->tables[k].jobs) {
                for (const Interval& iv : s.engine)
                    want.emplace(k + 1, 1, Job::nameFromId(s.id), iv.start, iv.end - iv.start);
                for (const ProcessorInterval& iv : s.processors)
                    want.emplace(k + 1, iv.processor + 2, Job::nameFromId(s.id), iv.start, iv.end - iv.start);
            }
        EXPECT_EQ(got, want);
    }
    EXPECT_TRUE(instants(json::parse(toTrace(r.tables))).empty());
    // The partial HI* table's miss: J2 on processor 0 at 13.
    std::vector<json> marks;
    for (const json& e : instants(json::parse(toTrace(tables))))
        if (e["s"] == "t") marks.push_back(e);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]["s"], "t");
    EXPECT_EQ(std::make_tuple(marks[0]["pid"].get<int>(), marks[0]["tid"].get<int>(), marks[0]["ts"].get<int>()),
              std::make_tuple(2, 2, 13));
    EXPECT_EQ(marks[0]["args"]["job"], 1);
}

// The check's scenario is a process of its own: its runs on its processor
// threads, its switch an instant of the process, its miss on J2's thread.
TEST(TraceOfAFailedScenario, ScenarioIsAProcessOfItsOwn) {
    TempDir dir;
    std::string path = dir.file("overrun.txt");
    std::ofstream(path) << CASES[2].instance;
    ExportResult r = exportTables(path, 1, 1, "mctable", true);
    json doc = json::parse(toTrace(r.tables));
    std::multiset<std::tuple<int, int, std::string, long, long>> scenario;
    for (const auto& e : checkTrace(doc))
        if (std::get<0>(e) == 3) scenario.insert(e);
    EXPECT_EQ(scenario, (std::multiset<std::tuple<int, int, std::string, long, long>>{{3, 2, "J1", 0, 6},
                                                                                     {3, 2, "J2", 6, 6}}));
    std::set<std::tuple<std::string, int, int, int>> marks;  // scope, pid, tid, ts
    for (const json& e : instants(doc)) marks.emplace(e["s"], e["pid"], e["tid"], e["ts"]);
    EXPECT_TRUE(marks.count({"p", 3, 2, 2})) << "switch";
    EXPECT_TRUE(marks.count({"t", 3, 2, 12})) << "scenario miss";
    std::string title;
    for (const json& e : doc["traceEvents"])
        if (e["ph"] == "M" && e["name"] == "process_name" && e["pid"] == 3) title = e["args"]["name"];
    EXPECT_EQ(title, "Scenario HI-J1 (the check, without the engine)");
    EXPECT_EQ(doc["otherData"]["scenario"], "HI-J1");
}

}  // namespace
