/*
 * Turns a table of analysis results into acceptance counts, ratios and weighted sums, and writes
 * them as CSV or Markdown. readChartTable loads the results and refuses an incomplete table unless
 * a partial one is allowed; readPointsRecord finds the record of grid points, which also covers
 * points that left no rows. aggregate then works in passes: it checks rows into records, derives
 * the load bound, counts, adds the lost points and totals the shares. The summary writers only
 * read the resulting Aggregates, and their header and rows must stay in step.
 */
#include "experiment/aggregate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <sys/stat.h>

#include "experiment/build_info.h"
#include "experiment/gen.h"
#include "experiment/load_bound.h"
#include "experiment/results.h"
#include "io/files.h"

namespace Experiment {

using IO::CsvTable;

// Not a column of the table: when chosen as the x axis, aggregate computes each row's utilisation
// divided by m.
const char* const X_UTILISATION_PER_PROCESSOR = "utilisation_per_processor";
// The name given to records that aggregate derives from the load columns. A table that already has
// rows of this analysis keeps them and gets no derived ones.
const char* const LOAD_BOUND_ANALYSIS = "load_bound";

namespace {

// The analysis of a table written before results had an `analysis` column.
const char* const DEFAULT_ANALYSIS = "check";

// Columns that name a grid point when the table has no `point` column.
const char* const POINT_PARAMETERS[] = {"shape",     "layers",    "width",     "arcs_per_job", "arc_probability",
                                        "stages",    "branches",  "tiles",     "size",         "points",
                                        "utilisation", "hi_share", "hi_factor", "slack",       "horizon",
                                        "max_job_utilisation"};

// A finite number: "nan", "inf" and values beyond the range of a double
// (which strtod gives as infinite) are not.
bool parseDouble(const std::string& s, double* v) {
    // strtod on an empty text converts nothing and leaves end at the terminator, so without this
    // test "" would pass as 0.
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(s.c_str(), &end);
    // The end test refuses trailing text such as "0.5x". *v has been written even when the result
    // is false, so callers must not use it then.
    return *end == '\0' && std::isfinite(*v);
}

// Uses the stream's default of six significant digits: 0.123456789 is written as 0.123457.
// Grouping uses the double itself, so this rounding affects printed text only.
std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// An absent value becomes an empty cell, which keeps "nothing decided" apart from a ratio of 0.
std::string optionalNumber(const std::optional<double>& v) { return v ? number(*v) : std::string(); }

bool validAnalysisName(const std::string& name) {
    if (name.empty()) return false;
    // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte can be.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

// The fields of one table the aggregation reads, checked row by row.
class RowReader {
public:
    explicit RowReader(const CsvTable& t) : t_(t) {}

    // The row is a position in t_.rows, translated to its line in the file for the message. Being
    // noreturn, it lets the callers use their parsed value straight after the check.
    [[noreturn]] void bad(std::size_t r, const std::string& column, const std::string& what) const {
        throw Error(t_.path + ":" + std::to_string(t_.lines[r]) + ": column '" + column + "' " + what + ", got '" +
                    t_.rows[r][t_.column(column)] + "'");
    }
    const std::string& text(std::size_t r, std::size_t column) const { return t_.rows[r][column]; }
    // The bound is inclusive: with least 1, a value of 1 passes and 0 is refused. For m this is
    // what keeps the later divisions of utilisation by m from dividing by zero.
    int integer(std::size_t r, const std::string& column, int least) const {
        std::optional<int> v = IO::parseInt(t_.rows[r][t_.column(column)]);
        if (!v) bad(r, column, "must be an integer");
        if (*v < least) bad(r, column, "must be at least " + std::to_string(least));
        return *v;
    }
    double finite(std::size_t r, const std::string& column) const {
        double v;
        if (!parseDouble(t_.rows[r][t_.column(column)], &v)) bad(r, column, "must be a finite number");
        return v;
    }
    // Empty or a finite number.
    void optionalFinite(std::size_t r, const std::string& column) const {
        double v;
        const std::string& s = t_.rows[r][t_.column(column)];
        if (!s.empty() && !parseDouble(s, &v)) bad(r, column, "must be empty or a finite number");
    }
    // One of `allowed`.
    void oneOf(std::size_t r, const std::string& column, const std::set<std::string>& allowed,
               const std::string& what) const {
        if (!allowed.count(t_.rows[r][t_.column(column)])) bad(r, column, "must be " + what);
    }

private:
    // A reference, not a copy: the table must outlive the reader.
    const CsvTable& t_;
};

bool hasColumn(const CsvTable& t, const std::string& name) {
    return std::find(t.header.begin(), t.header.end(), name) != t.header.end();
}

// The analysis of row r ("check" without the column).
std::string analysisOf(const CsvTable& t, std::size_t r, std::optional<std::size_t> column) {
    return column ? t.rows[r][*column] : std::string(DEFAULT_ANALYSIS);
}

// Tests for the column before asking for its position, so that absence is an ordinary result for
// columns a table may lack.
std::optional<std::size_t> optionalColumn(const CsvTable& t, const std::string& name) {
    if (!hasColumn(t, name)) return std::nullopt;
    return t.column(name);
}

// Refuses a run (index, m, delta, analysis) that appears twice.
void checkRunsOnce(const CsvTable& t) {
    const RowReader rows(t);
    const std::optional<std::size_t> analysis = optionalColumn(t, "analysis");
    std::map<std::tuple<int, int, int, std::string>, int> seen;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const int index = rows.integer(r, "index", 0), m = rows.integer(r, "m", 1), delta = rows.integer(r, "delta", 0);
        const std::string a = analysisOf(t, r, analysis);
        if (!validAnalysisName(a)) rows.bad(r, "analysis", "must be a name of letters, digits, '_' and '-'");
        // The map holds the line of the first row with each key. emplace leaves an existing entry
        // alone, so on a duplicate `at` still gives the earlier line for the message.
        auto [at, fresh] = seen.emplace(std::make_tuple(index, m, delta, a), t.lines[r]);
        if (!fresh)
            throw Error(t.path + ":" + std::to_string(t.lines[r]) + ": row index=" + std::to_string(index) +
                        " m=" + std::to_string(m) + " delta=" + std::to_string(delta) + " analysis=" + a +
                        " is also at " + t.path + ":" +
                        std::to_string(at->second) + " (duplicated row)");
    }
}

// Timeouts and errors are kept apart from rejections: aggregate counts them separately and gives
// them no weight in either weighted sum.
enum class Outcome { ACCEPTED, REJECTED, TIMEOUT, ERROR };

// One row as the aggregation sees it (also a derived load-bound row).
struct Record {
    std::size_t analysis = 0, group = 0;  // positions in the orders kept
    int delta = 0, m = 0;
    // The weight is utilisation / m whatever the x axis is; the two are equal only when that is
    // the chosen axis.
    double x = 0, weight = 0;
    Outcome outcome = Outcome::ERROR;
    std::string point;              // identifies the grid point
    std::optional<long long> planned;
    std::optional<long long> lost;  // the point's instances not generated
    int line = 0;
};

// The status wins over the verdict: a timeout row with sched 1 stays a timeout. Any other status
// text is taken as ok, so the status must have been checked before.
Outcome outcomeOf(const std::string& status, bool accepted) {
    if (status == "timeout") return Outcome::TIMEOUT;
    if (status == "error") return Outcome::ERROR;
    return accepted ? Outcome::ACCEPTED : Outcome::REJECTED;
}

// What one grid point adds to an aggregate once, however many rows it has.
struct PointShare {
    long long planned = 0, lost = 0;
    double weight = 0;  // utilisation / m of its instances
};

// An aggregate under construction. Planned and lost counts are repeated on every row of a grid
// point, so they are held per point and summed at the end: two rows that both say planned 100 add
// 100, not 200.
struct Accumulator {
    AggregatePoint point;
    std::map<std::string, PointShare> byPoint;
};

}  // namespace

// The label names what the ratio is conditioned on, because the same counts give another ratio
// when lost instances count as rejected.
std::string ratioName(LostInstances lost) {
    return lost == LostInstances::REJECTED ? "P(accept)" : "P(accept | generated)";
}

std::string lostName(LostInstances lost) { return lost == LostInstances::REJECTED ? "rejected" : "excluded"; }

// The Wilson score interval for k successes in n trials. n must be above 0, since p divides by it.
// For k = 5 and n = 10 the centre is 0.5 and the half width about 0.263, giving about [0.237,
// 0.763]. The width does not collapse at the ends: k = 0 and n = 10 give about [0, 0.278].
Interval wilson95(long long k, long long n) {
    const double z = 1.959963984540054;  // the 97.5% quantile of the standard normal
    const double nn = static_cast<double>(n), p = static_cast<double>(k) / nn, z2 = z * z;
    // The added term pulls the centre towards one half, more strongly for small n: k = 0 and n =
    // 10 give about 0.139 rather than 0.
    const double centre = (p + z2 / (2 * nn)) / (1 + z2 / nn);
    const double half = z / (1 + z2 / nn) * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn));
    // At k = 0 (k = n) the low (high) bound is exactly 0 (1); rounding would
    // leave it a hair off (1.38778e-17), so it is set, and the others clamped.
    return Interval{k == 0 ? 0.0 : std::max(0.0, centre - half), k == n ? 1.0 : std::min(1.0, centre + half)};
}

