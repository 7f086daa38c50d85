// Acceptance aggregates of a results table: the one computation behind
// `mcexp plot` and `mcexp summary`.
//
// A results row is one analysis of one instance on m processors with engine
// time delta; its key (index, m, delta, analysis) appears once. A table
// without an `analysis` column is read as if every row had analysis `check`.
// Unless the table holds rows of an analysis named `load_bound`, one is
// derived per (index, m, delta) from the loads of the instance's first row
// with status ok (loadBoundAccepts, load_bound.h); without such a row it
// takes that instance's status (timeout, else error).
//
// Rows are aggregated per (analysis, group, delta, m, x):
//   group  the text of the group-by column (any results column but
//          analysis, m and delta; default `shape`);
//   x      utilisation / m (X_UTILISATION_PER_PROCESSOR, the default) or the
//          value of any numeric column (jobs, n_jobs, arc_probability,
//          delta, hi_share, ...); a row whose x field is empty (a parameter
//          its shape does not have) is left out and counted.
// Per aggregate:
//   made, lost  instances generated and not generated at its points;
//   found     rows (instances) in the table;
//   planned   the instances planned at its points: the `planned` column of
//             one row per distinct point (the `point` column, else the
//             generation parameters) summed; `found` without that column;
//   accepted  status ok and sched 1 (with requireTables, a row that has time
//             tables, i.e. any `check` row or a row with them filled in,
//             also needs lo_table = hi_table = 1);
//   rejected  status ok and not accepted;
//   timeouts, errors: status timeout, error; never counted as rejections.
// The acceptance ratio is accepted / (accepted + rejected), with its Wilson
// score interval at 95%. Per (analysis, group, delta, m) the weighted
// schedulability is sum(U_i * accepted_i) / sum(U_i) over the rows with a
// verdict, U_i = utilisation / m of row i.
//
// Errors: Error (error.h), naming the file and line where there is one.
// O(rows log rows).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "error.h"
#include "results.h"
#include "../io/csv.h"

namespace Experiment {

// The name of the default x axis: the manifest's utilisation over m.
extern const char* const X_UTILISATION_PER_PROCESSOR;
// The analysis derived from the loads when a table has none of that name.
extern const char* const LOAD_BOUND_ANALYSIS;

struct Interval {
    double low = 0, high = 0;
};
// The Wilson score interval at 95% for k successes in n trials (0 <= k <= n, n > 0).
Interval wilson95(long long k, long long n);

// What an instance that was planned but not generated (lost) counts as.
enum class LostInstances {
    EXCLUDED,  // left out: the ratio is P(accept | generated)
    REJECTED,  // a rejection: the ratio is P(accept) over the instances planned
};
// The ratio's name in charts and summaries: "P(accept | generated)" or "P(accept)".
std::string ratioName(LostInstances lost);
// "lost" and "excluded" or "rejected" as the options name them.
std::string lostName(LostInstances lost);

struct AggregateOptions {
    std::string groupBy = "shape";
    std::string x = X_UTILISATION_PER_PROCESSOR;
    bool requireTables = false;
    std::vector<std::string> analyses;  // the analyses to keep, in this order; empty: all
    LostInstances lost = LostInstances::EXCLUDED;
};

struct AggregatePoint {
    std::string analysis, group;
    int delta = 0, m = 0;
    double x = 0;
    long long planned = 0, made = 0, found = 0, accepted = 0, rejected = 0, timeouts = 0, errors = 0;
    long long lost = 0;  // planned - made: instances not generated
    bool lostRejected = false;  // lost instances count as rejections (LostInstances::REJECTED)

    // Instances with a verdict: accepted and rejected, and the lost ones when they count as rejections.
    long long decided() const { return accepted + rejected + (lostRejected ? lost : 0); }
    // accepted / decided; none when no row has a verdict.
    std::optional<double> ratio() const;
    std::optional<Interval> interval() const;
};

struct WeightedSchedulability {
    std::string analysis, group;
    int delta = 0, m = 0;
    double acceptedWeight = 0, totalWeight = 0;  // sum U_i * accepted_i, sum U_i

