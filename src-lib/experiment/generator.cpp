/*
 * Turns one grid point and a seed into a mixed-criticality job graph with budgets and time
 * windows. generateInstance first rejects points that no draw can satisfy, then makes the graph
 * once and repeats the random budget split and HI choice until a draw passes the cap, HI sum and
 * critical path tests. Fractions become integer millionths before they are used, and windows come
 * from a forward and a backward pass over the arcs. The same parameters also yield a canonical
 * text for seeds and a shorter one for messages. Finished instances can be converted to the
 * model's form or to file text.
 */
#include "experiment/generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace Experiment {

namespace {

const std::int64_t MILLION = 1000000;

// Rounds to the nearest millionth, so a product landing just below a whole number does not lose
// one; finer differences vanish (0.1234567 becomes 123457).
std::int64_t ppm(double x) { return std::llround(x * 1e6); }

// round(a x b / 10^6) for non-negative a, b that fit the product.
std::int64_t scaleRound(std::int64_t a, std::int64_t bPpm) { return (a * bPpm + MILLION / 2) / MILLION; }

// 17 significant digits tell any two different doubles apart. The text feeds pointKey, so another
// format would change the seeds.
std::string exact(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

}  // namespace

namespace {

// The point's parameters as text, numbers written by `number`.
std::string pointText(const PointParams& p, const std::function<std::string(double)>& number) {
    // Names, order and separators are all part of the key: changing any of them gives existing
    // points other seeds.
    std::string key = "shape=" + shapeName(p.shape.kind);
    if (p.shape.kind == ShapeKind::FILE) key += " graph=" + (p.shape.file ? p.shape.file->name : std::string());
    for (const ShapeParam& param : shapeParams(p.shape.kind))
        key += std::string(" ") + param.name + "=" + number(param.get(p.shape));
    key += " utilisation=" + number(p.utilisation) + " hi_share=" + number(p.hi_share);
    // Only the parameter in force is written, so points differing just in an unused hi_factor
    // share a key.
    key += p.hi_utilisation > 0 ? " hi_utilisation=" + number(p.hi_utilisation) : " hi_factor=" + number(p.hi_factor);
    key += " slack=" + number(p.slack) + " horizon=" + std::to_string(p.horizon) +
           " max_job_utilisation=" + number(p.max_job_utilisation) + " budget_split=" + budgetSplitName(p.budget_split);
    return key;
}

}  // namespace

std::string pointKey(const PointParams& p) { return pointText(p, exact); }

// Six significant digits at most, so distinct points can read alike (0.1234567 and 0.1234568); use
// pointKey to tell points apart.
std::string pointDescription(const PointParams& p) {
    return pointText(p, [](double x) {
        std::ostringstream os;
        os << x;
        return os.str();
    });
}

std::string pointProblem(const PointParams& p) {
    std::string why = shapeProblem(p.shape);
    if (!why.empty()) return why;
    // The range is tested and then negated so that NaN, for which every comparison is false, is
    // rejected too.
    if (!(p.utilisation > 0 && p.utilisation <= 10000)) return "utilisation must lie in (0, 10000]";
    if (!(p.hi_share >= 0 && p.hi_share <= 1)) return "hi_share must lie in [0, 1]";
    if (!(p.hi_factor >= 1 && p.hi_factor <= 1000)) return "hi_factor must lie in [1, 1000]";
    if (!(p.slack >= 0 && p.slack <= 1)) return "slack must lie in [0, 1]";
    if (p.horizon < 1 || p.horizon > 100000000) return "horizon must lie in [1, 100000000]";
    if (!(p.max_job_utilisation > 0 && p.max_job_utilisation <= 1)) return "max_job_utilisation must lie in (0, 1]";
    if (!(p.hi_utilisation >= 0 && p.hi_utilisation <= 10000)) return "hi_utilisation must lie in (0, 10000]";
    // Without a HI job, generateInstance would divide by a zero sum of HI budgets. For example, 4
    // jobs at hi_share 0.1 round to 0 HI jobs.
    if (p.hi_utilisation > 0 && scaleRound(shapeJobCount(p.shape), ppm(p.hi_share)) == 0)
        return "hi_utilisation needs at least one HI job (round(hi_share x jobs) is 0)";
    if (p.budget_split == BudgetSplit::RANDFIXEDSUM) {
        const long long n = shapeJobCount(p.shape);
        const long long cells = randFixedSumCells(n, scaleRound(p.horizon, ppm(p.utilisation)),
                                                  p.horizon * ppm(p.max_job_utilisation) / MILLION);
        if (cells > MAX_RANDFIXEDSUM_CELLS)
            return "randfixedsum needs a table of " + std::to_string(cells) + " cells for " + std::to_string(n) +
                   " jobs at this utilisation and max_job_utilisation, more than " +
                   std::to_string(MAX_RANDFIXEDSUM_CELLS);
    }
    return "";
}

std::string generateInstance(const PointParams& p, int maxDelta, std::uint64_t seed, int maxTries,
                             GeneratedInstance& out) {
    // Clears earlier results, so each early return below leaves tries at 0.
    out = GeneratedInstance();
    std::string why = pointProblem(p);
    if (!why.empty()) return why;
    if (maxTries < 1) return "max_tries must be at least 1";
    if (maxDelta < 1) return "the engine time must be at least 1";
    const std::int64_t H = p.horizon;
    const std::int64_t n = shapeJobCount(p.shape);
    // The bounds in pointProblem keep this product within 64 bits: at most 10^8 x 10^10 = 10^18.
    const std::int64_t volume = scaleRound(H, ppm(p.utilisation));
    const std::int64_t cap = H * ppm(p.max_job_utilisation) / MILLION;
    if (volume < n)
        return "utilisation x horizon gives " + std::to_string(volume) + " time units, fewer than one per job (" +
               std::to_string(n) + " jobs)";
    // cap is rounded down and may reach 0. Four jobs capped at 250 hold a volume of 1000 but not
    // 1001.
    if (cap < 1 || cap * n < volume)
        return "the utilisation does not fit " + std::to_string(n) + " jobs of at most max_job_utilisation each";
    const std::int64_t hiCount = scaleRound(n, ppm(p.hi_share));
    const std::int64_t factor = ppm(p.hi_factor);
    const std::int64_t keep = MILLION - ppm(p.slack);
    const std::int64_t widen = ppm(p.slack);
    const std::int64_t delta = maxDelta;

    const std::int64_t hiTarget = p.hi_utilisation > 0 ? scaleRound(H, ppm(p.hi_utilisation)) : 0;

    // Two streams from the one seed: the graph does not depend on the number
    // of budget draws, and the budgets not on the draws the graph took.
    std::uint64_t state = seed;
    Rng graphRng(splitmix64(state));
    Rng rng(splitmix64(state));
    Graph g = makeGraph(p.shape, graphRng);
    for (int t = 1; t <= maxTries; ++t) {
        out.tries = t;
        const std::vector<std::int64_t> lo = splitBudget(p.budget_split, n, volume, cap, rng);
        std::vector<bool> hi(n, false);
        // Drawn before the cap test, so a discarded try uses up these numbers as well; testing
        // first would shift the stream and change the instances of existing seeds.
        for (std::int64_t id : rng.distinctSorted(hiCount, 0, n - 1)) hi[id] = true;
        if (*std::max_element(lo.begin(), lo.end()) > cap) {
            why = "a job's budget is above max_job_utilisation x horizon";
            continue;
        }
        std::vector<std::int64_t> own(n);  // budget at the job's own criticality
        if (hiTarget > 0) {
            // The HI jobs' LO budgets scaled by hiTarget / (their sum), by
            // cumulative rounding down: the parts sum to hiTarget exactly and
            // each is at least floor(lo x ratio) >= lo.
            std::int64_t hiLo = 0;
            for (std::int64_t i = 0; i < n; ++i) hiLo += hi[i] ? lo[i] : 0;
            if (hiLo > hiTarget) {
                why = "the HI jobs' LO budgets (" + std::to_string(hiLo) + ") are more than hi_utilisation x horizon (" +
                      std::to_string(hiTarget) + ")";
                continue;
            }
            // Example: HI budgets 3 and 5 with hiTarget 12 give running totals 3 and 8, scaled to
            // 4 and 12, so the budgets become 4 and 8. Rounding each down alone would give 4 and
            // 7, one short. The product can exceed 64 bits, hence the 128-bit step.
            std::int64_t running = 0, prevScaled = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                if (!hi[i]) {
                    own[i] = lo[i];
                    continue;
                }
                running += lo[i];
                const auto scaled = static_cast<std::int64_t>(static_cast<unsigned __int128>(running) *
                                                              static_cast<unsigned __int128>(hiTarget) /
                                                              static_cast<unsigned __int128>(hiLo));
                own[i] = scaled - prevScaled;
                prevScaled = scaled;
            }
        } else {
            // Rounded up: 3 units at factor 1.5 become 5.
            for (std::int64_t i = 0; i < n; ++i)
                own[i] = hi[i] ? std::max(lo[i], (lo[i] * factor + MILLION - 1) / MILLION) : lo[i];
        }
        // Arcs go from lower to higher ids: sorted by source, every arc into a
        // job comes before the arcs out of it.
        std::vector<std::int64_t> est(n, 0), lft(n, H);
        // Each job is charged delta before its own budget, so a successor starts no earlier than
        // est + delta + own of every predecessor.
        for (const auto& a : g.arcs) est[a.second] = std::max(est[a.second], est[a.first] + delta + own[a.first]);
        std::int64_t path = 0;
        for (std::int64_t i = 0; i < n; ++i) path = std::max(path, est[i] + delta + own[i]);
        if (path > H) {
            why = "the critical path with budgets and engine time (" + std::to_string(path) +
                  ") is longer than the horizon (" + std::to_string(H) + ")";
            continue;
        }
        // Reverse order handles the arcs out of a job before those into it, so lft[a->second] is
        // final when read.
        for (auto a = g.arcs.rbegin(); a != g.arcs.rend(); ++a)
            lft[a->first] = std::min(lft[a->first], lft[a->second] - delta - own[a->second]);
        // Example with H 20, delta 1, slack 0.5 and a chain of budgets 4 and 5: est is 0 and 5,
        // lft 14 and 20, giving windows [0, 17] and [2, 20]. Rounding arrivals down and deadlines
        // up never narrows a window. As path is at most H here, the values fit an int.
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t arrival = est[i] * keep / MILLION;
            std::int64_t deadline = lft[i] + ((H - lft[i]) * widen + MILLION - 1) / MILLION;
            out.jobs.emplace_back(static_cast<int>(arrival), static_cast<int>(deadline), hi[i] ? CRIT_HI : CRIT_LO,
                                  static_cast<int>(lo[i]), static_cast<int>(own[i]));
            out.jobs.back().id = static_cast<int>(i);
        }
        out.arcs = std::move(g.arcs);
        out.lo_volume = volume;
        out.hi_jobs = static_cast<int>(hiCount);
        return "";
    }
    // Every draw was discarded: why holds the last reason, tries equals maxTries, and jobs and
    // arcs are still empty.
    return why;
}

