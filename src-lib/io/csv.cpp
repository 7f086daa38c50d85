/*
 * Splits file content into lines, lines into fields and fields into numbers, and joins fields back
 * into a line. readCsv takes its lines from readLines, which marks a cut-short last line instead
 * of failing, and the first line sets the field count that later ones must match. A comma
 * separates wherever it stands, so text that may hold one has to pass through plainField before
 * joinFields. parseInt narrows what parseLong accepts.
 */
#include "io/csv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "io/files.h"

namespace IO {

std::size_t CsvTable::column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    throw Error(path, 0, "no column '" + name + "'");
}

std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        // The last field runs to the end of the line. "a,,b" gives "a", "" and "b", and an empty
        // line gives one empty field, not none.
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

std::string joinFields(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += fields[i];
    }
    return line;
}

std::string plainField(std::string text) {
    for (char& c : text) {
        if (c == ',') c = ';';
        else if (c == '"') c = '\'';
        else if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return text;
}

std::string headerDifference(const std::string& here, const std::string& there) {
    std::vector<std::string> fa = splitCsvLine(here), fb = splitCsvLine(there);
    for (size_t c = 0; c < std::max(fa.size(), fb.size()); ++c) {
        // The shorter header is padded, so "a,b" here against "a" there reports column 2 as
        // '(none)' there, 'b' here.
        std::string x = c < fa.size() ? fa[c] : "(none)", y = c < fb.size() ? fb[c] : "(none)";
        if (x != y) return "column " + std::to_string(c + 1) + " is '" + y + "' there, '" + x + "' here";
    }
    return "";
}

CsvTable readCsv(const std::string& path) {
    TextLines text = readLines(path);
    if (text.lines.empty() && !text.torn) throw Error(path, 0, "empty file, expected a header line");
    CsvTable t;
    t.path = path;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        int line = static_cast<int>(i) + 1;
        std::string& l = text.lines[i];
        // readLines cuts at the line feed alone, so with CRLF line ends the carriage return would
        // otherwise become part of the last field.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::vector<std::string> fields = splitCsvLine(l);
        if (line == 1) {
            t.header = std::move(fields);
            continue;
        }
        // A blank line counts as one empty field: refused under a header of two or more columns, a
        // row under a header of one.
        if (fields.size() != t.header.size())
            throw Error(path, line,
                        std::to_string(fields.size()) + " fields, the header has " + std::to_string(t.header.size()));
        t.rows.push_back(std::move(fields));
        t.lines.push_back(line);
    }
    if (text.torn)
        throw Error(path, static_cast<int>(text.lines.size()) + 1, "incomplete last line (no line end)");
    return t;
}

TextLines readLines(const std::string& path) {
    const std::string content = readFile(path);
    TextLines out;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            out.torn = true;
            out.torn_text = content.substr(start);
            break;
        }
        out.lines.push_back(content.substr(start, end - start));
        start = end + 1;
        // Moves only past a line feed: for "a\nbc" it stays at 2 while "bc" goes to torn_text.
        out.complete_bytes = start;
    }
    return out;
}

std::optional<long long> parseLong(const std::string& text) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll reports overflow through errno and stops at the first character it cannot use, so
    // "12x" leaves end at the x.
    if (errno != 0 || *end != '\0') return std::nullopt;
    return v;
}

std::optional<int> parseInt(const std::string& text) {
    std::optional<long long> v = parseLong(text);
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace IO
