#include <gtest/gtest.h>

#include "experiment/compare.h"
#include "experiment_test_util.h"
#include "io/csv.h"

using namespace Experiment;
using IO::readCsv;

// The exact McNemar p-value against the binomial sums done by hand (in
// integers): two-sided, from the smaller discordant count.
TEST(ExperimentCompare, ExactMcNemarAgainstBinomialSums) {
    struct Case {
        long long b, c;
        double p;
    } cases[] = {
        {1, 9, 22.0 / 1024},          // 2 (1 + 10) / 2^10
        {9, 1, 22.0 / 1024},          // symmetric
        {0, 5, 2.0 / 32},
        {3, 3, 1},                    // 2 x 42 / 64 > 1: capped
        {2, 1, 1},
        {0, 0, 1},                    // no discordant pair: no evidence
        {20, 40, 0.01348929373119186},
        {150, 210, 0.0018340074170964875},
    };
    for (const Case& c : cases) EXPECT_NEAR(mcnemarExact(c.b, c.c), c.p, 1e-12 * c.p + 1e-300) << c.b << "/" << c.c;
    // Far in the tail the value stays a positive double, not 0 or nan.
    const double tiny = mcnemarExact(0, 1000);
    EXPECT_GT(tiny, 0);
    EXPECT_LT(tiny, 1e-290);
}

// Pairs per group and overall: a run decided by only one analysis is
// unpaired, never a discordant pair; the tables name the analyses.
TEST(ExperimentCompare, PairedTablePerPointAndOverall) {
    const std::string results =
        "index,point,m,delta,analysis,sched,status\n"
        "0,0,1,1,tables,1,ok\n0,0,1,1,edf_ds,1,ok\n"
        "1,0,1,1,tables,0,ok\n1,0,1,1,edf_ds,1,ok\n"
        "2,0,1,1,tables,0,ok\n2,0,1,1,edf_ds,1,ok\n"
        "3,1,1,1,tables,0,ok\n3,1,1,1,edf_ds,0,ok\n"
        "4,1,1,1,tables,,timeout\n4,1,1,1,edf_ds,1,ok\n"
        "4,1,2,1,tables,1,ok\n4,1,2,1,edf_ds,0,ok\n"
        "5,1,1,1,check,1,ok\n";
    TempFolder tmp;
    const IO::CsvTable t = readCsv(tmp.write("results.csv", results));
    const Comparison c = compareAnalyses(t, "tables", "edf_ds");
    EXPECT_EQ(comparisonCsv(c),
              "point,delta,m,pairs,both,only_tables,only_edf_ds,neither,unpaired,p_value\n"
              "0,1,1,3,1,0,2,0,0,0.5\n"
              "1,1,1,1,0,0,0,1,1,1\n"
              "1,1,2,1,0,1,0,0,0,1\n"
              "all,,,5,1,1,2,1,1,1\n");
    const std::string md = comparisonMarkdown(c);
    EXPECT_EQ(md.substr(0, md.find('\n', md.find('\n') + 1) + 1),
              "| point | delta | m | pairs | both | only_tables | only_edf_ds | neither | unpaired | p_value |\n"
              "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    EXPECT_NE(md.find("| all |  |  | 5 | 1 | 1 | 2 | 1 | 1 | 1 |\n"), std::string::npos) << md;
    // Grouped by another column; refused inputs are named.
    EXPECT_EQ(compareAnalyses(t, "edf_ds", "tables", "index").groups.size(), 6u);
    auto error = [&](const std::string& a, const std::string& b, const std::string& by) {
        try {
            compareAnalyses(t, a, b, by);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_NE(error("tables", "nope", "point").find("no rows of analysis 'nope'"), std::string::npos);
    EXPECT_NE(error("tables", "tables", "point").find("two different analyses"), std::string::npos);
    EXPECT_NE(error("tables", "edf_ds", "shape").find("no column 'shape'"), std::string::npos);
    EXPECT_NE(error("tables", "edf_ds", "m").find("cannot compare by 'm'"), std::string::npos);
}
