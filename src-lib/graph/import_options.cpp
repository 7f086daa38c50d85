/*
 * Translates textual name and value pairs into ImportOptions and puts the outcome of an import
 * into words. setImportOption handles one pair per call and reports a bad one through its return
 * value and error text, not by throwing. Checks on single values happen here; a conflict between
 * options, such as a node table with a format other than CSV, is left to importFile. importSummary
 * describes the graph as held in the result, and mapReportLines describes what the mapping did
 * with one group.
 */
#include "graph/import_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Graph {

namespace {

bool wholeNumber(const std::string& text, long long low, long long high, long long& out) {
    // Digits only, so the blanks and signs that strtoll would accept are refused: "-1" and "12a"
    // fail, "007" gives 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number. out may be written even when the result is false.
    errno = 0;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return errno != ERANGE && out >= low && out <= high;
}

std::string after(const std::string& text, std::size_t prefix) { return text.substr(prefix); }

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

const std::vector<std::string>& importOptionNames() {
    // Each name needs a branch of its own in setImportOption. Nothing in the code ties the two
    // together, so a new option has to be added in both places.
    static const std::vector<std::string> names = {
        "format", "cost",   "scale",         "rounding",     "hi",     "seed",     "hi-budget",    "window",
        "slack",  "delta",  "deadline-attr", "arrival-attr", "table",  "strict",   "min-cost",     "default-cost",
        "processors", "dags", "nodes"};
    return names;
}

bool setImportOption(ImportOptions& o, const std::string& name, const std::string& value, std::string& error) {
    MapOptions& m = o.map;
    // Fills error and returns false in one step. The branches that use it do so before assigning,
    // so a value refused this way leaves the options as they were.
    auto bad = [&](const std::string& expected) {
        error = name + ": '" + value + "': " + expected;
        return false;
    };
    long long n = 0;
    Decimal d;
    if (name == "format") {
        for (const auto& f : formatNames())
            if (f.first == value) {
                o.format = value;
                return true;
            }
        return bad("not one of " + formatList());
    }
    // Accepted as any text, since the column or attribute names depend on the file being read.
    if (name == "cost") m.cost = value;
    else if (name == "scale") {
        if (!parseDecimal(value, d) || d.negative || d.isZero()) return bad("a decimal number greater than 0 expected");
        m.scale = d;
    } else if (name == "rounding") {
        if (value != "up" && value != "nearest") return bad("up or nearest expected");
        m.rounding = value == "up" ? Rounding::UP : Rounding::NEAREST;
    } else if (name == "hi") {
        if (value == "auto") m.hi = HiMode::AUTO;
        else if (value == "none") m.hi = HiMode::NONE;
        else if (value == "all") m.hi = HiMode::ALL;
        else if (startsWith(value, "attr:") && value.size() > 5) {
            m.hi = HiMode::ATTRIBUTE;
            m.hiAttribute = after(value, 5);
        } else if (startsWith(value, "share:")) {
            // The upper limit is checked in whole millionths, rounded up so that a slight excess
            // still shows: 0.25 gives 250000 and passes, 1 gives 1000000 and passes, 1.0000001
            // gives 1000001 and is refused. A negative zero is let through as 0.
            long long million = 0;
            Decimal scale;
            parseDecimal("1000000", scale);
            if (!parseDecimal(after(value, 6), d) || (d.negative && !d.isZero()) ||
                !scaleToInt(d, scale, Rounding::UP, million) || million > 1000000)
                return bad("share:P with P from 0 to 1 expected");
            m.hi = HiMode::SHARE;
            m.hiShare = d;
        } else
            return bad("auto, none, all, attr:NAME or share:P expected");
    } else if (name == "seed") {
        // wholeNumber cannot serve here, because its long long ends at half the unsigned range.
        // strtoull would wrap "-1" to a huge value, so it is the digits test that refuses a sign.
        errno = 0;
        char* end = nullptr;
        unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE)
            return bad("a whole number from 0 to 18446744073709551615 expected");
        m.seed = static_cast<std::uint64_t>(seed);
    } else if (name == "hi-budget") {
        if (value == "auto") m.hiBudget = HiBudgetMode::AUTO;
        else if (startsWith(value, "attr:") && value.size() > 5) {
            m.hiBudget = HiBudgetMode::ATTRIBUTE;
            m.hiBudgetAttribute = after(value, 5);
        } else if (startsWith(value, "factor:")) {
            // Rounding down against 1 leaves the whole part: 0.9 gives 0 and is refused, 1.5 gives
            // 1 and passes. Only a successful conversion below 1 rejects the factor; when
            // scaleToInt returns false, the factor is kept.
            Decimal one;
            parseDecimal("1", one);
            long long whole = 0;
            if (!parseDecimal(after(value, 7), d) || d.negative ||
                (scaleToInt(d, one, Rounding::DOWN, whole) && whole < 1))
                return bad("factor:F with F at least 1 expected");
            m.hiBudget = HiBudgetMode::FACTOR;
            m.hiFactor = d;
        } else
            return bad("auto, attr:NAME or factor:F expected");
    } else if (name == "window") {
        const std::pair<const char*, WindowMode> modes[] = {
            {"auto", WindowMode::AUTO}, {"slack", WindowMode::SLACK},         {"dag", WindowMode::DAG},
            {"attr", WindowMode::ATTRIBUTE}, {"asap-alap", WindowMode::ASAP_ALAP}, {"platform", WindowMode::PLATFORM}};
        bool found = false;
        // The names differ, so at most one entry matches and the loop needs no early exit; window
        // stays untouched when none does.
        for (const auto& w : modes)
            if (value == w.first) {
                m.window = w.second;
                found = true;
            }
        if (!found) return bad("auto, slack, dag, attr, asap-alap or platform expected");
    } else if (name == "slack") {
        if (!parseDecimal(value, d) || d.negative || d.isZero()) return bad("a decimal number greater than 0 expected");
        m.slack = d;
    } else if (name == "delta") {
        // The upper limit fits an int, so the cast below loses nothing.
        if (!wholeNumber(value, 0, 1000000000, n)) return bad("a whole number from 0 to 1000000000 expected");
        m.delta = static_cast<int>(n);
    } else if (name == "deadline-attr") m.deadlineAttribute = value;
    else if (name == "arrival-attr") m.arrivalAttribute = value;
    else if (name == "table") o.read.tgffTable = value;
    else if (name == "strict") {
        if (value != "true" && value != "false") return bad("true or false expected");
        // One option sets two flags, so the reader and the mapping are strict together.
        m.strict = o.read.strict = value == "true";
    } else if (name == "min-cost") {
        if (!wholeNumber(value, 1, INT_MAX, n)) return bad("a whole number from 1 to 2147483647 expected");
        m.minCost = static_cast<int>(n);
    } else if (name == "default-cost") {
        std::string why;
        // parseDefaultCost supplies its own explanation, so the message is built here without bad
        // and does not quote the value.
        if (!parseDefaultCost(value, m.defaultCost, why)) {
            error = name + ": " + why;
            return false;
        }
    } else if (name == "processors") {
        if (!wholeNumber(value, 1, INT_MAX, n)) return bad("a whole number from 1 to 2147483647 expected");
        m.processors = static_cast<int>(n);
    } else if (name == "nodes") {
        // Only the path is stored; importFile opens the table once the graph's format is known.
        o.nodes = value;
    } else if (name == "dags") {
        if (value != "merge" && value != "split") return bad("merge or split expected");
        o.dags = value == "merge" ? DagMode::MERGE : DagMode::SPLIT;
    } else {
        error = "unknown option '" + name + "'";
        return false;
    }
    return true;
}

