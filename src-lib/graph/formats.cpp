/*
 * Decides which graph format an input is in and passes its text to the matching reader.
 * detectFormat trusts a known file extension first and otherwise looks at the content: XML root,
 * JSON keys, CSV header, then leading characters. readGraph takes the chosen Format, drops a
 * byte-order mark and dispatches. One name table serves listing, lookup by name and printing,
 * while dialect and words are small helpers that keep no state of their own.
 */
#include <algorithm>
#include <cctype>

#include "readers.h"

namespace Graph {

const std::vector<std::pair<std::string, Format>>& formatNames() {
    // Built once, on the first call, and shared by reference afterwards. Its order is the order in
    // which formatList shows the names, and a format left out of it would print as "?" from
    // formatName.
    static const std::vector<std::pair<std::string, Format>> names = {
        {"dot", Format::DOT},       {"stg", Format::STG},   {"dax", Format::DAX},
        {"wfjson", Format::WFJSON}, {"tgff", Format::TGFF}, {"mcdag", Format::MCDAG},
        {"graphml", Format::GRAPHML}, {"nodelink", Format::NODELINK}, {"csv", Format::CSV}};
    return names;
}

std::string formatList() {
    std::string list;
    for (const auto& f : formatNames()) list += (list.empty() ? "" : ", ") + f.first;
    return list;
}

std::string formatName(Format format) {
    for (const auto& f : formatNames())
        if (f.second == format) return f.first;
    return "?";
}

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
    // above 127 can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first element name of an XML text, without prologue, comments and
// namespace prefix.
std::string xmlRoot(const std::string& s) {
    std::size_t i = 0;
    while ((i = s.find('<', i)) != std::string::npos) {
        if (s.compare(i, 2, "<?") == 0 || s.compare(i, 2, "<!") == 0) {
            ++i;
            continue;
        }
        std::size_t e = i + 1;
        while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == ':' || s[e] == '_' ||
                                s[e] == '-' || s[e] == '.'))
            ++e;
        std::string name = s.substr(i + 1, e - i - 1);
        // The prefix ends at the last colon: for a root written <x:adag> the scan collects x:adag
        // and returns adag. Text without any element gives an empty name.
        std::size_t colon = name.rfind(':');
        return colon == std::string::npos ? name : name.substr(colon + 1);
    }
    return "";
}

// A JSON object's kind by its top-level keys: `workflow` is a WfCommons
// instance, `nodes` without it node-link data. A scan that skips strings and
// nested values, stopping at `workflow`.
Format jsonKind(const std::string& s, std::size_t open) {
    int depth = 0;
    bool keyNext = false;
    bool nodes = false;
    for (std::size_t i = open; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            // Steps past the opening quote; the loop then moves two characters at a backslash, so
            // an escaped quote does not end the string. On a string cut off after a backslash, i
            // can pass the end, hence the std::min below.
            std::size_t start = ++i;
            while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
            // A string counts as a key only directly inside the outer object and after its brace
            // or a comma. In {"name": "nodes"} the second string is a value, because keyNext was
            // cleared by the first.
            if (depth == 1 && keyNext) {
                std::string key = s.substr(start, std::min(i, s.size()) - start);
                if (key == "workflow") return Format::WFJSON;
                nodes = nodes || key == "nodes";
                keyNext = false;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
            // Going deeper clears the flag, and coming back to depth 1 leaves it clear until the
            // next comma.
            keyNext = depth == 1;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            keyNext = true;
        }
    }
    // nodes is only remembered during the scan, so a later workflow key still wins. An object with
    // neither key is taken as WFJSON.
    return nodes ? Format::NODELINK : Format::WFJSON;
}

// A first line naming the columns `source` and `target` (a CSV edge list).
bool csvHeader(const std::string& s, std::size_t start) {
    std::size_t end = s.find('\n', start);
    std::string line = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool source = false, target = false;
    std::size_t i = 0;
    while (i <= line.size()) {
        std::size_t comma = line.find(',', i);
        std::string field = line.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        // Trims blanks, surrounding quotes and the carriage return of a CRLF line, so "target" in
        // quotes at the line's end still matches. The comparison is case-sensitive, and other
        // columns may stand in any position.
        std::size_t b = field.find_first_not_of(" \t\r\""), e = field.find_last_not_of(" \t\r\"");
        field = b == std::string::npos ? "" : field.substr(b, e - b + 1);
        source = source || field == "source";
        target = target || field == "target";
        if (comma == std::string::npos) break;
        i = comma + 1;
    }
    return source && target;
}

}  // namespace