// With nothing decided there is no ratio, rather than a ratio of 0 that would look like total
// rejection.
std::optional<double> AggregatePoint::ratio() const {
    if (decided() == 0) return std::nullopt;
    return static_cast<double>(accepted) / static_cast<double>(decided());
}

std::optional<Interval> AggregatePoint::interval() const {
    // wilson95 divides by n, so the empty case has to be caught here.
    if (decided() == 0) return std::nullopt;
    return wilson95(accepted, decided());
}

// Instances with a higher utilisation per processor count for more. One accepted at weight 0.5 and
// one rejected at 0.75 give 0.5 / 1.25 = 0.4, where the plain ratio is 0.5. A total of 0, as when
// every row timed out, gives no value.
std::optional<double> WeightedSchedulability::value() const {
    if (totalWeight <= 0) return std::nullopt;
    return acceptedWeight / totalWeight;
}

// The pointer leads into the weighted vector of this object, so it is valid only while the object
// lives and that vector is not changed. Null means no such combination was seen.
const WeightedSchedulability* Aggregates::weightedOf(const std::string& analysis, const std::string& group,
                                                     int delta, int m) const {
    auto at = weightedIndex.find(std::make_tuple(analysis, group, delta, m));
    return at == weightedIndex.end() ? nullptr : &weighted[at->second];
}

