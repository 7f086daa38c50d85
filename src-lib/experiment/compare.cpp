/*
 * Compares two analyses on the same runs of a results table and measures whether their
 * disagreements lean to one side. compareAnalyses checks the table, joins the rows of both
 * analyses by index, delta and m, and then counts the joint outcomes per group and overall. The
 * p-value is computed from the counts only when a table is written. The CSV and Markdown writers
 * share one header and one set of rows, so they show the same figures.
 */
#include "experiment/compare.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

namespace Experiment {

namespace {

// Uses the stream's default precision of six significant digits, so 0.21875 stays as it is and
// 0.123456789 becomes 0.123457.
std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// A verdict of one run: accepted, rejected, or not decided.
enum class Verdict { ACCEPTED, REJECTED, UNDECIDED };

}  // namespace

// Two-sided exact test: if neither side is favoured, the smaller count follows a binomial
// distribution with n = b + c and probability 1/2, and the p-value is twice its lower tail. For b
// = 1 and c = 5 the tail is (6 + 1) / 64, which gives 0.21875. With no disagreement at all the
// result is 1.
double mcnemarExact(long long b, long long c) {
    const long long n = b + c;
    if (n == 0) return 1;
    const long long k = std::min(b, c);
    // log P(X = i) = lgamma(n+1) - lgamma(i+1) - lgamma(n-i+1) - n log 2;
    // the tail is summed from its largest term down, scaled by it.
    const double logTotal = std::lgamma(static_cast<double>(n) + 1) - static_cast<double>(n) * std::log(2.0);
    // Working with logarithms avoids the overflow of large factorials and the underflow of 2^-n.
    auto logTerm = [&](long long i) {
        return logTotal - std::lgamma(static_cast<double>(i) + 1) - std::lgamma(static_cast<double>(n - i) + 1);
    };
    const double top = logTerm(k);  // the tail's terms grow with i up to k <= n / 2
    double sum = 0;
    // The first term is exp(0) = 1, so sum is positive before the cut-off test uses it.
    for (long long i = k; i >= 0; --i) {
        const double t = std::exp(logTerm(i) - top);
        sum += t;
        if (t < 1e-18 * sum) break;  // the rest cannot change a double
    }
    // Doubling counts the middle term twice when b equals c: for b = c = 1 it gives 2 * 3/4 = 1.5,
    // hence the limit of 1.
    return std::min(1.0, 2 * std::exp(top) * sum);
}

double PairedCounts::pValue() const { return mcnemarExact(onlyA, onlyB); }

// Bad arguments and malformed rows throw an Error. A run that only one analysis has, or that ended
// in error or timeout, is no fault of the table and is counted as unpaired.
Comparison compareAnalyses(const IO::CsvTable& t, const std::string& a, const std::string& b, const std::string& by) {
    if (a == b) throw Error("compare needs two different analyses, got '" + a + "' twice");
    if (by == "analysis" || by == "m" || by == "delta")
        throw Error("cannot compare by '" + by + "': pairs are counted per delta and m already");
    // All needed columns, including the grouping one, are checked before the look-ups below, so
    // the message can explain a missing analysis column.
    for (const std::string& name : {std::string("index"), std::string("m"), std::string("delta"),
                                    std::string("analysis"), std::string("status"), std::string("sched"), by})
        if (std::find(t.header.begin(), t.header.end(), name) == t.header.end())
            throw Error(t.path + ": no column '" + name + "'" +
                        (name == "analysis" ? " (a table of one analysis has nothing to compare)" : ""));
    const std::size_t cIndex = t.column("index"), cM = t.column("m"), cDelta = t.column("delta"),
                      cAnalysis = t.column("analysis"), cStatus = t.column("status"), cSched = t.column("sched"),
                      cBy = t.column(by);
    // One run with the verdicts of both analyses, slot 0 for a and slot 1 for b. Both start
    // UNDECIDED, so an analysis without a row for this run needs no special case later.
    struct Run {
        std::string group;
        int delta = 0, m = 0;
        Verdict of[2] = {Verdict::UNDECIDED, Verdict::UNDECIDED};
        bool seen[2] = {false, false};
    };
    std::map<std::tuple<long long, int, int>, Run> runs;
    // Keeps the runs in order of first appearance, which the sorted map loses and the numbering of
    // groups needs.
    std::vector<std::tuple<long long, int, int>> order;
    bool held[2] = {false, false};
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::vector<std::string>& row = t.rows[r];
        const int which = row[cAnalysis] == a ? 0 : row[cAnalysis] == b ? 1 : -1;
        // Rows of other analyses are skipped before validation, so bad values in them do not stop
        // the comparison.
        if (which < 0) continue;
        const std::string where = t.path + ":" + std::to_string(t.lines[r]) + ": ";
        const std::optional<long long> index = IO::parseLong(row[cIndex]);
        const std::optional<int> m = IO::parseInt(row[cM]), delta = IO::parseInt(row[cDelta]);
        if (!index || !m || !delta) throw Error(where + "index, m and delta must be integers");
        const std::string& status = row[cStatus];
        if (status != "ok" && status != "error" && status != "timeout")
            throw Error(where + "column 'status' must be ok, error or timeout, got '" + status + "'");
        // The verdict column is checked only for status ok; for error and timeout its content is
        // ignored.
        if (status == "ok" && row[cSched] != "1" && row[cSched] != "0")
            throw Error(where + "column 'sched' must be 1 or 0 in a row with status ok, got '" + row[cSched] + "'");
        const auto key = std::make_tuple(*index, *delta, *m);
        // Inserts a run only if the key is new. The group therefore comes from the first row seen
        // for that run, and a different value in the second analysis' row has no effect.
        auto [it, fresh] = runs.emplace(key, Run{});
        Run& run = it->second;
        if (fresh) {
            order.push_back(key);
            run.group = row[cBy];
            run.delta = *delta;
            run.m = *m;
        }
        // A second row for the same run and analysis would silently overwrite the first verdict,
        // so it is an error.
        if (run.seen[which])
            throw Error(where + "run index=" + row[cIndex] + " m=" + row[cM] + " delta=" + row[cDelta] +
                        " analysis=" + row[cAnalysis] + " appears twice");
        run.seen[which] = true;
        held[which] = true;
        run.of[which] = status != "ok" ? Verdict::UNDECIDED : row[cSched] == "1" ? Verdict::ACCEPTED : Verdict::REJECTED;
    }
    // Without this check a misspelled analysis name would yield a table in which every run is
    // unpaired.
    for (int i = 0; i < 2; ++i)
        if (!held[i]) throw Error(t.path + ": no rows of analysis '" + (i == 0 ? a : b) + "'");

