/*
 * Helpers for line-based results files. The file functions catch the Error thrown below them and
 * return false with its message, so callers test a result instead of catching. The others join and
 * clean fields, take the folder of a path and parse whole numbers.
 */
#include "experiment/csv_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "experiment/csv.h"
#include "experiment/files.h"

namespace Experiment {

// Nothing is quoted, so a field holding a comma would read back as two; plainField replaces such
// characters beforehand.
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

bool readTextLines(const std::string& path, TextLines* out, std::string* error) {
    *out = TextLines();
    std::string content;
    try {
        content = readFile(path);
    } catch (const Error& e) {
        *error = e.what();
        return false;
    }
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            out->torn = true;
            out->torn_text = content.substr(start);
            break;
        }
        out->lines.push_back(content.substr(start, end - start));
        start = end + 1;
        // For the content "a\nbc", lines holds a, torn_text holds bc and complete_bytes is 2.
        out->complete_bytes = start;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& content, std::string* error) {
    try {
        writeFileAtomic(path, content, true);
    } catch (const Error& e) {
        *error = e.what();
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool parseLong(const std::string& text, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading blanks itself, so they are refused here. For "12x" end stops at the x;
    // overflow shows only in errno, hence the reset before the call.
    if (errno != 0 || *end != '\0' || text[0] == ' ' || text[0] == '\t') return false;
    *value = v;
    return true;
}

bool parseInt(const std::string& text, int* value) {
    long long v;
    if (!parseLong(text, &v) || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace Experiment
