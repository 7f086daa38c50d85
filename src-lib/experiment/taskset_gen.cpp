/*
 * Turns a seed and a point's parameters into periodic DAG tasks and one instance covering their
 * hyperperiod. generateTaskSet checks the shape first, because the period table and the integer
 * arithmetic rely on its bounds. It then draws periods and deadlines, splits the utilisation, and
 * has generateInstance make one DAG per task before the set is unrolled. Periods, deadlines and
 * utilisations share one Rng, so changing the order or number of those draws changes the result of
 * a seed. Failures come back as text, and `out` may then be partly filled.
 */
#include "experiment/taskset_gen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "taskset/set_file.h"
#include "taskset/task_set.h"

namespace Experiment {

namespace {

const std::int64_t MILLION = 1000000;

// The longest list of log-uniform candidates a shape may ask for.
const long long MAX_PERIOD_CANDIDATES = 1000000;

// Rounds to the nearest millionth, so a product that lands just below an integer does not lose
// one.
std::int64_t ppm(double x) { return std::llround(x * 1e6); }

// Periods (in period units) with cumulative integer weights, drawn by one
// uniform integer and a binary search.
struct PeriodTable {
    std::vector<long long> values;
    std::vector<std::uint64_t> upTo;  // cumulative weights

    // Picks the first entry whose cumulative weight exceeds x. The automotive weights accumulate
    // to 3, 5, 7, 32 and so on, so x = 2 gives period 1 while x = 3 and x = 4 give period 2. The
    // table must not be empty, which taskSetShapeProblem ensures.
    long long draw(Rng& rng) const {
        auto x = static_cast<std::uint64_t>(rng.uniformInt(0, static_cast<std::int64_t>(upTo.back()) - 1));
        return values[static_cast<std::size_t>(std::upper_bound(upTo.begin(), upTo.end(), x) - upTo.begin())];
    }
};

PeriodTable periodTable(const TaskSetShape& s) {
    PeriodTable t;
    std::uint64_t sum = 0;
    if (s.periods == PeriodLaw::AUTOMOTIVE) {
        for (const auto& p : automotivePeriods()) {
            t.values.push_back(p.first);
            t.upTo.push_back(sum += static_cast<std::uint64_t>(p.second));
        }
        return t;
    }
    // Multiples k x base in [min, max], weight 2^40 / k: the density 1/x of
    // the log-uniform law at x = k x base, up to the common factor.
    for (long long k = (s.period_min + s.period_base - 1) / s.period_base; k * s.period_base <= s.period_max; ++k) {
        t.values.push_back(k * s.period_base);
        // The shape check keeps k at or below 1,000,000, so the integer division leaves at least
        // 1,099,511 and no candidate gets weight zero. The sum stays far below the 64-bit limit.
        t.upTo.push_back(sum += (std::uint64_t(1) << 40) / static_cast<std::uint64_t>(k));
    }
    return t;
}

// Divides before multiplying, so the intermediate value never exceeds the result: 4 and 6 give 4 /
// 2 * 6 = 12.
long long lcm(long long a, long long b) { return a / std::gcd(a, b) * b; }

}  // namespace

std::string periodLawName(PeriodLaw law) { return law == PeriodLaw::AUTOMOTIVE ? "automotive" : "loguniform"; }

bool periodLawFromName(const std::string& name, PeriodLaw* law) {
    if (name == "automotive") *law = PeriodLaw::AUTOMOTIVE;
    else if (name == "loguniform") *law = PeriodLaw::LOG_UNIFORM;
    else return false;
    return true;
}

const std::vector<std::pair<int, int>>& automotivePeriods() {
    static const std::vector<std::pair<int, int>> periods = {{1, 3},   {2, 2},   {5, 2},   {10, 25},  {20, 25},
                                                             {50, 3},  {100, 20}, {200, 1}, {1000, 4}};
    return periods;
}

// Returns the first problem found. The order matters: period_unit and period_base are known to be
// positive before anything is divided by them.
std::string taskSetShapeProblem(const TaskSetShape& s) {
    if (s.tasks < 1 || s.tasks > 1000) return "tasks must lie in [1, 1000]";
    if (s.task_shape.kind == ShapeKind::FILE) return "the task shape may not be 'file'";
    std::string why = shapeProblem(s.task_shape);
    if (!why.empty()) return "task shape: " + why;
    if (s.period_unit < 1 || s.period_unit > 1000000) return "period_unit must lie in [1, 1000000]";
    // Written as a negated range so that a NaN is rejected too.
    if (!(s.deadline_min > 0 && s.deadline_min <= 1)) return "deadline_min must lie in (0, 1]";
    if (s.periods == PeriodLaw::LOG_UNIFORM) {
        if (s.period_base < 1) return "period_base must be at least 1";
        if (s.period_min < 1 || s.period_min > s.period_max) return "period_min must lie in [1, period_max]";
        // Counts the multiples up to period_max minus those below period_min. For base 4 and the
        // range 5 to 7 this is 1 - 1 = 0, for 4 to 7 it is 1 - 0 = 1.
        if (s.period_max / s.period_base - (s.period_min - 1) / s.period_base < 1)
            return "no multiple of period_base lies in [period_min, period_max]";
        if (s.period_max / s.period_base > MAX_PERIOD_CANDIDATES)
            return "more than " + std::to_string(MAX_PERIOD_CANDIDATES) + " multiples of period_base up to period_max";
        // The first task's period is itself the hyperperiod so far, so a smaller cap would reject
        // every draw.
        if (s.hyperperiod_cap < s.period_min) return "hyperperiod_cap must be at least period_min";
    }
    // Every automotive period divides 1000, so that is the largest hyperperiod. Comparing with a
    // quotient avoids overflowing the product, and keeps later times within an int.
    const long long maxPeriod = s.periods == PeriodLaw::AUTOMOTIVE ? 1000 : s.hyperperiod_cap;
    if (maxPeriod > INT_MAX / s.period_unit) return "the hyperperiod in time units may exceed 2147483647";
    return "";
}

std::string generateTaskSet(const TaskSetShape& shape, const PointParams& p, int maxDelta, std::uint64_t seed,
                            int maxTries, GeneratedTaskSet& out) {
    // Clears results of an earlier call, since the vectors and sums below are only added to.
    out = GeneratedTaskSet();
    std::string why = taskSetShapeProblem(shape);
    if (!why.empty()) return why;
    if (maxTries < 1) return "max_tries must be at least 1";
    const auto n = static_cast<std::int64_t>(shape.tasks);

    // Streams from the one seed: utilisations, periods and deadlines, then one
    // seed per task's DAG, so a task's graph does not depend on the draws
    // taken before it.
    std::uint64_t state = seed;
    Rng rng(splitmix64(state));
    std::vector<std::uint64_t> taskSeeds(static_cast<std::size_t>(n));
    for (auto& s : taskSeeds) s = splitmix64(state);

    // Periods within the hyperperiod cap, and deadlines.
    const PeriodTable table = periodTable(shape);
    const long long hCap = shape.periods == PeriodLaw::AUTOMOTIVE ? 1000 : shape.hyperperiod_cap;
    long long h = 1;
    for (std::int64_t i = 0; i < n; ++i) {
        long long period = 0;
        for (int t = 1;; ++t) {
            period = table.draw(rng);
            // With h = 600 and a cap of 1000, a draw of 7 gives 4200 and is repeated, while 200
            // leaves h at 600. Later tasks therefore lean towards periods that fit the earlier
            // ones.
            if (lcm(h, period) <= hCap) break;
            if (t == maxTries)
                return "no period of task " + std::to_string(i + 1) + " keeps the hyperperiod within hyperperiod_cap";
        }
        h = lcm(h, period);
        long long T = period * shape.period_unit;
        // Rounds up: T = 1001 with deadline_min 0.8 gives 801, not 800.
        long long lowest = (T * ppm(shape.deadline_min) + MILLION - 1) / MILLION;
        // An implicit deadline takes no number from rng. The lower bound of 1 matters when
        // deadline_min is so small that it rounds to zero millionths.
        long long D = lowest >= T ? T : rng.uniformInt(std::max(1LL, lowest), T);
        out.periods.push_back(T);
        out.deadlines.push_back(D);
    }

    // Utilisations in millionths, each at most the cap; a split that leaves a
    // task less LO work than one time unit per job is drawn again.
    const std::int64_t total = ppm(p.utilisation);
    const std::int64_t cap = ppm(p.max_job_utilisation);
    const long long jobs = shapeJobCount(shape.task_shape);
    if (total < n) return "the utilisation gives fewer than one millionth per task";
    // Fails at once where no split could succeed: five tasks capped at 0.3 hold 1.5 in total, too
    // little for a utilisation of 2.
    if (cap * n < total)
        return "the utilisation does not fit " + std::to_string(n) + " tasks of at most max_job_utilisation each";
    for (int t = 1;; ++t) {
        // The whole split is redrawn, not just the offending task, because the shares must still
        // sum to the total.
        std::vector<std::int64_t> u = splitBudget(p.budget_split, n, total, cap, rng);
        out.work.clear();
        for (std::size_t k = 0; k < u.size(); ++k) out.work.push_back((u[k] * out.periods[k] + MILLION / 2) / MILLION);
        bool capped = *std::max_element(u.begin(), u.end()) <= cap;
        bool enough = std::all_of(out.work.begin(), out.work.end(), [&](long long w) { return w >= jobs; });
        if (capped && enough) break;
        if (t == maxTries)
            return capped ? "a task gets less LO work than one time unit per job in every draw (a larger "
                            "period_unit or utilisation helps)"
                          : "a task's utilisation is above max_job_utilisation in every draw";
    }
    out.hyperperiod = h * shape.period_unit;

    // Each task's DAG from the instance generator, over the horizon D.
    TaskSet::Set set;
    set.file = "taskset";
    for (std::int64_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const long long T = out.periods[k], D = out.deadlines[k];
        const long long work = out.work[k];
        PointParams q = p;
        q.shape = shape.task_shape;
        // The cast cannot overflow: D is at most T, and T is at most the hyperperiod bound already
        // checked against INT_MAX.
        q.horizon = static_cast<int>(D);
        // Relates the work to the deadline instead of the period: 1500 units with T = 5000 and D =
        // 4000 give 0.375 here, not 0.3.
        q.utilisation = static_cast<double>(work) / static_cast<double>(D);
        // The point's value has already served as the cap per task, so it is not applied a second
        // time inside the DAG.
        q.max_job_utilisation = 1;
        q.budget_split = p.budget_split;
        GeneratedInstance g;
        std::string problem = generateInstance(q, maxDelta, taskSeeds[k], maxTries, g);
        // Updated before the failure check, so the count also covers a task that could not be
        // drawn.
        out.tries = std::max(out.tries, g.tries);
        if (!problem.empty()) return "task " + std::to_string(i + 1) + " (period " + std::to_string(T) + ", deadline " +
                                     std::to_string(D) + "): " + problem;
        TaskSet::Task task;
        task.name = "t" + std::to_string(i + 1);
        task.period = T;
        task.deadline = D;
        task.graph.jobs = std::move(g.jobs);
        for (const auto& a : g.arcs) task.graph.arcs.emplace_back(a.first, a.second);
        for (std::size_t j = 0; j < task.graph.jobs.size(); ++j) task.nodes.push_back("n" + std::to_string(j + 1));
        set.tasks.push_back(std::move(task));
    }
    TaskSet::Unrolled unrolled;
    try {
        // A set that cannot be unrolled is reported by an exception, turned here into returned
        // text like the other failures.
        unrolled = TaskSet::unroll(set);
    } catch (const TaskSet::Error& e) {
        std::string text = e.what();
        return text.substr(text.find(": ") + 2);
    }
    out.setFile = TaskSet::setText(set);
    GeneratedInstance& inst = out.instance;
    inst.jobs = std::move(unrolled.instance.jobs);
    for (const Arc& a : unrolled.instance.arcs) inst.arcs.emplace_back(a.from_id, a.to_id);
    // Totals are taken over the unrolled jobs, so a task that repeats within the hyperperiod
    // counts once per repetition.
    for (const Job& j : inst.jobs) {
        inst.lo_volume += j.lo_wcet;
        inst.hi_jobs += j.criticality == CRIT_HI;
    }
    inst.tries = out.tries;
    return "";
}

}  // namespace Experiment
