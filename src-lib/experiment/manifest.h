// The manifest of an experiment: one header line, then one row per instance.
// The runner relies on the columns `index` (0-based, consecutive), `file`
// (instance path relative to the manifest's folder), `jobs` and `arcs` (the
// size of the instance, for balancing shards), `processors` and `deltas`
// (`;`-separated lists); every other column is a generation parameter that
// the results copy unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    std::vector<std::string> copied;  // the columns the results copy, in manifest order

    // The runs of the instance in their fixed order: processor counts in the
    // listed order, for each the engine times in the listed order.
    int comboCount() const { return static_cast<int>(processors.size() * deltas.size()); }
    int processorsOf(int combo) const { return processors[combo / deltas.size()]; }
    int deltaOf(int combo) const { return deltas[combo % deltas.size()]; }
    // The position of the run (m, delta), or -1 when the row lists no such run.
    int comboOf(int m, int delta) const;
};

struct Manifest {
    std::string path;
    std::string folder;                       // instance paths are relative to it
    std::vector<std::string> copied_columns;  // every column but processors and deltas, in order
    std::vector<ManifestRow> rows;            // rows[i].index == i
    uint64_t hash = 0;                        // FNV-1a of the manifest's bytes

    std::string instancePath(const ManifestRow& row) const;
    // Number of runs (result rows) of all instances.
    long long totalRuns() const;
};

// Reads and checks a manifest. Throws Error naming the file and line:
// unreadable file, missing column, wrong number of fields, an index out of
// sequence, sizes or lists that are not numbers, a processor count or an
// engine time below 1.
Manifest readManifest(const std::string& path);

// FNV-1a (64 bits) of a text: identifies a manifest in the results' metadata.
uint64_t fnv1a(const std::string& bytes);

}  // namespace Experiment
