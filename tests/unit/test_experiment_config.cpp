/*
 * Feeds experiment configs, nearly all built as strings, to the config parser, then checks either
 * the expanded list of points or the exact text of the error raised. Valid configs are inspected
 * field by field, and refused ones go through a shared helper that turns the exception into a
 * string, so tables of config and message pairs can be compared in a loop. Two shared text
 * fragments supply the minimum valid config, and their line counts fix the line numbers in the
 * expected messages. The later tests probe limits from both sides: just beyond, where the position
 * of the fault must be named, and exactly at the limit, where the config must get through.
 */
#include <gtest/gtest.h>

#include "experiment/config.h"
#include "experiment/error.h"
#include "experiment/limits.h"
#include "experiment_test_util.h"

using namespace Experiment;

namespace {

// A complete shape table of three lines that yields one point. Its line count matters to cases
// that append text after it.
const std::string SHAPE = "[[shape]]\nkind = \"gauss\"\nsize = 3\n";
const std::string BASE = "processors = [1, 2]\ndeltas = 1\nutilisation = 0.5\n";

// Returns the message of the refusal, or a marker that matches no expected error, so a config
// accepted by mistake shows up as a plain string mismatch. Only Error is caught; another exception
// type escapes and fails the running test.
std::string configError(const std::string& text) {
    try {
        // The name is the prefix the expected messages carry; the config itself comes from the
        // string.
        parseConfig(text, "exp.toml");
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ExperimentConfig, GridsExpandToEveryCombination) {
    ExperimentConfig cfg = parseConfig(
        "seed = 9\ninstances = 3\nmax_tries = 5\nprocessors = [1, 2, 4]\ndeltas = [2, 1]\n"
        "utilisation = [0.5, 1]\nhi_factor = [1.5, 2]\nhorizon = 2000\n"
        "[[shape]]\nkind = \"layered\"\nlayers = [2, 3]\nwidth = 4\narcs_per_job = 1\n"
        "[[shape]]\nkind = \"fft\"\npoints = 8\n",
        "exp.toml");
    EXPECT_EQ(cfg.seed, 9u);
    EXPECT_EQ(cfg.instances, 3);
    EXPECT_EQ(cfg.max_tries, 5);
    EXPECT_EQ(cfg.processors, std::vector<int>({1, 2, 4}));
    // The list keeps the order in which it was written, 2 before 1, and is not sorted.
    EXPECT_EQ(cfg.deltas, std::vector<int>({2, 1}));
    // The three processor counts and two engine times do not multiply the points, which would give
    // 72. The check is an ASSERT because points are indexed up to 8 below.
    ASSERT_EQ(cfg.points.size(), 12u);  // 2 layers x 2 utilisations x 2 factors, then 2 x 2 for fft
    std::string order;
    // Joining the points into one string checks their values and their order in a single
    // comparison: shapes in file order, then layers, then utilisation, with hi_factor changing
    // fastest. std::to_string prints six decimals, hence 0.500000, and fft shows 0 because it sets
    // no layers.
    for (const PointParams& p : cfg.points)
        order += shapeName(p.shape.kind) + std::to_string(p.shape.layers) + "/" + std::to_string(p.utilisation) +
                 "/" + std::to_string(p.hi_factor) + " ";
    EXPECT_EQ(order,
              "layered2/0.500000/1.500000 layered2/0.500000/2.000000 layered2/1.000000/1.500000 "
              "layered2/1.000000/2.000000 layered3/0.500000/1.500000 layered3/0.500000/2.000000 "
              "layered3/1.000000/1.500000 layered3/1.000000/2.000000 fft0/0.500000/1.500000 "
              "fft0/0.500000/2.000000 fft0/1.000000/1.500000 fft0/1.000000/2.000000 ");
    // Defaults of the parameters not given.
    EXPECT_EQ(cfg.points[0].hi_share, 0.5);
    EXPECT_EQ(cfg.points[0].slack, 0.5);
    // Unlike its neighbours this value was given, as 2000 at the top level; the default seen in
    // the duplicate-point messages further down is 1000.
    EXPECT_EQ(cfg.points[0].horizon, 2000);
    EXPECT_EQ(cfg.points[0].max_job_utilisation, 1);
    // The eight layered points take indices 0 to 7, so index 8 is the first fft point.
    EXPECT_EQ(cfg.points[8].shape.points, 8);

    // The chains and wide shapes take layers and width.
    cfg = parseConfig(BASE + "[[shape]]\nkind = \"chains\"\nlayers = [3, 4]\nwidth = 2\n"
                             "[[shape]]\nkind = \"wide\"\nlayers = 2\nwidth = 50\n",
                      "exp.toml");
    ASSERT_EQ(cfg.points.size(), 3u);
    // The chains table gives indices 0 and 1, for 3 and 4 layers, and the wide table gives index
    // 2.
    EXPECT_EQ(cfg.points[1].shape.kind, ShapeKind::CHAINS);
    EXPECT_EQ(cfg.points[1].shape.layers, 4);
    EXPECT_EQ(cfg.points[1].shape.width, 2);
    EXPECT_EQ(cfg.points[2].shape.kind, ShapeKind::WIDE);
    // 2 layers of width 50 make 100 jobs.
    EXPECT_EQ(shapeJobCount(cfg.points[2].shape), 100);

    // A shape's own list of a common parameter replaces the top-level one for it.
    cfg = parseConfig(BASE + "slack = 0.1\n[[shape]]\nkind = \"gauss\"\nsize = 3\nutilisation = [0.2, 0.3]\n"
                             "[[shape]]\nkind = \"fft\"\npoints = 4\n",
                      "exp.toml");
    ASSERT_EQ(cfg.points.size(), 3u);
    EXPECT_EQ(cfg.points[0].utilisation, 0.2);
    EXPECT_EQ(cfg.points[1].utilisation, 0.3);
    // The gauss list does not leak into the next table: fft falls back to the 0.5 of the top
    // level, which in turn adds no third gauss point.
    EXPECT_EQ(cfg.points[2].utilisation, 0.5);
    for (const PointParams& p : cfg.points) EXPECT_EQ(p.slack, 0.1);
}

// Positions follow the kind of problem. A bad value is reported at the value itself: "hi_share = "
// is 11 characters, so 1.5 stands at column 12, and in "slack = [0.5, -1]" the faulty element
// stands at column 15. An unknown or inapplicable key is reported at the key, a problem of a whole
// shape at its [[shape]] header, and a missing 'processors' or 'deltas' by file name alone.
TEST(ExperimentConfig, ProblemsNameFileLineAndColumn) {
    // Messages are compared in full, so a change to the parser's wording or to the list of shape
    // kinds has to be repeated here.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {BASE + "hi_share = 1.5\n" + SHAPE, "exp.toml:4:12: 'hi_share' must lie in [0, 1], got 1.5"},
        {BASE + "slack = [0.5, -1]\n" + SHAPE, "exp.toml:4:15: 'slack' must lie in [0, 1], got -1"},
        {BASE + "horizon = 10.5\n" + SHAPE, "exp.toml:4:11: 'horizon' must be an integer"},
        {BASE + "hi_factor = \"2\"\n" + SHAPE, "exp.toml:4:13: 'hi_factor' must be a number or a list of them"},
        {BASE + "utilisation_ = 1\n" + SHAPE, "exp.toml:4:1: unknown key 'utilisation_'"},
        {BASE + "instances = 0\n" + SHAPE, "exp.toml:4:13: 'instances' must lie in [1, 1000000]"},
        {BASE + "seed = -1\n" + SHAPE, "exp.toml:4:8: 'seed' must be a non-negative integer"},
        {BASE + "hi_share = []\n" + SHAPE, "exp.toml:4:12: 'hi_share' must not be an empty list"},
        {"processors = [1\n", "exp.toml:1:17: Error while parsing array: encountered end-of-file"},
        {"deltas = 1\nutilisation = 1\n" + SHAPE, "exp.toml: missing key 'processors'"},
        {"processors = 1\ndeltas = 1\n" + SHAPE,
         "exp.toml:3:1: missing key 'utilisation' (at the top or in this [[shape]])"},
        {"processors = 1\nutilisation = 1\n" + SHAPE, "exp.toml: missing key 'deltas'"},
        {"processors = 1\ndeltas = 0\nutilisation = 1\n" + SHAPE, "exp.toml:2:10: 'deltas' must lie in [1, 1000000], got 0"},
        {BASE, "exp.toml: missing [[shape]] table"},
        {BASE + "[[shape]]\nsize = 3\n", "exp.toml:4:1: [[shape]] needs 'kind'"},
        {BASE + "[[shape]]\nkind = \"tree\"\n",
         "exp.toml:5:8: 'kind' must be one of \"layered\", \"random\", \"forkjoin\", \"cholesky\", \"gauss\", \"fft\", "
         "\"chains\", \"wide\", \"file\""},
        {BASE + "[[shape]]\nkind = \"chains\"\nlayers = 4\nwidth = 2\narcs_per_job = 1\n",
         "exp.toml:8:1: key 'arcs_per_job' does not apply to shape 'chains'"},
        {BASE + "[[shape]]\nkind = \"gauss\"\n", "exp.toml:4:1: shape 'gauss' needs 'size'"},
        {BASE + "[[shape]]\nkind = \"gauss\"\nsize = 3\nwidth = 2\n",
         "exp.toml:7:1: key 'width' does not apply to shape 'gauss'"},
        {BASE + "[[shape]]\nkind = \"fft\"\npoints = 6\n",
         "exp.toml:4:1: shape 'fft': points must be a power of two, at least 2"},
        {BASE + "[[shape]]\nkind = \"layered\"\nlayers = 2\nwidth = [3, 2]\narcs_per_job = 3\n",
         "exp.toml:4:1: shape 'layered': arcs_per_job must not exceed width"},
        {BASE + "[[shape]]\nkind = \"random\"\njobs = 5\narc_probability = 1.5\n",
         "exp.toml:7:19: 'arc_probability' must lie in [0, 1], got 1.5"},
        // Sizes are checked before a graph is drawn: every pair of 20,000 jobs.
        {BASE + "[[shape]]\nkind = \"random\"\njobs = 20000\narc_probability = 1\n",
         "exp.toml:4:1: shape 'random': more than 5000000 arcs (199990000 expected)"},
        // The generation keys: one rule for the HI budgets, known splits, no
        // point twice (its seeds, and so its instances, would repeat).
        {BASE + "hi_factor = 2\nhi_utilisation = 1\n" + SHAPE,
         "exp.toml:5:18: give 'hi_factor' or 'hi_utilisation', not both"},
        {BASE + SHAPE + "hi_utilisation = 0.8\nhi_factor = [1.5, 2]\n",
         "exp.toml:7:18: give 'hi_factor' or 'hi_utilisation', not both"},
        {BASE + "hi_utilisation = 1\nhi_share = 0\n" + SHAPE,
         "exp.toml:6:1: shape 'gauss': hi_utilisation needs at least one HI job (round(hi_share x jobs) is 0)"},
        {BASE + "budget_split = [\"uunifast\", \"uniform\"]\n" + SHAPE,
         "exp.toml:4:29: 'budget_split' must be one of \"uunifast\", \"randfixedsum\" or a list of them"},
        {BASE + "budget_split = \"randfixedsum\"\nmax_job_utilisation = 0.00001\nhorizon = 100000000\n"
                "[[shape]]\nkind = \"random\"\njobs = 20000\narc_probability = 0\n",
         "exp.toml:7:1: shape 'random': randfixedsum needs a table of 400000000 cells for 20000 jobs at this "
         "utilisation and max_job_utilisation, more than 5000000"},
        {BASE + "[[shape]]\nkind = \"gauss\"\nsize = [3, 4, 3]\n",
         "exp.toml:4:1: shape 'gauss': the point (shape=gauss size=3 utilisation=0.5 hi_share=0.5 hi_factor=2 "
         "slack=0.5 horizon=1000 max_job_utilisation=1 budget_split=uunifast) is listed twice; its instances would "
         "be the same"},
        {BASE + SHAPE + SHAPE, "exp.toml:7:1: shape 'gauss': the point (shape=gauss size=3 utilisation=0.5 "
         "hi_share=0.5 hi_factor=2 slack=0.5 horizon=1000 max_job_utilisation=1 budget_split=uunifast) is listed "
         "twice; its instances would be the same"},
        {BASE + "[[shape]]\nkind = \"file\"\n", "exp.toml:4:1: shape 'file' needs 'graphs'"},
        {BASE + "[[shape]]\nkind = \"file\"\ngraphs = [\"\"]\n",
         "exp.toml:6:11: 'graphs' must be a file name or a list of them"},
        {BASE + "[[shape]]\nkind = \"gauss\"\nsize = 3\ngraphs = \"a.dot\"\n",
         "exp.toml:7:1: key 'graphs' does not apply to shape 'gauss'"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
    // config identifies the one that failed.
    for (const Case& c : cases) EXPECT_EQ(configError(c.text), c.error) << c.text;

    TempFolder tmp;
    try {
        // The folder is new and nothing was written to it, so the file cannot exist.
        readConfig(tmp.file("missing.toml"));
        // FAIL records the failure and returns from the test, so by default the handler below sees
        // only what readConfig throws.
        FAIL() << "no error";
    } catch (const Error& e) {
        // The tail is the system's own text for a missing file, so this comparison depends on the
        // platform's wording.
        EXPECT_EQ(std::string(e.what()), "cannot read " + tmp.file("missing.toml") + ": No such file or directory");
    }
}

namespace {

// "[first, first + 1, ...]" of n values, and the column (1-based) in `line`
// of its value number k (0-based).
std::string countList(int first, int n) {
    std::string text = "[";
    // The separator goes before each value but the first, and n = 0 yields "[]", which columnOf
    // relies on.
    for (int i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(first + i);
    return text + "]";
}
// Rebuilds the text in front of the wanted value and measures it, so that digits of varying width
// need no formula. The line must hold a list made by countList with the same first value, and its
// first '[' must open that list.
int columnOf(const std::string& line, int first, int k) {
    std::string before = countList(first, k);
    before.pop_back();  // "[first, ..., first + k - 1"
    // For "deltas = [1, 2, 3]" and k = 2, '[' is at offset 9, "[1, 2" has 5 characters and ", "
    // adds 2; the final 1 makes the column 1-based, giving 17. For k = 0 only "[" comes before the
    // value, so no separator is added and the result is 11.
    return static_cast<int>(line.find('[') + before.size() + (k > 0 ? 2 : 0)) + 1;
}

}  // namespace

// The processor and engine-time lists keep to the rules the manifest reader
// applies; the value at fault is named by line and column.
TEST(ExperimentConfig, RunListsFollowTheManifestRules) {
    const std::string REST = "utilisation = 0.5\n" + SHAPE;
    // One value more than the 1000 allowed; the error points at the last one, number 1000 counted
    // from 0.
    const std::string manyProcessors = "processors = " + countList(1, 1001);
    // This list and the next are each within the limit on length; only their product, 200 x 60 =
    // 12000, is too large.
    const std::string twoHundred = "processors = " + countList(1, 200);
    const std::string sixtyDeltas = "deltas = " + countList(1, 60);
    // The value 2147483648 is one more than a 32-bit int holds, and the message must show it
    // unchanged, so the range has to be checked before the value is narrowed.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"processors = [1, 1]\ndeltas = 1\n" + REST, "exp.toml:1:18: 'processors' lists 1 twice"},
        {"processors = 2\ndeltas = [2, 3, 2]\n" + REST, "exp.toml:2:17: 'deltas' lists 2 twice"},
        {"processors = 0\ndeltas = 1\n" + REST, "exp.toml:1:14: 'processors' must lie in [1, 1000000], got 0"},
        {"processors = [4, 2147483648]\ndeltas = 1\n" + REST,
         "exp.toml:1:18: 'processors' must lie in [1, 1000000], got 2147483648"},
        {"processors = 1\ndeltas = 1000001\n" + REST, "exp.toml:2:10: 'deltas' must lie in [1, 1000000], got 1000001"},
        {"processors = 1.5\ndeltas = 1\n" + REST, "exp.toml:1:14: 'processors' must be an integer or a list of them"},
        {"processors = []\ndeltas = 1\n" + REST, "exp.toml:1:14: 'processors' must not be an empty list"},
        {manyProcessors + "\ndeltas = 1\n" + REST,
         "exp.toml:1:" + std::to_string(columnOf(manyProcessors, 1, 1000)) +
             ": 'processors' must list at most 1000 values"},
        // 200 x 60 runs: the 51st engine time is the first beyond 10,000.
        {twoHundred + "\n" + sixtyDeltas + "\n" + REST,
         "exp.toml:2:" + std::to_string(columnOf(sixtyDeltas, 1, 50)) +
             ": 'deltas' gives 12000 runs per instance with 200 processor counts, more than 10000"},
    };
    // The long lists would swamp the output, so only the start of the config is shown.
    for (const Case& c : cases) EXPECT_EQ(configError(c.text), c.error) << c.text.substr(0, 60);
    // At the limits.
    ExperimentConfig cfg = parseConfig(twoHundred + "\ndeltas = " + countList(1, 50) + "\n" + REST, "exp.toml");
    // 200 x 50 is exactly 10000, which shows that the limit is inclusive.
    EXPECT_EQ(cfg.processors.size() * cfg.deltas.size(), 10000u);
    EXPECT_EQ(cfg.processors.back(), 200);
}

// The number of instances is known from the lengths of the lists before any
// point is made: a grid of 100 million points is refused as quickly as a
// small one, naming the [[shape]] that goes beyond the limit.
TEST(ExperimentConfig, GridSizeIsRefusedBeforeExpansion) {
    // Gives n distinct steps of 0.001. For the sizes used here they stay within (0, 1], so neither
    // the range check nor the duplicate check can fire ahead of the grid limit.
    auto values = [](int n) {
        std::string text = "[";
        for (int i = 1; i <= n; ++i) text += (i > 1 ? ", " : "") + std::to_string(i / 1000.0);
        return text + "]";
    };
    // The second case asks for 1000 x 1000 x 100 points, and its message says only "more than
    // 1000000 points" instead of the full product. In the third, neither shape exceeds the limit
    // alone; the running total of 1,200,000 does, so the second header is blamed.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"processors = 1\ndeltas = 1\ninstances = 1000000\nutilisation = [0.1, 0.2]\n" + SHAPE,
         "exp.toml:5:1: the grid asks for more than 1000000 instances (2 points in this [[shape]] x 1000000 per point)"},
        {"processors = 1\ndeltas = 1\nutilisation = " + values(1000) + "\nslack = " + values(1000) +
             "\nhi_share = " + values(100) + "\n" + SHAPE,
         "exp.toml:6:1: the grid asks for more than 1000000 instances (more than 1000000 points in this [[shape]] x 1 "
         "per point)"},
        // The shapes add up: 400,000 of the first, then 800,000 of the second.
        {"processors = 1\ndeltas = 1\ninstances = 400000\nutilisation = 0.5\n" + SHAPE +
             "[[shape]]\nkind = \"gauss\"\nsize = 4\nutilisation = [0.1, 0.2]\n",
         "exp.toml:8:1: the grid asks for more than 1000000 instances (2 points in this [[shape]] x 400000 per point)"},
    };
    for (const Case& c : cases) EXPECT_EQ(configError(c.text), c.error);
    ExperimentConfig cfg =
        parseConfig("processors = 1\ndeltas = 1\ninstances = 500000\nutilisation = [0.1, 0.2]\n" + SHAPE, "exp.toml");
    EXPECT_EQ(cfg.points.size(), 2u);
    // 2 points x 500000 instances meets the limit exactly and is accepted.
    EXPECT_EQ(cfg.points.size() * cfg.instances, static_cast<std::size_t>(MAX_INSTANCES));
}

// The TOML library recurses on nested values and dotted keys: a config past
// the bounds is refused, with its line and column, before the library sees
// it; dots, brackets and braces inside strings and comments do not count,
// and a config at the bounds is read.
TEST(ExperimentConfig, NestingAndDottedKeysAreBoundedBeforeParsing) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // One k plus 32 times ".k" makes 33 parts in 65 characters. The error is placed at the dot
    // that opens part 33, column 64; inside a table header the leading bracket moves it to 65.
    const std::string dotted33 = "k" + repeat(".k", 32) + " = 1\n";
    // "k = " takes 4 columns, so the bracket that opens level 33 is at column 37. With "{a=" each
    // level takes 3 columns, which puts the brace of level 33 at 4 + 32 x 3 + 1 = 101.
    const std::string deep33 = "k = " + repeat("[", 33) + repeat("]", 33) + "\n";
    // The last case is a single comment one byte over the size limit, which is valid TOML, so only
    // the size can be the reason for refusing it.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {BASE + dotted33 + SHAPE, "exp.toml:4:64: a key of more than 32 dotted parts"},
        {BASE + "[" + dotted33.substr(0, 65) + "]\n" + SHAPE, "exp.toml:4:65: a key of more than 32 dotted parts"},
        {BASE + deep33 + SHAPE, "exp.toml:4:37: arrays and tables nested more than 32 deep"},
        {BASE + "k = " + repeat("{a=", 33) + "1" + repeat("}", 33) + "\n" + SHAPE,
         "exp.toml:4:101: arrays and tables nested more than 32 deep"},
        {BASE + "# " + repeat("[", 40) + "\n" + deep33 + SHAPE,
         "exp.toml:5:37: arrays and tables nested more than 32 deep"},
        {std::string(MAX_CONFIG_BYTES + 1, '#'), "exp.toml: the config has 1048577 bytes; at most 1048576 are read"},
    };
    // Cut short because one of the configs is over a megabyte long.
    for (const Case& c : cases) EXPECT_EQ(configError(c.text), c.error) << c.text.substr(0, 200);

    // Within the bounds, whatever strings and comments hold: only the TOML
    // library's own verdict (an unknown key) remains.
    const std::string inStrings = "# " + repeat(".[{", 100) + "\nname = \"" + repeat(".[", 100) + "\\\"\" # x\n" +
                                  "other = '''" + repeat(".{", 100) + "''''\nmore = \"\"\"a\\\n" + repeat("[.", 40) +
                                  "\"\"\"\n";
    EXPECT_EQ(configError(BASE + inStrings + SHAPE), "exp.toml:7:1: unknown key 'more'");
    const std::string dotted32 = "k" + repeat(".k", 31) + " = 1\n";
    const std::string deep32 = "k = " + repeat("[", 32) + repeat("]", 32) + "\n";
    // An unknown key error means the text got past the bounds check; only the first part of the
    // dotted key is named.
    EXPECT_EQ(configError(BASE + dotted32 + SHAPE), "exp.toml:4:1: unknown key 'k'");
    EXPECT_EQ(configError(BASE + deep32 + SHAPE), "exp.toml:4:1: unknown key 'k'");
    // Here the key is a known one, so the config is accepted in full despite the brackets in the
    // comment after the value.
    EXPECT_EQ(configError(BASE + "hi_share = 0.25 # .[{\n" + SHAPE), "(no error)");
}
