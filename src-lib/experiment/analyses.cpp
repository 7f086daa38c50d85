/*
 * Keeps the table of built-in analyses and converts a list of chosen ones to a single text field
 * and back. The lookups read libraryAnalyses(), and decodeAnalyses uses them to require a known
 * name where an entry has no command and to refuse a known name where it has one. Commands are
 * percent-encoded argument by argument, which leaves ';' and the blank free to act as separators.
 * fillCommand later puts one row's values into such a command. Problems with a name or a list come
 * back as text, where an empty string means success.
 */
#include "experiment/analyses.h"

#include <algorithm>
#include <cstring>

namespace Experiment {

namespace {

// Neither ';', ',', the blank nor '%' is in this set, and the list format depends on that: adding
// one of them would make encoded lists ambiguous.
bool plainByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("._/{}=+:@-", c) != nullptr;
}

// Bytes outside the plain set become '%' and two uppercase hex digits, high half first: a blank
// (0x20) gives "%20" and ';' (0x3B) gives "%3B".
std::string percentEncode(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The zero test is needed because strchr also finds the terminator of its search string,
        // so plainByte(0) is true.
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

// Accepts more than percentEncode writes: lowercase hex digits, and escapes of plain bytes, so
// "%41" decodes to "A". After a false return, *out holds whatever was decoded before the bad spot.
bool percentDecode(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!plainByte(static_cast<unsigned char>(text[i]))) return false;
            *out += text[i];
            continue;
        }
        // Both digits must exist: for "%4" the size is 2 and i + 2 is 2, so it is refused, while
        // "%41" has size 3 and passes.
        if (i + 2 >= text.size()) return false;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        // "%00" is refused too, so an argument holding a zero byte can be encoded but does not
        // decode.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        *out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own increment steps over the '%'.
        i += 2;
    }
    return true;
}

