// Graph shapes of generated instances: the precedence structure only (number
// of jobs and arcs); budgets and windows are the generator's business.
//
// Job ids are numbered so that every arc leads from a lower to a higher id.
// Cost: O(jobs + arcs), except the random DAG, which draws every pair: O(jobs^2).
#pragma once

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
};

// The name used in configs and manifests ("layered", "random", ...).
std::string shapeName(ShapeKind kind);
// False for an unknown name.
bool shapeFromName(const std::string& name, ShapeKind* kind);

// The parameters of one shape; only those of its kind are meaningful.
struct ShapeParams {
    ShapeKind kind = ShapeKind::RANDOM;
    int layers = 0;
    int width = 0;
    int arcs_per_job = 0;
    int jobs = 0;                 // random DAG
    double arc_probability = 0;   // random DAG, as given
    int stages = 0;
    int branches = 0;
    int tiles = 0;
    int size = 0;
    int points = 0;
};

// Empty when the parameters make a shape, else why not (e.g. "width must be at least 1").
std::string shapeProblem(const ShapeParams& p);

// Number of jobs of the shape (parameters without problem).
long long shapeJobCount(const ShapeParams& p);

struct Graph {
    int jobs = 0;
    std::vector<std::pair<int, int>> arcs;  // (from, to), from < to, sorted, no duplicates
};

// Draws a graph of the shape; only the layered and random shapes use `rng`.
Graph makeGraph(const ShapeParams& p, Rng& rng);

}  // namespace Experiment
