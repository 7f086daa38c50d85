// Standard Task Graph Set files: the task count n, then n + 2 lines
// "id cost npred pred...", ids 0 .. n+1 in order; blank lines and lines
// starting with '#' are skipped, everything after the last task is comment.
// Two dialects are read with a note: a header counting the two dummies (n
// task lines, the first and the last of cost 0), and the heterogeneous
// platform variant whose header also gives a processor count P and whose task
// lines hold P costs ("id c1 .. cP npred pred..." or with a communication cost
// after each predecessor): cost1 .. costP are kept, the largest is the cost.
#include <cctype>
#include <climits>
#include <cstdlib>

#include "readers.h"

namespace Graph {

namespace {

// A whole word of decimal digits within [0, limit].
bool count(const std::string& w, long long limit, long long& v) {
    if (w.empty() || w.size() > 12) return false;
    v = 0;
    for (char c : w) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    return v <= limit;
}

struct Line {
    int number;
    std::string text;
    std::vector<std::string> w;
};

// The largest of the costs as written (the first when none is a number).
std::string largest(const std::vector<std::string>& costs) {
    std::string best = costs.front();
    long double bestValue = -1;
    for (const std::string& c : costs) {
        char* end = nullptr;
        long double v = std::strtold(c.c_str(), &end);
        if (end && !*end && v > bestValue) {
            bestValue = v;
            best = c;
        }
    }
    return best;
}

}  // namespace

GraphFile readStg(const std::string& content, const std::string& file, const ReadOptions& options) {
    GraphFile out;
    out.file = file;
    out.format = "stg";
    out.costAttribute = "cost";
    TaskGraph dag;
    long long n = -1, total = 0, processors = 0;
    int headerLine = 0;
    // Heterogeneous: whether a communication cost follows each predecessor, as the
    // first task line with predecessors shows (0 unknown, 1 plain, 2 pairs).
    int layout = 0;
    std::size_t pos = 0;
    int lineNo = 0;
    // The meaningful lines up to the task list's end.
    auto next = [&](Line& l) {
        while (pos < content.size()) {
            std::size_t end = content.find('\n', pos);
            if (end == std::string::npos) end = content.size();
            l.text = content.substr(pos, end - pos);
            pos = end + 1;
            l.number = ++lineNo;
            l.w = words(l.text);
            if (!l.w.empty() && l.w[0][0] != '#') return true;
        }
        return false;
    };
    auto zero = [](const Task& t) {
        Decimal d;
        return parseDecimal(*t.attribute("cost"), d) && d.isZero();
    };
    Line line;
    if (!next(line)) fail(file, "", "no task count (the file is empty)");
    headerLine = line.number;
    if (line.w.size() == 2 && count(line.w[0], INT_MAX - 2, n) && count(line.w[1], 100000, processors) &&
        processors > 0) {
        if (options.strict)
            dialect(out, options, std::to_string(line.number),
                    "a heterogeneous-platform file (" + line.w[1] + " processors on the first line)");
    } else if (line.w.size() != 1 || !count(line.w[0], INT_MAX - 2, n)) {
        fail(file, std::to_string(line.number), "the number of tasks expected, found '" + line.text + "'");
    }
    total = n + 2;
    dag.tasks.reserve(static_cast<std::size_t>(total < 1000000 ? total : 1000000));
    const std::size_t costs = processors > 0 ? static_cast<std::size_t>(processors) : 1;
    bool countsDummies = false;
    while (static_cast<long long>(dag.tasks.size()) < total) {
        if (!next(line)) {
            if (static_cast<long long>(dag.tasks.size()) == n) {
                countsDummies = true;
                break;
            }
            fail(file, std::to_string(lineNo), "the file ends after " + std::to_string(dag.tasks.size()) + " of " +
                                                   std::to_string(total) + " task lines (n + 2 with the dummies)");
        }
        const std::vector<std::string>& w = line.w;
        std::string where = std::to_string(line.number);
        long long expected = static_cast<long long>(dag.tasks.size()), id = 0, npred = 0;
        // After n task lines, the first and the last of cost 0, a line that is no task line n ends a
        // list whose header counted the dummies.
        if (expected == n && n >= 2 && zero(dag.tasks.front()) && zero(dag.tasks.back()) &&
            (!count(w[0], LLONG_MAX / 20, id) || id != expected || w.size() < costs + 2)) {
            countsDummies = true;
            break;
        }
        if (w.size() < costs + 2)
            fail(file, where,
                 processors > 0
                     ? "a task line 'id cost1 .. cost" + std::to_string(processors) + " npred pred...' expected, found '" +
                           line.text + "'"
                     : "a task line 'id cost npred pred...' expected, found '" + line.text + "'");
        if (!count(w[0], LLONG_MAX / 20, id)) fail(file, where, "task id '" + w[0] + "' is not a number");
        if (id < expected) fail(file, where, "duplicate id " + w[0]);
        if (id != expected)
            fail(file, where, "task id " + w[0] + " out of order, expected " + std::to_string(expected));
        const std::string& npredWord = w[costs + 1];
        if (!count(npredWord, LLONG_MAX / 20, npred))
            fail(file, where, "predecessor count '" + npredWord + "' is not a number");
        long long listed = static_cast<long long>(w.size() - costs - 2);
        if (layout == 0 && npred > 0) layout = processors > 0 && listed == 2 * npred ? 2 : 1;
        const bool pairs = layout == 2;
        long long step = pairs ? 2 : 1;
        if (listed != npred * step)
            fail(file, where, "task " + w[0] + " says " + npredWord + " predecessors, lists " +
                                  (pairs ? std::to_string(listed) + " words (predecessor and communication cost each)"
                                         : std::to_string(listed)));
        Task t;
        t.id = w[0];
        t.where = where;
        if (processors > 0) {
            std::vector<std::string> c(w.begin() + 1, w.begin() + 1 + static_cast<std::ptrdiff_t>(costs));
            t.attributes.emplace_back("cost", largest(c));
            for (std::size_t k = 0; k < costs; ++k) t.attributes.emplace_back("cost" + std::to_string(k + 1), c[k]);
        } else {
            t.attributes.emplace_back("cost", w[1]);
        }
        dag.tasks.push_back(std::move(t));
        for (std::size_t k = costs + 2; k < w.size(); k += static_cast<std::size_t>(step)) {
            long long p = 0;
            if (!count(w[k], LLONG_MAX / 20, p)) fail(file, where, "predecessor '" + w[k] + "' is not a task id");
            if (p >= total) fail(file, where, "unknown task " + w[k] + " in an arc to task " + w[0]);
            dag.arcs.emplace_back(static_cast<int>(p), static_cast<int>(id));
            dag.arcWhere.push_back(where);
        }
    }
    if (processors > 0) {
        std::string p = std::to_string(processors);
        dialect(out, options, std::to_string(headerLine),
                "heterogeneous-platform file (" + p + " processors on the first line): the largest of the " + p +
                    " costs of each task is its cost (cost1 .. cost" + p + " name each)" +
                    (layout == 2 ? "; communication costs ignored" : ""));
    }
    if (countsDummies) {
        // Accepted only when it reads as the dummies: n lines, the first and the last of cost 0.
        if (n < 2 || !zero(dag.tasks.front()) || !zero(dag.tasks.back()))
            fail(file, std::to_string(lineNo), "the file ends after " + std::to_string(n) + " of " +
                                                   std::to_string(total) + " task lines (n + 2 with the dummies)");
        for (std::size_t a = 0; a < dag.arcs.size(); ++a)
            if (dag.arcs[a].first >= n)
                fail(file, dag.arcWhere[a],
                     "unknown task " + std::to_string(dag.arcs[a].first) + " in an arc to task " +
                         dag.tasks[static_cast<std::size_t>(dag.arcs[a].second)].id);
        dialect(out, options, std::to_string(headerLine),
                "the header counts the dummies: " + std::to_string(n) + " task lines (ids 0 .. " +
                    std::to_string(n - 1) + "), not " + std::to_string(n) + " + 2");
    }
    out.dags.push_back(std::move(dag));
    return out;
}

}  // namespace Graph
