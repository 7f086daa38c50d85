/*
 * Turns the record of a run into a CSV row, packs it as bytes for the way from worker to runner,
 * and reads results files back while checking them against their manifest. Column order ties these
 * steps together: the manifest's copied columns come first, the run columns follow, and loading
 * compares the header before it matches fields by position. A key=value file beside the results
 * holds counts that bound one another, and the provenance of several runs is joined there into one
 * list per key.
 */
#include "experiment/results.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "io/csv.h"
#include "io/files.h"

namespace Experiment {

const std::vector<std::string>& runColumns() {
    // formatRow lists its values in this same order without looking at the names, so a column
    // added, removed or moved here needs the same change there.
    static const std::vector<std::string> columns = {
        "m",        "delta",    "analysis", "n_jobs",   "n_arcs",   "load_engine", "load_lo", "load_hi",
        "load_engine_mix", "load_mix", "sched", "deciding", "lo_table", "hi_table", "status", "message",
        "cpu_s",    "peak_kib", "timed_out"};
    return columns;
}

std::string resultsHeader(const Manifest& manifest) {
    // The copied columns must come first: matchManifest compares field c of a row with copied
    // column c.
    std::vector<std::string> names = manifest.copied_columns;
    names.insert(names.end(), runColumns().begin(), runColumns().end());
    return IO::joinFields(names);
}

std::string escapedBytes(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Writes one byte as four characters, high half first: a tab (0x09) becomes \x09 and 0xFF
    // becomes \xFF.
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += HEX[c >> 4];
        out += HEX[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // The backslash is escaped too, as \x5C. Otherwise a text that already holds the
            // characters \x41 could not be told from an escaped byte.
            if (c < 0x20 || c == 0x7F || c == '\\') escape(c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence: lead byte, then its continuation bytes,
        // neither overlong nor a surrogate nor beyond U+10FFFF.
        const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // The length test comes first, so a sequence cut off by the end of the text is found
        // broken before the loop reads its continuation bytes.
        bool whole = length > 0 && i + length <= text.size();
        for (int k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && length >= 3) {
            const unsigned char second = static_cast<unsigned char>(text[i + 1]);
            // Four lead bytes narrow their second byte: E0 and F0 have a lower limit against
            // overlong forms, ED an upper one against surrogates, F4 an upper one against values
            // beyond U+10FFFF. Other overlong or too large leads already got length 0.
            whole = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second >= 0xA0) && !(c == 0xF0 && second < 0x90) &&
                    !(c == 0xF4 && second >= 0x90);
        }
        if (!whole) {
            // Only the lead byte is escaped and the scan goes on at the next one, so valid text
            // after a broken sequence survives: the bytes E2 82 41 become \xE2\x82A.
            escape(c);
            ++i;
            continue;
        }
        out.append(text, i, static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Joins the copied manifest fields with the values of one run. `combo` selects the processor
// count, engine time and analysis within the manifest row; the rest comes from the record. Only
// the message is escaped here.
std::string formatRow(const ManifestRow& row, int combo, const RunRecord& r) {
    std::vector<std::string> f = row.copied;
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.6f", r.cpu_s);
    std::vector<std::string> run = {std::to_string(row.processorsOf(combo)),
                                    std::to_string(row.deltaOf(combo)),
                                    row.analysisOf(combo).name,
                                    r.n_jobs,
                                    r.n_arcs,
                                    r.load_engine,
                                    r.load_lo,
                                    r.load_hi,
                                    r.load_engine_mix,
                                    r.load_mix,
                                    r.sched,
                                    r.deciding,
                                    r.lo_table,
                                    r.hi_table,
                                    r.status,
                                    escapedBytes(IO::plainField(r.message)),
                                    cpu,
                                    std::to_string(r.peak_kib),
                                    r.timed_out ? "1" : "0"};
    f.insert(f.end(), run.begin(), run.end());
    return IO::joinFields(f);
}

namespace {

// Fields of a RunMessage: each string behind its length, numbers in their bytes.
template <typename T>
void putValue(std::string* out, T value) {
    // Copies the value in the machine's own byte order and width, so both ends must agree on T.
    // The callers therefore name fixed-width types instead of relying on the type of the field.
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length in front lets a text hold any byte, including zero and line ends, and keeps an empty
// text distinct: "ok" takes four length bytes and two characters, "" just the four.
void putText(std::string* out, const std::string& text) {
    putValue<uint32_t>(out, static_cast<uint32_t>(text.size()));
    out->append(text);
}

// Reads values back in the order they were put, moving mPos past each one. It keeps a reference to
// the bytes, so the string must outlive the reader.
class Taker {
public:
    explicit Taker(const std::string& bytes) : mBytes(bytes) {}
    template <typename T>
    T value() {
        T v;
        need(sizeof v);
        // Copied instead of read through a cast pointer, because texts of varying length leave the
        // numbers after them at unaligned positions.
        std::memcpy(&v, mBytes.data() + mPos, sizeof v);
        mPos += sizeof v;
        return v;
    }
    std::string text() {
        uint32_t size = value<uint32_t>();
        need(size);
        std::string t = mBytes.substr(mPos, size);
        mPos += size;
        return t;
    }
    bool atEnd() const { return mPos == mBytes.size(); }

private:
    void need(size_t n) const {
        // mPos moves only after this check has passed, so it stays within the size and the
        // unsigned subtraction cannot wrap. A text's claimed length is checked here too, before
        // the text is taken.
        if (mBytes.size() - mPos < n) throw Error("a worker's message is cut short");
    }
    const std::string& mBytes;
    size_t mPos = 0;
};

// The text fields of a record, in one order for both directions.
template <typename R>
auto textFields(R& r) {
    // The pointer type follows R: encode passes a const record and gets pointers to const strings,
    // decode gets writable ones. A new text field of the record has to be added here and the 13
    // raised, or it is lost on the way to the runner.
    return std::array<decltype(&r.n_jobs), 13>{&r.n_jobs,    &r.n_arcs,   &r.load_engine, &r.load_lo, &r.load_hi,
                                              &r.load_engine_mix, &r.load_mix, &r.sched, &r.deciding,
                                              &r.lo_table,  &r.hi_table, &r.status,   &r.message};
}

}  // namespace

std::string RunMessage::encode() const {
    std::string out;
    // decode reads in exactly this order and with these types; the message carries no field names
    // or version, so both must change together.
    putValue<int32_t>(&out, combo);
    for (const std::string* field : textFields(record)) putText(&out, *field);
    putValue<double>(&out, record.cpu_s);
    putValue<int64_t>(&out, record.peak_kib);
    putValue<uint8_t>(&out, record.timed_out ? 1 : 0);
    return out;
}

RunMessage RunMessage::decode(const std::string& bytes) {
    Taker in(bytes);
    RunMessage m;
    m.combo = in.value<int32_t>();
    for (std::string* field : textFields(m.record)) *field = in.text();
    m.record.cpu_s = in.value<double>();
    m.record.peak_kib = static_cast<long>(in.value<int64_t>());
    m.record.timed_out = in.value<uint8_t>() != 0;
    // Leftover bytes mean that writer and reader disagree about the fields, so the values already
    // taken cannot be relied on either.
    if (!in.atEnd()) throw Error("a worker's message is longer than its fields");
    return m;
}

std::string ResultRow::run() const {
    return "index=" + std::to_string(index) + " m=" + std::to_string(m) + " delta=" + std::to_string(delta) +
           " analysis=" + analysis;
}

namespace {

// Where the key columns stand in a results header.
struct Layout {
    size_t fields = 0;
    // -1 marks a column the header lacks. After layoutOf only c_analysis can still be -1, and load
    // tests for that before using it.
    int c_index = -1, c_m = -1, c_delta = -1, c_analysis = -1, c_status = -1;
};

Layout layoutOf(const std::string& path, const std::string& header) {
    Layout l;
    std::vector<std::string> names = IO::splitCsvLine(header);
    l.fields = names.size();
    for (size_t c = 0; c < names.size(); ++c) {
        if (names[c] == "index") l.c_index = static_cast<int>(c);
        else if (names[c] == "m") l.c_m = static_cast<int>(c);
        else if (names[c] == "delta") l.c_delta = static_cast<int>(c);
        else if (names[c] == "analysis") l.c_analysis = static_cast<int>(c);
        else if (names[c] == "status") l.c_status = static_cast<int>(c);
    }
    if (l.c_index < 0 || l.c_m < 0 || l.c_delta < 0 || l.c_status < 0)
        throw Error(path, 1, "the header lacks one of the columns index, m, delta, status");
    return l;
}

// The run of a row in its manifest row's fixed order, checking that the row
// belongs to the manifest: its index is a manifest row, its (m, delta,
// analysis) one of that row's runs, and its copied columns equal the
// manifest's.
int matchManifest(const Manifest& manifest, const ResultRow& row, const std::vector<std::string>& fields,
                  const std::string& path) {
    auto fail = [&](const std::string& what) { return Error(path, row.line, what); };
    // Has to come before the lookup below, which uses the index as a position in manifest.rows.
    if (row.index < 0 || row.index >= static_cast<int>(manifest.rows.size()))
        throw fail("index " + std::to_string(row.index) + " is not in '" + manifest.path + "'");
    const ManifestRow& mrow = manifest.rows[row.index];
    std::string place = manifest.path + ":" + std::to_string(mrow.line);
    int combo = mrow.comboOf(row.m, row.delta, row.analysis);
    if (combo < 0)
        throw fail("m=" + std::to_string(row.m) + " delta=" + std::to_string(row.delta) + " analysis=" +
                   row.analysis + " is not a run of " + place);
    // Indexing `fields` by c relies on load, which has already found the header equal to the
    // manifest's and the row to have as many fields as the header.
    for (size_t c = 0; c < mrow.copied.size(); ++c)
        if (fields[c] != mrow.copied[c])
            throw fail("column " + manifest.copied_columns[c] + " is '" + fields[c] + "', " + place + " has '" +
                       mrow.copied[c] + "': the row comes from another manifest");
    return combo;
}

}  // namespace

ResultsFile ResultsFile::load(const std::string& path, const Manifest* manifest) {
    IO::TextLines text = IO::readLines(path);
    ResultsFile file;
    file.path = path;
    file.torn = text.torn;
    // Set whether or not the file is torn: with three whole lines it is 4, the line where an
    // incomplete one would stand.
    file.torn_line = static_cast<int>(text.lines.size()) + 1;
    file.complete_bytes = text.complete_bytes;
    // An empty file, or one holding just a torn first line, is returned without header and rows
    // and without any check against the manifest; `torn` tells the two apart.
    if (text.lines.empty()) return file;
    file.header = text.lines[0];
    const Layout layout = layoutOf(path, file.header);
    if (manifest != nullptr && file.header != resultsHeader(*manifest))
        throw Error(path, 1,
                    "the header is not the one for '" + manifest->path + "' (" +
                        IO::headerDifference(resultsHeader(*manifest), file.header) +
                        "): it was written for another manifest");
    std::map<std::tuple<int, int, int, std::string>, int> line_of;  // (index, m, delta, analysis) -> line
    file.rows.reserve(text.lines.size() - 1);
    for (size_t i = 1; i < text.lines.size(); ++i) {
        ResultRow row;
        row.line = static_cast<int>(i) + 1;
        row.text = std::move(text.lines[i]);
        std::vector<std::string> f = IO::splitCsvLine(row.text);
        // Checked before any field is picked by its column, since a short row would otherwise be
        // read past its end.
        if (f.size() != layout.fields)
            throw Error(path, row.line,
                        std::to_string(f.size()) + " fields, the header has " + std::to_string(layout.fields));
        std::optional<int> index = IO::parseInt(f[layout.c_index]), m = IO::parseInt(f[layout.c_m]),
                           delta = IO::parseInt(f[layout.c_delta]);
        if (!index || !m || !delta) throw Error(path, row.line, "index, m or delta is not a number");
        row.index = *index;
        row.m = *m;
        row.delta = *delta;
        row.status = f[layout.c_status];
        // Files written before runs had several analyses hold mcplan's check only.
        row.analysis = layout.c_analysis >= 0 ? f[layout.c_analysis] : "check";
        if (manifest != nullptr) row.combo = matchManifest(*manifest, row, f, path);
        auto [at, added] = line_of.insert({{row.index, row.m, row.delta, row.analysis}, row.line});
        if (!added)
            throw Error(path, row.line,
                        "row " + row.run() + " is also at " + path + ":" + std::to_string(at->second) +
                            " (duplicated row)");
        file.rows.push_back(std::move(row));
    }
    return file;
}

std::string metaPath(const std::string& results_path) { return IO::writeTarget(results_path) + ".meta"; }

std::string hashText(uint64_t hash) {
    char text[20];
    // Padded with zeros to 16 digits, the only length readMeta accepts: 255 becomes
    // 00000000000000ff. The buffer has room for these and the closing zero.
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

void writeMeta(const std::string& results_path, const ResultsMeta& m) {
    std::string text = "manifest=" + m.manifest + "\n" + "manifest_hash=" + hashText(m.manifest_hash) + "\n" +
                       "manifest_rows=" + std::to_string(m.manifest_rows) + "\n" +
                       "total_runs=" + std::to_string(m.total_runs) + "\n" + "shard=" + std::to_string(m.shard) +
                       "/" + std::to_string(m.shards) + "\n" + "shard_runs=" + std::to_string(m.shard_runs) + "\n" +
                       "complete=" + (m.complete ? "1" : "0") + "\n";
    for (const std::string& key : provenanceKeys()) {
        // A key without a value is left out instead of written empty, because readMeta treats an
        // empty provenance value as an error.
        auto at = m.provenance.find(key);
        if (at != m.provenance.end()) text += key + "=" + at->second + "\n";
    }
    IO::writeFileAtomic(metaPath(results_path), text, IO::Sync::YES);
}

std::optional<ResultsMeta> readMeta(const std::string& results_path) {
    std::string path = metaPath(results_path);
    struct stat st;
    // Only a missing file counts as having no metadata. Any other failure of stat goes on to
    // readLines, so that trouble reaching the file is not taken for its absence.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    IO::TextLines text = IO::readLines(path);
    if (text.torn) throw Error(path, static_cast<int>(text.lines.size()) + 1, "incomplete last line (no line end)");
    struct Value {
        std::string text;
        int line = 0;
    };
    std::map<std::string, Value> values;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const std::string& line = text.lines[i];
        const int at = static_cast<int>(i) + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) throw Error(path, at, "expected KEY=VALUE, got '" + line + "'");
        // The first '=' splits the line, so a value such as a path may contain further ones. The
        // line number is kept for the messages about bad values below.
        auto [it, added] = values.insert({line.substr(0, eq), {line.substr(eq + 1), at}});
        if (!added)
            throw Error(path, at, "'" + it->first + "' is also given at line " + std::to_string(it->second.line));
    }
    const char* keys[] = {"manifest", "manifest_hash", "manifest_rows", "total_runs", "shard", "shard_runs",
                          "complete"};
    for (const char* key : keys)
        if (values.count(key) == 0) throw Error(path, 0, std::string("no line '") + key + "='");
    auto bad = [&](const std::string& key, const std::string& what) {
        const Value& v = values[key];
        return Error(path, v.line, key + " '" + v.text + "' " + what);
    };
    // A count within [low, high]; the bounds come from the other values, so
    // every count can be used as a size.
    auto count = [&](const std::string& key, long long low, long long high) {
        std::optional<long long> v = IO::parseLong(values[key].text);
        if (!v || *v < low || *v > high)
            throw bad(key, "is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return *v;
    };
    ResultsMeta m;
    m.manifest = values["manifest"].text;
    const std::string& hash = values["manifest_hash"].text;
    if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw bad("manifest_hash", "is not 16 hexadecimal digits");
    // Sixteen hexadecimal digits fill 64 bits exactly, so after the check above the conversion can
    // neither overflow nor stop early.
    m.manifest_hash = std::strtoull(hash.c_str(), nullptr, 16);
    // Manifest indices are ints, and every manifest row has at least one run.
    m.manifest_rows = count("manifest_rows", 0, INT_MAX);
    // The order of the counts matters, as each one bounds the next: with 10 manifest rows and 40
    // total runs, 9 total runs or 41 shard runs would be refused.
    m.total_runs = count("total_runs", m.manifest_rows, LLONG_MAX);
    const std::string& shard = values["shard"].text;
    size_t slash = shard.find('/');
    std::optional<int> k, n;
    if (slash != std::string::npos) {
        k = IO::parseInt(shard.substr(0, slash));
        n = IO::parseInt(shard.substr(slash + 1));
    }
    // A text without a slash leaves k and n empty and fails here as well. Shards count from 0, so
    // 2/3 is the last of three and 3/3 is refused.
    if (!k || !n || *n < 1 || *k < 0 || *k >= *n) throw bad("shard", "is not K/N with 0 <= K < N");
    m.shard = *k;
    m.shards = *n;
    m.shard_runs = count("shard_runs", 0, m.total_runs);
    const std::string& complete = values["complete"].text;
    if (complete != "0" && complete != "1") throw bad("complete", "is not 0 or 1");
    m.complete = complete == "1";
    for (const std::string& key : provenanceKeys()) {
        auto at = values.find(key);
        if (at == values.end()) continue;
        if (at->second.text.empty()) throw bad(key, "is empty");
        m.provenance[key] = at->second.text;
    }
    return m;
}

const std::vector<std::string>& provenanceKeys() {
    static const std::vector<std::string> keys = {"tool",     "commit",  "build_type", "compiler",
                                                  "analyses", "timeout", "workers",    "threads"};
    return keys;
}

void addProvenance(ResultsMeta* into, const ResultsMeta* from) {
    // Cuts at each ';' and keeps the rest as the last part, so a text without a separator gives
    // one part.
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
            parts.push_back(text.substr(start, end - start));
        parts.push_back(text.substr(start));
        return parts;
    };
    // Per key, "4" joined with "8" gives "4;8", and joining "4" again changes nothing. A value new
    // to `into` is taken over whole, even if it is a list already. After one call `into` holds
    // each provenance key.
    for (const std::string& key : provenanceKeys()) {
        std::string added = UNKNOWN_PROVENANCE;
        if (from != nullptr) {
            auto given = from->provenance.find(key);
            if (given != from->provenance.end()) added = given->second;
        }
        auto [at, fresh] = into->provenance.insert({key, added});
        if (fresh) continue;
        std::vector<std::string> values = split(at->second);
        for (const std::string& v : split(added))
            if (std::find(values.begin(), values.end(), v) == values.end()) {
                // The new part goes into the list as well as the text, so a value repeated within
                // `added` is appended once.
                values.push_back(v);
                at->second += ";" + v;
            }
    }
}

}  // namespace Experiment
