#include <cctype>

#include "readers.h"

namespace Graph {

const std::vector<std::pair<std::string, Format>>& formatNames() {
    static const std::vector<std::pair<std::string, Format>> names = {
        {"dot", Format::DOT},       {"stg", Format::STG},   {"dax", Format::DAX},
        {"wfjson", Format::WFJSON}, {"tgff", Format::TGFF}, {"mcdag", Format::MCDAG}};
    return names;
}

std::string formatName(Format format) {
    for (const auto& f : formatNames())
        if (f.second == format) return f.first;
    return "?";
}

namespace {

std::string lower(std::string s) {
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
        std::size_t colon = name.rfind(':');
        return colon == std::string::npos ? name : name.substr(colon + 1);
    }
    return "";
}

}  // namespace

Format detectFormat(const std::string& file, const std::string& content) {
    std::size_t dot = file.rfind('.');
    std::size_t slash = file.rfind('/');
    std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                          ? ""
                          : lower(file.substr(dot + 1));
    if (ext == "dot" || ext == "gv") return Format::DOT;
    if (ext == "stg") return Format::STG;
    if (ext == "dax") return Format::DAX;
    if (ext == "json") return Format::WFJSON;
    if (ext == "tgff") return Format::TGFF;
    std::size_t i = content.find_first_not_of(" \t\r\n", content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    if (i == std::string::npos) fail(file, "", "the file is empty; give its format with --format");
    if (content[i] == '<') {
        std::string root = xmlRoot(content);
        if (root == "adag") return Format::DAX;
        if (root == "mcsystem") return Format::MCDAG;
        fail(file, "", "an XML file with root <" + root + ">, neither <adag> nor <mcsystem>");
    }
    if (content[i] == '{') return Format::WFJSON;
    if (content[i] == '@') return Format::TGFF;
    if (content[i] == '#' || std::isdigit(static_cast<unsigned char>(content[i]))) {
        // STG: comment lines, then the task count.
        std::size_t k = i;
        while (k < content.size() && content[k] == '#') {
            k = content.find('\n', k);
            if (k == std::string::npos) break;
            k = content.find_first_not_of(" \t\r\n", k);
        }
        if (k != std::string::npos && k < content.size() && std::isdigit(static_cast<unsigned char>(content[k])))
            return Format::STG;
    }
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
    switch (format) {
        case Format::DOT: return readDot(content, file, options);
        case Format::STG: return readStg(content, file, options);
        case Format::DAX: return readDax(content, file, options);
        case Format::WFJSON: return readWfJson(content, file, options);
        case Format::TGFF: return readTgff(content, file, options);
        case Format::MCDAG: return readMcDag(content, file, options);
    }
    fail(file, "", "unknown format");
}

void dialect(GraphFile& out, const ReadOptions& options, const std::string& where, const std::string& what) {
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
        if (i > s) w.push_back(line.substr(s, i - s));
    }
    return w;
}

}  // namespace Graph
