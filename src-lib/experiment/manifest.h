// The manifest of an experiment: one header line, then one row per instance.
// The runner relies on the columns `index` (0-based, consecutive), `file`
// (instance path relative to the manifest's folder), `jobs` and `arcs` (the
// size of the instance, for balancing shards), `processors` and `deltas`
// (`;`-separated lists) and, when present, `analyses` (the analyses to run,
// encodeAnalyses in analyses.h; `check` alone when the column is missing);
// every other column is a generation parameter that the results copy
// unchanged.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analyses.h"
#include "error.h"

namespace Experiment {

struct ManifestRow {
    int line = 0;                     // line number in the manifest, 1-based
    int index = 0;
    std::string file;                 // as written in the manifest
    long long jobs = 0;
    long long arcs = 0;
    std::vector<int> processors;      // in the listed order
    std::vector<int> deltas;          // in the listed order
    std::vector<AnalysisEntry> analyses = defaultAnalyses();  // in the listed order
    std::vector<std::string> copied;  // the columns the results copy, in manifest order

    // The runs of the instance in their fixed order: processor counts in the
    // listed order, for each the engine times in the listed order, for each
    // the analyses in the listed order. At most MAX_RUNS_PER_INSTANCE
    // (limits.h) x MAX_ANALYSES in a row that readManifest gave.
    int comboCount() const {
        std::size_t runs = processors.size() * deltas.size() * analyses.size();  // at most 1000 x 1000 x 64
        return runs > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(runs);
    }
    int processorsOf(int combo) const { return processors[combo / (deltas.size() * analyses.size())]; }
    int deltaOf(int combo) const { return deltas[(combo / analyses.size()) % deltas.size()]; }
    const AnalysisEntry& analysisOf(int combo) const { return analyses[combo % analyses.size()]; }
    // The position of the run (m, delta, analysis), or -1 when the row lists no such run.
    int comboOf(int m, int delta, const std::string& analysis) const;
};

struct Manifest {
    std::string path;
    std::string folder;                       // instance paths are relative to it
    std::vector<std::string> copied_columns;  // every column but processors, deltas and analyses, in order
    std::vector<ManifestRow> rows;            // rows[i].index == i
    uint64_t hash = 0;                        // FNV-1a of the manifest's bytes

    std::string instancePath(const ManifestRow& row) const;
    // Number of runs (result rows) of all instances.
    long long totalRuns() const;
};

// Reads and checks a manifest. Throws Error naming the file and line:
// unreadable file, a missing or repeated column, a column of the results'
// own (runColumns(), results.h), wrong number of fields, an
// index out of sequence, sizes or lists that are not numbers, processor and
// engine-time lists that break the rules of limits.h (the config reader's
// rules), an analyses list that decodeAnalyses refuses. A byte-order mark and CR LF line ends are read as plain text.
Manifest readManifest(const std::string& path);

// The hash of a text that identifies a manifest in the results' metadata and a
// graph file in the manifest, and mixes a point's values into its seeds:
// 64-bit FNV-1a from the offset basis MANIFEST_HASH_BASIS. That basis is not
// the standard one (it lacks the standard's last digit), but stored results,
// manifests and every generated instance depend on it, so it stays.
const uint64_t MANIFEST_HASH_BASIS = 1469598103934665603ull;
uint64_t fnv1a(const std::string& bytes);

}  // namespace Experiment
