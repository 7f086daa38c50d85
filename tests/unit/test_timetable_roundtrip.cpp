#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "generated_instances.h"
#include "temp_dir.h"
#include "timetable/content_hash.h"
#include "timetable/export.h"
#include "timetable/json_document.h"
#include "timetable/table_json.h"
#include "timetable/verify.h"

using namespace Timetable;

namespace {

// Small graphs of the generator's layered-like shapes, light or tight:
// tight windows make some tables impossible.
struct Shape {
    const char* name;
    Experiment::ShapeKind kind;
    int layers, width, arcs;
    double hiShare;
    double utilisation;  // 0: the generator's light point
    int horizon;         // with slack 0 (windows as tight as the arcs allow)
};

using Experiment::ShapeKind;
const Shape SHAPES[] = {
    {"chain", ShapeKind::CHAINS, 6, 1, 0, 0.5, 0, 0},
    {"one_wide_layer", ShapeKind::LAYERED, 1, 8, 0, 0.5, 0, 0},
    {"layered", ShapeKind::LAYERED, 4, 4, 2, 0.5, 0, 0},
    {"dense_layers", ShapeKind::LAYERED, 3, 5, 5, 0.5, 0, 0},
    {"wide", ShapeKind::WIDE, 2, 6, 0, 0.5, 0, 0},
    {"all_LO", ShapeKind::LAYERED, 3, 4, 2, 0.0, 0, 0},
    {"all_HI", ShapeKind::LAYERED, 3, 4, 2, 1.0, 0, 0},
    {"tight_windows", ShapeKind::LAYERED, 4, 3, 2, 0.6, 1.2, 80},
    {"very_tight_windows", ShapeKind::LAYERED, 3, 4, 3, 0.7, 1.5, 100},
};

Experiment::PointParams point(const Shape& s) {
    Experiment::ShapeParams shape;
    shape.kind = s.kind;
    shape.layers = s.layers;
    shape.width = s.width;
    shape.arcs_per_job = s.arcs;
    Experiment::PointParams p = Experiment::lightPoint(shape, s.hiShare, 3);
    if (s.utilisation > 0) {
        p.utilisation = s.utilisation;
        p.horizon = s.horizon;
        p.slack = 0;
    }
    return p;
}

// The file's text as the JSON library writes the document.
std::string documentText(const TableSet& t) {
    return toJsonDocument(t).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

class ExportVerifies : public testing::TestWithParam<Shape> {};

// Every table export writes passes verify after a trip through the JSON file
// form; a table that could not be generated is reported as such and nothing
// else is.
TEST_P(ExportVerifies, OnRandomInstances) {
    const Shape& s = GetParam();
    Check::ThrowOnFailure throwing;
    int checked = 0;
    TempDir dir;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        JobInstance inst = generatedInstance(point(s), seed);
        std::string path = dir.file("instance.txt");
        inst.write(path.c_str());
        std::string hash;
        ASSERT_TRUE(hashFile(path, hash));
        for (int nproc = 1; nproc <= 4; ++nproc) {
            for (int delta : {1, 2, 3}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(nproc) + " processors, delta " +
                             std::to_string(delta));
                ExportResult r = exportTables(path, delta, nproc, "mctable");
                ASSERT_NE(r.status, ExportStatus::UNREADABLE) << r.error;
                if (r.status == ExportStatus::NOT_SCHEDULABLE) continue;
                std::string text = toJson(r.tables);
                EXPECT_EQ(text, documentText(r.tables));
                TableSet back = fromJson(text);
                EXPECT_EQ(toJson(back), text);
                std::vector<std::string> expected;
                for (int k = 0; k < TABLE_COUNT; ++k)
                    if (!r.tables.tables[k].generated)
                        expected.push_back(std::string(tableName(TableKind(k))) +
                                           " generated: the table was not generated; it holds no jobs");
                std::vector<std::string> got;
                for (const Violation& v : verifyTables(inst, hash, back)) got.push_back(formatViolation(v));
                EXPECT_EQ(got, expected);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0) << "no instance of this shape was schedulable";
}

// Every file written with partial tables after a failure keeps the rules up
// to its miss (mctable verify then reports it partial, never broken), after
// a trip through the JSON file form; the same file with one job leaving the
// engine a unit before it starts to run is refused.
TEST(PartialExportVerifies, OnInstancesThatFail) {
    Check::ThrowOnFailure throwing;
    int partialFiles = 0, notSchedulable = 0;
    TempDir dir;
    for (const Shape& s : SHAPES) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            JobInstance inst = generatedInstance(point(s), seed);
            std::string path = dir.file("instance.txt");
            inst.write(path.c_str());
            std::string hash;
            ASSERT_TRUE(hashFile(path, hash));
            for (int nproc = 1; nproc <= 4; ++nproc) {
                for (int delta : {1, 3}) {
                    SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed) + ", " +
                                 std::to_string(nproc) + " processors, delta " + std::to_string(delta));
                    ExportResult r = exportTables(path, delta, nproc, "mctable", true);
                    ASSERT_NE(r.status, ExportStatus::UNREADABLE) << r.error;
                    if (!r.tables.failure.present) continue;
                    ++partialFiles;
                    if (r.status == ExportStatus::NOT_SCHEDULABLE) ++notSchedulable;
                    TableSet back = fromJson(toJson(r.tables));
                    std::vector<std::string> got;
                    for (const Violation& v : verifyTables(inst, hash, back)) got.push_back(formatViolation(v));
                    EXPECT_EQ(got, std::vector<std::string>{});

                    bool tampered = false;
                    for (Table& t : back.tables)
                        for (JobSlots& slots : t.jobs)
                            if (!tampered && slots.engine.size() == 1 && slots.processors.size() == 1) {
                                slots.engine[0].start -= 1;
                                slots.engine[0].end -= 1;
                                tampered = slots.engine[0].start >= 0;
                                if (!tampered) slots.engine[0].start += 1, slots.engine[0].end += 1;
                            }
                    if (!tampered) continue;
                    std::set<std::string> rules;
                    for (const Violation& v : verifyTables(inst, hash, back)) rules.insert(v.rule);
                    EXPECT_TRUE(rules.count("engine-access")) << "tampered file accepted";
                }
            }
        }
    }
    // Both kinds of failure occur: the check's, and a table of a schedulable instance.
    EXPECT_GT(notSchedulable, 0);
    EXPECT_GT(partialFiles - notSchedulable, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExportVerifies, testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace

// The file is written without building the document, byte for byte as the
// library writes it: strings that need escaping or are not valid UTF-8,
// empty lists and tables, a table that was not generated, partial files.
TEST(TableJson, WrittenAsTheLibraryWritesTheDocument) {
    TableSet t;
    t.program = "mctable";
    t.version = "1.0.0";
    t.instanceHash = "fnv1a64:0123456789abcdef";
    t.delta = 2;
    t.processors = 3;
    t.jobs.push_back(JobInfo{0, CRIT_LO, 0, 20, 2, 2, {}, {1}, "J1"});
    t.jobs.push_back(JobInfo{1, CRIT_HI, 5, 40, 3, 6, {0}, {}, ""});
    t.tables[LO_TABLE].generated = true;
    t.tables[LO_TABLE].jobs.push_back(JobSlots{0, {Interval{0, 2}}, {ProcessorInterval{1, 2, 4}}});
    t.tables[LO_TABLE].jobs.push_back(JobSlots{1, {}, {}});
    t.tables[HI_TABLE].generated = false;
    for (const char* file : {"jobs.txt", "", "say \"hi\"\\x.txt", "tab\there\x01.txt", "\xc3\xa9t\xc3\xa9.txt",
                             "bad \xff\xfe utf-8", "del\x7f.txt"}) {
        t.instanceFile = file;
        EXPECT_EQ(toJson(t), documentText(t)) << file;
    }
    // Partial files: the failing scenario with and without an overrun, a
    // table cut at a miss and one with no miss of its own.
    t.instanceFile = "jobs.txt";
    t.failure.present = true;
    t.failure.schedulable = false;
    t.failure.scenario = "LO";
    t.failure.miss = Miss{1, 40, 43};
    t.tables[LO_TABLE].partial = true;
    t.tables[LO_TABLE].generated = false;
    t.tables[LO_TABLE].miss = Miss{1, 40, 43};
    EXPECT_EQ(toJson(t), documentText(t));
    t.failure.scenario = "HI-J2";
    t.failure.overrunJob = 1;
    t.failure.switchTime = 7;
    t.tables[HI_TABLE].partial = true;
    EXPECT_EQ(toJson(t), documentText(t));
    t.jobs.clear();
    t.failure = Failure();
    t.tables[LO_TABLE] = Table();
    t.tables[HI_TABLE] = Table();
    EXPECT_EQ(toJson(t), documentText(t));
}

// Large tables are written in pieces: together they are the whole text, and
// no piece holds it all.
TEST(TableJson, LargeTablesArriveInPiecesThatMakeTheWholeText) {
    TableSet t;
    t.program = "mctable";
    t.version = "1.0.0";
    t.instanceFile = "wide.txt";
    for (int id = 0; id < 20000; ++id) {
        t.jobs.push_back(JobInfo{id, id % 2 ? CRIT_HI : CRIT_LO, 0, 100000, 2, 4, {}, {}, ""});
        for (int k = 0; k < TABLE_COUNT; ++k)
            t.tables[k].jobs.push_back(JobSlots{id, {Interval{id, id + 1}}, {ProcessorInterval{id % 4, id + 1, id + 3}}});
    }
    t.tables[LO_TABLE].generated = true;
    t.tables[HI_TABLE].generated = true;
    std::vector<std::string> pieces;
    writeJson(t, [&](const std::string& piece) { pieces.push_back(piece); });
    std::string whole;
    for (const std::string& p : pieces) whole += p;
    const std::string expected = toJson(t);
    EXPECT_EQ(whole, expected);
    EXPECT_GE(pieces.size(), 3u);
    for (const std::string& p : pieces) EXPECT_LT(p.size(), expected.size() / 2);
}
