// `mcexp gen`: generates the instances of every point of a config into a
// folder, with a manifest listing each instance and the parameters and seed
// that produced it.
//
// Layout of the output folder:
//   instances/NNNNNN.txt  one instance file per manifest row (the index, 6+ digits)
//   manifest.csv          header line, then one row per instance (columns below)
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

// Writes the instances and manifest.csv under `outDir` (created when missing;
// files written whole under temporary names and renamed into place; a
// manifest already there is removed before the first instance is written and
// the new one is written last, so no manifest outlives the instances it
// describes). Instances that cannot be generated in max_tries draws are
// left out of the manifest and reported in the result. Throws Error when a
// file cannot be written.
GenResult generateExperiment(const ExperimentConfig& cfg, const std::string& outDir);

// A double in the stream's default format (0.5, 1.33333, 2).
std::string formatNumber(double x);

}  // namespace Experiment
