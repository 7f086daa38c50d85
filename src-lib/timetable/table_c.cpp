/*
 * Writes a table set as two pieces of C text, a header with macros, types and extern declarations,
 * and a source with the constant data. Per-job slots are first regrouped into one start-sorted
 * list for the engine and one per processor, and each non-empty list becomes a static array that
 * the table constant points to. The two texts depend on each other: the source takes its types and
 * JOB_COUNT from the header, and its positional initializers must follow the field order of the
 * header's structs. Both must therefore be made with the same names and table set.
 */
#include "timetable/table_c.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace Timetable {

namespace {

// The cast matters because std::isalnum is undefined for a negative char other than EOF, which a
// non-ASCII byte can be where char is signed.
bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Text safe inside a C comment: printable ASCII only, no comment end.
std::string commentText(const std::string& s) {
    std::string out;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u > 0x7e) ? '?' : c;
        // Tested after each append, so a star and slash are caught as the slash arrives and only
        // the slash becomes '?'. The text can then not close the comment it is placed in.
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "*/") == 0) out.back() = '?';
    }
    return out;
}

// A C string literal of printable ASCII (the hash is, but a file may say anything).
std::string stringLiteral(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // The backslash goes in ahead of the character it escapes, so a quote or backslash in the
        // input stays inside the literal.
        if (c == '"' || c == '\\') out += '\\';
        out += (u < 0x20 || u > 0x7e) ? '?' : c;
    }
    return out + "\"";
}

struct Entry {
    int job, start, end;
};

// One table as lists sorted by start: the engine and each processor.
struct Lists {
    std::vector<Entry> engine;
    std::vector<std::vector<Entry>> processor;
};

// Regroups a table from per job to per resource. Processors without intervals keep an empty list,
// so the result has exactly `processors` lists and can be indexed by processor number.
Lists listsOf(const Table& table, int processors) {
    Lists l;
    l.processor.resize(processors);
    for (const JobSlots& slots : table.jobs) {
        for (const Interval& iv : slots.engine) l.engine.push_back({slots.id, iv.start, iv.end});
        for (const ProcessorInterval& iv : slots.processors)
            if (iv.processor >= 0 && iv.processor < processors)
                l.processor[iv.processor].push_back({slots.id, iv.start, iv.end});
    }
    // Equal starts are ordered by job id, which keeps the output independent of std::sort's
    // freedom to reorder equal elements.
    auto byStart = [](const Entry& a, const Entry& b) {
        return a.start != b.start ? a.start < b.start : a.job < b.job;
    };
    std::sort(l.engine.begin(), l.engine.end(), byStart);
    for (auto& p : l.processor) std::sort(p.begin(), p.end(), byStart);
    return l;
}

// The largest of all deadlines and of all interval ends in both tables, at least 0: deadlines 40
// and 90 with a last end of 95 give 95.
int horizonOf(const TableSet& t) {
    int h = 0;
    for (const JobInfo& j : t.jobs) h = std::max(h, j.deadline);
    for (const Table& table : t.tables)
        for (const JobSlots& slots : table.jobs) {
            for (const Interval& iv : slots.engine) h = std::max(h, iv.end);
            for (const ProcessorInterval& iv : slots.processors) h = std::max(h, iv.end);
        }
    return h;
}

std::string banner(const TableSet& t) {
    return "/* Time tables of " + commentText(t.instanceFile) + " (" + commentText(t.instanceHash) + ") on " +
           std::to_string(t.processors) + " processor(s), engine time " + std::to_string(t.delta) +
           ", written by " + commentText(t.program) + " " + commentText(t.version) +
           ".\n   Times in the instance's time unit; intervals [start, end). */\n";
}

// "static const tt_entry tt_lo_p0[3] = { {0, 1, 5}, ... };" for a non-empty list;
// gives the list's initializer ("{ tt_lo_p0, 3 }" or "{ 0, 0 }").
std::string emitList(std::string& out, const std::string& type, const std::string& name,
                     const std::vector<Entry>& entries) {
    // No array is written for an empty list, since C has no zero-length arrays; the null pointer
    // and count 0 stand for it.
    if (entries.empty()) return "{ 0, 0 }";
    out += "static const " + type + " " + name + "[" + std::to_string(entries.size()) + "] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out += "    { " + std::to_string(e.job) + ", " + std::to_string(e.start) + ", " + std::to_string(e.end) + " }";
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    out += "};\n";
    // The returned text refers to the array just appended to `out`, so it may be used only further
    // down in the same output.
    return "{ " + name + ", " + std::to_string(entries.size()) + " }";
}

}  // namespace

bool validCPrefix(const std::string& prefix) {
    // The empty test comes first because prefix[0] is read next.
    if (prefix.empty() || std::isdigit(static_cast<unsigned char>(prefix[0]))) return false;
    return std::all_of(prefix.begin(), prefix.end(), identifierChar);
}

std::string cPrefixFor(const std::string& sourcePath) {
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is the
    // base name.
    std::string base = sourcePath.substr(sourcePath.find_last_of('/') + 1);
    // The size test keeps a file called just ".c" from becoming empty; it ends up as "_c_".
    if (base.size() > 2 && base.compare(base.size() - 2, 2, ".c") == 0) base.resize(base.size() - 2);
    for (char& c : base)
        if (!identifierChar(c)) c = '_';
    // Runs after the suffix is gone, so an empty name is covered as well: "7seg.c" gives "_7seg_",
    // and an empty path gives "__".
    if (base.empty() || std::isdigit(static_cast<unsigned char>(base[0]))) base = "_" + base;
    return base + "_";
}