std::string importSummary(const std::string& path, const ImportResult& r) {
    return "read " + path + " (" + r.file.format + "): " + plural(r.file.dags.size(), "DAG", "DAGs") + ", " +
           plural(r.tasks(), "task", "tasks") + ", " + plural(r.arcs(), "arc", "arcs");
}

std::vector<std::string> mapReportLines(const GraphFile& f, const std::vector<std::size_t>& dags, const MapReport& r) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < r.dags.size(); ++i) {
        const DagReport& d = r.dags[i];
        // The i-th report belongs to dags[i], so dags must be the group the report was made from,
        // as groups[k] goes with reports[k]. The number shown is the place in the file counted
        // from 1: for the group {2} the line starts with DAG 3.
        const std::string& name = f.dags[dags[i]].name;
        std::string line = "DAG " + std::to_string(dags[i] + 1) + (name.empty() ? "" : " '" + name + "'") + ": " +
                           plural(d.tasks, "task", "tasks") + ", " + plural(d.arcs, "arc", "arcs");
        // Zero counts as nothing to tell: without repeated arcs this remark is left out, and
        // likewise the deadline below when horizon is 0.
        if (d.repeatedArcs) line += " (" + plural(d.repeatedArcs, "repeated arc", "repeated arcs") + " merged)";
        line += "; dropped " + plural(d.droppedTasks, "dummy task", "dummy tasks") + " with " +
                plural(d.droppedArcs, "arc", "arcs");
        line += "; critical path " + std::to_string(d.criticalPath) + "; windows " + d.windowMode;
        if (d.horizon) line += ", deadline " + std::to_string(d.horizon);
        lines.push_back(line);
    }
    // The HI choice is reported once for the whole group, after the lines for its DAGs.
    lines.push_back("HI jobs: " + r.hiMode);
    return lines;
}

}  // namespace Graph
