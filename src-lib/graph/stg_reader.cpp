// Standard Task Graph Set files: the task count n, then n + 2 lines
// "id cost npred pred...", ids 0 .. n+1 in order; blank lines and lines
// starting with '#' are skipped, everything after the last task is comment.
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

}  // namespace

GraphFile readStg(const std::string& content, const std::string& file) {
    GraphFile out;
    out.file = file;
    out.format = "stg";
    out.costAttribute = "cost";
    TaskGraph dag;
    long long n = -1, total = 0;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < content.size() && (n < 0 || static_cast<long long>(dag.tasks.size()) < total)) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        std::string where = std::to_string(lineNo);
        if (n < 0) {
            if (w.size() != 1 || !count(w[0], INT_MAX - 2, n))
                fail(file, where, "the number of tasks expected, found '" + line + "'");
            total = n + 2;
            dag.tasks.reserve(static_cast<std::size_t>(total < 1000000 ? total : 1000000));
            continue;
        }
        long long expected = static_cast<long long>(dag.tasks.size()), id = 0, npred = 0;
        if (w.size() < 3) fail(file, where, "a task line 'id cost npred pred...' expected, found '" + line + "'");
        if (!count(w[0], LLONG_MAX / 20, id)) fail(file, where, "task id '" + w[0] + "' is not a number");
        if (id < expected) fail(file, where, "duplicate id " + w[0]);
        if (id != expected)
            fail(file, where, "task id " + w[0] + " out of order, expected " + std::to_string(expected));
        if (!count(w[2], LLONG_MAX / 20, npred))
            fail(file, where, "predecessor count '" + w[2] + "' is not a number");
        if (static_cast<long long>(w.size()) - 3 != npred)
            fail(file, where, "task " + w[0] + " says " + w[2] + " predecessors, lists " +
                                  std::to_string(w.size() - 3));
        Task t;
        t.id = w[0];
        t.where = where;
        t.attributes.emplace_back("cost", w[1]);
        dag.tasks.push_back(std::move(t));
        for (std::size_t k = 3; k < w.size(); ++k) {
            long long p = 0;
            if (!count(w[k], LLONG_MAX / 20, p)) fail(file, where, "predecessor '" + w[k] + "' is not a task id");
            if (p >= total) fail(file, where, "unknown task " + w[k] + " in an arc to task " + w[0]);
            dag.arcs.emplace_back(static_cast<int>(p), static_cast<int>(id));
            dag.arcWhere.push_back(where);
        }
    }
    if (n < 0) fail(file, "", "no task count (the file is empty)");
    if (static_cast<long long>(dag.tasks.size()) < total)
        fail(file, std::to_string(lineNo), "the file ends after " + std::to_string(dag.tasks.size()) + " of " +
                                              std::to_string(total) + " task lines (n + 2 with the dummies)");
    out.dags.push_back(std::move(dag));
    return out;
}

}  // namespace Graph
