#include "experiment/results.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>

#include "experiment/csv_file.h"

namespace Experiment {

const std::vector<std::string>& runColumns() {
    static const std::vector<std::string> columns = {
        "m",        "delta",    "n_jobs",   "n_arcs", "load_engine", "load_lo", "load_hi",  "load_engine_mix",
        "load_mix", "sched",    "deciding", "lo_table", "hi_table",  "status",  "message",  "cpu_s",
        "peak_kib", "timed_out"};
    return columns;
}

std::string resultsHeader(const Manifest& manifest) {
    std::vector<std::string> names = manifest.copied_columns;
    names.insert(names.end(), runColumns().begin(), runColumns().end());
    return joinFields(names);
}

std::string formatRow(const ManifestRow& row, int combo, const RunRecord& r) {
    std::vector<std::string> f = row.copied;
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.6f", r.cpu_s);
    std::vector<std::string> run = {std::to_string(row.processorsOf(combo)),
                                    std::to_string(row.deltaOf(combo)),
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
                                    plainField(r.message),
                                    cpu,
                                    std::to_string(r.peak_kib),
                                    r.timed_out ? "1" : "0"};
    f.insert(f.end(), run.begin(), run.end());
    return joinFields(f);
}

bool ResultsLayout::fromHeader(const std::string& header, std::string* error) {
    std::vector<std::string> names = splitCsvLine(header);
    fields = names.size();
    for (size_t c = 0; c < names.size(); ++c) {
        if (names[c] == "index") c_index = static_cast<int>(c);
        else if (names[c] == "m") c_m = static_cast<int>(c);
        else if (names[c] == "delta") c_delta = static_cast<int>(c);
        else if (names[c] == "status") c_status = static_cast<int>(c);
    }
    if (c_index < 0 || c_m < 0 || c_delta < 0 || c_status < 0) {
        *error = "the header lacks one of the columns index, m, delta, status";
        return false;
    }
    return true;
}

bool ResultsLayout::parse(const std::string& text, int line, ResultRow* row, std::string* error) const {
    std::vector<std::string> f = splitCsvLine(text);
    if (f.size() != fields) {
        *error = std::to_string(f.size()) + " fields, the header has " + std::to_string(fields);
        return false;
    }
    row->line = line;
    row->text = text;
    row->status = f[c_status];
    if (!parseInt(f[c_index], &row->index) || !parseInt(f[c_m], &row->m) || !parseInt(f[c_delta], &row->delta)) {
        *error = "index, m or delta is not a number";
        return false;
    }
    return true;
}

bool matchManifest(const Manifest& manifest, const ResultRow& row, int* combo, std::string* error) {
    if (row.index < 0 || row.index >= static_cast<int>(manifest.rows.size())) {
        *error = "index " + std::to_string(row.index) + " is not in '" + manifest.path + "'";
        return false;
    }
    const ManifestRow& mrow = manifest.rows[row.index];
    std::string place = manifest.path + ":" + std::to_string(mrow.line);
    *combo = mrow.comboOf(row.m, row.delta);
    if (*combo < 0) {
        *error = "m=" + std::to_string(row.m) + " delta=" + std::to_string(row.delta) + " is not a run of " + place;
        return false;
    }
    std::vector<std::string> fields = splitCsvLine(row.text);
    for (size_t c = 0; c < mrow.copied.size(); ++c)
        if (fields[c] != mrow.copied[c]) {
            *error = "column " + manifest.copied_columns[c] + " is '" + fields[c] + "', " + place + " has '" +
                     mrow.copied[c] + "': the row comes from another manifest";
            return false;
        }
    return true;
}

std::string metaPath(const std::string& results_path) { return results_path + ".meta"; }

std::string hashText(uint64_t hash) {
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

bool writeMeta(const std::string& results_path, const ResultsMeta& m, std::string* error) {
    std::string text = "manifest=" + m.manifest + "\n" + "manifest_hash=" + hashText(m.manifest_hash) + "\n" +
                       "manifest_rows=" + std::to_string(m.manifest_rows) + "\n" +
                       "total_runs=" + std::to_string(m.total_runs) + "\n" + "shard=" + std::to_string(m.shard) +
                       "/" + std::to_string(m.shards) + "\n" + "shard_runs=" + std::to_string(m.shard_runs) + "\n" +
                       "complete=" + (m.complete ? "1" : "0") + "\n";
    return writeFileAtomically(metaPath(results_path), text, error);
}

bool readMeta(const std::string& results_path, ResultsMeta* m, bool* missing, std::string* error) {
    std::string path = metaPath(results_path);
    struct stat st;
    *missing = stat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (*missing) {
        *error = path + ": missing";
        return false;
    }
    TextLines text;
    if (!readTextLines(path, &text, error)) return false;
    std::map<std::string, std::string> values;
    for (const std::string& line : text.lines) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const char* keys[] = {"manifest", "manifest_hash", "manifest_rows", "total_runs", "shard", "shard_runs",
                          "complete"};
    for (const char* key : keys)
        if (values.count(key) == 0) {
            *error = path + ": no line '" + key + "='";
            return false;
        }
    *m = ResultsMeta();
    m->manifest = values["manifest"];
    m->manifest_hash = std::strtoull(values["manifest_hash"].c_str(), nullptr, 16);
    std::string shard = values["shard"];
    size_t slash = shard.find('/');
    bool ok = parseLong(values["manifest_rows"], &m->manifest_rows) &&
              parseLong(values["total_runs"], &m->total_runs) && parseLong(values["shard_runs"], &m->shard_runs) &&
              slash != std::string::npos && parseInt(shard.substr(0, slash), &m->shard) &&
              parseInt(shard.substr(slash + 1), &m->shards);
    if (!ok) {
        *error = path + ": malformed value";
        return false;
    }
    m->complete = values["complete"] == "1";
    return true;
}

}  // namespace Experiment
