// Seeded generation of one instance from the parameters of a grid point.
//
// What a point means:
// - the graph comes from the shape (shapes.h);
// - `utilisation` U is the total LO budget divided by `horizon` H, that is the
//   LO work in processors' worth over the time frame [0, H]; the per-processor
//   utilisation on m processors is U / m. The total U x H (rounded) is split
//   among the jobs into positive integer budgets by `budget_split`
//   (budget_split.h): "uunifast", uniformly over all splits, the distribution
//   UUniFast gives, a split with a budget above max_job_utilisation x H being
//   discarded and drawn again (UUniFast-Discard); or "randfixedsum", uniformly
//   over the splits within that cap, with nothing discarded;
// - round(hi_share x jobs) jobs, drawn uniformly, are HI jobs. Their HI
//   budget is ceil(LO budget x hi_factor); or, when `hi_utilisation` is set
//   (above 0), their HI budgets are their LO budgets scaled by one common
//   factor so that they sum to round(hi_utilisation x H) exactly (each at
//   least its LO budget; a draw whose HI jobs' LO budgets already exceed that
//   sum is discarded). LO jobs have equal budgets;
// - windows: every job is given the earliest start `est` and latest finish
//   `lft` in [0, H] that the arcs allow when each job takes its own budget
//   (HI budget for HI jobs) plus the largest engine time; `slack` s in [0, 1]
//   widens them towards the whole frame: arrival floor(est x (1 - s)),
//   deadline lft + ceil((H - lft) x s). With s = 1 every job has window [0, H].
//   A draw whose critical path (budgets plus engine time) is longer than H is
//   discarded and drawn again.
// The graph is drawn once per instance, from a random stream of its own, and
// kept: only the budgets and the HI jobs (and so the windows) are drawn again.
// Drawing the graph again would let high utilisations keep only the graphs
// that are easy to fit (fewer arcs, shorter paths) and bias the instances.
// So every window holds its job's budget plus any listed engine time, and the
// instance is valid for mcplan and demandgauge by construction.
//
// All arithmetic after reading the parameters is on integers (the fractions
// are taken in millionths), so a seed gives the same instance everywhere.
// Cost: the shape's own once, then O(jobs log jobs + arcs) per budget draw
// (randfixedsum: O(jobs x (k + 1)), budget_split.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "budget_split.h"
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
    double hi_utilisation = 0;  // above 0: the HI jobs' HI budgets sum to it x horizon, and hi_factor is not used
    BudgetSplit budget_split = BudgetSplit::UUNIFAST;
};

// The point's parameters as one canonical text: the shape kind and its
// parameters (for a file shape the graph's name as the config writes it),
// then the generation parameters, numbers with 17 significant digits (so
// 0.5 and 0.50 are one value). Parameters that a point does not use
// (hi_factor when hi_utilisation is set) are left out. Seeds are derived from
// it, so an instance depends on the values of its point, not on its place in
// the grid.
std::string pointKey(const PointParams& p);
// The same for messages: numbers as the stream writes them (0.3, 1.5).
std::string pointDescription(const PointParams& p);

// Empty when the parameters are usable, else why not (a range problem of a
// single parameter, e.g. "hi_factor must lie in [1, 1000]", or a
// randfixedsum split whose table would be too large).
std::string pointProblem(const PointParams& p);

struct GeneratedInstance {
    std::vector<Job> jobs;                  // in id order
    std::vector<std::pair<int, int>> arcs;  // sorted, from < to
    long long lo_volume = 0;                // sum of LO budgets
    int hi_jobs = 0;
    int tries = 0;                          // budget draws used, the successful one included
};

// Generates an instance valid for every engine time up to `maxDelta` from
// `seed`: the graph once, then at most `maxTries` budget draws. Returns an
// empty string on success, else the reason the last draw was discarded (or
// why no draw can succeed); `tries` then holds the draws made (0 when none
// could succeed).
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
