#include "experiment/budget_split.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "check.h"

namespace Experiment {

namespace {

const double LN2 = 0.6931471805599453;

// Natural logarithm of x > 0 from +, -, x, / and the exact frexp: x = m 2^e
// with m in [sqrt(1/2), sqrt(2)), log m = 2 atanh((m - 1) / (m + 1)) by its
// series (|z| < 0.172, 14 terms reach the last bit).
double ownLog(double x) {
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < 0.7071067811865476) {
        m *= 2;
        --e;
    }
    const double z = (m - 1) / (m + 1), z2 = z * z;
    double term = z, sum = 0;
    for (int k = 1; k <= 27; k += 2) {
        sum += term / k;
        term *= z2;
    }
    return e * LN2 + 2 * sum;
}

// e^y for y <= 0: y = k ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor
// series, then the exact ldexp.
double ownExp(double y) {
    if (y < -800) return 0;
    const double k = std::floor(y / LN2 + 0.5);
    const double r = y - k * LN2;
    double term = 1, sum = 1;
    for (int j = 1; j <= 22; ++j) {
        term = term * r / j;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

std::vector<std::int64_t> uunifast(std::int64_t n, std::int64_t volume, Rng& rng) {
    std::vector<std::int64_t> budgets(static_cast<std::size_t>(n));
    std::int64_t prev = 0;
    const std::vector<std::int64_t> cuts = rng.distinctSorted(n - 1, 1, volume - 1);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t cut = i + 1 < n ? cuts[static_cast<std::size_t>(i)] : volume;
        budgets[static_cast<std::size_t>(i)] = cut - prev;
        prev = cut;
    }
    return budgets;
}

// A uniform point of {x in [0, 1]^n : sum x = s} for 0 <= s <= n, after
// Stafford's RandFixedSum. w and t hold the volumes and the choice
// probabilities of the simplices the cube slice is cut into; only their first
// k + 1 columns are ever read, so only those are kept.
std::vector<double> randFixedSumUnit(std::int64_t n, double s, Rng& rng) {
    const std::int64_t k = std::max<std::int64_t>(0, std::min<std::int64_t>(static_cast<std::int64_t>(s), n - 1));
    s = std::max(std::min(s, static_cast<double>(k + 1)), static_cast<double>(k));
    const std::int64_t K = k + 1;  // columns of t
    // s1(q) = s - (k - q + 1), s2(q) = (k + n - q + 1) - s, q = 1..n.
    std::vector<double> s1(static_cast<std::size_t>(n + 1)), s2(static_cast<std::size_t>(n + 1));
    for (std::int64_t q = 1; q <= n; ++q) {
        s1[q] = s - static_cast<double>(k - q + 1);
        s2[q] = static_cast<double>(k + n - q + 1) - s;
    }
    // Row i of t (i = 1..n-1) holds columns 1..min(i + 1, K).
    std::vector<std::size_t> rowStart(static_cast<std::size_t>(n + 1), 0);
    for (std::int64_t i = 1; i < n; ++i) rowStart[i + 1] = rowStart[i] + static_cast<std::size_t>(std::min(i + 1, K));
    std::vector<double> t(rowStart[static_cast<std::size_t>(n)]);
    auto tAt = [&](std::int64_t i, std::int64_t q) -> double {
        if (q < 1 || q > std::min(i + 1, K)) return 0;
        return t[rowStart[i] + static_cast<std::size_t>(q - 1)];
    };
    const double tiny = std::ldexp(1.0, -1074);
    std::vector<double> wPrev(static_cast<std::size_t>(K + 2), 0), wCur(static_cast<std::size_t>(K + 2), 0);
    wPrev[2] = DBL_MAX;
    for (std::int64_t i = 2; i <= n; ++i) {
        std::fill(wCur.begin(), wCur.end(), 0.0);
        for (std::int64_t q = 1; q <= std::min(i, K); ++q) {
            const double tmp1 = wPrev[q + 1] * s1[q] / static_cast<double>(i);
            const double tmp2 = wPrev[q] * s2[n - i + q] / static_cast<double>(i);
            wCur[q + 1] = tmp1 + tmp2;
            const double tmp3 = wCur[q + 1] + tiny;
            t[rowStart[i - 1] + static_cast<std::size_t>(q - 1)] =
                s2[n - i + q] > s1[q] ? tmp2 / tmp3 : 1 - tmp1 / tmp3;
        }
        std::swap(wPrev, wCur);
    }
    std::vector<double> x(static_cast<std::size_t>(n));
    std::int64_t j = K;
    double sm = 0, pr = 1;
    for (std::int64_t i = n - 1; i >= 1; --i) {
        const double rt = unitInterval(rng), rs = unitInterval(rng);
        const bool e = rt <= tAt(i, j);
        const double sx = ownExp(ownLog(rs) / static_cast<double>(i));  // rs^(1/i)
        sm += (1 - sx) * pr * s / static_cast<double>(i + 1);
        pr *= sx;
        x[static_cast<std::size_t>(n - i - 1)] = sm + pr * (e ? 1 : 0);
        if (e) {
            s -= 1;
            --j;
        }
    }
    x[static_cast<std::size_t>(n - 1)] = sm + pr * s;
    rng.shuffle(x);
    return x;
}

std::vector<std::int64_t> randFixedSum(std::int64_t n, std::int64_t volume, std::int64_t cap, Rng& rng) {
    std::vector<std::int64_t> budgets(static_cast<std::size_t>(n), 1);
    const std::int64_t extra = volume - n, room = cap - 1;  // units beyond the first of each job, and their cap
    if (n == 1) {
        budgets[0] = volume;
        return budgets;
    }
    if (extra == 0 || room == 0) return budgets;
    const std::vector<double> x = randFixedSumUnit(n, static_cast<double>(extra) / static_cast<double>(room), rng);
    // Cumulative rounding: the running sums are rounded, so the parts keep the
    // exact total and each stays within [0, room]; the bounds keep the rest
    // reachable whatever the floating-point error of the running sum.
    double running = 0;
    std::int64_t prev = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        running += x[static_cast<std::size_t>(i)] * static_cast<double>(room);
        std::int64_t r = static_cast<std::int64_t>(std::floor(running + 0.5));
        const std::int64_t lo = std::max(prev, extra - (n - 1 - i) * room);
        const std::int64_t hi = std::min(prev + room, extra);
        r = std::max(lo, std::min(hi, r));
        budgets[static_cast<std::size_t>(i)] += r - prev;
        prev = r;
    }
    return budgets;
}

}  // namespace