// The order of the passes matters: the choice of columns, duplicates and every row are checked
// before counting starts, and shares are totalled only when all points are in. Any Error leaves
// the caller without a result. A null pointsRecord means that points without rows are not
// considered.
Aggregates aggregate(const CsvTable& t, const AggregateOptions& options, const CsvTable* pointsRecord) {
    Aggregates out;
    out.options = options;
    const std::string& groupBy = options.groupBy;
    const bool xIsUtilisation = options.x == X_UTILISATION_PER_PROCESSOR;
    if (groupBy == "analysis" || groupBy == "m" || groupBy == "delta")
        throw Error("cannot group by '" + groupBy +
                    "': it is a dimension of every chart already (a curve per analysis, a panel per m, a chart per "
                    "delta)");
    if (!hasColumn(t, groupBy)) throw Error(t.path + ": no column '" + groupBy + "' to group by");
    if (options.x == groupBy) throw Error("the x axis '" + options.x + "' is also the group-by column");
    if (!xIsUtilisation && !hasColumn(t, options.x))
        throw Error(t.path + ": no column '" + options.x + "' for the x axis (give " + X_UTILISATION_PER_PROCESSOR +
                    " or a numeric column such as jobs, n_jobs, arc_probability, delta, hi_share)");
    checkRunsOnce(t);

    const RowReader rows(t);
    const std::size_t status = t.column("status"), sched = t.column("sched");
    const std::size_t loTable = t.column("lo_table"), hiTable = t.column("hi_table");
    const std::size_t loadEngine = t.column("load_engine"), loadLo = t.column("load_lo");
    const std::size_t group = t.column(groupBy);
    const std::optional<std::size_t> analysisColumn = optionalColumn(t, "analysis");
    // Without a value only when x is the computed utilisation; otherwise the check above has shown
    // that the column exists, so the row loop may dereference it.
    const std::optional<std::size_t> xColumn = xIsUtilisation ? std::nullopt : optionalColumn(t, options.x);
    const std::optional<std::size_t> plannedColumn = optionalColumn(t, "planned");
    const std::optional<std::size_t> failuresColumn = optionalColumn(t, "point_failures");
    std::vector<std::size_t> pointColumns;
    if (hasColumn(t, "point")) {
        // A point column identifies the grid point alone. Without it, the parameter columns that
        // are present are joined, and rows alike in all of them count as one point.
        pointColumns.push_back(t.column("point"));
    } else {
        for (const char* name : POINT_PARAMETERS)
            if (hasColumn(t, name)) pointColumns.push_back(t.column(name));
    }

    // Orders of first appearance.
    std::vector<std::string> analysesSeen;
    std::map<std::string, std::size_t> groupPos;
    auto groupOf = [&](const std::string& value) {
        // The current size is offered as the position and the name is pushed only if it was new,
        // which keeps map positions and out.groups in step. Values a, b, a get 0, 1, 0.
        auto [it, fresh] = groupPos.emplace(value, out.groups.size());
        if (fresh) out.groups.push_back(value);
        return it->second;
    };

    // Every row is checked before anything is counted.
    std::vector<Record> records;
    // Runs parallel to records: entry i names the analysis of record i, so every push to one needs
    // a push to the other.
    std::vector<std::string> recordAnalysis;
    records.reserve(t.rows.size());
    // Per instance run (index, m, delta), for the derived bound: its first
    // record and the verdict of the loads of its first row with status ok.
    struct Instance {
        // Stays empty while the run has had only rows without an x value; such a run gets no
        // derived record.
        std::optional<Record> first;
        bool fromOk = false;
        std::string status;
        bool accepted = false;
    };
    std::map<std::tuple<int, int, int>, Instance> instances;
    std::set<std::string> pointsSeen;           // the points that have rows
    std::set<std::pair<int, int>> runsSeen;     // the (delta, m) of the rows
    // The map sorts by key, so the order of first appearance is kept separately for the derived
    // records.
    std::vector<std::tuple<int, int, int>> instanceOrder;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::vector<std::string>& row = t.rows[r];
        Record rec;
        rec.line = t.lines[r];
        const int index = rows.integer(r, "index", 0);
        rec.m = rows.integer(r, "m", 1);
        rec.delta = rows.integer(r, "delta", 0);
        const double u = rows.finite(r, "utilisation");
        rec.weight = u / rec.m;
        rows.oneOf(r, "status", {"ok", "error", "timeout"}, "ok, error or timeout");
        // A row that ended in an error or timeout may have no verdict; one that finished must have
        // it.
        if (row[status] == "ok")
            rows.oneOf(r, "sched", {"1", "0"}, "1 or 0 in a row with status ok");
        else
            rows.oneOf(r, "sched", {"1", "0", ""}, "1, 0 or empty");
        rows.oneOf(r, "lo_table", {"1", "0", ""}, "1, 0 or empty");
        rows.oneOf(r, "hi_table", {"1", "0", ""}, "1, 0 or empty");
        rows.optionalFinite(r, "load_engine");
        rows.optionalFinite(r, "load_lo");
        const std::string analysis = analysisOf(t, r, analysisColumn);
        bool hasX = true;
        if (xIsUtilisation) {
            rec.x = rec.weight;
        } else if (row[*xColumn].empty()) {
            // An empty x cell is not an error: the row is left out of the counts and reported
            // through rowsWithoutX. Text that is no number is still refused.
            hasX = false;
        } else {
            rec.x = rows.finite(r, options.x);
        }
        if (plannedColumn) {
            const std::optional<long long> planned = IO::parseLong(row[*plannedColumn]);
            if (!planned || *planned < 1) rows.bad(r, "planned", "must be a positive integer");
            rec.planned = planned;
            if (failuresColumn) {
                const std::optional<long long> lost = IO::parseLong(row[*failuresColumn]);
                // Lost must be below planned because this row itself shows that at least one
                // instance of the point was made. Points that lost everything have no rows and
                // come from the points record.
                if (!lost || *lost < 0 || *lost >= *planned)
                    rows.bad(r, "point_failures", "must be a count below the point's planned instances");
                rec.lost = lost;
            }
        }
        // The separator keeps cells "1", "23" apart from "12", "3". The trailing comma is part of
        // the identifier, and the lookup from the points record must add it too.
        for (std::size_t c : pointColumns) rec.point += row[c] + ",";

        // For "check", blank table cells count as missing. For other analyses two blank cells mean
        // that no tables are expected, but once either is filled both must be "1". The result
        // matters only under requireTables.
        const bool tablesMissing = (analysis == DEFAULT_ANALYSIS || !row[loTable].empty() || !row[hiTable].empty()) &&
                                   (row[loTable] != "1" || row[hiTable] != "1");
        const bool accepted = row[sched] == "1" && !(options.requireTables && tablesMissing);
        rec.outcome = outcomeOf(row[status], accepted);
        if (std::find(analysesSeen.begin(), analysesSeen.end(), analysis) == analysesSeen.end())
            analysesSeen.push_back(analysis);

        // Noted before rows without x are skipped, so that a point with such rows is not later
        // taken for one that has none.
        pointsSeen.insert(rec.point);
        runsSeen.emplace(rec.delta, rec.m);
        const auto key = std::make_tuple(index, rec.m, rec.delta);
        auto [inst, fresh] = instances.emplace(key, Instance{});
        Instance& in = inst->second;
        if (fresh) {
            instanceOrder.push_back(key);
            in.status = row[status];
        }
        // The rows of one run under several analyses share one load verdict. The first ok row
        // settles it; until then a timeout outranks an error. Statuses error, timeout, ok give ok
        // with that last row's loads, while timeout, error stay a timeout.
        if (!in.fromOk && row[status] == "ok") {
            in.fromOk = true;
            in.status = "ok";
            in.accepted = loadBoundAccepts(row[loadEngine], row[loadLo], rec.m);
        } else if (!in.fromOk && row[status] == "timeout") {
            in.status = "timeout";
        }
        if (!hasX) {
            ++out.rowsWithoutX;
            continue;
        }
        // Registered only for rows that have an x value, so a group whose rows are all skipped
        // here does not appear on their account.
        rec.group = groupOf(row[group]);
        if (!in.first) in.first = rec;
        records.push_back(rec);
        recordAnalysis.push_back(analysis);
    }
    // The derived load bound: one row per instance run.
    if (std::find(analysesSeen.begin(), analysesSeen.end(), LOAD_BOUND_ANALYSIS) == analysesSeen.end()) {
        analysesSeen.push_back(LOAD_BOUND_ANALYSIS);
        // The copied record brings the run's group, point, x, weight and planned count; only the
        // outcome is replaced. The derived analysis is thus counted over the same runs as the
        // others.
        for (const auto& key : instanceOrder) {
            const Instance& in = instances[key];
            if (!in.first) continue;  // no row of it has an x value
            Record rec = *in.first;
            rec.outcome = outcomeOf(in.status, in.accepted);
            records.push_back(rec);
            recordAnalysis.push_back(LOAD_BOUND_ANALYSIS);
        }
    }

    // The analyses kept, in order.
    if (options.analyses.empty()) {
        out.analyses = analysesSeen;
    } else {
        for (const std::string& a : options.analyses) {
            if (std::find(analysesSeen.begin(), analysesSeen.end(), a) == analysesSeen.end()) {
                std::string held;
                for (const std::string& s : analysesSeen) held += (held.empty() ? "" : ", ") + s;
                throw Error(t.path + ": no analysis '" + a + "' (the table holds " + held + ")");
            }
            // Requested names keep the order in which they were given, and a repeated name is kept
            // once, so each analysis has a single position.
            if (std::find(out.analyses.begin(), out.analyses.end(), a) == out.analyses.end())
                out.analyses.push_back(a);
        }
    }
    std::map<std::string, std::size_t> analysisPos;
    for (std::size_t i = 0; i < out.analyses.size(); ++i) analysisPos[out.analyses[i]] = i;

    std::map<std::string, std::pair<long long, int>> plannedOfPoint;  // planned, line
    // The key order, group, delta, m, x and then analysis, is also the order of out.points. x is
    // compared as an exact double, so values that differ only by rounding form separate points.
    std::map<std::tuple<std::size_t, int, int, double, std::size_t>, Accumulator> points;
    std::map<std::tuple<std::size_t, int, int, std::size_t>, WeightedSchedulability> weighted;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& rec = records[i];
        // Tested before the analysis filter, so contradictory planned counts are refused even when
        // one of the rows belongs to an analysis that is not kept.
        if (rec.planned) {
            auto [p, fresh] = plannedOfPoint.emplace(rec.point, std::make_pair(*rec.planned, rec.line));
            if (!fresh && p->second.first != *rec.planned)
                throw Error(t.path + ":" + std::to_string(rec.line) + ": column 'planned' is " +
                            std::to_string(*rec.planned) + " but " + std::to_string(p->second.first) + " at line " +
                            std::to_string(p->second.second) + " of the same point");
        }
        auto a = analysisPos.find(recordAnalysis[i]);
        if (a == analysisPos.end()) continue;
        Accumulator& acc = points[std::make_tuple(rec.group, rec.delta, rec.m, rec.x, a->second)];
        AggregatePoint& p = acc.point;
        if (p.found == 0) {
            p.analysis = recordAnalysis[i];
            p.group = out.groups[rec.group];
            p.delta = rec.delta;
            p.m = rec.m;
            p.x = rec.x;
        }
        ++p.found;
        // Without a planned count a point plans the instances found.
        PointShare& share = acc.byPoint[rec.point];
        // A recorded count is assigned again by each row and stays the same; without one the count
        // grows by one per row, so planned ends equal to found.
        share.planned = rec.planned ? *rec.planned : share.planned + 1;
        share.lost = rec.lost.value_or(0);
        share.weight = rec.weight;
        // The key has no x: one weighted value covers the whole curve of an analysis at a given
        // group, delta and m.
        WeightedSchedulability& w = weighted[std::make_tuple(rec.group, rec.delta, rec.m, a->second)];
        w.analysis = p.analysis;
        w.group = p.group;
        w.delta = rec.delta;
        w.m = rec.m;
        switch (rec.outcome) {
            case Outcome::ACCEPTED:
                ++p.accepted;
                w.acceptedWeight += rec.weight;
                w.totalWeight += rec.weight;
                break;
            case Outcome::REJECTED:
                ++p.rejected;
                w.totalWeight += rec.weight;
                break;
            case Outcome::TIMEOUT:
                ++p.timeouts;
                break;
            case Outcome::ERROR:
                ++p.errors;
                break;
        }
    }
    if (pointsRecord) {
        // The points with no instance made have no rows: each becomes an
        // aggregate of lost instances at every run (delta, m) of the table.
        out.pointsRecorded = true;
        const CsvTable& pr = *pointsRecord;
        const RowReader prow(pr);
        // Placing a lost point needs its identifier to be comparable, hence a point column in the
        // results too, and its group and x value to be known from the record.
        const bool placeable = hasColumn(t, "point") && hasColumn(pr, groupBy) &&
                               (xIsUtilisation || options.x == "m" || options.x == "delta" || hasColumn(pr, options.x));
        for (std::size_t r = 0; r < pr.rows.size(); ++r) {
            const long long planned = prow.integer(r, "planned", 1);
            const long long made = prow.integer(r, "made", 0);
            if (made > planned) prow.bad(r, "made", "must not exceed planned");
            const std::string id = pr.rows[r][pr.column("point")] + ",";
            // Only points with nothing made and no row in the table are added; all others are
            // already counted through their rows.
            if (made > 0 || pointsSeen.count(id)) continue;
            if (!placeable) {
                ++out.lostPointsUnplaced;
                continue;
            }
            const double u = prow.finite(r, "utilisation");
            const std::string& groupValue = pr.rows[r][pr.column(groupBy)];
            bool placed = false;
            // A lost point has no m or delta of its own, so it is entered at each pair the results
            // hold. With utilisation 2 and runs at m = 2 and m = 4, it lands at x = 1 and x = 0.5
            // on the utilisation axis.
            for (const auto& [delta, m] : runsSeen) {
                double x = options.x == "m" ? m : options.x == "delta" ? delta : u / m;
                if (!xIsUtilisation && options.x != "m" && options.x != "delta") {
                    if (pr.rows[r][pr.column(options.x)].empty()) continue;
                    x = prow.finite(r, options.x);
                }
                placed = true;
                const std::size_t g = groupOf(groupValue);
                for (std::size_t ai = 0; ai < out.analyses.size(); ++ai) {
                    // The entry may already hold rows of other points at the same x, so only its
                    // identity is set again and its counts are left alone.
                    Accumulator& acc = points[std::make_tuple(g, delta, m, x, ai)];
                    AggregatePoint& p = acc.point;
                    p.analysis = out.analyses[ai];
                    p.group = groupValue;
                    p.delta = delta;
                    p.m = m;
                    p.x = x;
                    // All planned instances are lost, so the point raises planned and lost alike
                    // and adds nothing to made. Assigning by identifier keeps a repeated record
                    // row from adding twice.
                    acc.byPoint[id] = PointShare{planned, planned, u / m};
                    WeightedSchedulability& w = weighted[std::make_tuple(g, delta, m, ai)];
                    w.analysis = p.analysis;
                    w.group = p.group;
                    w.delta = delta;
                    w.m = m;
                }
            }
            if (!placed) ++out.lostPointsUnplaced;
        }
    }
    const bool lostRejected = options.lost == LostInstances::REJECTED;
    for (auto& kv : points) {
        AggregatePoint& p = kv.second.point;
        p.lostRejected = lostRejected;
        // The same key without x, so the lost weight of every x value flows into one total per
        // curve.
        WeightedSchedulability& w = weighted[std::make_tuple(std::get<0>(kv.first), std::get<1>(kv.first),
                                                             std::get<2>(kv.first), std::get<4>(kv.first))];
        for (const auto& pp : kv.second.byPoint) {
            p.planned += pp.second.planned;
            p.lost += pp.second.lost;
            // Lost instances enter the denominator only: 10 lost at weight 0.5 add 5 to the total
            // and nothing to the accepted weight.
            if (lostRejected) w.totalWeight += static_cast<double>(pp.second.lost) * pp.second.weight;
        }
        p.made = p.planned - p.lost;
        // Can only fail when the table has planned counts, since otherwise they are built from the
        // rows found. An example is 12 rows of one analysis at points that plan 10.
        if (p.found > p.planned)
            throw Error(t.path + ": " + std::to_string(p.found) + " rows of analysis " + p.analysis + " at " + groupBy +
                        "=" + p.group + ", delta=" + std::to_string(p.delta) + ", m=" + std::to_string(p.m) + ", " +
                        options.x + "=" + number(p.x) + ", but its points plan " + std::to_string(p.planned) +
                        " instances (column 'planned')");
        out.points.push_back(p);
    }
    // Copied out last because the loop above may still add lost weight. The index takes the size
    // before the push, which is the position the entry is about to get.
    for (auto& kv : weighted) {
        const WeightedSchedulability& w = kv.second;
        out.weightedIndex[std::make_tuple(w.analysis, w.group, w.delta, w.m)] = out.weighted.size();
        out.weighted.push_back(w);
    }
    return out;
}

