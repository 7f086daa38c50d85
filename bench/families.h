// Instance families that stress the check and the time tables in ways the
// experiment generator's light shapes do not: releases spread over time in
// periods (as a task set unrolled over a hyperperiod), load that keeps every
// processor busy, tight windows, mostly HI jobs, long chains, windows that all
// overlap, and the generator's shapes at high utilisation. Shared by the
// benchmark driver (mcs_bench family) and the fast paths' differential test.
//
// Every family is seeded and uses its own integer generator, so a seed gives
// the same instance on every machine. Each instance is valid for engine times
// up to 3 (every window holds its job's HI budget plus 3 and its arcs' order)
// and, except where the family is meant to be loaded, schedulable on 4
// processors with engine time 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "experiment/generator.h"
#include "job.h"

namespace Families {

// splitmix64: a small generator with the same stream everywhere.
class Stream {
public:
    explicit Stream(std::uint64_t seed) : mState(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (mState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi] (the tiny modulo bias does not matter here).
    int in(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool chance(int percent) { return in(1, 100) <= percent; }

private:
    std::uint64_t mState;
};

// A layered graph released layer by layer: layer l arrives at l x period,
// each job's deadline `minSpans` to `maxSpans` periods after its arrival
// (in hundredths of a period), LO budgets in [loMin, loMax], a HI job's HI
// budget between its LO budget and twice it, `arcs` arcs from each job to
// distinct random jobs of the next layer.
struct Layered {
    int width = 100;
    int period = 4000;
    int minSpans100 = 200;
    int maxSpans100 = 300;
    int loMin = 1;
    int loMax = 5;
    int hiPercent = 50;
    int arcs = 10;
};

inline JobInstance layered(const Layered& f, int jobs, std::uint64_t seed) {
    Stream rng(seed);
    JobInstance inst;
    int width = std::max(1, std::min(f.width, jobs));
    for (int id = 0; id < jobs; ++id) {
        long long arrival = static_cast<long long>(id / width) * f.period;
        int lo = rng.in(f.loMin, f.loMax);
        bool hi = rng.chance(f.hiPercent);
        int hiBudget = hi ? rng.in(lo, 2 * lo) : lo;
        long long window = static_cast<long long>(f.period) * rng.in(f.minSpans100, f.maxSpans100) / 100;
        window = std::max(window, static_cast<long long>(hiBudget) + 3);
        inst.insert(Job(static_cast<int>(arrival), static_cast<int>(arrival + window), hi ? CRIT_HI : CRIT_LO, lo,
                        hiBudget));
    }
    std::vector<Arc> arcs;
    std::vector<int> picked;
    for (int id = 0; id + width < jobs; ++id) {
        int next = (id / width + 1) * width;
        int size = std::min(width, jobs - next);
        picked.clear();
        int want = std::min(f.arcs, size);
        while (static_cast<int>(picked.size()) < want) {
            int to = next + rng.in(0, size - 1);
            if (std::find(picked.begin(), picked.end(), to) == picked.end()) picked.push_back(to);
        }
        std::sort(picked.begin(), picked.end());
        for (int to : picked) arcs.emplace_back(id, to);
    }
    inst.insertArcs(arcs);
    return inst;
}

// Chains released step by step: `chains` chains, the k-th job of each
// arriving at k x period, each job's deadline `minWindow` to `maxWindow` after
// its arrival.
inline JobInstance chains(int chainCount, int period, int minWindow, int maxWindow, int jobs, std::uint64_t seed) {
    Stream rng(seed);
    JobInstance inst;
    for (int id = 0; id < jobs; ++id) {
        int arrival = (id / chainCount) * period;
        int lo = rng.in(1, 5);
        bool hi = rng.chance(50);
        int hiBudget = hi ? rng.in(lo, 2 * lo) : lo;
        inst.insert(Job(arrival, arrival + rng.in(minWindow, maxWindow), hi ? CRIT_HI : CRIT_LO, lo, hiBudget));
    }
    std::vector<Arc> arcs;
    for (int id = 0; id + chainCount < jobs; ++id) arcs.emplace_back(id, id + chainCount);
    inst.insertArcs(arcs);
    return inst;
}

// Windows that all overlap: every job arrives in the first quarter of the
// horizon and is due in the last quarter; 5 layers, one arc into each job of
// a layer from a random job of the layer before.
inline JobInstance overlapping(int jobs, std::uint64_t seed) {
    Stream rng(seed);
    JobInstance inst;
    int horizon = std::max(400, 4 * jobs);
    int width = std::max(1, jobs / 5);
    for (int id = 0; id < jobs; ++id) {
        int lo = rng.in(1, 5);
        bool hi = rng.chance(50);
        int hiBudget = hi ? rng.in(lo, 2 * lo) : lo;
        inst.insert(Job(rng.in(0, horizon / 4), rng.in(3 * horizon / 4, horizon), hi ? CRIT_HI : CRIT_LO, lo,
                        hiBudget));
    }
    std::vector<Arc> arcs;
    for (int id = width; id < jobs; ++id) {
        int layerStart = (id / width - 1) * width;
        arcs.emplace_back(layerStart + rng.in(0, width - 1), id);
    }
    std::sort(arcs.begin(), arcs.end(),
              [](const Arc& a, const Arc& b) { return a.from_id != b.from_id ? a.from_id < b.from_id : a.to_id < b.to_id; });
    inst.insertArcs(arcs);
    return inst;
}

// The experiment generator's point of a shape at high utilisation: about
// `jobs` jobs, half HI with one and a half times their LO budget, LO work of
// three of the four processors over a horizon of 40 time units a job, slack
// 0.5.
inline Experiment::PointParams highPoint(Experiment::ShapeKind kind, long long jobs) {
    Experiment::PointParams p;
    p.shape = Experiment::shapeOfAbout(kind, jobs);
    const long long n = std::max(1LL, Experiment::shapeJobCount(p.shape));
    p.horizon = static_cast<int>(std::min(100000000LL, std::max(1000LL, 40 * n)));
    p.utilisation = 3;
    p.hi_share = 0.5;
    p.hi_factor = 1.5;
    p.slack = 0.5;
    return p;
}

// The hand-made families by name (see `names`); false for an unknown name.
inline bool byName(const std::string& name, int jobs, std::uint64_t seed, JobInstance* out) {
    Layered f;
    if (name == "periodic") {
        // as above: 100 jobs a layer every 4,000, due 2 to 3 periods later
    } else if (name == "loaded") {
        // LO work of about 0.83 of the 4 processors: some job is nearly always ready
        f.period = 180;
        f.loMin = 4;
        f.loMax = 8;
        f.minSpans100 = 400;
        f.maxSpans100 = 800;
    } else if (name == "tight") {
        // due one to one and a quarter periods after arrival
        f.period = 400;
        f.minSpans100 = 100;
        f.maxSpans100 = 125;
    } else if (name == "mosthi") {
        f.period = 1000;
        f.hiPercent = 90;
    } else if (name == "chains") {
        *out = chains(10, 20, 200, 300, jobs, seed);
        return true;
    } else if (name == "overlap") {
        *out = overlapping(jobs, seed);
        return true;
    } else {
        return false;
    }
    *out = layered(f, jobs, seed);
    return true;
}

inline std::vector<std::string> names() { return {"periodic", "loaded", "tight", "mosthi", "chains", "overlap"}; }

}  // namespace Families
