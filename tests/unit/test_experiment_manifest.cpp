/*
 * Feeds small CSV texts to readManifest and checks either the parsed rows or the exact wording of
 * the error. The texts are built from one shared header and generated number lists, then written
 * into a TempFolder that each test creates for itself. The last test takes the longer path:
 * parseConfig, then generateExperiment, then readManifest on the manifest.csv left in the folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/config.h"
#include "experiment/error.h"
#include "experiment/gen.h"
#include "experiment/manifest.h"
#include "experiment_test_util.h"

using namespace Experiment;

namespace {

// The row lambda below joins its fields in this column order, so the two must change together.
const std::string HEADER = "index,file,jobs,arcs,processors,deltas,seed\n";

// The separator goes before every number but the first, so semicolons(1, 3) gives "1;2;3" with no
// trailing ';'.
std::string semicolons(int first, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? ";" : "") + std::to_string(first + i);
    return text;
}

std::string commas(int first, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(first + i);
    return text;
}

// The temporary path differs between runs, so a leading path is replaced by "M" and expected
// messages can be constants such as "M:2: ...". A message that does not start with the path comes
// back whole, and a read that succeeds yields "(no error)", which then fails the comparison.
std::string manifestError(const TempFolder& tmp, const std::string& text) {
    std::string path = tmp.write("m.csv", text);
    try {
        readManifest(path);
    } catch (const Error& e) {
        std::string what = e.what();
        return what.compare(0, path.size(), path) == 0 ? "M" + what.substr(path.size()) : what;
    }
    return "(no error)";
}

}  // namespace

// A manifest saved by a spreadsheet or an editor on another system (CR LF
// line ends, a byte-order mark) reads as the plain file does.
TEST(ExperimentManifest, ForeignLineEndsAndByteOrderMarkReadAsPlain) {
    TempFolder tmp;
    const std::string plain = HEADER + "0,a.txt,3,2,4;1,2,7\n1,b.txt,5,0,4;1,2,8\n";
    std::string crlf;
    for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string BOM = "\xEF\xBB\xBF";
    for (const std::string& text : {plain, crlf, BOM + plain, BOM + crlf}) {
        SCOPED_TRACE(text.substr(0, 12));
        Manifest m = readManifest(tmp.write("m.csv", text));
        // The processors and deltas columns are parsed into lists and are absent here; the others
        // keep their header order.
        EXPECT_EQ(m.copied_columns, std::vector<std::string>({"index", "file", "jobs", "arcs", "seed"}));
        ASSERT_EQ(m.rows.size(), 2u);
        EXPECT_EQ(m.rows[1].file, "b.txt");
        EXPECT_EQ(m.rows[1].jobs, 5);
        // "4;1" keeps its written order; it is not sorted.
        EXPECT_EQ(m.rows[1].processors, std::vector<int>({4, 1}));
        EXPECT_EQ(m.rows[1].deltas, std::vector<int>({2}));
        EXPECT_EQ(m.rows[1].copied, std::vector<std::string>({"1", "b.txt", "5", "0", "8"}));
    }
}

// The header names each column once; the processor and engine-time lists of
// every row keep to the config's rules, named by file and line.
TEST(ExperimentManifest, HeaderAndRunListsAreCheckedAsTheConfigIs) {
    TempFolder tmp;
    auto row = [](const std::string& processors, const std::string& deltas) {
        return HEADER + "0,a.txt,3,2," + processors + "," + deltas + ",7\n";
    };
    // The two size cases break different limits: 1001 values is one over the 1000 allowed in a
    // list, while 200 x 60 = 12000 runs exceeds 10000 although both lists are short enough. Long
    // lists are quoted as their first 37 characters plus "...".
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"index,file,jobs,arcs,processors,deltas,index\n0,a.txt,3,2,1,1,0\n",
         "M:1: column 'index' appears twice in the header"},
        {"index,file,jobs,arcs,processors,deltas,m\n0,a.txt,3,2,1,1,4\n",
         "M:1: column 'm' is a column the results add; the manifest may not have it"},
        {row("1;1", "1"), "M:2: processors '1;1' lists 1 twice"},
        {row("1", "2;3;2"), "M:2: deltas '2;3;2' lists 2 twice"},
        {row("1", "0"), "M:2: deltas '0' must lie in [1, 1000000], got 0"},
        {row("2147483647", "1"), "M:2: processors '2147483647' must lie in [1, 1000000], got 2147483647"},
        {row("99999999999999999999", "1"),
         "M:2: processors '99999999999999999999' must lie in [1, 1000000], got 99999999999999999999"},
        {row("1;x", "1"), "M:2: processors '1;x' is not a ';'-separated list of integers"},
        {row("1", ""), "M:2: deltas '' is not a ';'-separated list of integers"},
        {row(semicolons(1, 1001), "1"),
         "M:2: processors '1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;1...' must list at most 1000 values"},
        {row(semicolons(1, 200), semicolons(1, 60)),
         "M:2: deltas '1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;1...' gives 12000 runs per instance with 200 "
         "processor counts, more than 10000"},
    };
    for (const Case& c : cases) EXPECT_EQ(manifestError(tmp, c.text), c.error) << c.text.substr(0, 80);
}

// What gen writes at the limits, run reads: 200 processor counts x 50 engine
// times, every run in its place.
TEST(ExperimentManifest, ConfigAtTheLimitsGivesAReadableManifest) {
    TempFolder tmp;
    // 200 x 50 = 10000 runs, exactly the most an instance may have.
    ExperimentConfig cfg = parseConfig("processors = [" + commas(1, 200) + "]\ndeltas = [" + commas(1, 50) +
                                           "]\nutilisation = 0.2\nhorizon = 100000\n[[shape]]\nkind = \"gauss\"\n"
                                           "size = 3\n",
                                       "exp.toml");
    generateExperiment(cfg, tmp.path());
    Manifest m = readManifest(tmp.file("manifest.csv"));
    ASSERT_EQ(m.rows.size(), 1u);
    const ManifestRow& row = m.rows[0];
    EXPECT_EQ(row.comboCount(), 10000);
    EXPECT_EQ(m.totalRuns(), 10000);
    // Engine times vary fastest: 9999 = 199 * 50 + 49, so the last run has the 200th processor
    // count and the 50th engine time.
    EXPECT_EQ(row.processorsOf(9999), 200);
    EXPECT_EQ(row.deltaOf(9999), 50);
    EXPECT_EQ(row.comboOf(200, 50, "tables"), 9999);  // the default analysis of a config
    // Positions count from zero: 3 is at 2 and 7 is at 6, giving run 106.
    EXPECT_EQ(row.comboOf(3, 7, "tables"), 2 * 50 + 6);
}
