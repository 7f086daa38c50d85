/*
 * Holds the shared work on a task graph once it is read: attribute lookup, error texts, arc
 * cleanup, ordering and exact decimal arithmetic. Arcs, given as index pairs, are turned into flat
 * neighbour lists, from which a topological order is built; when some tasks cannot be ordered, the
 * same lists are walked backwards to name a cycle in the error. Numbers take a separate path: text
 * is parsed into a decimal mantissa and exponent, and two such values are then multiplied and
 * rounded to an integer without floating point.
 */
#include "task_graph.h"

#include <algorithm>
#include <climits>

namespace Graph {

std::string placed(const std::string& file, const std::string& where, const std::string& text) {
    return where.empty() ? file + ": " + text : file + ":" + where + ": " + text;
}

void fail(const std::string& file, const std::string& where, const std::string& reason) {
    throw ImportError(placed(file, where, reason));
}

// The pointer leads into the attribute list, so appending to that list may invalidate it.
const std::string* Task::attribute(const std::string& name) const {
    for (const auto& a : attributes)
        if (a.first == name) return &a.second;
    return nullptr;
}

// Changes the first match only, the one attribute() returns; later entries of the same name keep
// their values.
void Task::set(const std::string& name, const std::string& value) {
    for (auto& a : attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    attributes.emplace_back(name, value);
}

const std::string* TaskGraph::attribute(const std::string& name) const {
    for (const auto& a : attributes)
        if (a.first == name) return &a.second;
    return nullptr;
}

namespace {

// A counting sort: count per task, running sums, then placement, so the neighbours of t are
// ids[first[t]] up to but not including ids[first[t + 1]]. With n = 3 and arcs (0,1), (0,2),
// (1,2), forward gives first = 0 2 3 3 and ids = 1 2 2. Arc ends must lie in [0, n); they are not
// checked here.
void buildLists(std::size_t n, const std::vector<std::pair<int, int>>& arcs, bool forward, std::vector<int>& first,
                std::vector<int>& ids) {
    first.assign(n + 1, 0);
    for (const auto& a : arcs) ++first[(forward ? a.first : a.second) + 1];
    for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    ids.assign(arcs.size(), 0);
    // The next free slot per task, in a copy because first must keep the slice starts.
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (const auto& a : arcs) ids[fill[forward ? a.first : a.second]++] = forward ? a.second : a.first;
}

}  // namespace

namespace {

Adjacency adjacencyOf(const std::string& file, const TaskGraph& g, const GraphFile* located) {
    Adjacency adj;
    std::size_t n = g.tasks.size();
    buildLists(n, g.arcs, true, adj.succFirst, adj.succ);
    buildLists(n, g.arcs, false, adj.predFirst, adj.pred);
    std::vector<int> indegree(n);
    // A repeated arc counts twice here but is also listed twice in succ, so the countdown below
    // still reaches zero.
    for (std::size_t i = 0; i < n; ++i) indegree[i] = adj.predFirst[i + 1] - adj.predFirst[i];
    adj.order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (indegree[i] == 0) adj.order.push_back(static_cast<int>(i));
    // The order is its own queue: k reads while newly ready tasks are appended, so size() must be
    // evaluated again on each pass.
    for (std::size_t k = 0; k < adj.order.size(); ++k) {
        int t = adj.order[k];
        for (int s = adj.succFirst[t]; s < adj.succFirst[t + 1]; ++s)
            if (--indegree[adj.succ[s]] == 0) adj.order.push_back(adj.succ[s]);
    }
    if (adj.order.size() == n) return adj;
    // Every task left has a predecessor that is left too: walking back along
    // such predecessors must come round to a task already seen.
    int start = 0;
    while (indegree[start] == 0) ++start;
    // seenAt holds a task's position in walk, or -1, so the walk stops at the first repeat, after
    // at most n steps.
    std::vector<int> seenAt(n, -1), walk;
    int t = start;
    while (seenAt[t] < 0) {
        seenAt[t] = static_cast<int>(walk.size());
        walk.push_back(t);
        for (int p = adj.predFirst[t]; p < adj.predFirst[t + 1]; ++p)
            if (indegree[adj.pred[p]] > 0) {
                t = adj.pred[p];
                break;
            }
    }
    // Tasks walked before the repeated one only lead to the cycle and are cut off. With arcs 1->2,
    // 2->1 and 2->0 the walk is 0, 2, 1 and back to 2, which leaves 2, 1, reversed to "1 -> 2 ->
    // 1".
    std::vector<int> cycle(walk.begin() + seenAt[t], walk.end());
    std::reverse(cycle.begin(), cycle.end());  // now in arc direction
    std::string text;
    for (int c : cycle) text += g.tasks[c].id + " -> ";
    text += g.tasks[cycle[0]].id;
    // The place of the cycle's first arc when the reader kept arc places.
    std::string where = g.tasks[cycle[0]].where;
    // A cycle of one task is a self-loop, whose arc ends where it starts.
    int to = cycle.size() > 1 ? cycle[1] : cycle[0];
    for (std::size_t a = 0; a < g.arcs.size() && a < g.arcWhere.size(); ++a)
        if (g.arcs[a].first == cycle[0] && g.arcs[a].second == to) {
            where = g.arcWhere[a];
            break;
        }
    if (where.empty() && located && located->locate) where = located->locate(g.tasks[cycle[0]].id, g.tasks[to].id);
    fail(file, where, "cycle " + text);
}

}  // namespace

Adjacency adjacency(const std::string& file, const TaskGraph& g) { return adjacencyOf(file, g, nullptr); }

Adjacency adjacency(const GraphFile& file, const TaskGraph& g) { return adjacencyOf(file.file, g, &file); }

// Sorts indexes rather than arcs so that each place can follow its arc. Arcs (1,2), (0,1), (1,2)
// become (0,1), (1,2) and the result is 1; the stable sort makes the kept place that of the first
// occurrence.
std::size_t dedupeArcs(TaskGraph& g) {
    std::vector<std::size_t> index(g.arcs.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return g.arcs[a] < g.arcs[b]; });
    std::vector<std::pair<int, int>> arcs;
    std::vector<std::string> where;
    arcs.reserve(index.size());
    for (std::size_t i : index) {
        if (!arcs.empty() && arcs.back() == g.arcs[i]) continue;
        arcs.push_back(g.arcs[i]);
        if (i < g.arcWhere.size()) where.push_back(g.arcWhere[i]);
    }
    std::size_t dropped = g.arcs.size() - arcs.size();
    g.arcs.swap(arcs);
    if (!g.arcWhere.empty()) g.arcWhere.swap(where);
    return dropped;
}

namespace {

// A mantissa of 30 digits fits in 128 bits, which hold any number of 38 digits.
const int KEPT_DIGITS = 30;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// "1.25e3" gives mantissa 125 and exponent -2 + 3 = 1. On false, out may hold a partial value.
bool parseDecimal(const std::string& text, Decimal& out) {
    out = Decimal();
    std::size_t i = 0, n = text.size();
    if (i < n && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
    int kept = 0;
    bool anyDigit = false;
    auto digit = [&](char c, bool fraction) {
        anyDigit = true;
        // Leading zeros do not use up the kept digits; after the point they still shift the
        // exponent, so "0.05" is 5 x 10^-2.
        if (out.mantissa == 0 && c == '0') {
            if (fraction) --out.exponent;
            return;
        }
        if (kept < KEPT_DIGITS) {
            out.mantissa = out.mantissa * 10 + static_cast<unsigned>(c - '0');
            ++kept;
            if (fraction) --out.exponent;
        } else {
            if (c != '0') out.inexact = true;
            // A dropped digit before the point still multiplies the value by ten; one after it
            // changes only inexact.
            if (!fraction) ++out.exponent;
        }
    };
    while (i < n && isDigit(text[i])) digit(text[i++], false);
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) digit(text[i++], true);
    }
    if (!anyDigit) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < n && (text[i] == '-' || text[i] == '+')) negExp = text[i++] == '-';
        if (i >= n || !isDigit(text[i])) return false;
        long exp = 0;
        while (i < n && isDigit(text[i])) {
            // Stops growing at six digits, so the value fits an int, while the loop still consumes
            // the remaining digits.
            if (exp < 100000) exp = exp * 10 + (text[i] - '0');
            ++i;
        }
        out.exponent += static_cast<int>(negExp ? -exp : exp);
    }
    if (i != n) return false;
    if (out.mantissa == 0) out.exponent = 0;
    return true;
}

