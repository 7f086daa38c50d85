#include "experiment/analyses.h"

#include <algorithm>
#include <cstring>

namespace Experiment {

namespace {

bool plainByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("._/{}=+:@-", c) != nullptr;
}

std::string percentEncode(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c != '\0' && plainByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool percentDecode(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!plainByte(static_cast<unsigned char>(text[i]))) return false;
            *out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

void replaceAll(std::string* text, const std::string& what, const std::string& with) {
    for (size_t at = text->find(what); at != std::string::npos; at = text->find(what, at + with.size()))
        text->replace(at, what.size(), with);
}

}  // namespace

const std::vector<LibraryAnalysis>& libraryAnalyses() {
    using K = AnalysisKind;
    static const std::vector<LibraryAnalysis> all = {
        {"check", K::CHECK, true, true, true},
        {"tables", K::TABLES, true, true, true},
        {"load_bound", K::LOAD_BOUND, false, false, false},
        {"edf", K::EDF_CHECK, false, false, false},
        {"edf_ds", K::EDF_CHECK, true, false, false},
        {"edf_md", K::EDF_CHECK, false, true, false},
        {"edf_ds_md", K::EDF_CHECK, true, true, false},
        {"edf_2t", K::EDF_CHECK, false, false, true},
        {"edf_ds_2t", K::EDF_CHECK, true, false, true},
        {"edf_md_2t", K::EDF_CHECK, false, true, true},
        {"edf_ds_md_2t", K::EDF_CHECK, true, true, true},
        {"edf_allhi", K::EDF_ALL_HI, false, false, false},
        {"edf_ds_allhi", K::EDF_ALL_HI, true, false, false},
        {"edf_md_allhi", K::EDF_ALL_HI, false, true, false},
        {"edf_ds_md_allhi", K::EDF_ALL_HI, true, true, false},
    };
    return all;
}

const LibraryAnalysis* findLibraryAnalysis(const std::string& name) {
    for (const LibraryAnalysis& a : libraryAnalyses())
        if (name == a.name) return &a;
    return nullptr;
}

AnalysisKind kindOf(const AnalysisEntry& listed) {
    if (listed.external()) return AnalysisKind::EXTERNAL;
    const LibraryAnalysis* a = findLibraryAnalysis(listed.name);
    return a != nullptr ? a->kind : AnalysisKind::EXTERNAL;
}

std::vector<AnalysisEntry> defaultAnalyses() { return {AnalysisEntry{"check", {}}}; }

std::vector<AnalysisEntry> defaultConfigAnalyses() { return {AnalysisEntry{"tables", {}}}; }

std::string analysisLabel(const std::string& name) {
    const LibraryAnalysis* a = findLibraryAnalysis(name);
    if (a == nullptr) return "";
    switch (a->kind) {
        case AnalysisKind::TABLES: return "engine-aware";
        case AnalysisKind::LOAD_BOUND: return "necessary condition";
        case AnalysisKind::EDF_ALL_HI: return "not a schedulability test";
        case AnalysisKind::CHECK:
        case AnalysisKind::EDF_CHECK: return "no engine";
        case AnalysisKind::EXTERNAL: break;
    }
    return "";
}

std::string analysisNameProblem(const std::string& name) {
    if (name.empty() || name.size() > 64) return "must be 1 to 64 characters long";
    for (unsigned char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return "may hold only letters, digits, '_' and '-'";
    return "";
}

std::string encodeAnalyses(const std::vector<AnalysisEntry>& analyses) {
    std::string text;
    for (const AnalysisEntry& a : analyses) {
        if (!text.empty()) text += ';';
        text += a.name;
        if (!a.external()) continue;
        text += '=';
        for (size_t i = 0; i < a.command.size(); ++i) text += (i == 0 ? "" : " ") + percentEncode(a.command[i]);
    }
    return text;
}

std::string decodeAnalyses(const std::string& text, std::vector<AnalysisEntry>* analyses) {
    analyses->clear();
    size_t start = 0;
    while (true) {
        size_t semi = text.find(';', start);
        std::string entry = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        AnalysisEntry listed;
        size_t eq = entry.find('=');
        listed.name = entry.substr(0, eq);
        std::string why = analysisNameProblem(listed.name);
        if (!why.empty()) return "analysis name '" + listed.name + "' " + why;
        if (eq == std::string::npos) {
            if (findLibraryAnalysis(listed.name) == nullptr)
                return "'" + listed.name + "' is no analysis of the library and has no command";
        } else {
            if (findLibraryAnalysis(listed.name) != nullptr)
                return "'" + listed.name + "' is an analysis of the library; an external analysis needs another name";
            std::string args = entry.substr(eq + 1);
            size_t from = 0;
            while (true) {
                size_t blank = args.find(' ', from);
                std::string arg;
                if (!percentDecode(args.substr(from, blank == std::string::npos ? std::string::npos : blank - from),
                                   &arg) ||
                    arg.empty())
                    return "the command of '" + listed.name + "' is not a list of encoded arguments";
                listed.command.push_back(arg);
                if (blank == std::string::npos) break;
                from = blank + 1;
            }
        }
        for (const AnalysisEntry& other : *analyses)
            if (other.name == listed.name) return "analysis '" + listed.name + "' is listed twice";
        analyses->push_back(std::move(listed));
        if (analyses->size() > MAX_ANALYSES) return "more than " + std::to_string(MAX_ANALYSES) + " analyses";
        if (semi == std::string::npos) return "";
        start = semi + 1;
    }
}

std::vector<std::string> fillCommand(const std::vector<std::string>& command, const std::string& instance, int m,
                                     int delta, unsigned threads) {
    std::vector<std::string> args = command;
    // The values are put in one pass per placeholder, the instance last: a
    // file name that holds "{m}" stays as it is.
    for (std::string& arg : args) {
        replaceAll(&arg, "{m}", std::to_string(m));
        replaceAll(&arg, "{delta}", std::to_string(delta));
        replaceAll(&arg, "{threads}", std::to_string(threads));
        replaceAll(&arg, "{instance}", instance);
    }
    return args;
}

}  // namespace Experiment
