/*
 * Checks how a table of experiment results becomes counts, ratios, intervals and summaries. Most
 * tests build a table as text, let a helper write it to a temporary folder, read it back with
 * readCsv and pass it to aggregate, so parsing and aggregation are exercised together. The outcome
 * is flattened to text by describe, or by the summary functions, and compared with figures worked
 * out by hand from the rows. RESULTS is shared by many tests and other tables are cut from it by
 * the text helpers, so changing one of its rows shifts expected values in several places.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "experiment/aggregate.h"
#include "experiment/build_info.h"
#include "experiment_test_util.h"
#include "io/csv.h"
#include "io/files.h"

using namespace Experiment;
using IO::CsvTable;
using IO::readCsv;

namespace {

// Fixes the order of the 26 fields that each row appended to it must have; a row with one comma
// too few or too many moves its later values under the wrong names. It ends with a line end so
// that rows can be appended directly, and it must stay above RESULTS, because constants of one
// source file are initialised from top to bottom.
const std::string HEADER =
    "index,file,shape,utilisation,point,planned,jobs,m,delta,analysis,n_jobs,n_arcs,load_engine,load_lo,load_hi,"
    "load_engine_mix,load_mix,sched,deciding,lo_table,hi_table,status,message,cpu_s,peak_kib,timed_out\n";

// Two analyses (check, edf) of five instances on 1 and 2 processors:
// - chain at utilisation 1 (point 0) plans 3 instances, 2 are there; the
//   second's HI* table was not generated on 1 processor, and edf timed out on
//   it on 2; its LO load on 1 processor breaks the load bound (1.2 - 0.1 > 1);
// - chain at utilisation 2 (point 1): both there; the second failed on 1
//   processor in both analyses (no loads), on 2 it passes the bound
//   (1.9 - 0.2 <= 2) while the first does not (2.5 - 0.2 > 2);
// - fork at utilisation 1 (point 2): one instance, accepted everywhere.
const std::string RESULTS = HEADER +
    "0,i/0.txt,chain,1,0,3,4,1,1,check,4,3,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n"
    "0,i/0.txt,chain,1,0,3,4,1,1,edf,4,3,0.1,0.9,0.5,0.1,0.95,1,,,,ok,,0.001,3000,0\n"
    "0,i/0.txt,chain,1,0,3,4,2,1,check,4,3,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n"
    "0,i/0.txt,chain,1,0,3,4,2,1,edf,4,3,0.1,0.9,0.5,0.1,0.95,1,,,,ok,,0.001,3000,0\n"
    "1,i/1.txt,chain,1,0,3,4,1,1,check,4,3,0.1,1.2,0.5,0.1,1.25,1,,1,0,ok,,0.003,3000,0\n"
    "1,i/1.txt,chain,1,0,3,4,1,1,edf,4,3,0.1,1.2,0.5,0.1,1.25,0,,,,ok,,0.001,3000,0\n"
    "1,i/1.txt,chain,1,0,3,4,2,1,check,4,3,0.1,1.2,0.5,0.1,1.25,1,,1,1,ok,,0.003,3000,0\n"
    "1,i/1.txt,chain,1,0,3,4,2,1,edf,4,3,,,,,,,,,,timeout,,,,1\n"
    "2,i/2.txt,chain,2,1,2,4,1,1,check,4,3,0.2,2.5,1.5,0.2,2.6,0,LO,,,ok,,0.004,3000,0\n"
    "2,i/2.txt,chain,2,1,2,4,1,1,edf,4,3,0.2,2.5,1.5,0.2,2.6,0,,,,ok,,0.001,3000,0\n"
    "2,i/2.txt,chain,2,1,2,4,2,1,check,4,3,0.2,2.5,1.5,0.2,2.6,0,J2,,,ok,,0.004,3000,0\n"
    "2,i/2.txt,chain,2,1,2,4,2,1,edf,4,3,0.2,2.5,1.5,0.2,2.6,0,,,,ok,,0.001,3000,0\n"
    "3,i/3.txt,chain,2,1,2,4,1,1,check,,,,,,,,,,,,error,Assertion failed,,,0\n"
    "3,i/3.txt,chain,2,1,2,4,1,1,edf,,,,,,,,,,,,error,Assertion failed,,,0\n"
    "3,i/3.txt,chain,2,1,2,4,2,1,check,4,3,0.2,1.9,1.5,0.2,2.0,0,J3,,,ok,,0.005,3000,0\n"
    "3,i/3.txt,chain,2,1,2,4,2,1,edf,4,3,0.2,1.9,1.5,0.2,2.0,1,,,,ok,,0.001,3000,0\n"
    "4,i/4.txt,fork,1,2,1,5,1,1,check,5,4,0.1,0.8,0.5,0.1,0.85,1,,1,1,ok,,0.002,3000,0\n"
    "4,i/4.txt,fork,1,2,1,5,1,1,edf,5,4,0.1,0.8,0.5,0.1,0.85,1,,,,ok,,0.001,3000,0\n"
    "4,i/4.txt,fork,1,2,1,5,2,1,check,5,4,0.1,0.8,0.5,0.1,0.85,1,,1,1,ok,,0.002,3000,0\n"
    "4,i/4.txt,fork,1,2,1,5,2,1,edf,5,4,0.1,0.8,0.5,0.1,0.85,1,,,,ok,,0.001,3000,0\n";

// Removes the named columns from every line of a table's text.
std::string withoutColumns(const std::string& text, const std::vector<std::string>& drop) {
    // The header line decides by name which positions stay, and that same mask is then applied to
    // each data line. The text must therefore start with its header, end with a line end, and have
    // no row with more fields than the header. A name in `drop` that the header lacks is simply
    // ignored.
    std::string out;
    std::vector<bool> keep;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::vector<std::string> fields = IO::splitCsvLine(text.substr(start, end - start));
        // Filled once, on the first line; later lines find it non-empty and reuse it, since their
        // values say nothing about column names.
        if (keep.empty())
            for (const std::string& f : fields) keep.push_back(std::find(drop.begin(), drop.end(), f) == drop.end());
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (keep[i]) kept.push_back(fields[i]);
        out += IO::joinFields(kept) + "\n";
        start = end + 1;
    }
    return out;
}

// The first `n` lines of a text, each with its line end.
std::string firstLines(const std::string& text, int n) {
    // `end` moves to just behind the next line end on each pass. A text with fewer than `n` lines
    // comes back whole, and an unterminated last line is kept as it is.
    std::size_t end = 0;
    for (int i = 0; i < n && end < text.size(); ++i) {
        const std::size_t lineEnd = text.find('\n', end);
        end = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    }
    return text.substr(0, end);
}

// The rows of the table with another analysis than `analysis` dropped.
std::string onlyAnalysis(const std::string& text, const std::string& analysis) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // The header is kept by its position, since it holds the word analysis and not the name of
        // one. Data lines are matched on the name between two commas anywhere in the line, which
        // works as long as no other field of the table equals an analysis name.
        if (start == 0 || line.find("," + analysis + ",") != std::string::npos) out += line + "\n";
        start = end + 1;
    }
    return out;
}

// "analysis group m x: planned found accepted rejected timeouts errors" per point.
std::string describe(const Aggregates& a) {
    std::string s;
    for (const AggregatePoint& p : a.points) {
        std::ostringstream x;
        // A stream prints the shortest usual form, 0.5 or 1, where std::to_string would give
        // 0.500000 and clutter the expected texts.
        x << p.x;
        s += p.analysis + " " + p.group + " m" + std::to_string(p.m) + " x" + x.str() + ": " +
             std::to_string(p.planned) + " " + std::to_string(p.found) + " " + std::to_string(p.accepted) + " " +
             std::to_string(p.rejected) + " " + std::to_string(p.timeouts) + " " + std::to_string(p.errors) + "\n";
    }
    return s;
}

// With the options left out, the defaults apply: grouping by shape, utilisation per processor on
// the x axis, and the analyses that the table holds plus the load bound.
Aggregates aggregateText(const std::string& text, const AggregateOptions& options = {}) {
    TempFolder tmp;
    return aggregate(readCsv(tmp.write("results.csv", text)), options);
}

// Returns the message of the Error that aggregating the text raises. Reading happens inside the
// try as well, so complaints from either step are caught; an exception of another type escapes and
// fails the test. The text for no error is a value that no case expects, so a table wrongly
// accepted shows up as a mismatch.
std::string aggregateError(const std::string& text, const AggregateOptions& options = {}) {
    TempFolder tmp;
    const std::string path = tmp.write("results.csv", text);
    try {
        aggregate(readCsv(path), options);
    } catch (const Error& e) {
        std::string what = e.what();
        // The temporary path differs between runs, so each occurrence becomes FILE; the message
        // about a duplicated row names the path twice. The loop ends because the replacement does
        // not contain the path.
        for (std::size_t at; (at = what.find(path)) != std::string::npos;) what.replace(at, path.size(), "FILE");
        return what;
    }
    return "(no error)";
}

}  // namespace

TEST(ExperimentAggregate, WilsonIntervalAgainstHandComputedValues) {
    // `k` accepted of `n` decided, with the expected ends of the 95 % interval, for which z^2 is
    // 3.841459. For 5 of 10 the centre is (5 + 1.92073) / 13.841459 = 0.5 and the half-width
    // 1.959964 x sqrt(2.5 + 0.960365) / 13.841459 = 0.263407, which gives 0.236593 and 0.763407.
    struct Case {
        long long k, n;
        double low, high;
    } cases[] = {
        // 0 of n and n of n: one bound is z^2 / (n + z^2) from the end, the other the end itself.
        {0, 10, 0.0, 3.841459 / 13.841459},
        {10, 10, 10 / 13.841459, 1.0},
        {0, 1, 0.0, 3.841459 / 4.841459},
        // k of n: centre (k + z^2/2) / (n + z^2), half-width z sqrt(k (n - k) / n + z^2 / 4) / (n + z^2).
        {5, 10, 0.236593, 0.763407},
        {1, 2, 0.0945312, 0.905469},
        // The worked example of the interval's literature: 81 of 263.
        {81, 263, 0.2553, 0.3662},
    };
    for (const Case& c : cases) {
        const Interval i = wilson95(c.k, c.n);
        // The 81 of 263 case is given to four decimals only, so it may be off by half a unit of
        // the last one; the others are given precisely enough for 1e-6.
        const double tolerance = c.n == 263 ? 5e-5 : 1e-6;
        EXPECT_NEAR(i.low, c.low, tolerance) << c.k << " of " << c.n;
        EXPECT_NEAR(i.high, c.high, tolerance) << c.k << " of " << c.n;
        EXPECT_LE(0.0, i.low);
        EXPECT_LE(i.high, 1.0);
        // The ends are exact, never a rounding residue such as 1.38778e-17.
        if (c.k == 0) {
            EXPECT_EQ(i.low, 0.0);
        }
        if (c.k == c.n) {
            EXPECT_EQ(i.high, 1.0);
        }
    }
}

TEST(ExperimentAggregate, CountsPerAnalysisGroupProcessorsAndUtilisation) {
    const Aggregates a = aggregateText(RESULTS);
    // The load bound has no rows in the table: it is derived from the loads of the other rows and
    // listed after the analyses found there.
    EXPECT_EQ(a.analyses, std::vector<std::string>({"check", "edf", "load_bound"}));
    EXPECT_EQ(a.groups, std::vector<std::string>({"chain", "fork"}));
    // Timeouts and errors are never rejections; planned sums the points'
    // `planned`, found counts the rows.
    EXPECT_EQ(describe(a),
              "check chain m1 x1: 3 2 2 0 0 0\n"
              "edf chain m1 x1: 3 2 1 1 0 0\n"
              "load_bound chain m1 x1: 3 2 1 1 0 0\n"
              "check chain m1 x2: 2 2 0 1 0 1\n"
              "edf chain m1 x2: 2 2 0 1 0 1\n"
              "load_bound chain m1 x2: 2 2 0 1 0 1\n"
              "check chain m2 x0.5: 3 2 2 0 0 0\n"
              "edf chain m2 x0.5: 3 2 1 0 1 0\n"
              "load_bound chain m2 x0.5: 3 2 2 0 0 0\n"
              "check chain m2 x1: 2 2 0 2 0 0\n"
              "edf chain m2 x1: 2 2 1 1 0 0\n"
              "load_bound chain m2 x1: 2 2 1 1 0 0\n"
              "check fork m1 x1: 1 1 1 0 0 0\n"
              "edf fork m1 x1: 1 1 1 0 0 0\n"
              "load_bound fork m1 x1: 1 1 1 0 0 0\n"
              "check fork m2 x0.5: 1 1 1 0 0 0\n"
              "edf fork m2 x0.5: 1 1 1 0 0 0\n"
              "load_bound fork m2 x0.5: 1 1 1 0 0 0\n");
    // The ratio and interval rest on the rows with a verdict only.
    const AggregatePoint& edfTimedOut = a.points[7];
    // Guards the fixed index: if the order of the points changes, the test stops here and does not
    // judge another point's ratio.
    ASSERT_EQ(edfTimedOut.analysis + std::to_string(edfTimedOut.m), "edf2");
    // One accepted of one decided gives 1, although two rows were found and three instances
    // planned; counting the timeout as a rejection would give 0.5.
    EXPECT_EQ(*edfTimedOut.ratio(), 1.0);
    EXPECT_NEAR(edfTimedOut.interval()->low, 1 / (1 + 3.841459), 1e-6);
    // Weighted schedulability: sum(U x accepted) / sum(U) over rows with a
    // verdict, U = utilisation / m.
    struct W {
        const char* analysis;
        const char* group;
        int m;
        double value;
    } weighted[] = {
        {"check", "chain", 1, (1 + 1.0) / (1 + 1 + 2)},       // instance 3 failed: left out
        {"edf", "chain", 1, 1.0 / (1 + 1 + 2)},
        {"check", "chain", 2, (0.5 + 0.5) / (0.5 + 0.5 + 1 + 1)},
        {"edf", "chain", 2, (0.5 + 1.0) / (0.5 + 1 + 1)},      // instance 1 timed out: left out
        {"load_bound", "chain", 2, (0.5 + 0.5 + 1) / (0.5 + 0.5 + 1 + 1)},
        {"load_bound", "fork", 1, 1.0},
    };
    for (const W& w : weighted) {
        // The third argument is the delta, 1 in each row of RESULTS. The value pools all x points
        // of one analysis, group, delta and m: for edf on chain with m = 2 the decided rows weigh
        // 0.5, 1 and 1, and those accepted weigh 0.5 and 1, so it is 1.5 / 2.5 = 0.6.
        const WeightedSchedulability* got = a.weightedOf(w.analysis, w.group, 1, w.m);
        ASSERT_NE(got, nullptr) << w.analysis << " " << w.group << " " << w.m;
        EXPECT_NEAR(*got->value(), w.value, 1e-12) << w.analysis << " " << w.group << " " << w.m;
    }
}

TEST(ExperimentAggregate, OptionsChooseWhatIsCounted) {
    struct Case {
        const char* what;
        // Given by position: the group-by column, the x column, whether a check row needs both of
        // its tables to count as accepted, and the analyses in the order wanted.
        AggregateOptions options;
        std::string expected;  // the first lines of describe()
    } cases[] = {
        {"require-tables: the check row without its HI* table is rejected; edf has no tables",
         AggregateOptions{"shape", X_UTILISATION_PER_PROCESSOR, true, {"check", "edf"}},
         "check chain m1 x1: 3 2 1 1 0 0\n"
         "edf chain m1 x1: 3 2 1 1 0 0\n"},
        {"analyses chosen and ordered",
         AggregateOptions{"shape", X_UTILISATION_PER_PROCESSOR, false, {"load_bound", "check"}},
         "load_bound chain m1 x1: 3 2 1 1 0 0\n"
         "check chain m1 x1: 3 2 2 0 0 0\n"},
        {"x axis jobs, grouped by utilisation: both shapes' points at 1 stand apart by their jobs",
         AggregateOptions{"utilisation", "jobs", false, {"check"}},
         "check 1 m1 x4: 3 2 2 0 0 0\n"
         "check 1 m1 x5: 1 1 1 0 0 0\n"
         "check 1 m2 x4: 3 2 2 0 0 0\n"
         "check 1 m2 x5: 1 1 1 0 0 0\n"
         "check 2 m1 x4: 2 2 0 1 0 1\n"
         "check 2 m2 x4: 2 2 0 2 0 0\n"},
        {"x axis m: both utilisations of a shape pool into one point per m, planned adds up",
         AggregateOptions{"shape", "m", false, {"edf"}},
         "edf chain m1 x1: 5 4 1 2 0 1\n"
         "edf chain m2 x2: 5 4 2 1 1 0\n"
         "edf fork m1 x1: 1 1 1 0 0 0\n"
         "edf fork m2 x2: 1 1 1 0 0 0\n"},
    };
    for (const Case& c : cases) {
        // Only as many characters as the case lists are compared, so a case may stop after the
        // lines that matter. In the last case the chain points of utilisation 1 and 2 fall
        // together on m = 1: planned is 3 + 2 = 5, and the four edf rows split into one accepted,
        // two rejected and one error.
        const std::string got = describe(aggregateText(RESULTS, c.options));
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.what << "\n" << got;
    }
    // Without `planned` (a manifest of before) each point plans what it holds.
    const Aggregates a = aggregateText(withoutColumns(RESULTS, {"planned"}));
    // The 31 characters are the first line with its line end. Planned drops from 3 to 2 here,
    // since the missing third instance can no longer be known.
    EXPECT_EQ(describe(a).substr(0, 31), "check chain m1 x1: 2 2 2 0 0 0\n");
    for (const AggregatePoint& p : a.points) EXPECT_EQ(p.planned, p.found);
}

TEST(ExperimentAggregate, TablesWithoutAnAnalysisColumnAreCheckRows) {
    // A table written before analyses were named: its rows are check rows,
    // and the load bound is derived beside them.
    const std::string old = withoutColumns(onlyAnalysis(RESULTS, "check"), {"analysis"});
    // The rows are filtered before the column is dropped, because the filter finds them by the
    // analysis name that the second step removes.
    const Aggregates before = aggregateText(old);
    // The analyses are named so that edf, which the older table does not have, adds no points and
    // the two descriptions can match line by line.
    const Aggregates now = aggregateText(RESULTS, AggregateOptions{"shape", X_UTILISATION_PER_PROCESSOR, false,
                                                                    {"check", "load_bound"}});
    EXPECT_EQ(before.analyses, std::vector<std::string>({"check", "load_bound"}));
    EXPECT_EQ(describe(before), describe(now));
    // A table that holds its own load_bound rows keeps them: no second one.
    std::string own = RESULTS;
    // Turns the edf rows into load_bound rows, so the table now brings its own. The 5 is the
    // length of the text searched for, commas included.
    for (std::size_t at; (at = own.find(",edf,")) != std::string::npos;) own.replace(at, 5, ",load_bound,");
    const Aggregates kept = aggregateText(own);
    EXPECT_EQ(kept.analyses, std::vector<std::string>({"check", "load_bound"}));
    // This point tells the two sources apart: the renamed rows hold one accepted and one timeout,
    // while a bound derived from the loads would accept both instances.
    EXPECT_NE(describe(kept).find("load_bound chain m2 x0.5: 3 2 1 0 1 0\n"), std::string::npos) << describe(kept);
}

TEST(ExperimentAggregate, RowsWithoutAnXValueAreLeftOutAndCounted) {
    // arc_probability belongs to one shape only.
    std::string text = "index,shape,arc_probability,utilisation,m,delta,sched,lo_table,hi_table,load_engine,load_lo,"
                       "status\n"
                       "0,random,0.1,1,1,1,1,1,1,0.1,0.5,ok\n"
                       "1,random,0.2,1,1,1,0,,,0.1,0.5,ok\n"
                       "2,layered,,1,1,1,1,1,1,0.1,0.5,ok\n";
    const Aggregates a = aggregateText(text, AggregateOptions{"shape", "arc_probability", false, {"check"}});
    // The table has neither a planned nor an analysis column, so its rows count as check rows and
    // each point plans the one row it holds.
    EXPECT_EQ(describe(a), "check random m1 x0.1: 1 1 1 0 0 0\ncheck random m1 x0.2: 1 1 0 1 0 0\n");
    EXPECT_EQ(a.rowsWithoutX, 1);
    // The layered shape had only the row without an x value, so the whole group disappears;
    // rowsWithoutX is what still tells of it.
    EXPECT_EQ(a.groups, std::vector<std::string>({"random"}));
}

TEST(ExperimentAggregate, BadTablesAndOptionsAreNamed) {
    const std::string row = "0,i/0.txt,chain,1,0,3,4,1,1,check,4,3,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n";
    // Replaces the first occurrence of `from`, so the cases include neighbouring fields to hit the
    // right column: ",1,1,check" reaches m, where ",1," alone would find the utilisation. `from`
    // must occur in the row, otherwise the replace throws std::out_of_range.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string r = row;
        return HEADER + r.replace(r.find(from), from.size(), to);
    };
    // `error` is the complete message, compared exactly, so rewording a message means changing it
    // here too. The later cases keep a valid row and give bad options instead; the load bound
    // counts as an analysis the table holds even though it is derived.
    struct Case {
        std::string text;
        AggregateOptions options;
        std::string error;
    } cases[] = {
        {edited(",ok,", ",done,"), {}, "FILE:2: column 'status' must be ok, error or timeout, got 'done'"},
        {edited(",1,,1,1,ok", ",,,1,1,ok"), {}, "FILE:2: column 'sched' must be 1 or 0 in a row with status ok, got ''"},
        {edited(",check,", ",che ck,"), {}, "FILE:2: column 'analysis' must be a name of letters, digits, '_' and '-', "
                                           "got 'che ck'"},
        {edited(",1,1,check", ",0,1,check"), {}, "FILE:2: column 'm' must be at least 1, got '0'"},
        {edited(",3,4,1,1", ",0,4,1,1"), {}, "FILE:2: column 'planned' must be a positive integer, got '0'"},
        {edited("chain,1,", "chain,nan,"), {}, "FILE:2: column 'utilisation' must be a finite number, got 'nan'"},
        {edited(",0.1,0.9,", ",0.1,inf,"), {}, "FILE:2: column 'load_lo' must be empty or a finite number, got 'inf'"},
        {HEADER + row + row, {}, "FILE:3: row index=0 m=1 delta=1 analysis=check is also at FILE:2 (duplicated row)"},
        {HEADER + row + "1,i/1.txt,chain,1,0,2,4,1,1,check,4,3,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n", {},
         "FILE:3: column 'planned' is 2 but 3 at line 2 of the same point"},
        {HEADER + "0,i/0.txt,chain,1,0,1,4,1,1,check,4,3,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n" +
             "1,i/1.txt,chain,1,0,1,4,1,1,check,4,3,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n",
         {},
         "FILE: 2 rows of analysis check at shape=chain, delta=1, m=1, utilisation_per_processor=1, but its points "
         "plan 1 instances (column 'planned')"},
        {HEADER + row, {"family", X_UTILISATION_PER_PROCESSOR, false, {}}, "FILE: no column 'family' to group by"},
        {HEADER + row, {"m", X_UTILISATION_PER_PROCESSOR, false, {}},
         "cannot group by 'm': it is a dimension of every chart already (a curve per analysis, a panel per m, a chart "
         "per delta)"},
        {HEADER + row, {"shape", "arcs", false, {}},
         "FILE: no column 'arcs' for the x axis (give utilisation_per_processor or a numeric column such as jobs, "
         "n_jobs, arc_probability, delta, hi_share)"},
        {HEADER + row, {"shape", "shape", false, {}}, "the x axis 'shape' is also the group-by column"},
        {HEADER + row, {"shape", "file", false, {}}, "FILE:2: column 'file' must be a finite number, got 'i/0.txt'"},
        {HEADER + row, {"shape", X_UTILISATION_PER_PROCESSOR, false, {"check", "edf"}},
         "FILE: no analysis 'edf' (the table holds check, load_bound)"},
    };
    for (const Case& c : cases) EXPECT_EQ(aggregateError(c.text, c.options), c.error) << c.text;
}

TEST(ExperimentAggregate, SummaryAsCsvAndMarkdown) {
    const Aggregates a = aggregateText(RESULTS, AggregateOptions{"shape", X_UTILISATION_PER_PROCESSOR, false,
                                                                  {"check", "edf"}});
    const std::string csv = summaryCsv(a);
    // The three lines are the header and the first two points. Made is 3 while found is 2, because
    // an instance without a row is not a lost one. For check, 2 of 2 gives the lower end 2 /
    // 5.841459 = 0.34238, and the weighted value is (1 + 1) / (1 + 1 + 2) = 0.5.
    EXPECT_EQ(firstLines(csv, 3),
              "analysis,shape,delta,m,utilisation_per_processor,planned,made,lost,found,accepted,rejected,timeouts,"
              "errors,ratio_of,ratio,wilson_low,wilson_high,weighted_schedulability\n"
              "check,chain,1,1,1,3,3,0,2,2,0,0,0,P(accept | generated),1,0.34238,1,0.5\n"
              "edf,chain,1,1,1,3,3,0,2,1,1,0,0,P(accept | generated),0.5,0.0945312,0.905469,0.25\n");
    const std::string md = summaryMarkdown(a);
    // Here the second line is the column alignment, so three lines reach only the first point. The
    // bar within the ratio_of text must be escaped, or Markdown would split that cell in two.
    EXPECT_EQ(firstLines(md, 3),
              "| analysis | shape | delta | m | utilisation_per_processor | planned | made | lost | found | accepted | "
              "rejected | timeouts | errors | ratio_of | ratio | wilson_low | wilson_high | weighted_schedulability |\n"
              "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
              "| check | chain | 1 | 1 | 1 | 3 | 3 | 0 | 2 | 2 | 0 | 0 | 0 | P(accept \\| generated) | 1 | 0.34238 | 1 | "
              "0.5 |\n");
    // A point without a verdict has no ratio; with x = delta the x column is delta itself.
    std::string failed = HEADER + "0,i/0.txt,chain,1,0,1,4,1,1,check,,,,,,,,,,,,timeout,,,,1\n";
    // The only row timed out, so nothing is decided: ratio, both interval ends and the weighted
    // value stay empty, which keeps them apart from a true 0.
    EXPECT_EQ(summaryCsv(aggregateText(failed, AggregateOptions{"shape", "delta", false, {"check"}})),
              "analysis,shape,delta,m,planned,made,lost,found,accepted,rejected,timeouts,errors,ratio_of,ratio,"
              "wilson_low,wilson_high,weighted_schedulability\n"
              "check,chain,1,1,1,1,0,1,0,0,1,0,P(accept | generated),,,,\n");
}

// The Markdown summary starts with what wrote the rows and how they were
// run, as the results' .meta records it, and what made the summary.
TEST(ExperimentAggregate, SummaryNamesTheBuildsAndTheRunOptions) {
    TempFolder tmp;
    const std::string path = tmp.write("r.csv", RESULTS);
    // Names the build running this test, so it is computed and not written out; it closes each
    // complete text expected below.
    const std::string self = "- summary by: " + buildText(buildInfo()) + "\n\n";
    // Without a .meta file nothing says how many runs there should be, so the 20 rows are reported
    // as partial; `true` is passed for this table, and `false` once the .meta calls it complete.
    EXPECT_EQ(summaryProvenance(readChartTable(path, true)),
              "- results: `" + path + "` (partial: 20 of an unknown number of runs)\n"
              "- rows written by: not recorded (no " + path + ".meta)\n"
              "- run options: not recorded (no " + path + ".meta)\n" + self);
    ResultsMeta meta;
    meta.manifest_rows = 5;
    meta.total_runs = meta.shard_runs = 20;
    meta.complete = true;
    writeMeta(path, meta);
    // The .meta now exists but holds no provenance, which is worded differently from having no
    // .meta at all. With 20 runs recorded and complete set, the note about partial results is
    // gone.
    EXPECT_EQ(summaryProvenance(readChartTable(path, false)),
              "- results: `" + path + "`\n"
              "- rows written by: not recorded (" + path + ".meta has no such keys)\n"
              "- run options: not recorded (" + path + ".meta has no such keys)\n" + self);
    meta.provenance = {{"tool", "mcexp 1.0.0"},  {"commit", "1a2b3c4;unknown"}, {"build_type", "Release"},
                       {"compiler", "GNU 12.2.0"}, {"analyses", "check,edf"},      {"timeout", "0"},
                       {"workers", "2"},           {"threads", "1"}};
    writeMeta(path, meta);
    // A recorded time limit of 0 is shown as none, and the commit text is passed on with its
    // semicolon.
    EXPECT_EQ(summaryProvenance(readChartTable(path, false)),
              "- results: `" + path + "`\n"
              "- rows written by: mcexp 1.0.0 (commit 1a2b3c4;unknown, Release, GNU 12.2.0)\n"
              "- run options: analyses check,edf; time limit per row: none; workers 2; threads 1\n" + self);
    // Several values joined by semicolons are listed with "or", each translated by itself: 0
    // becomes none, 600 gets its unit, unknown stays. A key that is absent altogether, as threads
    // is after the next line, reads unknown as well.
    meta.provenance["timeout"] = "0;600;unknown";
    meta.provenance.erase("threads");
    writeMeta(path, meta);
    EXPECT_NE(summaryProvenance(readChartTable(path, false))
                  .find("- run options: analyses check,edf; time limit per row: none or 600 s or unknown; workers 2; "
                        "threads unknown\n"),
              std::string::npos);
}

// Every planned instance is accounted for: a point with some instances lost
// (point_failures) and one with all lost (only in the points' record) stand
// in the aggregates, and --lost chooses whether they count as rejections.
TEST(ExperimentAggregate, LostInstancesAndPointsWithNoneMade) {
    // Unlike HEADER this layout has point_failures after planned and no jobs column, so rows
    // written for one do not fit the other.
    const std::string header =
        "index,file,shape,utilisation,point,planned,point_failures,m,delta,analysis,n_jobs,n_arcs,load_engine,"
        "load_lo,load_hi,load_engine_mix,load_mix,sched,deciding,lo_table,hi_table,status,message,cpu_s,peak_kib,"
        "timed_out\n";
    // Point 0 (utilisation 1): 4 planned, 1 lost, 3 made: 2 accepted, 1 rejected. Point 1 (utilisation 2): 4
    // planned, none made; point 2 (fork) is another group, also with none made.
    const std::string results = header +
        "0,i/0.txt,chain,1,0,4,1,1,1,edf,4,3,0.1,0.9,0.5,0.1,0.9,1,,,,ok,,0.1,1,0\n"
        "1,i/1.txt,chain,1,0,4,1,1,1,edf,4,3,0.1,0.9,0.5,0.1,0.9,1,,,,ok,,0.1,1,0\n"
        "2,i/2.txt,chain,1,0,4,1,1,1,edf,4,3,0.1,0.9,0.5,0.1,0.9,0,,,,ok,,0.1,1,0\n";
    // One line per point, where planned is made plus lost: 4 = 3 + 1, 4 = 0 + 4 and 2 = 0 + 2. The
    // last two points have no rows in the results, so their processors, deltas and analyses have
    // to come from here.
    const std::string points =
        "point,shape,utilisation,jobs,planned,made,redraws,lost,why,processors,deltas,analyses\n"
        "0,chain,1,4,4,3,9,1,path too long,1,1,edf\n"
        "1,chain,2,4,4,0,12,4,path too long,1,1,edf\n"
        "2,fork,0.5,5,2,0,6,2,path too long,1,1,edf\n";
    TempFolder tmp;
    const CsvTable table = readCsv(tmp.write("results.csv", results));
    const CsvTable record = readCsv(tmp.write("points.csv", points));
    AggregateOptions options;
    options.analyses = {"edf"};
    Aggregates excluded = aggregate(table, options, &record);
    EXPECT_TRUE(excluded.pointsRecorded);
    EXPECT_EQ(excluded.lostPointsUnplaced, 0);
    // Lost instances are shown but not judged: the first ratio is 2 of the 3 made. The weighted
    // value covers all x points of the group, so chain repeats 0.666667 even on the line where
    // nothing was made, while fork has no verdict at all and leaves it empty.
    EXPECT_EQ(summaryCsv(excluded),
              "analysis,shape,delta,m,utilisation_per_processor,planned,made,lost,found,accepted,rejected,timeouts,"
              "errors,ratio_of,ratio,wilson_low,wilson_high,weighted_schedulability\n"
              "edf,chain,1,1,1,4,3,1,3,2,1,0,0,P(accept | generated),0.666667,0.20766,0.938508,0.666667\n"
              "edf,chain,1,1,2,4,0,4,0,0,0,0,0,P(accept | generated),,,,0.666667\n"
              "edf,fork,1,1,0.5,2,0,2,0,0,0,0,0,P(accept | generated),,,,\n");
    options.lost = LostInstances::REJECTED;
    Aggregates rejected = aggregate(table, options, &record);
    // Checked before the points are indexed below; they are chain at utilisation 1, chain at 2,
    // and fork.
    ASSERT_EQ(rejected.points.size(), 3u);
    // Three verdicts plus the lost instance, so the ratio falls from 2 / 3 to 2 / 4. The points
    // with none made now have a ratio of 0 where they had none before.
    EXPECT_EQ(rejected.points[0].decided(), 4);
    EXPECT_DOUBLE_EQ(*rejected.points[0].ratio(), 0.5);
    EXPECT_EQ(rejected.points[1].decided(), 4);
    EXPECT_DOUBLE_EQ(*rejected.points[1].ratio(), 0);
    EXPECT_DOUBLE_EQ(*rejected.points[2].ratio(), 0);
    // Weighted: 2 accepted at U 1 over 4 x 1 + 4 x 2 planned.
    EXPECT_DOUBLE_EQ(*rejected.weightedOf("edf", "chain", 1, 1)->value(), 2.0 / 12.0);
    // The ratio is no longer limited to the instances that were generated, so the label saying so
    // must not appear on any line.
    EXPECT_EQ(summaryCsv(rejected).find("P(accept | generated)"), std::string::npos);
    // Without the record the lost points vanish, and the caller is told.
    Aggregates without = aggregate(table, options);
    // Only the point with rows remains, even though lost instances still count as rejections: its
    // own loss is known from point_failures, the other two points only from the record.
    EXPECT_EQ(without.points.size(), 1u);
    EXPECT_FALSE(pointsNotes(without).empty());
    // A record without the group-by column cannot place them: counted, not guessed.
    options.groupBy = "file";
    Aggregates unplaced = aggregate(table, options, &record);
    // The results have a file column but the record has none. The two points with none made cannot
    // be given a group, while the first point is placed through its rows and is not counted here.
    EXPECT_EQ(unplaced.lostPointsUnplaced, 2);
    ASSERT_EQ(pointsNotes(unplaced).size(), 1u);
}