bool scaleToInt(const Decimal& value, const Decimal& scale, Rounding rounding, long long& out) {
    // "-0" passes as 0, and so does a negative number times zero.
    if (value.negative || scale.negative) return value.isZero() || scale.isZero() ? (out = 0, true) : false;
    unsigned __int128 a = value.mantissa, b = scale.mantissa;
    long e = static_cast<long>(value.exponent) + scale.exponent;
    bool sticky = value.inexact || scale.inexact;
    if (a == 0 || b == 0) {
        out = 0;
        return true;
    }
    auto digits = [](unsigned __int128 v) {
        int d = 0;
        while (v) {
            v /= 10;
            ++d;
        }
        return d;
    };
    // Keep the product within 128 bits: drop digits of the longer factor.
    while (digits(a) + digits(b) > 38) {
        unsigned __int128& big = digits(a) >= digits(b) ? a : b;
        if (big % 10) sticky = true;
        big /= 10;
        ++e;
    }
    unsigned __int128 m = a * b;
    unsigned __int128 q;
    if (e >= 0) {
        // The product is at least 1 here, so e > 10 means at least 10^11, beyond the int range.
        if (e > 10) return false;
        q = m;
        if (q > INT_MAX) return false;
        if (sticky && rounding == Rounding::UP && e == 0) ++q;  // dropped digits below the last kept one
        for (long k = 0; k < e; ++k) {
            q *= 10;
            if (q > INT_MAX) return false;
        }
    } else if (e < -38) {
        // The product has at most 38 digits, so below 10^-38 the value is under 0.1 and only UP
        // gives 1.
        q = rounding == Rounding::UP ? 1 : 0;  // a tiny positive value
    } else {
        unsigned __int128 d = 1;
        for (long k = 0; k < -e; ++k) d *= 10;
        q = m / d;
        unsigned __int128 r = m % d;
        // For 25 x 10^-1, q = 2 and r = 5: UP and NEAREST give 3, DOWN gives 2. Halves go up under
        // NEAREST.
        if (rounding == Rounding::UP ? (r > 0 || sticky) : rounding == Rounding::NEAREST && r >= d - r) ++q;
    }
    // Checked after rounding, which can lift 2147483647.5 to one past the limit.
    if (q > INT_MAX) return false;
    out = static_cast<long long>(q);
    return true;
}

}  // namespace Graph
