// Seeded layered task graphs for benchmarks: L layers of W jobs, each job with
// arcs to K distinct random jobs of the next layer, a share of HI jobs, and
// windows wide enough for the budgets (also after propagation along the arcs
// and with one engine access per job).
#pragma once

#include <algorithm>
#include <random>
#include <string>

#include "experiment/shapes.h"
#include "job.h"

namespace Bench {

struct GenParams {
    int layers = 20;
    int width = 100;
    int fanout = 10;       // K
    double hiShare = 0.5;  // share of HI jobs
    unsigned seed = 1;
    int maxBudget = 5;  // LO budgets are 1..maxBudget; HI budgets add 0..maxBudget
    int slot = 0;       // time per layer; 0 = enough for a whole layer on one processor with engine access
};

inline JobInstance generateLayered(const GenParams& p) {
    std::mt19937 rng(p.seed);
    std::uniform_int_distribution<int> budget(1, p.maxBudget);
    std::uniform_int_distribution<int> extra(0, p.maxBudget);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int slot = p.slot > 0 ? p.slot : p.width * (2 * p.maxBudget + 2);
    JobInstance inst;
    for (int l = 0; l < p.layers; ++l) {
        for (int w = 0; w < p.width; ++w) {
            bool hi = unit(rng) < p.hiShare;
            int lo = budget(rng);
            int hiBudget = hi ? lo + extra(rng) : lo;
            int arrival = l * slot / 4;
            int deadline = (l + 2) * slot;
            inst.insert(Job(arrival, deadline, hi ? CRIT_HI : CRIT_LO, lo, hiBudget));
        }
    }
    std::vector<int> targets(p.width);
    for (int l = 0; l + 1 < p.layers; ++l) {
        for (int w = 0; w < p.width; ++w) {
            for (int i = 0; i < p.width; ++i) targets[i] = i;
            int k = std::min(p.fanout, p.width);
            for (int i = 0; i < k; ++i) {  // partial Fisher-Yates: k distinct targets
                std::uniform_int_distribution<int> pick(i, p.width - 1);
                std::swap(targets[i], targets[pick(rng)]);
                inst.insert(Arc(l * p.width + w, (l + 1) * p.width + targets[i]));
            }
        }
    }
    return inst;
}

// ---------------------------------------------------------------- other shapes
//
// Instances of about `jobs` jobs whose ids follow a topological order, with a
// share `hiShare` of HI jobs, budgets as in GenParams and windows by depth:
// the jobs of depth d (the longest path to them, in arcs) arrive at a quarter
// of the start of their level and are due two levels later, a level lasting
// long enough for all its jobs on one processor with engine access.
//   chains  10 chains of jobs/10 jobs each (depth in the thousands)
//   tiled   the task graph of a tiled Cholesky factorisation of T x T tiles
//           (T^3/6 tasks; most pairs of tasks are ordered)
//   wide    5 layers of jobs/5 jobs, one arc from each job to a random job of
//           the next layer
//   layered 100 jobs per layer, 10 arcs to the next layer (generateLayered)

struct ShapeBuilder {
    std::mt19937 rng;
    double hiShare;
    int maxBudget;
    int count = 0;
    std::vector<Arc> arcs;

    ShapeBuilder(unsigned seed, double hi, int maxB) : rng(seed), hiShare(hi), maxBudget(maxB) {}
    int draw(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }  // 0 .. n-1
    int job() { return count++; }
    void arc(int from, int to) { arcs.push_back(Arc(from, to)); }

    JobInstance build() {
        std::vector<int> depth(count, 0);
        std::sort(arcs.begin(), arcs.end(), [](const Arc& a, const Arc& b) {
            return a.to_id != b.to_id ? a.to_id < b.to_id : a.from_id < b.from_id;
        });
        for (const Arc& a : arcs) depth[a.to_id] = std::max(depth[a.to_id], depth[a.from_id] + 1);
        int levels = count ? *std::max_element(depth.begin(), depth.end()) + 1 : 0;
        std::vector<long long> start(levels + 3, 0);
        std::vector<int> width(levels + 2, 0);
        for (int d : depth) ++width[d];
        for (int d = 0; d < levels + 2; ++d) start[d + 1] = start[d] + std::max(width[d], 1) * (2 * maxBudget + 2);
        JobInstance inst;
        for (int i = 0; i < count; ++i) {
            bool hi = draw(1000) < hiShare * 1000;
            int lo = 1 + draw(maxBudget);
            int hiBudget = hi ? lo + draw(maxBudget + 1) : lo;
            inst.insert(Job(static_cast<int>(start[depth[i]] / 4), static_cast<int>(start[depth[i] + 2]),
                            hi ? CRIT_HI : CRIT_LO, lo, hiBudget));
        }
        inst.insertArcs(arcs);
        return inst;
    }
};

inline JobInstance generateShape(const std::string& shape, int jobs, unsigned seed = 1, double hiShare = 0.5) {
    if (shape == "layered") {
        GenParams p;
        p.layers = std::max(1, jobs / p.width);
        p.hiShare = hiShare;
        p.seed = seed;
        return generateLayered(p);
    }
    ShapeBuilder b(seed, hiShare, 5);
    if (shape == "chains") {
        const int chains = 10;
        int depth = std::max(1, jobs / chains);
        for (int c = 0; c < chains; ++c)
            for (int d = 0; d < depth; ++d) {
                int id = b.job();
                if (d > 0) b.arc(id - 1, id);
            }
    } else if (shape == "wide") {
        const int layers = 5;
        int width = std::max(1, jobs / layers);
        for (int l = 0; l < layers; ++l)
            for (int w = 0; w < width; ++w) {
                int id = b.job();
                if (l > 0) b.arc((l - 1) * width + b.draw(width), id);
            }
    } else if (shape == "tiled") {
        Experiment::ShapeParams p;
        p.kind = Experiment::ShapeKind::CHOLESKY;
        p.tiles = 1;
        while ((p.tiles + 1) * (p.tiles + 2) * (p.tiles + 3) / 6 <= jobs) ++p.tiles;
        Experiment::Rng unused(seed);  // the Cholesky graph draws nothing
        Experiment::Graph g = Experiment::makeGraph(p, unused);
        for (int i = 0; i < g.jobs; ++i) b.job();
        for (const auto& arc : g.arcs) b.arc(arc.first, arc.second);
    } else {
        return JobInstance();
    }
    return b.build();
}

}  // namespace Bench