// Looks for the first reason to doubt completeness, from missing metadata through an unfinished
// run and a single shard to a wrong row count. Without partial that reason becomes an Error; with
// it, the table is returned with a note for the output.
ChartTable readChartTable(const std::string& path, bool partial) {
    ChartTable out;
    out.path = path;
    out.table = IO::readCsv(path);
    const CsvTable& t = out.table;
    if (t.rows.empty()) throw Error(path + ": no rows to chart");
    checkRunsOnce(t);  // a run twice is refused even in a partial chart
    out.meta = readMeta(path);
    const std::optional<ResultsMeta>& meta = out.meta;
    const long long rows = static_cast<long long>(t.rows.size());
    // A negative total stands for unknown and makes the note say so.
    long long total = -1;
    std::string problem;
    const std::string where = " (" + metaPath(path) + ")";
    if (!meta) {
        problem = "no " + metaPath(path) + " beside it (mcexp run and merge write one), so whether every row is there " +
                  "is unknown";
    } else {
        total = meta->total_runs;
        if (!meta->complete)
            problem = "the run that writes it has not finished" + where;
        else if (meta->shards != 1)
            problem = "it holds shard " + std::to_string(meta->shard) + "/" + std::to_string(meta->shards) +
                      " of the runs only" + where + "; merge the shards first";
        else if (rows != meta->shard_runs)
            problem = std::to_string(rows) + " rows, but the run wrote " + std::to_string(meta->shard_runs) + where;
    }
    if (problem.empty()) return out;
    // The total in the note is that of all runs, not of the shard: 40 rows out of 100 runs read "
    // (partial: 40 of 100 runs)".
    if (!partial) throw Error(path + ": " + problem + "; give --partial to use it anyway");
    out.partialNote = " (partial: " + std::to_string(rows) + " of " +
                      (total >= 0 ? std::to_string(total) : std::string("an unknown number of")) + " runs)";
    return out;
}

