// `mcexp gen`: generates the instances of every point of a config into a
// folder, with a manifest listing each instance and the parameters and seed
// that produced it.
//
// Layout of the output folder:
//   instances/NNNNNN.txt  one instance file per manifest row (the index, 6+ digits)
//   manifest.csv          header line, then one row per instance (columns below)
//   points.csv            header line, then one row per grid point, also the
//                         points whose instances were all lost: point, the
//                         point's columns from shape to budget_split as in the
//                         manifest, jobs (of the point's graphs), planned,
//                         made, redraws (budget draws beyond the first of each
//                         instance), lost (planned - made), why (the reason
//                         the last lost instance's last draw failed, empty
//                         when none was lost), processors, deltas, analyses
//   config.toml           the config as read, byte for byte
//   provenance.txt        what made the folder, one KEY=VALUE line each:
//                         tool (mcexp and its version), commit, build_type
//                         and compiler (build_info.h), command (the command
//                         line, when given), config (config.toml), seed (the
//                         base seed), max_tries, window_delta (the engine
//                         time the windows are sized for), and for configs with file
//                         shapes graph_folder (where their graph files are
//                         read, absolute)
// Any instance is made again from config.toml and its manifest row alone
// (regenerateInstance).
//
// Manifest columns, in this order:
//   index      0-based row number
//   file       instance path relative to the manifest's folder
//   shape      layered, random, forkjoin, cholesky, gauss, fft, chains, wide or file
//   layers, width, arcs_per_job, arc_probability, stages, branches, tiles, size, points
//              the shape's parameters (empty for the other shapes' ones)
//   graph, graph_hash  file shape: the graph file as the config names it, and
//              the FNV-1a hash of its bytes (16 hex digits), which regen checks
//   utilisation, hi_share, hi_factor, slack, horizon, max_job_utilisation,
//   hi_utilisation, budget_split
//              the point's generation parameters as given (generator.h);
//              hi_factor is empty when hi_utilisation is set, hi_utilisation
//              empty when not
//   point      0-based number of the grid point; replica: 0-based instance of the point
//   seed       the instance's own seed (derived from the base seed, the
//              point's parameter values (pointKey) and the replica)
//   tries      budget draws it took; jobs, arcs, hi_jobs: the instance's size
//   utilisation_actual  total LO budget / horizon as generated
//   planned, point_redraws, point_failures  of the instance's point: the
//              instances the config asks for, the budget draws beyond the
//              first of each instance (those of failed instances included),
//              and the instances that could not be generated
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

// The seed of replica `replica` of a point: depends on the base seed, the
// point's parameter values (pointKey, generator.h) and the replica only, so
// one instance can be generated again on its own, and adding a value to a
// grid leaves the instances of every other point as they were.
std::uint64_t instanceSeed(std::uint64_t baseSeed, const PointParams& point, int replica);

// What generating one point took.
struct PointReport {
    int planned = 0;   // instances the config asks for
    long long redraws = 0;  // budget draws beyond the first of each instance, failed ones included
    int failures = 0;  // instances not generated in max_tries draws
    std::string why;   // why the last of them was not
};

// Every instance of the config in manifest order: emit(point, replica,
// seed, instance) for each one generated, then pointDone(point, report) (when
// given) once the point is done; returns one line per point with instances
// that could not be generated in max_tries draws (as GenResult::failures).
std::vector<std::string> generateEach(
    const ExperimentConfig& cfg,
    const std::function<void(std::size_t point, int replica, std::uint64_t seed, const GeneratedInstance& inst)>& emit,
    const std::function<void(std::size_t point, const PointReport& report)>& pointDone = nullptr);

struct GenResult {
    int instances = 0;                   // rows written to the manifest
    std::vector<std::string> failures;   // one line per point with instances that could not be generated
    std::vector<std::string> notes;      // one line per other point that needed redraws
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

// What generateExperiment would write, found without writing anything.
struct GenPlan {
    long long points = 0;
    long long instances = 0;  // planned: points x instances per point
    long long files = 0;      // the instance files, manifest.csv, points.csv, config.toml, provenance.txt
    long long bytes = 0;      // about: every instance counted as large as the mean of the samples
    long long sampled = 0;    // points whose first instance was made for the estimate
};
// Makes the first instance of every point, or of 10,000 points spread evenly
// over a larger grid (so it takes at most the time of 10,000 instances), and
// estimates the files' sizes from them. Writes nothing.
GenPlan planExperiment(const ExperimentConfig& cfg, const std::string& command = "");

// The header line of points.csv, without line end.
std::string pointsHeader();

// The names of the config copy, the provenance file and the points' record
// in an output folder.
extern const char* const CONFIG_COPY;
extern const char* const POINTS_FILE;
extern const char* const PROVENANCE_FILE;
// The provenance key of the folder graph files are read from.
extern const char* const GRAPH_FOLDER_KEY;
// The provenance key of the engine time the windows are sized for; a folder
// whose provenance lacks it was made with windows sized for the largest
// engine time listed, and regen makes its instances so.
extern const char* const WINDOW_DELTA_KEY;

// The version of the experiment tools, as provenance.txt records it.
std::string toolVersion();

// The text of instance `index` of the manifest at `manifestPath`, made again
// from the config copy beside the manifest (CONFIG_COPY) and the row's point,
// replica and seed (graph files from the folder provenance.txt names): byte
// for byte the file gen wrote. Throws Error naming the file when the manifest
// or the config cannot be read, the index is not a row, the config is not the
// one that made the manifest (its point count or seed differs), a graph file
// has changed (its hash differs from the row's), or the instance made differs
// in size from the row.
std::string regenerateInstance(const std::string& manifestPath, long long index);

// A double in the stream's default format (0.5, 1.33333, 2).
std::string formatNumber(double x);

}  // namespace Experiment