    std::optional<double> value() const;
};

struct Aggregates {
    AggregateOptions options;
    std::vector<std::string> analyses;  // in the order of the options, else of first appearance; load_bound last
    std::vector<std::string> groups;    // in the order of first appearance
    // Ordered by group (as in `groups`), delta, m, x, analysis (as in `analyses`),
    // so the analyses of one point stand together.
    std::vector<AggregatePoint> points;
    // Ordered by group, delta, m, analysis.
    std::vector<WeightedSchedulability> weighted;
    // The position in `weighted` of (analysis, group, delta, m).
    std::map<std::tuple<std::string, std::string, int, int>, std::size_t> weightedIndex;
    long long rowsWithoutX = 0;  // left out: the x field is empty
    bool pointsRecorded = false;  // the grid points' record was given
    // Points of the record with no instance made that could not be placed: the
    // record lacks the group-by or the x column (or its value).
    long long lostPointsUnplaced = 0;

    // The weighted schedulability of (analysis, group, delta, m); none when
    // absent. O(log weighted).
    const WeightedSchedulability* weightedOf(const std::string& analysis, const std::string& group, int delta,
                                             int m) const;
};

// Aggregates the rows of `results` (read by IO::readCsv). Throws Error for
// options the table cannot serve (a missing column, a group-by that is a
// dimension already, an analysis it does not hold) and, naming file and line,
// for a row that is not what a results row must be: a key that is not a
// number or appears twice, status other than ok/error/timeout, sched not 1 or
// 0 in a row with status ok, an analysis name with characters other than
// letters, digits, '_' and '-', numbers that are not finite, a `planned`
// that differs within a point or is below the instances found.
//
// `points`, when given, is the grid points' record of `mcexp gen`
// (points.csv beside the manifest): its points with no instance made, which
// leave no results row, become aggregates of their own (found 0, every
// planned instance lost) for every analysis, engine time and processor
// count of the table, so no point of the grid vanishes. Lost instances of a
// point with rows are known from the rows' `point_failures`.
Aggregates aggregate(const IO::CsvTable& results, const AggregateOptions& options,
                     const IO::CsvTable* points = nullptr);

// The grid points' record that belongs to a results table: `explicitPath`
// when not empty (Error when it cannot be read), else points.csv beside the
// manifest its .meta names (taken as given, then relative to the results'
// folder); none when there is no such file.
std::optional<IO::CsvTable> readPointsRecord(const std::string& resultsPath, const std::string& explicitPath);

// A results table ready to aggregate, and what is missing from it.
struct ChartTable {
    std::string path;
    IO::CsvTable table;
    std::string partialNote;  // " (partial: N of M runs)" when not known to be complete, else ""
    std::optional<ResultsMeta> meta;  // its .meta, when there is one
};
// Reads `path` and refuses (Error) an unreadable or malformed file, one
// without rows, one holding a run twice, and, unless `partial`, a table not
// known to be complete: without its .meta, of a run that has not finished, of
// one shard, or with another number of rows than its run wrote.
ChartTable readChartTable(const std::string& path, bool partial);

// What a caller should tell about the points' record: none was found, or
// points with no instance made could not be placed.
std::vector<std::string> pointsNotes(const Aggregates& a);

// The aggregates as a table: one line per point with the columns
// analysis, GROUP, delta, m, X (left out when X is m or delta), planned,
// made, lost, found, accepted, rejected, timeouts, errors, ratio_of
// (ratioName), ratio, wilson_low,
// wilson_high, weighted_schedulability (of the point's analysis, group,
// delta and m); numbers in the stream's default format, empty when undefined.
std::string summaryCsv(const Aggregates& a);
std::string summaryMarkdown(const Aggregates& a);

// The lines a Markdown summary starts with, a list: the results table, the
// build that wrote its rows and the run's options (from its .meta; "not
// recorded" when it has none), and the build that made the summary; then an
// empty line. The CSV summary has none: it stays a plain table for CSV
// readers, and the results' .meta holds its provenance.
std::string summaryProvenance(const ChartTable& table);

}  // namespace Experiment