std::string budgetSplitName(BudgetSplit split) {
    return split == BudgetSplit::RANDFIXEDSUM ? "randfixedsum" : "uunifast";
}

long long randFixedSumCells(long long n, long long volume, long long cap) {
    if (n <= 1 || cap <= 1 || volume <= n) return 0;
    const long long k = std::min(n - 1, (volume - n) / (cap - 1));
    return n * (k + 1);  // at most MAX_SHAPE_JOBS squared
}

double unitInterval(Rng& rng) { return static_cast<double>((rng.next() >> 11) + 1) * 0x1.0p-53; }

std::vector<std::int64_t> splitBudget(BudgetSplit split, std::int64_t n, std::int64_t volume, std::int64_t cap,
                                      Rng& rng) {
    MCS_CHECK(n >= 1 && n <= volume, "n>=1 && n<=volume");
    if (split == BudgetSplit::UUNIFAST) return uunifast(n, volume, rng);
    MCS_CHECK(volume <= n * cap && randFixedSumCells(n, volume, cap) <= MAX_RANDFIXEDSUM_CELLS,
              "volume<=n*cap && randFixedSumCells(n,volume,cap)<=MAX_RANDFIXEDSUM_CELLS");
    return randFixedSum(n, volume, cap, rng);
}

}  // namespace Experiment
