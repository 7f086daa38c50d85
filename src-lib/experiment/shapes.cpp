/*
 * Turns a shape kind and its parameters into a graph of jobs and precedence arcs. The tables at
 * the top and in shapeParams tie names, bounds and struct fields together, so that text can be
 * mapped to a ShapeParams. shapeProblem then judges the settings, using the closed-form job and
 * arc counts, and makeGraph refuses settings it objects to before it picks a generator. Generators
 * number jobs from 0 and draw arcs from a lower id to a higher one, which keeps the graphs
 * acyclic. The counts must follow the generators: a change to one needs the same change in the
 * other.
 */
#include "experiment/shapes.h"

#include <algorithm>
#include <cmath>

#include "check.h"

namespace Experiment {

namespace {

// Read in both directions, by shapeName and shapeFromName; its order is also the order of
// allShapeKinds.
const std::pair<ShapeKind, const char*> NAMES[] = {
    {ShapeKind::LAYERED, "layered"}, {ShapeKind::RANDOM, "random"}, {ShapeKind::FORKJOIN, "forkjoin"},
    {ShapeKind::CHOLESKY, "cholesky"}, {ShapeKind::GAUSS, "gauss"}, {ShapeKind::FFT, "fft"},
    {ShapeKind::CHAINS, "chains"}, {ShapeKind::WIDE, "wide"}, {ShapeKind::FILE, "file"},
};

// Name, smallest and largest value, then the int field the value belongs to. Shared by the layered
// shape and by the grid list of chains and wide.
const ShapeParam LAYERS{"layers", 1, 100000, &ShapeParams::layers};
const ShapeParam WIDTH{"width", 1, 100000, &ShapeParams::width};

// The limits keep generation time and every count far from the int range;
// instances are meant for analysis by simulation, which is much slower.
const long long MAX_JOBS = MAX_SHAPE_JOBS;
// Serves both as the bound in shapeParams and as the limit in shapeProblem. At 20000 jobs there
// are 199990000 pairs to draw.
const long long MAX_RANDOM_JOBS = 20000;  // the random DAG draws every pair
const long long MAX_ARCS = MAX_SHAPE_ARCS;

// Parts per million, rounded to nearest, so 0.01 becomes 10000 and anything below half a millionth
// becomes 0.
std::int64_t probabilityPpm(double p) { return std::llround(p * 1e6); }

// Job w of layer l has the id l * width + w. With width 4, job 2 of layer 1 is 6, and a drawn t of
// 3 gives the arc 6 -> 11. The draws are made in id order; another loop order would give another
// graph from the same generator state.
void layered(const ShapeParams& p, Rng& rng, Graph& g) {
    // An int product: it relies on makeGraph having checked the job count, which shapeJobCount
    // works out in long long.
    g.jobs = p.layers * p.width;
    for (int l = 0; l + 1 < p.layers; ++l)
        for (int w = 0; w < p.width; ++w)
            for (std::int64_t t : rng.distinctSorted(p.arcs_per_job, 0, p.width - 1))
                g.arcs.emplace_back(l * p.width + w, (l + 1) * p.width + static_cast<int>(t));
}

// Tries each pair i < j once, so an arc can only lead to a higher id and no cycle can arise. The
// order of the pairs decides which arc gets which draw.
void randomDag(const ShapeParams& p, Rng& rng, Graph& g) {
    g.jobs = p.jobs;
    std::int64_t ppm = probabilityPpm(p.arc_probability);
    for (int i = 0; i < p.jobs; ++i)
        for (int j = i + 1; j < p.jobs; ++j)
            if (rng.chancePpm(ppm)) g.arcs.emplace_back(i, j);
}

// Chain c holds the jobs c, c + width, c + 2 width, ...: ids grow along
// every chain, as along every arc.
void chains(const ShapeParams& p, Graph& g) {
    g.jobs = p.layers * p.width;
    // The first `width` jobs head the chains and have no predecessor, hence the start at p.width.
    for (int id = p.width; id < g.jobs; ++id) g.arcs.emplace_back(id - p.width, id);
}

// Gives each job after the first layer exactly one predecessor, drawn from the layer before; a job
// may be drawn by several successors or by none.
void wide(const ShapeParams& p, Rng& rng, Graph& g) {
    g.jobs = p.layers * p.width;
    for (int id = p.width; id < g.jobs; ++id) {
        // First id of the layer before. For id 7 and width 3 it is (7 / 3 - 1) * 3 = 3, so the
        // predecessor is one of 3 to 5.
        int layerStart = (id / p.width - 1) * p.width;
        g.arcs.emplace_back(layerStart + static_cast<int>(rng.uniformInt(0, p.width - 1)), id);
    }
}

// fork -> branches -> join, the join being the fork of the next stage.
void forkJoin(const ShapeParams& p, Graph& g) {
    int fork = 0;
    // Job 0 is the first fork; each stage then adds its branches and one join. Two stages of three
    // branches give fork 0, branches 1 to 3, join 4, branches 5 to 7 and join 8.
    g.jobs = 1;
    for (int s = 0; s < p.stages; ++s) {
        int first = g.jobs;
        int join = first + p.branches;
        for (int b = 0; b < p.branches; ++b) {
            g.arcs.emplace_back(fork, first + b);
            g.arcs.emplace_back(first + b, join);
        }
        g.jobs = join + 1;
        fork = join;
    }
}

// Right-looking tiled Cholesky: for each step k, POTRF on the diagonal tile,
// TRSM on the tiles below it, SYRK on the trailing diagonal tiles and GEMM on
// the trailing off-diagonal ones. Each task depends on the last writer of
// every tile it reads or writes.
void cholesky(const ShapeParams& p, Graph& g) {
    const int t = p.tiles;
    // The id of the last task that wrote each tile, row by row; -1 while no task has written it,
    // and then no arc is drawn.
    std::vector<int> writer(static_cast<std::size_t>(t) * t, -1);
    auto tile = [&](int i, int j) -> int& { return writer[static_cast<std::size_t>(i) * t + j]; };
    // Adds one task that reads the tiles `reads` and updates the tile `rw`. Ids follow the order
    // of the calls, so the loops below must issue tasks in a valid sequential order. Two tiles
    // give 0 (POTRF), 1 (TRSM), 2 (SYRK) and 3 (POTRF), with the arcs 0 -> 1, 1 -> 2 and 2 -> 3.
    auto task = [&](std::initializer_list<std::pair<int, int>> reads, std::pair<int, int> rw) {
        int id = g.jobs++;
        for (auto r : reads)
            if (tile(r.first, r.second) >= 0) g.arcs.emplace_back(tile(r.first, r.second), id);
        if (tile(rw.first, rw.second) >= 0) g.arcs.emplace_back(tile(rw.first, rw.second), id);
        // Must come after the arcs are drawn; earlier, the task would find itself as the last
        // writer and depend on itself.
        tile(rw.first, rw.second) = id;
    };
    for (int k = 0; k < t; ++k) {
        task({}, {k, k});                                                   // POTRF
        for (int i = k + 1; i < t; ++i) task({{k, k}}, {i, k});             // TRSM
        for (int i = k + 1; i < t; ++i) {
            task({{i, k}}, {i, i});                                         // SYRK
            for (int j = k + 1; j < i; ++j) task({{i, k}, {j, k}}, {i, j});  // GEMM
        }
    }
}

// Gaussian elimination: step k has a pivot task and one update task per
// column j > k; the updates need the pivot and the column's previous update,
// and the next pivot needs the update of its column.
void gauss(const ShapeParams& p, Graph& g) {
    const int m = p.size;
    // Indexed by column: the latest update task of that column, or -1 before step 0 has reached
    // it. Column 0 is never updated, so the first pivot has no predecessor.
    std::vector<int> lastUpdate(m, -1);
    // The last column gets no pivot, having no column to its right. Size 3 gives pivot 0, updates
    // 1 and 2, pivot 3 (after 1) and update 4 (after 3 and 2).
    for (int k = 0; k + 1 < m; ++k) {
        int pivot = g.jobs++;
        if (lastUpdate[k] >= 0) g.arcs.emplace_back(lastUpdate[k], pivot);
        for (int j = k + 1; j < m; ++j) {
            int u = g.jobs++;
            g.arcs.emplace_back(pivot, u);
            if (lastUpdate[j] >= 0) g.arcs.emplace_back(lastUpdate[j], u);
            lastUpdate[j] = u;
        }
    }
}

// FFT of n points: a binary tree of 2n-1 recursive-call tasks (heap order,
// root first), then log2(n) butterfly levels of n tasks; butterfly i of level
// s needs tasks i and i xor 2^(s-1) of the level before (the tree's leaves
// before level 1).
void fft(const ShapeParams& p, Graph& g) {
    const int n = p.points;
    // Runs over the inner nodes only, 0 to n - 2; node i calls 2i + 1 and 2i + 2.
    for (int i = 0; 2 * i + 2 < 2 * n - 1; ++i) {
        g.arcs.emplace_back(i, 2 * i + 1);
        g.arcs.emplace_back(i, 2 * i + 2);
    }
    g.jobs = 2 * n - 1;
    std::vector<int> prev(n);
    // In heap order the n leaves are the last n tree nodes. For n = 4 they are 3 to 6.
    for (int i = 0; i < n; ++i) prev[i] = n - 1 + i;
    for (int bit = 1; bit < n; bit <<= 1) {
        std::vector<int> level(n);
        for (int i = 0; i < n; ++i) {
            level[i] = g.jobs + i;
            g.arcs.emplace_back(prev[i], level[i]);
            // The index i ^ bit stays below n only because n is a power of two, which shapeProblem
            // demands; with n = 3, i = 2 and bit = 1 it would be 3. For n = 4, task 7 needs leaves
            // 3 and 4, and task 11 needs tasks 7 and 9.
            g.arcs.emplace_back(prev[i ^ bit], level[i]);
        }
        // Moved on only after the level is built, since the ids above are offsets from the old
        // count.
        g.jobs += n;
        prev = level;
    }
}

}  // namespace

std::string shapeName(ShapeKind kind) {
    for (const auto& n : NAMES)
        if (n.first == kind) return n.second;
    return "?";
}

// The kinds that can be generated from numbers alone. FILE is left out here, though shapeFromName
// does accept its name.
const std::vector<ShapeKind>& allShapeKinds() {
    static const std::vector<ShapeKind> kinds = [] {
        std::vector<ShapeKind> k;
        for (const auto& n : NAMES)
            if (n.first != ShapeKind::FILE) k.push_back(n.first);
        return k;
    }();
    return kinds;
}

// The lists are static, so the references, and the pointers findShapeParam takes into them, stay
// valid between calls. They give each parameter's own range; rules that tie values together or
// restrict them further, such as arcs_per_job against width or points being a power of two, are in
// shapeProblem. The limits 180, 1400 and 65536 are written in both places and must change
// together.
const std::vector<ShapeParam>& shapeParams(ShapeKind kind) {
    static const std::vector<ShapeParam> layered = {LAYERS, WIDTH,
                                                    {"arcs_per_job", 0, 100000, &ShapeParams::arcs_per_job}};
    // A parameter with a fractional value has a null int field and names its double field last.
    static const std::vector<ShapeParam> random = {{"jobs", 1, MAX_RANDOM_JOBS, &ShapeParams::jobs},
                                                   {"arc_probability", 0, 1, nullptr, &ShapeParams::arc_probability}};
    static const std::vector<ShapeParam> forkjoin = {{"stages", 1, 100000, &ShapeParams::stages},
                                                     {"branches", 1, 100000, &ShapeParams::branches}};
    static const std::vector<ShapeParam> cholesky = {{"tiles", 1, 180, &ShapeParams::tiles}};
    static const std::vector<ShapeParam> gauss = {{"size", 2, 1400, &ShapeParams::size}};
    static const std::vector<ShapeParam> fft = {{"points", 2, 65536, &ShapeParams::points}};
    static const std::vector<ShapeParam> grid = {LAYERS, WIDTH};
    static const std::vector<ShapeParam> none;
    switch (kind) {
    case ShapeKind::FILE: return none;
    case ShapeKind::LAYERED: return layered;
    case ShapeKind::RANDOM: return random;
    case ShapeKind::FORKJOIN: return forkjoin;
    case ShapeKind::CHOLESKY: return cholesky;
    case ShapeKind::GAUSS: return gauss;
    case ShapeKind::FFT: return fft;
    case ShapeKind::CHAINS:
    case ShapeKind::WIDE: return grid;
    }
    return grid;
}

const ShapeParam* findShapeParam(ShapeKind kind, const std::string& name) {
    for (const ShapeParam& p : shapeParams(kind))
        if (name == p.name) return &p;
    return nullptr;
}

// Leaves *kind untouched when the name is unknown.
bool shapeFromName(const std::string& name, ShapeKind* kind) {
    for (const auto& n : NAMES)
        if (name == n.second) {
            *kind = n.first;
            return true;
        }
    return false;
}

// Gives the job count without building the graph, also for settings that shapeProblem would
// refuse. The arithmetic is in long long so that oversized settings can be compared with the limit
// instead of overflowing an int.
long long shapeJobCount(const ShapeParams& p) {
    const long long t = p.tiles, m = p.size, n = p.points;
    switch (p.kind) {
    case ShapeKind::LAYERED:
    case ShapeKind::CHAINS:
    case ShapeKind::WIDE: return static_cast<long long>(p.layers) * p.width;
    case ShapeKind::RANDOM: return p.jobs;
    case ShapeKind::FORKJOIN: return 1 + static_cast<long long>(p.stages) * (static_cast<long long>(p.branches) + 1);
    case ShapeKind::FILE: return p.file ? p.file->graph.jobs : 0;
    // POTRF tasks, then TRSM and SYRK together, then GEMM. Three tiles give 3 + 6 + 1 = 10.
    case ShapeKind::CHOLESKY: return t + t * (t - 1) + t * (t - 1) * (t - 2) / 6;
    // Step k adds one pivot and m - 1 - k updates; size 3 gives (2 + 1) + (1 + 1) = 5.
    case ShapeKind::GAUSS: return (m * m + m - 2) / 2;
    case ShapeKind::FFT: {
        long long levels = 0;
        for (long long b = 1; b < n; b <<= 1) ++levels;
        // Tree plus butterfly levels: 4 points give 7 + 4 * 2 = 15.
        return 2 * n - 1 + n * levels;
    }
    }
    return 0;
}

// An estimate for checking limits, not always the size of the finished graph: Cholesky and Gauss
// give upper bounds, and RANDOM gives the expected number rounded up, which a drawn graph can
// exceed.
long long shapeArcCount(const ShapeParams& p) {
    const long long layers = p.layers, width = p.width;
    switch (p.kind) {
    case ShapeKind::LAYERED: return std::max(0LL, layers - 1) * width * p.arcs_per_job;
    case ShapeKind::CHAINS:
    case ShapeKind::WIDE: return std::max(0LL, layers - 1) * width;
    case ShapeKind::RANDOM: {
        const long long n = p.jobs;
        const long long pairs = n > 1 ? n * (n - 1) / 2 : 0;
        // Clamped because this function does not itself require a checked probability.
        const long long ppm = std::max<std::int64_t>(0, std::min<std::int64_t>(1000000, probabilityPpm(p.arc_probability)));
        // ceil(pairs x ppm / 10^6) in two parts, so no product leaves the range.
        return pairs / 1000000 * ppm + (pairs % 1000000 * ppm + 999999) / 1000000;
    }
    case ShapeKind::FORKJOIN: return 2LL * p.stages * p.branches;
    case ShapeKind::FILE: return p.file ? static_cast<long long>(p.file->graph.arcs.size()) : 0;
    // Every task has at most three predecessors in the Cholesky graph, two in
    // the Gaussian one (the counts after merging repeated arcs are smaller).
    case ShapeKind::CHOLESKY: return 3 * shapeJobCount(p);
    case ShapeKind::GAUSS: return 2 * shapeJobCount(p);
    case ShapeKind::FFT: {
        long long levels = 0;
        for (long long b = 1; b < p.points; b <<= 1) ++levels;
        return 2LL * (p.points - 1) + 2LL * p.points * levels;
    }
    }
    return 0;
}

// Picks parameters for about `jobs` jobs, rounding down where the shape does not fit exactly: 250
// layered jobs become 2 layers of 100. Very small requests can be exceeded, because each shape has
// a smallest form.
ShapeParams shapeOfAbout(ShapeKind kind, long long jobs) {
    const int n = static_cast<int>(std::max(1LL, std::min(jobs, MAX_JOBS)));
    ShapeParams p;
    p.kind = kind;
    // The largest value of `field` from `from` on whose shape stays within n jobs.
    auto largest = [&](int ShapeParams::*field, int from, int step) {
        // The start value is taken without a test, so a request for one job still gives 2 jobs for
        // GAUSS and 5 for FFT.
        p.*field = from;
        while (true) {
            ShapeParams next = p;
            // A step of 0 means doubling, which keeps FFT points a power of two. For 100 jobs it
            // stops at 16 points (95 jobs), as 32 would need 223.
            next.*field = step > 0 ? p.*field + step : p.*field * 2;
            if (shapeJobCount(next) > n || !shapeProblem(next).empty()) return;
            p = next;
        }
    };
    switch (kind) {
    case ShapeKind::LAYERED:
        p.width = std::min(n, 100);
        p.layers = n / p.width;
        p.arcs_per_job = std::min(p.width, 10);
        break;
    case ShapeKind::RANDOM:
        p.jobs = std::min(n, static_cast<int>(MAX_RANDOM_JOBS));
        // Aims at about five arcs per job: n(n - 1) / 2 pairs times 10 / (n - 1) is 5n. The
        // probability is capped at 1 for small graphs, and a single job avoids the division by
        // zero.
        p.arc_probability = p.jobs > 1 ? std::min(1.0, 10.0 / (p.jobs - 1)) : 0;
        break;
    case ShapeKind::FORKJOIN:
        p.branches = std::max(1, std::min(10, n - 2));
        // One job is the first fork and each stage costs branches + 1. For n = 100 that is 99 / 11
        // = 9 stages, exactly 100 jobs.
        p.stages = std::max(1, (n - 1) / (p.branches + 1));
        break;
    case ShapeKind::CHOLESKY: largest(&ShapeParams::tiles, 1, 1); break;
    case ShapeKind::GAUSS: largest(&ShapeParams::size, 2, 1); break;
    case ShapeKind::FFT: largest(&ShapeParams::points, 2, 0); break;
    case ShapeKind::CHAINS:
        p.width = std::min(n, 10);
        p.layers = n / p.width;
        break;
    case ShapeKind::WIDE:
        p.layers = std::min(n, 5);
        p.width = n / p.layers;
        break;
    case ShapeKind::FILE: break;  // no graph to size: shapeProblem says so
    }
    return p;
}

// Returns the first objection as text, or an empty string when the shape can be built. The checks
// on single fields come first, so the counts at the end work on sensible values.
std::string shapeProblem(const ShapeParams& p) {
    auto atLeast = [](const char* name, long long v, long long min) {
        return v < min ? std::string(name) + " must be at least " + std::to_string(min) : std::string();
    };
    std::string why;
    switch (p.kind) {
    case ShapeKind::LAYERED:
    case ShapeKind::CHAINS:
    case ShapeKind::WIDE:
        if (!(why = atLeast("layers", p.layers, 1)).empty() || !(why = atLeast("width", p.width, 1)).empty())
            return why;
        if (p.kind != ShapeKind::LAYERED) break;
        if (!(why = atLeast("arcs_per_job", p.arcs_per_job, 0)).empty()) return why;
        if (p.arcs_per_job > p.width) return "arcs_per_job must not exceed width";
        break;
    case ShapeKind::RANDOM:
        if (!(why = atLeast("jobs", p.jobs, 1)).empty()) return why;
        if (p.jobs > MAX_RANDOM_JOBS) return "jobs must be at most " + std::to_string(MAX_RANDOM_JOBS);
        // Written as a negated range test so that NaN, for which every comparison is false, is
        // refused too.
        if (!(p.arc_probability >= 0 && p.arc_probability <= 1)) return "arc_probability must lie in [0, 1]";
        break;
    case ShapeKind::FORKJOIN:
        if (!(why = atLeast("stages", p.stages, 1)).empty() || !(why = atLeast("branches", p.branches, 1)).empty())
            return why;
        break;
    case ShapeKind::CHOLESKY:
        if (!(why = atLeast("tiles", p.tiles, 1)).empty()) return why;
        if (p.tiles > 180) return "tiles must be at most 180";
        break;
    case ShapeKind::GAUSS:
        if (!(why = atLeast("size", p.size, 2)).empty()) return why;
        if (p.size > 1400) return "size must be at most 1400";
        break;
    case ShapeKind::FFT:
        // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8. The
        // first test keeps out 0, 1 and negative values.
        if (p.points < 2 || (p.points & (p.points - 1)) != 0) return "points must be a power of two, at least 2";
        if (p.points > 65536) return "points must be at most 65536";
        break;
    case ShapeKind::FILE:
        if (!p.file) return "a graph file is needed";
        if (p.file->graph.jobs < 1) return "the graph has no task";
        break;
    }
    // One rule for every shape, before anything is allocated.
    if (shapeJobCount(p) > MAX_JOBS) return "more than " + std::to_string(MAX_JOBS) + " jobs";
    // Worked out only once the job count has passed, because the layered arc count multiplies
    // three fields and needs its factors bounded.
    const long long arcs = shapeArcCount(p);
    if (arcs > MAX_ARCS)
        return "more than " + std::to_string(MAX_ARCS) + " arcs (" + std::to_string(arcs) +
               (p.kind == ShapeKind::RANDOM ? " expected" : "") + ")";
    return "";
}

// Only LAYERED, RANDOM and WIDE are given `rng`; the other shapes depend on the parameters alone
// and leave its state as it was.
Graph makeGraph(const ShapeParams& p, Rng& rng) {
    MCS_CHECK(shapeProblem(p).empty(), "shapeProblem(p).empty()");
    Graph g;
    switch (p.kind) {
    case ShapeKind::LAYERED: layered(p, rng, g); break;
    case ShapeKind::RANDOM: randomDag(p, rng, g); break;
    case ShapeKind::FORKJOIN: forkJoin(p, g); break;
    case ShapeKind::CHOLESKY: cholesky(p, g); break;
    case ShapeKind::GAUSS: gauss(p, g); break;
    case ShapeKind::FFT: fft(p, g); break;
    case ShapeKind::CHAINS: chains(p, g); break;
    case ShapeKind::WIDE: wide(p, rng, g); break;
    // Returns a copy of the loaded graph at once, so its arcs keep their order and are not merged
    // below.
    case ShapeKind::FILE: return p.file->graph;
    }
    // Sorting brings equal arcs together, which std::unique needs, and makes the arc order
    // independent of the order in which a generator added them.
    std::sort(g.arcs.begin(), g.arcs.end());
    g.arcs.erase(std::unique(g.arcs.begin(), g.arcs.end()), g.arcs.end());
    return g;
}

}  // namespace Experiment
