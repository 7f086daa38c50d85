// Seeded generation of one instance from the parameters of a grid point.
//
// What a point means:
// - the graph comes from the shape (shapes.h);
// - `utilisation` U is the total LO budget divided by `horizon` H, that is the
//   LO work in processors' worth over the time frame [0, H]; the per-processor
//   utilisation on m processors is U / m. The total U x H (rounded) is split
//   among the jobs uniformly over all splits into positive integer budgets,
//   the distribution UUniFast gives; a split with a budget above
//   max_job_utilisation x H is discarded and drawn again (UUniFast-discard);
// - round(hi_share x jobs) jobs, drawn uniformly, are HI jobs with HI budget
//   ceil(LO budget x hi_factor); LO jobs have equal budgets;
// - windows: every job is given the earliest start `est` and latest finish
//   `lft` in [0, H] that the arcs allow when each job takes its own budget
//   (HI budget for HI jobs) plus the largest engine time; `slack` s in [0, 1]
//   widens them towards the whole frame: arrival floor(est x (1 - s)),
//   deadline lft + ceil((H - lft) x s). With s = 1 every job has window [0, H].
//   A draw whose critical path (budgets plus engine time) is longer than H is
//   discarded and drawn again.
// So every window holds its job's budget plus any listed engine time, and the
// instance is valid for mcplan and demandgauge by construction.
//
// All arithmetic after reading the parameters is on integers (the fractions
// are taken in millionths), so a seed gives the same instance everywhere.
// Cost per try: O(jobs + arcs) plus the shape's own cost.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shapes.h"
#include "../job.h"

namespace Experiment {

struct PointParams {
    ShapeParams shape;
    double utilisation = 1;
    double hi_share = 0.5;
    double hi_factor = 2;
    double slack = 0.5;
    int horizon = 1000;
    double max_job_utilisation = 1;
};

// Empty when the parameters are usable, else why not (a range problem of a
// single parameter, e.g. "hi_factor must be at least 1").
std::string pointProblem(const PointParams& p);

struct GeneratedInstance {
    std::vector<Job> jobs;                  // in id order
    std::vector<std::pair<int, int>> arcs;  // sorted, from < to
    long long lo_volume = 0;                // sum of LO budgets
    int hi_jobs = 0;
    int tries = 0;                          // draws used, the successful one included
};

// Generates an instance valid for every engine time up to `maxDelta` from
// `seed`, in at most `maxTries` draws. Returns an empty string on success,
// else the reason the last draw was discarded (or why no draw can succeed).
std::string generateInstance(const PointParams& p, int maxDelta, std::uint64_t seed, int maxTries,
                             GeneratedInstance& out);

// A point of light load for timing runs and randomised tests: the shape; a
// share `hiShare` of HI jobs with twice their LO budget; LO budgets of 3 time
// units a job on average over a horizon of 12 + 2 x maxDelta time units a job
// (at least 1000), so about a quarter of one processor's time; slack 0.5.
PointParams lightPoint(const ShapeParams& shape, double hiShare, int maxDelta);

// The instance as the model holds it.
JobInstance toJobInstance(const GeneratedInstance& inst);

// The instance file text: job lines, then arcs as "( Jx Jy )", sorted.
std::string instanceText(const GeneratedInstance& inst);

}  // namespace Experiment
