// The distributions the generator draws from: budget splits and graphs.
// Deterministic seeds, so each check gives the same verdict on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "experiment/budget_split.h"
#include "experiment/generator.h"
#include "experiment/random.h"

using namespace Experiment;

namespace {

// Kolmogorov-Smirnov distance between a sample and a continuous CDF.
double ksDistance(std::vector<double> sample, const std::function<double(double)>& cdf) {
    std::sort(sample.begin(), sample.end());
    const double n = static_cast<double>(sample.size());
    double d = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double f = cdf(sample[i]);
        d = std::max({d, (i + 1) / n - f, f - i / n});
    }
    return d;
}

// The critical value of the one-sample test at 5% for n draws.
double ksCritical(std::size_t n) { return 1.358 / std::sqrt(static_cast<double>(n)); }

// n independent jobs (no arcs) over a horizon of a million time units, so
// integer rounding moves a share by at most 1e-6; every window is the whole
// horizon.
PointParams independentJobs(int n, double utilisation, BudgetSplit split) {
    PointParams p;
    p.shape.kind = ShapeKind::RANDOM;
    p.shape.jobs = n;
    p.shape.arc_probability = 0;
    p.utilisation = utilisation;
    p.horizon = 1000000;
    p.hi_share = 0;
    p.slack = 1;
    p.budget_split = split;
    return p;
}

}  // namespace

// Without a binding cap both splits are uniform over the simplex: the share
// u_i / U of one job follows Beta(1, n - 1), CDF 1 - (1 - x)^(n - 1). One job
// of each instance, so the draws are independent. (At 5% a correct split
// fails one seed set in twenty; these seeds are fixed.)
TEST(ExperimentBudgets, SharesFollowBetaOneNMinusOne) {
    const int N = 3000;
    for (BudgetSplit split : {BudgetSplit::UUNIFAST, BudgetSplit::RANDFIXEDSUM}) {
        for (int n : {2, 5, 12}) {
            SCOPED_TRACE(budgetSplitName(split) + " n " + std::to_string(n));
            const PointParams p = independentJobs(n, 1.0, split);
            std::vector<double> shares;
            for (int s = 0; s < N; ++s) {
                GeneratedInstance g;
                ASSERT_EQ(generateInstance(p, 1, 2026 + s, 1, g), "");
                long long sum = 0;
                for (const Job& j : g.jobs) sum += j.lo_wcet;
                ASSERT_EQ(sum, 1000000);
                shares.push_back(g.jobs[static_cast<std::size_t>(s % n)].lo_wcet / 1e6);
            }
            const double d = ksDistance(shares, [n](double x) { return 1 - std::pow(1 - x, n - 1); });
            EXPECT_LT(d, ksCritical(shares.size()));
        }
    }
}

// With a binding cap, RandFixedSum stays uniform over the part of the simplex
// within the cap and never discards: n jobs of total U = n - 1 with a cap of
// one horizon each are 1 minus a uniform simplex point, so a job's budget /
// horizon has CDF x^(n - 1). UUniFast-Discard must redraw at the same point.
TEST(ExperimentBudgets, RandFixedSumHonoursTheCapUniformly) {
    const int N = 1500;
    for (int n : {2, 3, 4, 6}) {
        SCOPED_TRACE("n " + std::to_string(n));
        const PointParams p = independentJobs(n, n - 1.0, BudgetSplit::RANDFIXEDSUM);
        std::vector<double> shares;
        for (int s = 0; s < N; ++s) {
            GeneratedInstance g;
            ASSERT_EQ(generateInstance(p, 1, 77 + s, 1, g), "");
            long long sum = 0;
            for (const Job& j : g.jobs) {
                EXPECT_GE(j.lo_wcet, 1);
                EXPECT_LE(j.lo_wcet, 1000000);
                sum += j.lo_wcet;
            }
            ASSERT_EQ(sum, (n - 1) * 1000000LL);
            shares.push_back(g.jobs[static_cast<std::size_t>(s % n)].lo_wcet / 1e6);
        }
        EXPECT_LT(ksDistance(shares, [n](double x) { return std::pow(x, n - 1); }), ksCritical(shares.size()));

        if (n < 3 || n > 4) continue;  // beyond, UUniFast-Discard rarely finds a split at all
        PointParams discard = p;
        discard.budget_split = BudgetSplit::UUNIFAST;
        int redrawn = 0;
        for (int s = 0; s < 50; ++s) {
            GeneratedInstance g;
            ASSERT_EQ(generateInstance(discard, 1, s, 1000, g), "");
            redrawn += g.tries > 1;
        }
        EXPECT_GT(redrawn, 25);
    }
}