// An explicit path is read directly, with no fallback. Otherwise the record is sought next to the
// manifest named in the metadata, and finding none is an ordinary empty result.
std::optional<CsvTable> readPointsRecord(const std::string& resultsPath, const std::string& explicitPath) {
    if (!explicitPath.empty()) return IO::readCsv(explicitPath);
    std::optional<ResultsMeta> meta = readMeta(resultsPath);
    if (!meta || meta->manifest.empty()) return std::nullopt;
    const std::string beside = IO::joinPath(IO::folderOf(meta->manifest), POINTS_FILE);
    // A relative manifest path is tried first from the working directory, then from the folder of
    // the results.
    for (const std::string& path : {beside, IO::joinPath(IO::folderOf(resultsPath), beside)}) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return IO::readCsv(path);
        // An absolute path does not depend on the starting folder, so the second candidate is not
        // tried.
        if (!beside.empty() && beside[0] == '/') break;
    }
    return std::nullopt;
}

// Puts into words what the aggregation could not show, so that missing points are not mistaken for
// complete data.
std::vector<std::string> pointsNotes(const Aggregates& a) {
    std::vector<std::string> notes;
    if (!a.pointsRecorded)
        notes.push_back(std::string("no ") + POINTS_FILE +
                        " beside the manifest (or --points): points whose instances were all lost are not shown");
    if (a.lostPointsUnplaced)
        notes.push_back(std::to_string(a.lostPointsUnplaced) +
                        " points with no instance made are not shown: their record has no value of '" +
                        a.options.groupBy + "' or of the x axis '" + a.options.x + "'");
    return notes;
}

