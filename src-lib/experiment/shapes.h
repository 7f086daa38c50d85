// Graph shapes of generated instances: the precedence structure only (number
// of jobs and arcs); budgets and windows are the generator's business.
//
// Job ids are numbered so that every arc leads from a lower to a higher id.
// Cost: O(jobs + arcs), except the random DAG, which draws every pair: O(jobs^2).
//
// Size limits, the same for every shape and checked by shapeProblem before
// anything is allocated: at most MAX_SHAPE_JOBS jobs and MAX_SHAPE_ARCS arcs
// (shapeArcCount: for the random DAG the expected number), and each parameter
// within the range of its ShapeParam (the random DAG at most 20,000 jobs,
// since it draws every pair).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "random.h"

namespace Experiment {

enum class ShapeKind {
    LAYERED,   // layers x width jobs; each job has arcs_per_job arcs to distinct jobs of the next layer
    RANDOM,    // jobs; each pair i < j joined with probability arc_probability
    FORKJOIN,  // stages of `branches` parallel jobs between a fork and a join job
    CHOLESKY,  // tiled Cholesky factorisation of tiles x tiles blocks
    GAUSS,     // Gaussian elimination of a size x size matrix
    FFT,       // FFT of `points` points (a power of two): recursive calls, then butterflies
    CHAINS,    // `width` independent chains of `layers` jobs each
    WIDE,      // layers x width jobs; each job after the first layer has one arc from a random job of the
               // layer before (a forest of shallow out-trees when width is much larger than layers)
    FILE,      // a task graph read from a file (graph_file.h), the same in every instance
};

// Every kind the generator draws, in the order configs and error messages
// list them; FILE, whose graph is read rather than drawn, is not among them.
const std::vector<ShapeKind>& allShapeKinds();

// The name used in configs and manifests ("layered", "random", ...).
std::string shapeName(ShapeKind kind);
// False for an unknown name.
bool shapeFromName(const std::string& name, ShapeKind* kind);

struct Graph {
    int jobs = 0;
    std::vector<std::pair<int, int>> arcs;  // (from, to), from < to, sorted, no duplicates
};

// The graph of a FILE shape as read: `name` as the config writes it, `path`
// where it was read, `hash` of the file's bytes (FNV-1a, 64 bits).
struct FileGraph {
    std::string name, path;
    std::uint64_t hash = 0;
    Graph graph;
};

// The parameters of one shape; only those of its kind are meaningful
// (shapeParams lists them).
struct ShapeParams {
    ShapeKind kind = ShapeKind::RANDOM;
    int layers = 0, width = 0, arcs_per_job = 0;  // layered; chains and wide without arcs_per_job
    int jobs = 0;                                 // random DAG
    double arc_probability = 0;                   // random DAG, as given
    int stages = 0, branches = 0;                 // forkjoin
    int tiles = 0;                                // cholesky
    int size = 0;                                 // gauss
    int points = 0;                               // fft
    std::shared_ptr<const FileGraph> file;        // file (shared by the points that use it)
};

// One parameter of a shape as configs and manifests name it: the values a
// config may give (shapeProblem checks the combinations) and the field of
// ShapeParams that holds it.
struct ShapeParam {
    const char* name;
    double lo, hi;
    int ShapeParams::*whole = nullptr;     // the field of an integer parameter
    double ShapeParams::*real = nullptr;   // the field of a real one

    double get(const ShapeParams& p) const { return whole ? p.*whole : p.*real; }
    void set(ShapeParams& p, double v) const {
        if (whole) p.*whole = static_cast<int>(v);
        else p.*real = v;
    }
};

// The numeric parameters of a kind, in the order configs expand them (none
// for FILE, whose graph file the config names under `graphs`).
const std::vector<ShapeParam>& shapeParams(ShapeKind kind);
// The parameter `name` of a kind; null when the kind has none of that name.
const ShapeParam* findShapeParam(ShapeKind kind, const std::string& name);

// Empty when the parameters make a shape, else why not (e.g. "width must be at least 1").
std::string shapeProblem(const ShapeParams& p);

// Parameters of `kind` for about `jobs` jobs (at least 1), the size the
// benchmarks and randomised tests ask for: layered 100 jobs wide with 10 arcs
// a job, random with 5 arcs a job on average (at most 20,000 jobs), forkjoin
// 10 branches a stage, chains 10 chains, wide 5 layers; cholesky, gauss and
// fft the largest not above `jobs` (their smallest otherwise); FILE has no
// size of its own and gives a shape without graph.
ShapeParams shapeOfAbout(ShapeKind kind, long long jobs);

constexpr long long MAX_SHAPE_JOBS = 100000;
constexpr long long MAX_SHAPE_ARCS = 5000000;

// Number of jobs of the shape (parameters without problem).
long long shapeJobCount(const ShapeParams& p);
// Number of arcs of the shape: exact for every shape but the random DAG,
// whose count is drawn; for it the expected number, arc_probability (in
// millionths, as drawn) x jobs x (jobs - 1) / 2, rounded up. Parameters within
// their ShapeParam ranges; no overflow for any of them.
long long shapeArcCount(const ShapeParams& p);

// Draws a graph of the shape; only the layered, random and wide shapes use
// `rng`; FILE gives a copy of its graph.
Graph makeGraph(const ShapeParams& p, Rng& rng);

}  // namespace Experiment