// Exact totals and caps on splits RandFixedSum finds hard: many jobs, a cap
// a little above the mean, totals at both ends of what fits.
TEST(ExperimentBudgets, RandFixedSumKeepsTotalAndCapAtTheEdges) {
    struct Case {
        std::int64_t n, volume, cap;
    } cases[] = {
        {1, 7, 7}, {3, 3, 5}, {3, 15, 5}, {3, 14, 5}, {50, 100, 2}, {50, 99, 2}, {200, 1000, 6}, {1000, 999000, 1000},
    };
    for (const Case& c : cases) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Rng rng(seed);
            const std::vector<std::int64_t> b = splitBudget(BudgetSplit::RANDFIXEDSUM, c.n, c.volume, c.cap, rng);
            ASSERT_EQ(static_cast<std::int64_t>(b.size()), c.n);
            EXPECT_EQ(std::accumulate(b.begin(), b.end(), std::int64_t{0}), c.volume) << c.n << " " << c.volume;
            EXPECT_GE(*std::min_element(b.begin(), b.end()), 1);
            EXPECT_LE(*std::max_element(b.begin(), b.end()), c.cap);
        }
    }
    // The same seed gives the same budgets.
    Rng a(5), b(5);
    EXPECT_EQ(splitBudget(BudgetSplit::RANDFIXEDSUM, 30, 900, 40, a),
              splitBudget(BudgetSplit::RANDFIXEDSUM, 30, 900, 40, b));
}

// The graph of an instance comes from its seed alone: the budget draws a
// high utilisation needs do not change it, so the arc count of random DAGs
// (10 jobs, arc probability 0.3: 13.5 expected) is the same at a low and at a
// high utilisation. Redrawing the graph with the budgets kept the sparse
// graphs whose critical paths fit (about 12 arcs at U = 1.5).
TEST(ExperimentGraphs, GraphsDoNotDependOnUtilisation) {
    PointParams low;
    low.shape.kind = ShapeKind::RANDOM;
    low.shape.jobs = 10;
    low.shape.arc_probability = 0.3;
    low.hi_factor = 1.5;
    low.utilisation = 0.5;
    PointParams high = low;
    high.utilisation = 1.5;
    const int N = 600;
    double arcsLow = 0, arcsHigh = 0;
    int redrawn = 0, made = 0;
    for (int s = 0; s < N; ++s) {
        GeneratedInstance a, b;
        ASSERT_EQ(generateInstance(low, 1, s, 1000, a), "");
        arcsLow += a.arcs.size();
        // A graph whose paths no split fits is lost, never replaced.
        if (!generateInstance(high, 1, s, 1000, b).empty()) continue;
        ++made;
        EXPECT_EQ(a.arcs, b.arcs) << "seed " << s;
        arcsHigh += b.arcs.size();
        redrawn += b.tries > 1;
    }
    EXPECT_GT(made, N * 99 / 100);
    EXPECT_GT(redrawn, N / 5);  // the high point does redraw budgets
    // The count has sd 3.07, so a mean of about 600 has sd 0.13.
    EXPECT_NEAR(arcsLow / N, 13.5, 0.4);
    EXPECT_NEAR(arcsHigh / made, 13.5, 0.4);
}