void replaceAll(std::string* text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a value that contains the placeholder itself
    // is not expanded again and the loop ends.
    for (size_t at = text->find(what); at != std::string::npos; at = text->find(what, at + with.size()))
        text->replace(at, what.size(), with);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so pointers to its
// entries and their strings can be kept. Entries are filled by position, so a change in the field
// order of LibraryAnalysis must be carried into both lambdas and the two entries written out in
// full.
const std::vector<LibraryAnalysis>& libraryAnalyses() {
    using K = AnalysisKind;
    static const char* const EDF_CHECK_RUNS =
        "EDF tables of the instance as read (no engine jobs), then the mixed-criticality check: the LO scenario, "
        "then each HI job overrunning alone, LO jobs dropped at the switch";
    static const char* const EDF_CHECK_DECIDES =
        "1: every scenario of the check meets every deadline on m processors, without the engine";
    static const char* const EDF_CHECK_COST = "O(n log n) for the tables, then one simulation per HI job and the LO one";
    static const char* const EDF_ALL_HI_RUNS =
        "one simulation of the instance as read (no engine jobs) under one EDF table, every HI job overrunning";
    static const char* const EDF_ALL_HI_DECIDES =
        "1: that one simulation meets every deadline on m processors, without the engine";
    static const char* const EDF_ALL_HI_COST = "O(n log n) for the table and one simulation";
    // The arguments are density separation, shortened HI deadlines and two tables. The constants
    // after them say that the verdict ignores the engine time and that 1 means schedulable.
    auto edfCheck = [&](const char* name, bool ds, bool md, bool two) {
        return LibraryAnalysis{name, K::EDF_CHECK, ds, md, two, false, true, EDF_CHECK_RUNS, EDF_CHECK_DECIDES,
                               EDF_CHECK_COST};
    };
    // There is no two-table argument here, since this kind simulates under one table.
    auto edfAllHi = [&](const char* name, bool ds, bool md) {
        return LibraryAnalysis{name, K::EDF_ALL_HI, ds, md, false, false, true, EDF_ALL_HI_RUNS, EDF_ALL_HI_DECIDES,
                               EDF_ALL_HI_COST};
    };
    static const std::vector<LibraryAnalysis> all = {
        {"check", K::CHECK, true, true, true, true, true,
         "mcplan's analysis: EDF-DS tables of the engine-access instance, the mixed-criticality check on the "
         "instance as read (LO scenario, then each HI job overrunning alone), then the LO and HI* time tables",
         "1: the check passes on m processors (and the time tables with engine access are generated, see "
         "lo_table and hi_table); the check's simulations do not hold the engine",
         "O(n log n + arcs) for the tables, then one simulation per HI job and the LO one, then two for the "
         "time tables"},
        {"load_bound", K::LOAD_BOUND, false, false, false, true, false,
         "the necessary conditions load_engine <= 1 and load_lo - load_engine <= m on the row's loads",
         "0: no schedule with engine access exists on m processors; 1 proves nothing (an upper bound on what "
         "sound analyses accept)",
         "O(1) on the row's loads (the loads themselves: windows over arrivals and deadlines)"},
        edfCheck("edf", false, false, false),
        edfCheck("edf_ds", true, false, false),
        edfCheck("edf_md", false, true, false),
        edfCheck("edf_ds_md", true, true, false),
        edfCheck("edf_2t", false, false, true),
        edfCheck("edf_ds_2t", true, false, true),
        edfCheck("edf_md_2t", false, true, true),
        edfCheck("edf_ds_md_2t", true, true, true),
        edfAllHi("edf_allhi", false, false),
        edfAllHi("edf_ds_allhi", true, false),
        edfAllHi("edf_md_allhi", false, true),
        edfAllHi("edf_ds_md_allhi", true, true),
    };
    return all;
}

std::string libraryAnalysisNames() {
    std::string known;
    for (const LibraryAnalysis& a : libraryAnalyses()) known += (known.empty() ? "" : ", ") + std::string(a.name);
    return known;
}

// The comparison is exact and case-sensitive. The pointer refers into the static table, so the
// caller must not free it.
const LibraryAnalysis* findLibraryAnalysis(const std::string& name) {
    for (const LibraryAnalysis& a : libraryAnalyses())
        if (name == a.name) return &a;
    return nullptr;
}

// A command decides first, whatever the name. An entry with neither a command nor a known name
// also counts as EXTERNAL, so this result alone does not prove that there is a command to run.
AnalysisKind kindOf(const AnalysisEntry& listed) {
    if (listed.external()) return AnalysisKind::EXTERNAL;
    const LibraryAnalysis* a = findLibraryAnalysis(listed.name);
    return a != nullptr ? a->kind : AnalysisKind::EXTERNAL;
}

std::vector<AnalysisEntry> defaultAnalyses() { return {AnalysisEntry{"check", {}}}; }

// Besides limiting the length, this keeps ';' and '=' out of names, which encodeAnalyses writes
// without escaping.
std::string analysisNameProblem(const std::string& name) {
    if (name.empty() || name.size() > 64) return "must be 1 to 64 characters long";
    for (unsigned char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return "may hold only letters, digits, '_' and '-'";
    return "";
}

// Names are not checked here, so they must already satisfy analysisNameProblem. The name x with
// the arguments "a b" and "c" becomes "x=a%20b c": the blank inside an argument is escaped, the
// one between arguments is not.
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

// Stops at the first problem and leaves the entries read so far in *analyses, so the list is
// usable only when the returned text is empty. Empty text or a trailing ';' yields an entry with
// an empty name, which is refused.
std::string decodeAnalyses(const std::string& text, std::vector<AnalysisEntry>* analyses) {
    analyses->clear();
    size_t start = 0;
    while (true) {
        size_t semi = text.find(';', start);
        std::string entry = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        AnalysisEntry listed;
        // Only the first '=' separates name and command. Later ones belong to the arguments, where
        // '=' is a plain byte: "x=p --k=1" has the arguments "p" and "--k=1".
        size_t eq = entry.find('=');
        listed.name = entry.substr(0, eq);
        std::string why = analysisNameProblem(listed.name);
        if (!why.empty()) return "analysis name '" + listed.name + "' " + why;
        if (eq == std::string::npos) {
            if (findLibraryAnalysis(listed.name) == nullptr)
                return "'" + listed.name + "' is no analysis of the library and has no command";
        } else {
            // Library names are reserved, so one name cannot stand for both a built-in analysis
            // and a command.
            if (findLibraryAnalysis(listed.name) != nullptr)
                return "'" + listed.name + "' is an analysis of the library; an external analysis needs another name";
            std::string args = entry.substr(eq + 1);
            size_t from = 0;
            while (true) {
                size_t blank = args.find(' ', from);
                std::string arg;
                // Arguments are split at blanks before decoding, so an escaped blank stays inside
                // its argument. Empty pieces are refused, which covers "x=" and doubled blanks and
                // guarantees that an accepted external entry has a program to run.
                if (!percentDecode(args.substr(from, blank == std::string::npos ? std::string::npos : blank - from),
                                   &arg) ||
                    arg.empty())
                    return "the command of '" + listed.name + "' is not a list of encoded arguments";
                listed.command.push_back(arg);
                if (blank == std::string::npos) break;
                from = blank + 1;
            }
        }
        // Must come before the push_back, which moves the name out of listed.
        for (const AnalysisEntry& other : *analyses)
            if (other.name == listed.name) return "analysis '" + listed.name + "' is listed twice";
        analyses->push_back(std::move(listed));
        // Checked after the insertion, so exactly MAX_ANALYSES entries pass and the next one
        // fails.
        if (analyses->size() > MAX_ANALYSES) return "more than " + std::to_string(MAX_ANALYSES) + " analyses";
        if (semi == std::string::npos) return "";
        start = semi + 1;
    }
}

// Works on a copy, so the template can be filled again for the next row. Placeholders are replaced
// inside an argument and may repeat: "--m={m}" with m = 4 becomes "--m=4". The number of arguments
// does not change, even if the instance path holds blanks.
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