namespace {

std::vector<std::string> summaryHeader(const Aggregates& a) {
    std::vector<std::string> h = {"analysis", a.options.groupBy, "delta", "m"};
    // m and delta already have columns of their own, so x gets one only when it is something else.
    // summaryRows applies the same condition; changing one alone would shift every later cell.
    if (a.options.x != "m" && a.options.x != "delta") h.push_back(a.options.x);
    for (const char* c : {"planned", "made", "lost", "found", "accepted", "rejected", "timeouts", "errors", "ratio_of",
                          "ratio", "wilson_low", "wilson_high", "weighted_schedulability"})
        h.push_back(c);
    return h;
}

std::vector<std::vector<std::string>> summaryRows(const Aggregates& a) {
    std::vector<std::vector<std::string>> out;
    const bool xColumn = a.options.x != "m" && a.options.x != "delta";
    for (const AggregatePoint& p : a.points) {
        std::vector<std::string> row = {p.analysis, p.group, std::to_string(p.delta), std::to_string(p.m)};
        if (xColumn) row.push_back(number(p.x));
        for (long long v : {p.planned, p.made, p.lost, p.found, p.accepted, p.rejected, p.timeouts, p.errors})
            row.push_back(std::to_string(v));
        row.push_back(ratioName(a.options.lost));
        const std::optional<Interval> ci = p.interval();
        row.push_back(optionalNumber(p.ratio()));
        row.push_back(ci ? number(ci->low) : "");
        row.push_back(ci ? number(ci->high) : "");
        // The weighted value belongs to the whole curve, so it is repeated on each of its rows and
        // must not be summed over them.
        const WeightedSchedulability* w = a.weightedOf(p.analysis, p.group, p.delta, p.m);
        row.push_back(w ? optionalNumber(w->value()) : "");
        out.push_back(row);
    }
    return out;
}

}  // namespace

