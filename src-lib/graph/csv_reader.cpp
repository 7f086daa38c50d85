// CSV edge lists, as pandas and spreadsheets write them: a header naming the
// columns `source` and `target` (in any place, beside others), then one arc
// per row. The optional node table is a second CSV file keyed by node id (the
// column `id`, else the first column, which pandas leaves unnamed for an
// index); its other columns are the tasks' attributes, a cost among them,
// chosen as in DOT. Fields may be quoted ("a,b", "say ""hi"""), also across
// lines; blanks around an unquoted field are dropped, lines may end in CRLF,
// blank lines are skipped. Places are line numbers; a task from the node table
// is placed in that file.
#include <string>
#include <unordered_map>
#include <vector>

#include "readers.h"

namespace Graph {

namespace {

// One row of the text. line is where the row starts, which can be several lines before its end
// when a quoted field holds line breaks. records gives each row at least one field.
struct Record {
    int line;
    std::vector<std::string> fields;
};

// Blanks inside are kept: "  a b " gives "a b" (b = 2, e = 4, so three characters are taken). Text
// of blanks alone gives an empty string.
std::string trimBlanks(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The records of a CSV text, each with the line it starts on. O(size).
std::vector<Record> records(const std::string& text, const std::string& file) {
    // The UTF-8 byte order mark is stepped over; otherwise it would stick to the first column's
    // name and a lookup of that name would miss.
    const std::string BOM = "\xEF\xBB\xBF";
    std::size_t i = text.compare(0, BOM.size(), BOM) == 0 ? BOM.size() : 0;
    const std::size_t n = text.size();
    std::vector<Record> out;
    int line = 1;
    // Steps over one line end, LF or CRLF, and counts it. Returns true at the end of the text too,
    // and false without moving on anything else, a lone carriage return included. It serves both
    // to skip blank lines and to finish a row.
    auto lineEnd = [&] {
        if (i < n && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        if (i < n && text[i] == '\n') {
            ++i;
            ++line;
            return true;
        }
        return i >= n;
    };
    while (i < n) {
        if (lineEnd()) continue;  // a blank line
        Record r{line, {}};
        while (true) {
            std::string field;
            std::size_t start = i;
            while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
            if (i < n && text[i] == '"') {
                // Kept apart because line moves on with each line break inside the quotes; the
                // message must name the opening line.
                int open = line;
                ++i;
                while (true) {
                    if (i >= n) fail(file, std::to_string(open), "a quoted field opened here is not closed");
                    if (text[i] == '"') {
                        // Two quotes in a row stand for one, and a single quote ends the field:
                        // "a""b" is read as a"b.
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // A line break inside quotes is part of the field, but it is still counted so
                    // that later places stay right.
                    if (text[i] == '\n') ++line;
                    field += text[i++];
                }
                while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
                if (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
                    fail(file, std::to_string(line), "text after the closing quote of a field");
            } else {
                // Blanks were skipped only to look for an opening quote. An unquoted field is
                // taken again from its start and trimmed as a whole.
                i = start;
                while (i < n && text[i] != ',' && text[i] != '\n') {
                    if (text[i] == '"') fail(file, std::to_string(line), "a quote inside an unquoted field");
                    if (text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n'))
                        fail(file, std::to_string(line), "a carriage return inside a line");
                    ++i;
                }
                std::size_t end = i;
                // The scan stops at the line feed, so the carriage return of a CRLF is still at
                // the end of the field and is cut before trimming.
                if (end > start && text[end - 1] == '\r') --end;
                field = trimBlanks(text.substr(start, end - start));
            }
            r.fields.push_back(std::move(field));
            // A comma promises another field, even at the end of a line or of the text: "a,b,"
            // gives three fields, the last one empty.
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            // Reached only after a quoted field, since the unquoted scan has already refused a
            // lone carriage return.
            if (i < n && text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n'))
                fail(file, std::to_string(line), "a carriage return inside a line");
            lineEnd();
            break;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The header's column named `name`, or -1; a name given twice is refused.
int columnOf(const std::string& file, const Record& header, const std::string& name) {
    int found = -1;
    for (std::size_t c = 0; c < header.fields.size(); ++c)
        if (header.fields[c] == name) {
            if (found >= 0) fail(file, std::to_string(header.line), "column '" + name + "' given twice");
            found = static_cast<int>(c);
        }
    return found;
}

// Must run before a row is indexed by the header's column numbers: equal widths are what keep
// those indices inside row.fields.
void checkWidth(const std::string& file, const Record& header, const Record& row) {
    if (row.fields.size() != header.fields.size())
        fail(file, std::to_string(row.line),
             std::to_string(row.fields.size()) + " fields, the header has " + std::to_string(header.fields.size()));
}

}  // namespace

// Reads the node table first, when there is one, then the arcs. With a table, the tasks are its
// rows in order; without one, a task is made where its id is first met, source before target. The
// rows "a,b" and "c,a" give a = 0, b = 1, c = 2 and the arcs (0,1) and (2,0).
GraphFile readCsvEdges(const std::string& content, const std::string& file, const ReadOptions& options) {
    GraphFile out;
    out.file = file;
    out.format = "csv";
    useDotAttributes(out);
    TaskGraph dag;
    std::unordered_map<std::string, int> ids;
    const bool nodeTable = !options.nodeTableFile.empty();

    if (nodeTable) {
        const std::string& nodesFile = options.nodeTableFile;
        std::vector<Record> rows = records(options.nodeTable, nodesFile);
        if (rows.empty()) fail(nodesFile, "", "empty node table, expected a header line");
        const Record& header = rows[0];
        int idColumn = columnOf(nodesFile, header, "id");
        // Column 0 exists, since even an empty cell counts as a field of the header.
        if (idColumn < 0) idColumn = 0;
        for (std::size_t c = 0; c < header.fields.size(); ++c) {
            if (static_cast<int>(c) == idColumn) continue;
            if (header.fields[c].empty())
                fail(nodesFile, std::to_string(header.line), "column " + std::to_string(c + 1) + " has no name");
            // Called only for its check; the returned column is not needed.
            columnOf(nodesFile, header, header.fields[c]);  // refuses a name given twice
        }
        for (std::size_t r = 1; r < rows.size(); ++r) {
            checkWidth(nodesFile, header, rows[r]);
            const std::string& id = rows[r].fields[static_cast<std::size_t>(idColumn)];
            const std::string line = std::to_string(rows[r].line);
            if (id.empty()) fail(nodesFile, line, "a node without an id");
            // The index is taken before the task is appended, so it equals the task's position in
            // dag.tasks. emplace leaves the map unchanged when the id is already there, which is
            // how a duplicate shows.
            if (!ids.emplace(id, static_cast<int>(dag.tasks.size())).second)
                fail(nodesFile, line, "duplicate id '" + id + "'");
            dag.tasks.emplace_back();
            Task& t = dag.tasks.back();
            t.id = id;
            t.where = line;
            t.file = nodesFile;
            // An empty cell adds no attribute at all, so it counts as not given rather than as an
            // empty value.
            for (std::size_t c = 0; c < header.fields.size(); ++c)
                if (static_cast<int>(c) != idColumn && !rows[r].fields[c].empty())
                    t.attributes.emplace_back(header.fields[c], rows[r].fields[c]);
        }
    } else {
        out.costHint = "an edge list carries no costs: give them in a node table with --nodes FILE";
    }

    std::vector<Record> rows = records(content, file);
    if (rows.empty()) fail(file, "", "empty file, expected a header line naming the columns source and target");
    const Record& header = rows[0];
    int source = columnOf(file, header, "source"), target = columnOf(file, header, "target");
    if (source < 0 || target < 0)
        fail(file, std::to_string(header.line),
             std::string("the header names no column '") + (source < 0 ? "source" : "target") +
                 "' (an edge list's header names the columns source and target)");
    std::string ignored;
    // Columns without a name are left out of the note, such as the index column pandas writes.
    for (std::size_t c = 0; c < header.fields.size(); ++c)
        if (static_cast<int>(c) != source && static_cast<int>(c) != target && !header.fields[c].empty())
            ignored += (ignored.empty() ? "" : ", ") + header.fields[c];
    if (!ignored.empty())
        out.notes.push_back(placed(file, std::to_string(header.line),
                                   "columns not read (arcs carry no attributes): " + ignored));
    // rows holds at least the header, so the subtraction cannot wrap; a file with a header alone
    // reserves 0.
    dag.arcs.reserve(rows.size() - 1);
    dag.arcWhere.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        checkWidth(file, header, rows[r]);
        const std::string line = std::to_string(rows[r].line);
        int end[2];
        const int columns[2] = {source, target};
        for (int k = 0; k < 2; ++k) {
            const std::string& id = rows[r].fields[static_cast<std::size_t>(columns[k])];
            if (id.empty()) fail(file, line, std::string("an arc without its ") + (k == 0 ? "source" : "target"));
            auto found = ids.find(id);
            if (found == ids.end()) {
                // A node table fixes the set of tasks: an arc may not add one, so a misspelt id is
                // refused instead of becoming a new task.
                if (nodeTable)
                    fail(file, line, "unknown node '" + id + "' (the node table " + options.nodeTableFile +
                                         " has no row for it)");
                // The task's place is the line of the arc that mentions it first; later mentions
                // find the id and leave the place alone.
                found = ids.emplace(id, static_cast<int>(dag.tasks.size())).first;
                dag.tasks.emplace_back();
                dag.tasks.back().id = id;
                dag.tasks.back().where = line;
            }
            end[k] = found->second;
        }
        dag.arcs.emplace_back(end[0], end[1]);
        // Runs parallel to dag.arcs: entry k is the line of arc k, so the two must grow together.
        dag.arcWhere.push_back(line);
    }
    // A header without arcs is accepted when the node table gave at least one task; the tasks are
    // then independent.
    if (dag.tasks.empty()) fail(file, std::to_string(header.line), "no arc in the edge list, and no node table");
    out.dags.push_back(std::move(dag));
    return out;
}

}  // namespace Graph
