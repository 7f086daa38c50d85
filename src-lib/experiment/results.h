// The results of an experiment: one row per instance, processor count and
// engine time. Columns: the manifest's columns except `processors` and
// `deltas`, then the fixed run columns (runColumns()). Rows stand in a fixed
// order: by manifest index, then processor count and engine time in the
// order the manifest lists them.
//
// Beside every results file lies its metadata file (`<results>.meta`, lines
// `key=value`): which manifest the rows come from (its hash and size), which
// shard of it they cover, and whether the run that wrote them finished.
// Resuming and merging use it to refuse rows of another manifest or an
// unfinished run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manifest.h"

namespace Experiment {

const std::vector<std::string>& runColumns();
std::string resultsHeader(const Manifest& manifest);

// What the analysis of one run gives; empty text stands for "not evaluated".
struct RunRecord {
    std::string n_jobs, n_arcs;
    std::string load_engine, load_lo, load_hi, load_engine_mix, load_mix;
    std::string sched;     // "1", "0"
    std::string deciding;  // "LO" or the name of the HI job whose overrun fails first; empty when schedulable
    std::string lo_table, hi_table;  // "1"/"0" when schedulable
    std::string status = "ok";       // "ok", "error", "timeout"
    std::string message;
    double cpu_s = 0;
    long peak_kib = 0;
    bool timed_out = false;
};

// One results line (without line end).
std::string formatRow(const ManifestRow& row, int combo, const RunRecord& record);

// A results line split into what resuming and merging need.
struct ResultRow {
    int line = 0;  // in its file, 1-based
    std::string text;
    int index = 0, m = 0, delta = 0;
    std::string status;
};

// Where the key columns stand in a results header.
struct ResultsLayout {
    size_t fields = 0;
    int c_index = -1, c_m = -1, c_delta = -1, c_status = -1;
    // From a header line; false with `error` when a key column is missing.
    bool fromHeader(const std::string& header, std::string* error);
    // Splits a row; false with `error` ("wrong number of fields", ...).
    bool parse(const std::string& text, int line, ResultRow* row, std::string* error) const;
};

// Checks that a row belongs to the manifest: its index is a manifest row, its
// (m, delta) one of that row's runs, and its copied columns equal the
// manifest's. Gives the run's position in the row's fixed order, or false
// with `error` naming the manifest line.
bool matchManifest(const Manifest& manifest, const ResultRow& row, int* combo, std::string* error);

// The metadata of a results file.
struct ResultsMeta {
    std::string manifest;  // path as given to the run
    uint64_t manifest_hash = 0;
    long long manifest_rows = 0;  // instances in the manifest
    long long total_runs = 0;     // result rows of the whole manifest
    int shard = 0, shards = 1;
    long long shard_runs = 0;  // result rows of this shard
    bool complete = false;
};
std::string metaPath(const std::string& results_path);
bool writeMeta(const std::string& results_path, const ResultsMeta& meta, std::string* error);
// False with `error` when it cannot be read or is malformed; `*missing` tells
// a file that does not exist.
bool readMeta(const std::string& results_path, ResultsMeta* meta, bool* missing, std::string* error);
std::string hashText(uint64_t hash);

}  // namespace Experiment