PointParams lightPoint(const ShapeParams& shape, double hiShare, int maxDelta) {
    PointParams p;
    p.shape = shape;
    const long long n = std::max(1LL, shapeJobCount(shape));
    // Utilisation is derived from the clamped horizon, keeping about 3 units a job: 10 jobs at
    // maxDelta 4 want 200, get 1000, and so have utilisation 0.03.
    p.horizon = static_cast<int>(std::min(100000000LL, std::max(1000LL, n * (12 + 2LL * std::max(maxDelta, 0)))));
    p.utilisation = 3.0 * static_cast<double>(n) / p.horizon;
    p.hi_share = hiShare;
    p.hi_factor = 2;
    p.slack = 0.5;
    return p;
}

// Jobs go in before the arcs, which refer to them by id.
JobInstance toJobInstance(const GeneratedInstance& inst) {
    JobInstance ji;
    for (const Job& j : inst.jobs) ji.insert(j);
    std::vector<Arc> arcs;
    arcs.reserve(inst.arcs.size());
    for (const auto& a : inst.arcs) arcs.emplace_back(a.first, a.second);
    ji.insertArcs(arcs);
    return ji;
}

// Lines follow the stored order, so equal instances give equal text.
std::string instanceText(const GeneratedInstance& inst) {
    std::string text;
    for (Job j : inst.jobs) text += j.toString() + "\n";
    for (const auto& a : inst.arcs) text += Arc(a.first, a.second).toString() + "\n";
    return text;
}

}  // namespace Experiment