std::string summaryCsv(const Aggregates& a) {
    std::string out = IO::joinFields(summaryHeader(a)) + "\n";
    for (const std::vector<std::string>& row : summaryRows(a)) out += IO::joinFields(row) + "\n";
    return out;
}

std::string summaryMarkdown(const Aggregates& a) {
    const std::vector<std::string> header = summaryHeader(a);
    auto line = [](const std::vector<std::string>& cells) {
        std::string s = "|";
        for (const std::string& c : cells) {
            std::string cell;
            // An unescaped bar inside a cell would start a new column, so group values and names
            // that contain one are escaped.
            for (char ch : c) cell += ch == '|' ? std::string("\\|") : std::string(1, ch);
            s += " " + cell + " |";
        }
        return s + "\n";
    };
    // The extra bar opens the separator row, which the loop completes with one alignment mark per
    // column.
    std::string out = line(header) + "|";
    // Text columns left, numbers right.
    for (std::size_t i = 0; i < header.size(); ++i) out += i < 2 ? "---|" : "---:|";
    out += "\n";
    for (const std::vector<std::string>& row : summaryRows(a)) out += line(row);
    return out;
}

}  // namespace Experiment

namespace Experiment {

std::string summaryProvenance(const ChartTable& table) {
    // Gives the reference below something to bind to when there is no metadata, so every lookup
    // then falls back to the unknown mark.
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string>& recorded = table.meta ? table.meta->provenance : none;
    auto value = [&](const std::string& key) {
        auto at = recorded.find(key);
        return at == recorded.end() ? std::string(UNKNOWN_PROVENANCE) : at->second;
    };
    const std::string notRecorded =
        "not recorded (" + (table.meta ? metaPath(table.path) + " has no such keys" : "no " + metaPath(table.path)) +
        ")";
    BuildInfo rows{value("tool"), value("commit"), value("build_type"), value("compiler")};
    // "none or 60 s": each time limit recorded, 0 standing for none.
    std::string limits;
    std::istringstream timeouts(value("timeout"));
    // The recorded limits are separated by semicolons: "0;60" becomes "none or 60 s". The unknown
    // mark is passed on without a unit.
    for (std::string t; std::getline(timeouts, t, ';');)
        limits += (limits.empty() ? "" : " or ") +
                  (t == "0" ? std::string("none") : t == UNKNOWN_PROVENANCE ? t : t + " s");
    std::string out = "- results: `" + table.path + "`" + table.partialNote + "\n";
    out += "- rows written by: " + (recorded.empty() ? notRecorded : buildText(rows)) + "\n";
    out += "- run options: " +
           (recorded.empty() ? notRecorded
                             : "analyses " + value("analyses") + "; time limit per row: " + limits +
                                   "; workers " + value("workers") + "; threads " + value("threads")) +
           "\n";
    // The blank line at the end closes the list, so Markdown text placed after it starts a new
    // block.
    out += "- summary by: " + buildText(buildInfo()) + "\n\n";
    return out;
}

}  // namespace Experiment
