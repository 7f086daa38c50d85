// `mcexp gen`: generates the instances of every point of a config into a
// folder, with a manifest listing each instance and the parameters and seed
// that produced it.
//
// Layout of the output folder:
//   instances/NNNNNN.txt  one instance file per manifest row (the index, 6+ digits)
//   manifest.csv          header line, then one row per instance (columns below)
//   config.toml           the config as read, byte for byte
//   provenance.txt        what made the folder, one KEY=VALUE line each:
//                         tool (mcexp and its version), command (the command
//                         line, when given), config (config.toml), seed (the
//                         base seed), max_tries
// Any instance is made again from config.toml and its manifest row alone
// (regenerateInstance).
//
// Manifest columns, in this order:
//   index      0-based row number
//   file       instance path relative to the manifest's folder
//   shape      layered, random, forkjoin, cholesky, gauss, fft, chains or wide
//   layers, width, arcs_per_job, arc_probability, stages, branches, tiles, size, points
//              the shape's parameters (empty for the other shapes' ones)
//   utilisation, hi_share, hi_factor, slack, horizon, max_job_utilisation
//              the point's generation parameters as given (generator.h)
//   point      0-based number of the grid point; replica: 0-based instance of the point
//   seed       the instance's own seed (derived from the base seed, point and replica)
//   tries      draws it took; jobs, arcs, hi_jobs: the instance's size
//   utilisation_actual  total LO budget / horizon as generated
//   processors, deltas  the config's lists, ';'-separated
//   analyses   the config's analyses, ';'-separated (encodeAnalyses in analyses.h)
//
// Acceptance ratios are plotted against utilisation / m, the per-processor
// utilisation on m processors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config.h"

namespace Experiment {

// The manifest's header line, without line end.
std::string manifestHeader();

// The seed of replica `replica` of point `point`: depends on these three only,
// so one instance can be generated again on its own.
std::uint64_t instanceSeed(std::uint64_t baseSeed, std::size_t point, int replica);

// Every instance of the config in manifest order: emit(point, replica,
// seed, instance) for each one generated; one line per point with instances
// that could not be generated in max_tries draws (as GenResult::failures).
std::vector<std::string> generateEach(
    const ExperimentConfig& cfg,
    const std::function<void(std::size_t point, int replica, std::uint64_t seed, const GeneratedInstance& inst)>& emit);

struct GenResult {
    int instances = 0;                   // rows written to the manifest
    std::vector<std::string> failures;   // one line per point with instances that could not be generated
};

// Writes the instances, manifest.csv, config.toml (cfg.source) and
// provenance.txt, naming `command` when it is not empty, under `outDir`
// (created when missing;
// files written whole under temporary names and renamed into place; a
// manifest already there is removed before the first instance is written and
// the new one is written last, so no manifest outlives the instances it
// describes). Instances that cannot be generated in max_tries draws are
// left out of the manifest and reported in the result. Throws Error when a
// file cannot be written.
GenResult generateExperiment(const ExperimentConfig& cfg, const std::string& outDir,
                             const std::string& command = "");

// The names of the config copy and the provenance file in an output folder.
extern const char* const CONFIG_COPY;
extern const char* const PROVENANCE_FILE;

// The version of the experiment tools, as provenance.txt records it.
std::string toolVersion();

// The text of instance `index` of the manifest at `manifestPath`, made again
// from the config copy beside the manifest (CONFIG_COPY) and the row's point,
// replica and seed: byte for byte the file gen wrote. Throws Error naming the
// file when the manifest or the config cannot be read, the index is not a
// row, the config is not the one that made the manifest (its point count or
// seed differs), or the instance made differs in size from the row.
std::string regenerateInstance(const std::string& manifestPath, long long index);

// A double in the stream's default format (0.5, 1.33333, 2).
std::string formatNumber(double x);

}  // namespace Experiment
