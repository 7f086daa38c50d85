// TGFF files: `@TASK_GRAPH k { ... }` blocks with PERIOD, TASK, ARC and
// HARD_/SOFT_DEADLINE lines; the costs come from a table block (`@PE k {`)
// whose `#` header line names the columns of the rows below it, one row per
// task type. Other blocks and one-line `@NAME value` statements are read
// only as far as they may hold the cost table. The suites written with TGFF
// use a few variants, read with a note (refused when strict): `@GRAPH` for
// `@TASK_GRAPH`, lowercase keywords in ARC lines, extra `host N` words on TASK
// lines, and a `#` line describing each table row above it (not a column
// header: it does not have as many words as the rows have values).
#include <cctype>
#include <unordered_map>

#include "readers.h"

namespace Graph {

namespace {

struct Table {
    std::string label;  // "PE 0"
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> rowLines;
};

bool hasType(const std::vector<std::string>& columns) {
    for (const auto& c : columns)
        if (c == "type") return true;
    return false;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct PendingTask {
    std::string type;
    int line;
};

}  // namespace

GraphFile readTgff(const std::string& content, const std::string& file, const ReadOptions& options) {
    GraphFile out;
    out.file = file;
    out.format = "tgff";
    out.costAttribute = options.tgffCostColumn;
    out.deadlineAttribute = "deadline";
    out.dagDeadlineAttribute = "period";
    std::vector<Table> tables;
    std::vector<std::vector<PendingTask>> taskTypes;
    enum { OUTSIDE, GRAPH, OTHER } state = OUTSIDE;
    std::string blockLabel;
    std::vector<std::string> header;
    std::unordered_map<std::string, int> ids;
    int lineNo = 0, blockLine = 0;
    // A `#` line of words in a table block: the header of the rows below, or a row's description.
    std::vector<std::pair<std::vector<std::string>, int>> pending;  // since the last row, with line numbers
    bool notedLabel = false, notedCase = false, notedHost = false, notedComment = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        std::string where = std::to_string(lineNo);
        std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        if (state == OUTSIDE) {
            if (w[0][0] == '#') continue;
            if (w[0][0] != '@') fail(file, where, "'@NAME' expected, found '" + w[0] + "'");
            if (w.back() != "{") continue;  // a one-line statement such as @HYPERPERIOD
            blockLine = lineNo;
            blockLabel = w[0].substr(1);
            for (std::size_t k = 1; k + 1 < w.size(); ++k) blockLabel += " " + w[k];
            if (w[0] == "@GRAPH" && !notedLabel) {
                dialect(out, options, where, "@GRAPH read as @TASK_GRAPH");
                notedLabel = true;
            }
            if (w[0] == "@TASK_GRAPH" || w[0] == "@GRAPH") {
                state = GRAPH;
                out.dags.emplace_back();
                out.dags.back().name = blockLabel;
                taskTypes.emplace_back();
                ids.clear();
            } else {
                state = OTHER;
                header.clear();
                pending.clear();
            }
            continue;
        }
        if (w[0] == "}") {
            state = OUTSIDE;
            continue;
        }
        if (state == OTHER) {
            if (w[0][0] == '#') {
                std::vector<std::string> names(w.begin(), w.end());
                names[0].erase(0, 1);
                if (names[0].empty()) names.erase(names.begin());
                bool words = !names.empty();
                for (const std::string& n : names)
                    if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) words = false;
                if (words) pending.emplace_back(names, lineNo);
                continue;
            }
            if (!pending.empty()) {
                // Of the `#` lines above the row, the header is the last with a word per value,
                // preferring one with a type column; the others describe the row.
                int chosen = -1;
                for (int k = static_cast<int>(pending.size()) - 1; k >= 0; --k) {
                    const auto& names = pending[static_cast<std::size_t>(k)].first;
                    if (names.size() != w.size()) continue;
                    if (chosen < 0 || (hasType(names) && !hasType(pending[static_cast<std::size_t>(chosen)].first)))
                        chosen = k;
                }
                if (chosen >= 0 && !header.empty() && hasType(header) &&
                    !hasType(pending[static_cast<std::size_t>(chosen)].first))
                    chosen = -1;  // a description that happens to have as many words as the row has values
                if (chosen >= 0 && pending[static_cast<std::size_t>(chosen)].first != header) {
                    header = pending[static_cast<std::size_t>(chosen)].first;
                    tables.push_back(Table{blockLabel, header, {}, {}});
                }
                if (chosen < 0 && header.empty()) {
                    const auto& last = pending.back();
                    fail(file, where, "a row of " + std::to_string(w.size()) + " values under the '#' line " +
                                          std::to_string(last.second) + " of " + std::to_string(last.first.size()) +
                                          " words, and no column header above it with a word per value");
                }
                for (std::size_t k = 0; k < pending.size() && !notedComment; ++k) {
                    if (static_cast<int>(k) == chosen || w.size() != header.size()) continue;
                    dialect(out, options, std::to_string(pending[k].second),
                            "the '#' line above a row of table @" + blockLabel +
                                " read as a description of the row, not as its column header");
                    notedComment = true;
                }
                pending.clear();
            }
            if (header.empty()) continue;  // values of a block without column names
            if (w.size() != header.size())
                fail(file, where, "a row of " + std::to_string(header.size()) + " columns expected (" +
                                      std::to_string(w.size()) + " found)");
            tables.back().rows.push_back(w);
            tables.back().rowLines.push_back(lineNo);
            continue;
        }
        TaskGraph& dag = out.dags.back();
        const std::string& key = w[0];
        if (key[0] == '#') continue;
        if (key == "PERIOD" && w.size() == 2) {
            dag.attributes.emplace_back("period", w[1]);
        } else if (key == "TASK" && w.size() >= 4 && upper(w[2]) == "TYPE") {
            if (w.size() > 4 && !notedHost) {
                std::string extra;
                for (std::size_t k = 4; k < w.size(); ++k) extra += (k > 4 ? " " : "") + w[k];
                dialect(out, options, where, "extra words '" + extra + "' after the task type ignored");
                notedHost = true;
            }
            if (!ids.emplace(w[1], static_cast<int>(dag.tasks.size())).second)
                fail(file, where, "duplicate id '" + w[1] + "'");
            Task t;
            t.id = w[1];
            t.where = where;
            t.attributes.emplace_back("type", w[3]);
            dag.tasks.push_back(std::move(t));
            taskTypes.back().push_back(PendingTask{w[3], lineNo});
        } else if (key == "ARC" && w.size() >= 6 && upper(w[2]) == "FROM" && upper(w[4]) == "TO") {
            if ((w[2] != "FROM" || w[4] != "TO") && !notedCase) {
                dialect(out, options, where, "lowercase '" + (w[2] != "FROM" ? w[2] : w[4]) + "' read in an ARC line");
                notedCase = true;
            }
            auto a = ids.find(w[3]), b = ids.find(w[5]);
            if (a == ids.end()) fail(file, where, "unknown task '" + w[3] + "' in arc " + w[1]);
            if (b == ids.end()) fail(file, where, "unknown task '" + w[5] + "' in arc " + w[1]);
            dag.arcs.emplace_back(a->second, b->second);
            dag.arcWhere.push_back(where);
        } else if ((key == "HARD_DEADLINE" || key == "SOFT_DEADLINE") && w.size() == 6 && w[2] == "ON" &&
                   w[4] == "AT") {
            auto t = ids.find(w[3]);
            if (t == ids.end()) fail(file, where, "unknown task '" + w[3] + "' in deadline " + w[1]);
            Decimal d;
            if (!parseDecimal(w[5], d) || d.negative) fail(file, where, "deadline '" + w[5] + "' is not a time");
            const char* name = key == "HARD_DEADLINE" ? "deadline" : "soft_deadline";
            const std::string* old = dag.tasks[t->second].attribute(name);
            if (old) fail(file, where, "a second " + key + " on task '" + w[3] + "'");
            dag.tasks[t->second].set(name, w[5]);
        } else {
            fail(file, where, "not a task graph line: '" + line + "'");
        }
    }
    if (state != OUTSIDE) fail(file, std::to_string(blockLine), "block @" + blockLabel + " is not closed");
    if (out.dags.empty()) fail(file, "", "no @TASK_GRAPH (or @GRAPH) block");