    Comparison c;
    c.a = a;
    c.b = b;
    c.by = by;
    c.overall.group = "all";
    std::map<std::string, std::size_t> groupPos;
    std::map<std::tuple<std::size_t, int, int>, PairedCounts> groups;
    for (const auto& key : order) {
        const Run& run = runs[key];
        // A new group gets the next number and a known one keeps its own. Using that number as the
        // first part of the key lists groups in order of first appearance, and within a group by
        // delta and then m as numbers.
        const std::size_t g = groupPos.emplace(run.group, groupPos.size()).first->second;
        PairedCounts& p = groups[std::make_tuple(g, run.delta, run.m)];
        p.group = run.group;
        p.delta = run.delta;
        p.m = run.m;
        // Each run is counted in its group and in the overall total by the same code, so the total
        // equals the sum of the groups.
        for (PairedCounts* counts : {&p, &c.overall}) {
            if (run.of[0] == Verdict::UNDECIDED || run.of[1] == Verdict::UNDECIDED) {
                ++counts->unpaired;
                continue;
            }
            const bool accA = run.of[0] == Verdict::ACCEPTED, accB = run.of[1] == Verdict::ACCEPTED;
            // The nested choice selects the counter itself, which is then incremented. Accepted by
            // a and rejected by b, for example, raises onlyA.
            ++(accA ? (accB ? counts->both : counts->onlyA) : (accB ? counts->onlyB : counts->neither));
        }
    }
    for (auto& kv : groups) c.groups.push_back(kv.second);
    return c;
}

namespace {

// The order of these names must match the cells built in comparisonRows.
std::vector<std::string> comparisonHeader(const Comparison& c) {
    return {c.by, "delta", "m", "pairs", "both", "only_" + c.a, "only_" + c.b, "neither", "unpaired", "p_value"};
}

std::vector<std::vector<std::string>> comparisonRows(const Comparison& c) {
    std::vector<std::vector<std::string>> rows;
    // The overall row leaves delta and m blank because it spans all of them. Its p-value is
    // computed from the summed counts, not combined from the p-values of the groups.
    auto line = [](const PairedCounts& p, bool overall) {
        return std::vector<std::string>{p.group,
                                        overall ? "" : std::to_string(p.delta),
                                        overall ? "" : std::to_string(p.m),
                                        std::to_string(p.pairs()),
                                        std::to_string(p.both),
                                        std::to_string(p.onlyA),
                                        std::to_string(p.onlyB),
                                        std::to_string(p.neither),
                                        std::to_string(p.unpaired),
                                        number(p.pValue())};
    };
    for (const PairedCounts& p : c.groups) rows.push_back(line(p, false));
    rows.push_back(line(c.overall, true));
    return rows;
}

}  // namespace

std::string comparisonCsv(const Comparison& c) {
    std::string out = IO::joinFields(comparisonHeader(c)) + "\n";
    for (const std::vector<std::string>& row : comparisonRows(c)) out += IO::joinFields(row) + "\n";
    return out;
}

std::string comparisonMarkdown(const Comparison& c) {
    auto line = [](const std::vector<std::string>& cells) {
        std::string s = "|";
        for (const std::string& cell : cells) s += " " + cell + " |";
        return s + "\n";
    };
    const std::vector<std::string> header = comparisonHeader(c);
    // The group column keeps the default alignment, and the loop from 1 right-aligns the remaining
    // columns, one mark per header cell.
    std::string out = line(header) + "|---|";
    for (std::size_t i = 1; i < header.size(); ++i) out += "---:|";
    out += "\n";
    for (const std::vector<std::string>& row : comparisonRows(c)) out += line(row);
    return out;
}

}  // namespace Experiment
