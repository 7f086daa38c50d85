/*
 * Reads a manifest into rows that the rest of the program can index without further checks, and
 * translates between a run's position in a row and its processor count, engine time and analysis.
 * Reading hashes the text first, then normalises it, checks the header, and checks each row
 * against that header; the first fault ends the reading with an Error that names the line. List
 * values pass through parseIntList and then the shared run-list rules before they are narrowed to
 * int.
 */
#include "experiment/manifest.h"

#include <algorithm>

#include "experiment/limits.h"
#include "experiment/results.h"
#include "io/csv.h"
#include "io/files.h"
#include "util.h"

namespace Experiment {

namespace {

// A `;`-separated list of integers as `values`. Empty when it is one, else
// why not: an item that is no integer, or one beyond the range of the type
// (given with its text, since no value holds it).
std::string parseIntList(const std::string& text, bool inDeltas, std::vector<long long>* values) {
    // Each round takes the text up to the next semicolon, so an empty field gives one empty item
    // and '1;;2' gives an empty item in the middle; both are refused as not being integers.
    values->clear();
    size_t start = 0;
    while (true) {
        size_t semi = text.find(';', start);
        std::string item = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        std::optional<long long> parsed = IO::parseLong(item);
        if (!parsed) {
            // Sorts out why parsing failed: an item with nothing but digits after an optional
            // minus is a number too large for long long and is reported as out of range, while an
            // empty item, a lone minus or any other character makes the list malformed.
            size_t digits = item.compare(0, 1, "-") == 0 ? 1 : 0;
            if (digits == item.size() || item.find_first_not_of("0123456789", digits) != std::string::npos)
                return "is not a ';'-separated list of integers";
            return outOfRange(inDeltas, item);
        }
        values->push_back(*parsed);
        if (semi == std::string::npos) return "";
        start = semi + 1;
    }
}

// A field as messages quote it: a long list is cut short.
std::string quoted(const std::string& field) {
    const size_t SHOWN = 40;
    // The cut text is exactly SHOWN characters long: a field of 41 gives its first 37 and three
    // dots.
    return "'" + (field.size() <= SHOWN ? field : field.substr(0, SHOWN - 3) + "...") + "'";
}

int columnOf(const std::vector<std::string>& header, const std::string& name) {
    auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}

}  // namespace

// Inverse of processorsOf, deltaOf and analysisOf. With 2 engine times and 3 analyses, processor
// position 1, engine time position 0 and analysis position 2 give (1 * 2 + 0) * 3 + 2 = 8; back
// again, 8 / 6 = 1, (8 / 3) % 2 = 0 and 8 % 3 = 2.
int ManifestRow::comboOf(int m, int delta, const std::string& analysis) const {
    auto p = std::find(processors.begin(), processors.end(), m);
    auto d = std::find(deltas.begin(), deltas.end(), delta);
    auto a = std::find_if(analyses.begin(), analyses.end(), [&](const AnalysisEntry& s) { return s.name == analysis; });
    if (p == processors.end() || d == deltas.end() || a == analyses.end()) return -1;
    return static_cast<int>(((p - processors.begin()) * deltas.size() + (d - deltas.begin())) * analyses.size() +
                            (a - analyses.begin()));
}

std::string Manifest::instancePath(const ManifestRow& row) const {
    // An absolute path in the manifest is used as it stands; anything else is taken from the
    // manifest's folder.
    if (!row.file.empty() && row.file[0] == '/') return row.file;
    return IO::joinPath(folder, row.file);
}

long long Manifest::totalRuns() const {
    long long total = 0;
    for (const ManifestRow& row : rows) total += row.comboCount();
    return total;
}

uint64_t fnv1a(const std::string& bytes) { return Util::fnv1a64(bytes, MANIFEST_HASH_BASIS); }

Manifest readManifest(const std::string& path) {
    Manifest result;
    Manifest* manifest = &result;
    manifest->path = path;
    manifest->folder = IO::folderOf(path);
    IO::TextLines text;
    try {
        text = IO::readLines(path);
    } catch (const IO::Error& e) {
        throw Error(std::string("cannot read manifest: ") + e.what());
    }
    // A manifest is written whole; a last line without its end still counts.
    if (text.torn) text.lines.push_back(text.torn_text);
    // Hashed before the byte-order mark and carriage returns are removed, so adding or dropping
    // those changes the hash. A missing line end on the last line does not, since each line gets
    // one here.
    std::string bytes;
    for (const std::string& line : text.lines) bytes += line + "\n";
    manifest->hash = fnv1a(bytes);
    auto fail = [&](int line, const std::string& what) { return Error(path, line, what); };
    if (text.lines.empty()) throw fail(1, "empty file, expected a header line");
    // A file saved by a spreadsheet or an editor on another system may start
    // with a byte-order mark and end its lines with CR LF; both are read as
    // the plain form.
    const std::string BOM = "\xEF\xBB\xBF";
    // This must come before the header is split, or the mark would become part of the first
    // column's name.
    if (text.lines[0].compare(0, BOM.size(), BOM) == 0) text.lines[0].erase(0, BOM.size());
    for (std::string& l : text.lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    std::vector<std::string> header = IO::splitCsvLine(text.lines[0]);
    // The search covers only the columns before c, so a name is reported at its second appearance.
    for (size_t c = 0; c < header.size(); ++c)
        if (std::find(header.begin(), header.begin() + c, header[c]) != header.begin() + c)
            throw fail(1, "column '" + header[c] + "' appears twice in the header");
    // The results add their own columns after the manifest's; a name of
    // theirs in the manifest would stand twice in every results file.
    for (const std::string& name : header)
        if (std::find(runColumns().begin(), runColumns().end(), name) != runColumns().end())
            throw fail(1, "column '" + name + "' is a column the results add; the manifest may not have it");
    // `analyses` is not among the required names; its column number is then -1 and is tested
    // before use.
    const char* required[] = {"index", "file", "jobs", "arcs", "processors", "deltas"};
    for (const char* name : required)
        if (columnOf(header, name) < 0) throw fail(1, std::string("no column '") + name + "' in the header");
    int c_index = columnOf(header, "index"), c_file = columnOf(header, "file"), c_jobs = columnOf(header, "jobs"),
        c_arcs = columnOf(header, "arcs"), c_proc = columnOf(header, "processors"),
        c_deltas = columnOf(header, "deltas"), c_analyses = columnOf(header, "analyses");
    // One rule serves both the header and the rows, which keeps row.copied in step with
    // copied_columns. A missing `analyses` column, -1, equals no column number and so excludes
    // nothing.
    auto copied = [&](size_t c) {
        int column = static_cast<int>(c);
        return column != c_proc && column != c_deltas && column != c_analyses;
    };
    for (size_t c = 0; c < header.size(); ++c)
        if (copied(c)) manifest->copied_columns.push_back(header[c]);
    for (size_t i = 1; i < text.lines.size(); ++i) {
        int line = static_cast<int>(i) + 1;
        std::vector<std::string> f = IO::splitCsvLine(text.lines[i]);
        if (f.size() != header.size())
            throw fail(line, std::to_string(f.size()) + " fields, the header has " + std::to_string(header.size()));
        ManifestRow row;
        row.line = line;
        std::optional<int> index = IO::parseInt(f[c_index]);
        if (!index) throw fail(line, "index '" + f[c_index] + "' is not a number");
        row.index = *index;
        // The number of rows read so far is the index expected next, which rules out gaps, repeats
        // and reordering and makes rows[i].index equal i.
        if (row.index != static_cast<int>(manifest->rows.size()))
            throw fail(line, "index " + f[c_index] + ", expected " + std::to_string(manifest->rows.size()) +
                                  " (rows are numbered from 0 in order)");
        row.file = f[c_file];
        if (row.file.empty()) throw fail(line, "empty file name");
        std::optional<long long> jobs = IO::parseLong(f[c_jobs]), arcs = IO::parseLong(f[c_arcs]);
        // An unreadable count becomes -1, so the sign tests below catch it together with negative
        // ones.
        row.jobs = jobs.value_or(-1);
        row.arcs = arcs.value_or(-1);
        if (row.jobs < 0)
            throw fail(line, "jobs '" + f[c_jobs] + "' is not a count");
        if (row.arcs < 0)
            throw fail(line, "arcs '" + f[c_arcs] + "' is not a count");
        // The rules the config reader applies to these lists too (limits.h).
        std::vector<long long> lists[2];
        // Position 0 is processors and 1 is engine times in these arrays and in `lists`, matching
        // the in_deltas flag used to pick the name and field for the message.
        const int columns[2] = {c_proc, c_deltas};
        const char* const names[2] = {"processors", "deltas"};
        for (int k = 0; k < 2; ++k) {
            std::string why = parseIntList(f[columns[k]], k == 1, &lists[k]);
            if (!why.empty()) throw fail(line, std::string(names[k]) + " " + quoted(f[columns[k]]) + " " + why);
        }
        if (RunListProblem problem = runListProblem(lists[0], lists[1])) {
            int k = problem.in_deltas ? 1 : 0;
            throw fail(line, std::string(names[k]) + " " + quoted(f[columns[k]]) + " " + problem.what);
        }
        // Narrowing to int loses nothing: runListProblem has confined the values to 1 through
        // 1000000.
        row.processors.assign(lists[0].begin(), lists[0].end());
        row.deltas.assign(lists[1].begin(), lists[1].end());
        // Without the column the row keeps the default analyses it was created with.
        if (c_analyses >= 0) {
            std::string why = decodeAnalyses(f[c_analyses], &row.analyses);
            if (!why.empty()) throw fail(line, "analyses " + quoted(f[c_analyses]) + ": " + why);
        }
        for (size_t c = 0; c < f.size(); ++c)
            if (copied(c)) row.copied.push_back(f[c]);
        manifest->rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace Experiment
