// `mcexp compare`: two analyses of one results table, instance by instance.
//
// Marginal acceptance ratios with overlapping intervals say little about
// two analyses run on the same instances; the paired table does. A pair is
// one run (index, m, delta) that both analyses decided (status ok): both
// accept, only A, only B, or both reject. Runs that either analysis did not
// decide (timeout, error, or no row) are counted apart as unpaired.
//
// The exact McNemar test on the discordant pairs (only A = b, only B = c):
// under the hypothesis that both analyses accept alike, b is binomial with
// n = b + c trials and p = 1/2; the two-sided p-value is
// min(1, 2 x P(X <= min(b, c))), 1 when n = 0.
//
// The pairs are counted per group (the value of the --by column, then delta
// and m; by default the grid point) and overall.
//
// Errors: Error (error.h) naming the file and line where there is one.
#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "../io/csv.h"

namespace Experiment {

struct PairedCounts {
    std::string group;  // the --by value; "all" overall
    int delta = 0, m = 0;  // 0 overall
    long long both = 0, onlyA = 0, onlyB = 0, neither = 0;
    long long unpaired = 0;  // runs of the group that one analysis or both did not decide

    long long pairs() const { return both + onlyA + onlyB + neither; }
    // The exact McNemar p-value of the discordant pairs.
    double pValue() const;
};

// The two-sided exact binomial p-value of b successes in b + c trials at
// p = 1/2: min(1, 2 P(X <= min(b, c))); 1 for no trials. Exact in doubles
// (log-space sums) for any count.
double mcnemarExact(long long b, long long c);

struct Comparison {
    std::string a, b, by;
    std::vector<PairedCounts> groups;  // by group value (first appearance), delta, m
    PairedCounts overall;
};

// Pairs the rows of analyses `a` and `b` of `results`. `by` names the column
// that groups the pairs (default "point"; any column but analysis, m and
// delta). Throws Error for an analysis the table does not hold, a missing
// column, a and b the same, a row whose key or verdict is malformed.
Comparison compareAnalyses(const IO::CsvTable& results, const std::string& a, const std::string& b,
                           const std::string& by = "point");

// The comparison as a table: BY, delta, m, pairs, both, only_A, only_B,
// neither, unpaired, p_value (the analyses' names in the header: only_<a>,
// only_<b>), one line per group, then the overall line (BY "all", delta and
// m empty). CSV or Markdown.
std::string comparisonCsv(const Comparison& c);
std::string comparisonMarkdown(const Comparison& c);

}  // namespace Experiment