    // The cost table: the named one, else the first with a type and the cost column.
    const Table* table = nullptr;
    auto hasColumns = [&](const Table& t) {
        bool type = false, cost = false;
        for (const auto& c : t.columns) {
            type = type || c == "type";
            cost = cost || c == options.tgffCostColumn;
        }
        return type && cost;
    };
    for (const Table& t : tables)
        if ((options.tgffTable.empty() || t.label == options.tgffTable) && hasColumns(t)) {
            table = &t;
            break;
        }
    if (!table)
        fail(file, "",
             options.tgffTable.empty()
                 ? "no table with the columns 'type' and '" + options.tgffCostColumn + "'"
                 : "no table @" + options.tgffTable + " with the columns 'type' and '" + options.tgffCostColumn + "'");
    std::size_t typeColumn = 0;
    while (table->columns[typeColumn] != "type") ++typeColumn;
    std::unordered_map<std::string, std::size_t> rowOfType;
    for (std::size_t r = 0; r < table->rows.size(); ++r) rowOfType.emplace(table->rows[r][typeColumn], r);
    for (std::size_t d = 0; d < out.dags.size(); ++d)
        for (std::size_t k = 0; k < out.dags[d].tasks.size(); ++k) {
            Task& t = out.dags[d].tasks[k];
            auto r = rowOfType.find(taskTypes[d][k].type);
            if (r == rowOfType.end())
                fail(file, t.where, "no row for task type " + taskTypes[d][k].type + " in table @" + table->label);
            for (std::size_t c = 0; c < table->columns.size(); ++c)
                if (c != typeColumn) t.set(table->columns[c], table->rows[r->second][c]);
        }
    return out;
}

}  // namespace Graph
