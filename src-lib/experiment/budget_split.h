// How the total LO budget of an instance is split among its jobs.
//
// Both splits give n positive integer budgets of sum `volume`, none above
// `cap`, from the draws of `rng` alone (integer arithmetic, or floating-point
// arithmetic of +, -, x, / only, compiled without fused operations), so a
// seed gives the same budgets on every machine.
//
// - UUNIFAST: the gaps between n - 1 distinct cut points of [1, volume - 1]:
//   every split into positive integers is equally likely, the distribution
//   UUniFast gives in the continuous case. The cap is not applied; the caller
//   discards a split with a budget above it (UUniFast-Discard). O(n log n).
// - RANDFIXEDSUM: one minimum time unit per job, and the rest drawn uniformly
//   from the slice {x : sum x = volume - n, 0 <= x_i <= cap - 1} of the cube
//   (Stafford's RandFixedSum), rounded by cumulative rounding so the sum is
//   exact and every budget stays within [1, cap]. Never above the cap, so
//   nothing is discarded. O(n x (k + 1)) time and memory, where
//   k = floor((volume - n) / (cap - 1)) (at most n - 1) is the number of jobs
//   that can sit at the cap together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "random.h"

namespace Experiment {

enum class BudgetSplit { UUNIFAST, RANDFIXEDSUM };

// "uunifast", "randfixedsum"
std::string budgetSplitName(BudgetSplit split);

// The table size RANDFIXEDSUM needs for n jobs, `volume` and `cap`
// (n x (k + 1)), so callers can refuse a point before drawing.
long long randFixedSumCells(long long n, long long volume, long long cap);
constexpr long long MAX_RANDFIXEDSUM_CELLS = 5000000;

// The budgets (see above); requires 1 <= n <= volume and, for RANDFIXEDSUM,
// volume <= n x cap and randFixedSumCells(...) <= MAX_RANDFIXEDSUM_CELLS.
std::vector<std::int64_t> splitBudget(BudgetSplit split, std::int64_t n, std::int64_t volume, std::int64_t cap,
                                      Rng& rng);

// Uniform double in (0, 1] with 53 random bits.
double unitInterval(Rng& rng);

}  // namespace Experiment