std::string toCHeader(const TableSet& t, const CNames& n) {
    const std::string p = n.prefix, P = upper(n.prefix);
    // The include guard joins the upper-case prefix and the cleaned header name: "tt_" and
    // "tables.h" give TT_TABLES_TABLES_H. With the prefix in it, headers of the same name made
    // with different prefixes do not shut each other out.
    std::string guard = upper(n.header);
    for (char& c : guard)
        if (!identifierChar(c)) c = '_';
    guard = P + "TABLES_" + guard;
    std::string out = banner(t);
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n";
    out += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    // PROCESSORS has to be defined ahead of the table struct below, whose array it sizes.
    out += "#define " + P + "PROCESSORS " + std::to_string(t.processors) + "\n";
    out += "#define " + P + "DELTA " + std::to_string(t.delta) + "\n";
    out += "#define " + P + "HORIZON " + std::to_string(horizonOf(t)) + "\n";
    out += "#define " + P + "JOB_COUNT " + std::to_string(t.jobs.size()) + "\n";
    out += "#define " + P + "CRIT_LO 1\n#define " + P + "CRIT_HI 2\n\n";
    out += "/* [start, end) of `job` (a job id, its index in " + p + "jobs). */\n";
    // emitList fills these fields by position as job, start, end; a change of order here needs the
    // same change there.
    out += "typedef struct {\n    int32_t job;\n    int32_t start;\n    int32_t end;\n} " + p + "entry;\n\n";
    out += "/* `count` entries sorted by start; none: entries is 0. */\n";
    out += "typedef struct {\n    const " + p + "entry* entries;\n    int32_t count;\n} " + p + "list;\n\n";
    out += "/* generated 0: the table could not be made (its lists are empty); partial 1: it holds\n"
           "   what was recorded up to a deadline miss and must not be run. */\n";
    out += "typedef struct {\n    int32_t generated;\n    int32_t partial;\n    " + p + "list engine;\n    " + p +
           "list processor[" + P + "PROCESSORS];\n} " + p + "table;\n\n";
    out += "/* criticality " + P + "CRIT_LO or " + P + "CRIT_HI; the job's window is [arrival, deadline). */\n";
    // toCSource writes each job's values in this same order, without field names.
    out += "typedef struct {\n    int32_t id;\n    int32_t criticality;\n    int32_t arrival;\n    int32_t deadline;\n"
           "    int32_t lo_budget;\n    int32_t hi_budget;\n} " + p + "job;\n\n";
    out += "extern const char " + p + "instance_hash[];\n";
    // A zero-length array is not C: an instance without jobs still declares one entry.
    out += "extern const " + p + "job " + p + "jobs[" + (t.jobs.empty() ? std::string("1") : P + "JOB_COUNT") + "];\n";
    out += "extern const " + p + "table " + p + "lo_table;  /* the LO table */\n";
    out += "extern const " + p + "table " + p + "hi_table;  /* the HI* table: HI jobs only */\n\n";
    out += "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return out;
}

std::string toCSource(const TableSet& t, const CNames& n) {
    const std::string p = n.prefix;
    std::string out = banner(t);
    // Besides the types, the include brings the extern declarations into scope; compiled as C++,
    // the const objects below would otherwise have internal linkage and not be found by other
    // units.
    out += "#include \"" + n.header + "\"\n\n";
    out += "const char " + p + "instance_hash[] = " + stringLiteral(t.instanceHash) + ";\n\n";
    out += "const " + p + "job " + p + "jobs[" + (t.jobs.empty() ? std::string("1") : upper(p) + "JOB_COUNT") +
           "] = {\n";
    // Fills the single entry declared for an instance without jobs; its id -1 matches no job, and
    // JOB_COUNT is still 0.
    if (t.jobs.empty()) out += "    { -1, 0, 0, 0, 0, 0 }\n";
    for (std::size_t i = 0; i < t.jobs.size(); ++i) {
        const JobInfo& j = t.jobs[i];
        out += "    { " + std::to_string(j.id) + ", " + std::to_string(j.criticality) + ", " +
               std::to_string(j.arrival) + ", " + std::to_string(j.deadline) + ", " + std::to_string(j.lo_budget) +
               ", " + std::to_string(j.hi_budget) + " }";
        out += i + 1 < t.jobs.size() ? ",\n" : "\n";
    }
    out += "};\n";
    for (int k = 0; k < TABLE_COUNT; ++k) {
        const Table& table = t.tables[k];
        const std::string key = k == LO_TABLE ? "lo" : "hi";
        Lists l = listsOf(table, t.processors);
        out += "\n/* The " + std::string(tableName(TableKind(k))) + " table. */\n";
        // The engine and processor arrays are appended to `out` before the table constant, because
        // its initializer names them. Only their initializer texts are held back until then.
        std::string engine = emitList(out, p + "entry", p + key + "_engine", l.engine);
        std::vector<std::string> procs;
        for (int q = 0; q < t.processors; ++q)
            procs.push_back(emitList(out, p + "entry", p + key + "_p" + std::to_string(q), l.processor[q]));
        // Values go in by position: generated, partial, engine list, processor lists. A generated
        // LO table with three engine entries begins { 1, 0, { tt_lo_engine, 3 }, and the processor
        // lists follow in index order.
        out += "const " + p + "table " + p + key + "_table = {\n    " + (table.generated ? "1" : "0") + ", " +
               (table.partial ? "1" : "0") + ",\n    " + engine + ",\n    {";
        for (int q = 0; q < t.processors; ++q) out += (q ? ",\n      " : " ") + procs[q];
        out += " }\n};\n";
    }
    return out;
}

}  // namespace Timetable
