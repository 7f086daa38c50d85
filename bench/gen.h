// Seeded layered task graphs for benchmarks: L layers of W jobs, each job with
// arcs to K distinct random jobs of the next layer, a share of HI jobs, and
// windows wide enough for the budgets (also after propagation along the arcs
// and with one engine access per job).
#pragma once

#include <random>
#include <string>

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

}  // namespace Bench