Format detectFormat(const std::string& file, const std::string& content) {
    std::size_t dot = file.rfind('.');
    std::size_t slash = file.rfind('/');
    // A dot before the last slash belongs to a directory: runs.v2/graph has no extension, while
    // a/b.GV gives gv.
    std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                          ? ""
                          : lower(file.substr(dot + 1));
    // These extensions settle the format without a look at the content, even for an empty file.
    // Any other, such as xml, falls through to the content tests.
    if (ext == "dot" || ext == "gv") return Format::DOT;
    if (ext == "stg") return Format::STG;
    if (ext == "dax") return Format::DAX;
    if (ext == "tgff") return Format::TGFF;
    if (ext == "graphml") return Format::GRAPHML;
    if (ext == "csv") return Format::CSV;
    // Index of the first character that is neither blank nor part of a byte-order mark; the mark
    // is still in content here, since only readGraph removes it.
    std::size_t i = content.find_first_not_of(" \t\r\n", content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    // A .json file never reaches the tests below: one that is empty or does not open with a brace
    // goes to the WFJSON reader.
    if (ext == "json") return i == std::string::npos || content[i] != '{' ? Format::WFJSON : jsonKind(content, i);
    if (i == std::string::npos) fail(file, "", "the file is empty; give its format with --format");
    if (content[i] == '<') {
        std::string root = xmlRoot(content);
        if (root == "adag") return Format::DAX;
        if (root == "mcsystem") return Format::MCDAG;
        if (root == "graphml") return Format::GRAPHML;
        fail(file, "", "an XML file with root <" + root + ">, none of <adag>, <mcsystem> and <graphml>");
    }
    if (content[i] == '{') return jsonKind(content, i);
    // Tested before the DOT keywords, as a header like graph,source,target also begins with one of
    // them.
    if (csvHeader(content, i)) return Format::CSV;
    if (content[i] == '@') return Format::TGFF;
    if (content[i] == '#' || std::isdigit(static_cast<unsigned char>(content[i]))) {
        // STG: comment lines, then the task count.
        std::size_t k = i;
        // Each round jumps to the end of a # line and on to the next non-blank character. For "#
        // note" followed by a line "12", k stops at the 1 and the file is STG; if only comment
        // lines are found, k ends as npos and the test below fails.
        while (k < content.size() && content[k] == '#') {
            k = content.find('\n', k);
            if (k == std::string::npos) break;
            k = content.find_first_not_of(" \t\r\n", k);
        }
        if (k != std::string::npos && k < content.size() && std::isdigit(static_cast<unsigned char>(content[k])))
            return Format::STG;
    }
    // Lowercased because DOT keywords ignore case; 64 characters are more than the longest word
    // compared.
    std::string head = lower(content.substr(i, 64));
    for (const char* w : {"digraph", "strict", "graph", "/*", "//"})
        if (head.compare(0, std::string(w).size(), w) == 0) return Format::DOT;
    fail(file, "", "unknown format; give it with --format");
}

GraphFile readGraph(Format format, const std::string& content, const std::string& file, const ReadOptions& options) {
    // One policy for every format: a UTF-8 byte-order mark opening the file
    // is skipped (editors on some systems write one), whatever the reader.
    const std::string BOM = "\xEF\xBB\xBF";
    if (content.compare(0, BOM.size(), BOM) == 0) return readGraph(format, content.substr(BOM.size()), file, options);
    // There is no default case, so a compiler can warn when a new Format has no reader here. The
    // fail below is reached only by a value outside the enumeration's names.
    switch (format) {
        case Format::DOT: return readDot(content, file, options);
        case Format::STG: return readStg(content, file, options);
        case Format::DAX: return readDax(content, file, options);
        case Format::WFJSON: return readWfJson(content, file, options);
        case Format::TGFF: return readTgff(content, file, options);
        case Format::MCDAG: return readMcDag(content, file, options);
        case Format::GRAPHML: return readGraphMl(content, file, options);
        case Format::NODELINK: return readNodeLink(content, file, options);
        case Format::CSV: return readCsvEdges(content, file, options);
    }
    fail(file, "", "unknown format");
}

void dialect(GraphFile& out, const ReadOptions& options, const std::string& where, const std::string& what) {
    // In strict mode the deviation stops the import through fail; otherwise the same text is kept
    // as a note with its place, and reading goes on.
    if (options.strict) fail(out.file, where, what + "; read without the strict option");
    out.notes.push_back(placed(out.file, where, what));
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t s = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Trailing blanks leave i equal to s, and this test keeps them from adding an empty word.
        if (i > s) w.push_back(line.substr(s, i - s));
    }
    return w;
}

}  // namespace Graph
