#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "gen.h"
#include "temp_dir.h"
#include "timetable/content_hash.h"
#include "timetable/export.h"
#include "timetable/table_json.h"
#include "timetable/verify.h"

using namespace Timetable;

namespace {

// The benchmark generator's layered graphs in every shape it can take, small
// enough for a sanitizer build. Tight windows make some tables impossible.
struct Shape {
    const char* name;
    int layers, width, fanout;
    double hiShare;
    int maxBudget;
    int slot;  // 0: the generator's roomy windows
};

const Shape SHAPES[] = {
    {"chain", 6, 1, 1, 0.5, 4, 0},         {"one_wide_layer", 1, 8, 0, 0.5, 5, 0},
    {"layered", 4, 4, 2, 0.5, 5, 0},       {"dense_layers", 3, 5, 5, 0.5, 3, 0},
    {"all_LO", 3, 4, 2, 0.0, 5, 0},        {"all_HI", 3, 4, 2, 1.0, 5, 0},
    {"tight_windows", 4, 3, 2, 0.6, 4, 14}, {"very_tight_windows", 3, 4, 3, 0.7, 5, 9},
};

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
        Bench::GenParams p;
        p.layers = s.layers;
        p.width = s.width;
        p.fanout = s.fanout;
        p.hiShare = s.hiShare;
        p.maxBudget = s.maxBudget;
        p.slot = s.slot;
        p.seed = seed;
        JobInstance inst = Bench::generateLayered(p);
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

INSTANTIATE_TEST_SUITE_P(Shapes, ExportVerifies, testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
