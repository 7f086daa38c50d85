/*
 * Loads a whole CSV file into memory and checks its shape on the way. readCsv cuts the text at
 * line feeds, passes each line through splitCsvLine and keeps the first as the header, the others
 * as rows. An index from CsvTable::column is then valid in every row.
 */
#include "experiment/csv.h"

#include "experiment/files.h"

namespace Experiment {

std::size_t CsvTable::column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    throw Error(path + ": no column '" + name + "'");
}

// An empty line gives one empty field, and a trailing comma adds one: "a,,b," gives a, empty, b,
// empty.
std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

CsvTable readCsv(const std::string& path) {
    const std::string text = readFile(path);
    CsvTable t;
    t.path = path;
    if (text.empty()) throw Error(path + ": empty file, expected a header line");
    std::size_t pos = 0;
    int line = 0;
    while (pos < text.size()) {
        ++line;
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            throw Error(path + ":" + std::to_string(line) + ": incomplete last line (no line end)");
        std::string l = text.substr(pos, end - pos);
        pos = end + 1;
        // Drops the carriage return of a CRLF line end, which would otherwise stick to the last
        // field.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::vector<std::string> fields = splitCsvLine(l);
        if (line == 1) {
            t.header = std::move(fields);
            continue;
        }
        // A blank line counts as one empty field, so it passes only under a one-column header.
        if (fields.size() != t.header.size())
            throw Error(path + ":" + std::to_string(line) + ": " + std::to_string(fields.size()) +
                        " fields, the header has " + std::to_string(t.header.size()));
        t.rows.push_back(std::move(fields));
        t.lines.push_back(line);
    }
    return t;
}

}  // namespace Experiment
