/*
 * Turns parsed task graphs into one schedulable instance, and holds the default-cost parser, the
 * seeded generator and the job check that this needs. mapGraphs works in passes over the selected
 * DAGs: LO budgets and dropped tasks first, then criticality, HI budgets, windows and arcs, and a
 * last check of every job. The passes must run in this order, since each reads what the earlier
 * ones stored. They share one DagWork per DAG, indexed by task, and one job list whose positions
 * are the job ids. Bad input leaves through fail, while tolerated oddities become notes in the
 * report.
 */
#include "mapping.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace Graph {

// Parses into a local value and copies it to `out` only at the end, so a refused text leaves `out`
// as it was. "5" gives low = high = 5 and "uniform:3:7" gives low 3, high 7. "uniform:7:3" is
// refused because low exceeds high, and "uniform:1:2:3" because "2:3" is not all digits.
bool parseDefaultCost(const std::string& text, DefaultCost& out, std::string& error) {
    auto number = [](const std::string& w, long long& v) {
        // The ten-character limit keeps std::stoll from overflowing, as ten digits fit a long
        // long. The digits-only test rules out signs and blanks, which stoll itself would accept.
        if (w.empty() || w.size() > 10 || w.find_first_not_of("0123456789") != std::string::npos) return false;
        v = std::stoll(w);
        return v >= 1 && v <= INT_MAX;
    };
    DefaultCost d;
    if (text.compare(0, 8, "uniform:") == 0) {
        std::string rest = text.substr(8);
        std::size_t colon = rest.find(':');
        if (colon == std::string::npos || !number(rest.substr(0, colon), d.low) ||
            !number(rest.substr(colon + 1), d.high) || d.low > d.high) {
            error = "'" + text + "': uniform:A:B with whole numbers 1 <= A <= B <= 2147483647 expected";
            return false;
        }
    } else if (number(text, d.low)) {
        d.high = d.low;
    } else {
        error = "'" + text + "': a whole number from 1 to 2147483647, or uniform:A:B, expected";
        return false;
    }
    out = d;
    return true;
}

// The defaults are given as decimal text, the same way user values arrive, so 0.5 does not pass
// through a floating-point type.
MapOptions::MapOptions() {
    parseDecimal("1", scale);
    parseDecimal("0.5", hiShare);
    parseDecimal("2", hiFactor);
    parseDecimal("2", slack);
}

std::string Instance::text() const {
    std::string s;
    // The reserve is only a size estimate that saves reallocations; longer lines still fit because
    // the string grows.
    s.reserve(jobs.size() * 24 + arcs.size() * 20);
    for (Job j : jobs) s += j.toString() + "\n";
    for (Arc a : arcs) s += a.toString() + "\n";
    return s;
}

// Only the addition changes the state; the shifts and multiplications work on a copy. Unsigned
// arithmetic wraps modulo 2^64, so the overflow is well defined and the sequence is the same on
// every platform. Changing a constant or a shift would change the result of every seed.
std::uint64_t ShareRng::next() {
    std::uint64_t z = (mState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Draws at or above the largest usable multiple of `bound` are thrown away, since a plain
// remainder would favour small results. For bound 10 the remainder of UINT64_MAX is 5, so the top
// six values are redrawn. One call may therefore advance the state more than once. A bound of 0
// would divide by zero.
std::uint64_t ShareRng::below(std::uint64_t bound) {
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;  // multiples of bound below it
    std::uint64_t x;
    do x = next();
    while (x >= limit);
    return x % bound;
}

// Tests run from arrival to budget fit, so `rule` names the first one broken, and it stays
// untouched when all jobs pass. Arrival 2, deadline 10 and HI budget 9 give a window of 8 and
// "budget 9 does not fit the window [2, 10)". The LO budget needs no fit test of its own, being at
// most the HI budget by then.
int firstInvalidJob(const Instance& instance, std::string& rule) {
    for (std::size_t i = 0; i < instance.jobs.size(); ++i) {
        const Job& j = instance.jobs[i];
        // Widened before subtracting, because the difference of two ints can overflow an int.
        long long window = static_cast<long long>(j.deadline) - j.arrival;
        if (j.arrival < 0) rule = "arrival " + std::to_string(j.arrival) + " is negative";
        else if (window <= 0)
            rule = "deadline " + std::to_string(j.deadline) + " is not after arrival " + std::to_string(j.arrival);
        else if (j.lo_wcet <= 0) rule = "LO budget " + std::to_string(j.lo_wcet) + " is not positive";
        else if (j.hi_wcet < j.lo_wcet)
            rule = "HI budget " + std::to_string(j.hi_wcet) + " is below LO budget " + std::to_string(j.lo_wcet);
        else if (j.hi_wcet > window)
            rule = "budget " + std::to_string(j.hi_wcet) + " does not fit the window [" + std::to_string(j.arrival) +
                   ", " + std::to_string(j.deadline) + ")";
        else
            continue;
        // Reached only when a rule was broken; a sound job takes the `continue` above.
        return static_cast<int>(i);
    }
    return -1;
}

namespace {

// Wraps a whole number so that scaleToInt can multiply it by a decimal option such as the share,
// the HI factor or the slack.
Decimal integer(long long v) {
    Decimal d;
    d.negative = v < 0;
    d.mantissa = static_cast<unsigned __int128>(v < 0 ? -v : v);
    return d;
}

std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so a possibly signed char goes
    // through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Working data of one DAG, with the vectors indexed by the task's position in the graph. `hi`
// stays empty until the HI budget pass copies `lo` into it, and jobId stays -1 for a dropped task,
// so `dropped` must be tested before jobId is used as an index.
struct DagWork {
    Adjacency adj;
    std::vector<long long> lo, hi;
    std::vector<char> dropped;
    std::vector<int> jobId;  // global job id of a kept task
};

// Keeps references only, so the graph file and the options must outlive it.
class Mapper {
public:
    Mapper(GraphFile& f, const MapOptions& o) : file(f), opt(o) {}

    // A value of a task scaled to an int; `what` names it in messages.
    long long scaled(const Task& t, const std::string& text, const std::string& what, Rounding rounding,
                     bool allowZero) const {
        Decimal d;
        if (!parseDecimal(text, d)) fault(t, what + " '" + text + "' is not a number");
        // The zero test lets "-0" through as 0.
        if (d.negative && !d.isZero()) fault(t, "negative " + what + " " + text);
        long long v;
        if (!scaleToInt(d, opt.scale, rounding, v))
            fault(t, what + " " + text + " x scale is out of the int range (0 .. 2147483647)");
        // Tested after rounding, so a positive value can fail here: "0.4" at scale 1 rounded down
        // is 0. What is returned lies in the int range, which the callers' casts to int rely on.
        if (v == 0 && !allowZero) fault(t, what + " " + text + " is 0 after scaling");
        return v;
    }
    // Declared noreturn so that callers can go on as if the check had passed, for instance using a
    // pointer they have just found to be non-null.
    [[noreturn]] void fault(const Task& t, const std::string& reason) const {
        fail(file.fileOf(t), file.placeOf(t), "task '" + t.id + "': " + reason);
    }

    GraphFile& file;
    const MapOptions& opt;
};

// Why a task without its cost is refused, and which option reads it.
std::string missingCost(const GraphFile& file, const std::vector<std::size_t>& dags, const Task& task,
                        const std::string& cost) {
    // Separates two mistakes. If some task in the selected DAGs has the attribute, only this task
    // lacks it and a default cost is the remedy; if none has it, the attribute name itself is
    // probably wrong and the message helps to choose another.
    const std::string give = "give --default-cost N (or uniform:A:B) for tasks without one";
    for (std::size_t k : dags)
        for (const Task& t : file.dags[k].tasks)
            if (t.attribute(cost)) return "missing cost '" + cost + "'; " + give;
    // Collects the attributes of this one task that parse as numbers, as candidates for the cost.
    // They are shown only when the format offers no hint of its own.
    std::string numeric;
    for (const auto& a : task.attributes) {
        Decimal d;
        if (parseDecimal(a.second, d)) numeric += (numeric.empty() ? "" : ", ") + a.first;
    }
    if (!file.costHint.empty()) return "missing cost '" + cost + "': no task carries it; " + file.costHint + ", or " + give;
    return "missing cost '" + cost + "': no task carries it; name the attribute holding the costs with --cost" +
           (numeric.empty() ? std::string() : " (numbers here: " + numeric + ")") + ", or " + give;
}

// Ignores case and reads an empty value as LO. An unknown word returns false and leaves `hi`
// alone.
bool parseCriticality(const std::string& v, bool& hi) {
    std::string s = lower(v);
    if (s == "hi" || s == "2" || s == "true" || s == "yes") hi = true;
    else if (s == "lo" || s == "1" || s == "false" || s == "no" || s.empty()) hi = false;
    else return false;
    return true;
}

}  // namespace

// Changes `file` as well as reading it, because repeated arcs are removed from the graphs
// themselves. On a fault it leaves by exception, and `report` may then be partly filled.
Instance mapGraphs(GraphFile& file, const std::vector<std::size_t>& dags, const MapOptions& opt, MapReport& report) {
    Mapper m(file, opt);
    const std::string cost = opt.cost.empty() ? file.costAttribute : opt.cost;
    const std::string deadlineAttr = opt.deadlineAttribute.empty() ? file.deadlineAttribute : opt.deadlineAttribute;
    // Rounding up a deadline would widen the window beyond what the file allows, so UP is turned
    // round for deadlines: with UP a cost of 10.5 becomes 11 but a deadline of 10.5 becomes 10.
    // The other modes apply to both alike.
    const Rounding deadlineRounding = opt.rounding == Rounding::UP ? Rounding::DOWN : opt.rounding;
    std::vector<DagWork> work(dags.size());
    // The position in this list is the job id. isHi, out.jobs and report.jobTasks are indexed the
    // same way, so their orders must stay in step.
    std::vector<std::pair<std::size_t, int>> jobs;  // (dag position, task)
    report = MapReport();

    // Budgets, dummies, cycles. What was assumed is counted, and noted once per kind with its first task.
    struct Tally {
        std::size_t count = 0;
        std::string first;
        void add(const std::string& text) {
            // The count rises on every call, but the text is kept only when it was still 0. Three
            // such tasks give the first one's text plus "(and 2 more such tasks)".
            if (!count++) first = text;
        }
        void noteTo(std::vector<std::string>& notes) const {
            if (count)
                notes.push_back(first + (count > 1 ? " (and " + std::to_string(count - 1) + " more such tasks)" : ""));
        }
    } negatives, zeros, raised, defaulted;
    // A minimum below 1 counts as 1, since a job's budget must be positive.
    const long long minCost = std::max(1, opt.minCost);
    const std::string minText = ", budget " + std::to_string(minCost) + " (the minimum cost)";
    // A generator separate from the one that picks HI jobs, so drawing default costs does not
    // shift that pick.
    ShareRng costRng(opt.seed ^ 0xc0575eedc0575eedULL);
    auto placeOf = [&](const Task& t) { return placed(file.fileOf(t), file.placeOf(t), "task '" + t.id + "': "); };
    for (std::size_t k = 0; k < dags.size(); ++k) {
        TaskGraph& g = file.dags[dags[k]];
        DagWork& w = work[k];
        DagReport r;
        r.name = g.name;
        // Must come before the counts and the adjacency, both of which are taken from the arcs
        // that remain.
        r.repeatedArcs = dedupeArcs(g);
        r.tasks = g.tasks.size();
        r.arcs = g.arcs.size();
        w.adj = adjacency(file, g);
        std::size_t n = g.tasks.size();
        w.lo.assign(n, 0);
        w.dropped.assign(n, 0);
        w.jobId.assign(n, -1);
        for (std::size_t t = 0; t < n; ++t) {
            const Task& task = g.tasks[t];
            const std::string* c = task.attribute(cost);
            Decimal d;
            if (!c) {
                if (!opt.defaultCost.given()) m.fault(task, missingCost(file, dags, task, cost));
                const DefaultCost& dc = opt.defaultCost;
                // The +1 makes the upper end reachable: uniform:3:7 adds 0 to 4 to 3. Draws follow
                // DAG and then task order, and a fixed cost draws nothing, so the same seed
                // repeats the budgets only for the same selection of DAGs.
                long long v = dc.low == dc.high ? dc.low
                                                : dc.low + static_cast<long long>(costRng.below(
                                                               static_cast<std::uint64_t>(dc.high - dc.low + 1)));
                // The default is already in instance time units, so it is not scaled. A task
                // without a cost always becomes a job, even at the entry or exit of the graph.
                w.lo[t] = std::max(v, minCost);
                defaulted.add(placeOf(task) + "no cost '" + cost + "', budget " +
                              (dc.low == dc.high ? std::to_string(dc.low)
                                                 : "drawn from uniform:" + std::to_string(dc.low) + ":" +
                                                       std::to_string(dc.high) + " with seed " +
                                                       std::to_string(opt.seed)) +
                              " (the default cost)");
            } else if (!parseDecimal(*c, d)) {
                m.fault(task, "cost '" + *c + "' is not a number");
            } else if (d.isZero()) {
                // An empty index range means no predecessors or no successors. This looks at the
                // graph as read, not at what remains after dropping: in a -> b -> c with a and b
                // at cost 0, a is dropped but b still has a predecessor and is kept at the minimum
                // cost.
                bool entry = w.adj.predFirst[t] == w.adj.predFirst[t + 1];
                bool exit = w.adj.succFirst[t] == w.adj.succFirst[t + 1];
                if (entry || exit) {
                    // No order between kept tasks is lost, because no path can run through a task
                    // that lacks predecessors or successors. Skipping the rest of the loop body
                    // leaves its jobId at -1.
                    w.dropped[t] = 1;
                    ++r.droppedTasks;
                    continue;
                }
                if (opt.strict)
                    m.fault(task, "cost 0 on a task with predecessors and successors (only entry and exit tasks may "
                                  "cost nothing; they are dropped)");
                w.lo[t] = minCost;
                zeros.add(placeOf(task) + cost + " 0 on a task with predecessors and successors" + minText);
            } else if (d.negative) {
                if (opt.strict) m.fault(task, "negative " + cost + " " + *c);
                w.lo[t] = minCost;
                negatives.add(placeOf(task) + "negative " + cost + " " + *c + " read as 0" + minText);
            } else {
                // In strict mode a cost that rounds to 0 is refused inside scaled; otherwise it
                // comes back as 0 and is raised below.
                long long v = m.scaled(task, *c, "cost", opt.rounding, !opt.strict);
                if (v < minCost) {
                    raised.add(placeOf(task) + cost + " " + *c +
                               (v == 0 ? " is 0 after scaling" : " is below the minimum cost") + minText);
                    v = minCost;
                }
                w.lo[t] = v;
            }
            // The id is taken before the job is appended, so it equals the position the job is
            // about to get.
            w.jobId[t] = static_cast<int>(jobs.size());
            jobs.emplace_back(k, static_cast<int>(t));
            report.jobTasks.push_back(task.id);
        }
        // Needs the finished `dropped` flags, since an arc may end at a task later in the list.
        for (const auto& a : g.arcs)
            if (w.dropped[a.first] || w.dropped[a.second]) ++r.droppedArcs;
        report.dags.push_back(r);
    }

    // Done after all DAGs, so that each note's count covers the whole selection. Notes are grouped
    // by kind, not by place in the file.
    for (const Tally* tally : {&negatives, &zeros, &raised, &defaulted}) tally->noteTo(report.notes);
    if (jobs.empty()) fail(file.file, "", "no job left: every task is a dummy of cost 0");

    // Criticality.
    std::vector<char> isHi(jobs.size(), 0);
    HiMode hiMode = opt.hi;
    std::string hiAttr = opt.hiAttribute;
    if (hiMode == HiMode::AUTO) {
        hiMode = HiMode::NONE;
        // One job carrying the format's attribute is enough to switch to ATTRIBUTE; jobs without
        // it then count as LO.
        if (!file.criticalityAttribute.empty())
            for (const auto& j : jobs)
                if (file.dags[dags[j.first]].tasks[j.second].attribute(file.criticalityAttribute)) {
                    hiMode = HiMode::ATTRIBUTE;
                    hiAttr = file.criticalityAttribute;
                    break;
                }
    }
    switch (hiMode) {
        case HiMode::AUTO:
        case HiMode::NONE: report.hiMode = "none"; break;
        case HiMode::ALL:
            report.hiMode = "all";
            std::fill(isHi.begin(), isHi.end(), 1);
            break;
        case HiMode::ATTRIBUTE:
            report.hiMode = "attr:" + hiAttr;
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                const Task& t = file.dags[dags[jobs[i].first]].tasks[jobs[i].second];
                const std::string* v = t.attribute(hiAttr);
                bool hi = false;
                if (v && !parseCriticality(*v, hi)) m.fault(t, "criticality '" + *v + "' is neither HI nor LO");
                isHi[i] = hi;
            }
            break;
        case HiMode::SHARE: {
            long long count = 0;
            scaleToInt(integer(static_cast<long long>(jobs.size())), opt.hiShare, Rounding::NEAREST, count);
            // A share above 1 would ask for more jobs than exist: 1.5 of 4 jobs is 6, cut to 4.
            // Without the cut the draw below would run past the list and reach a bound of 0.
            if (count > static_cast<long long>(jobs.size())) count = static_cast<long long>(jobs.size());
            ShareRng rng(opt.seed);
            std::vector<int> pick(jobs.size());
            for (std::size_t i = 0; i < pick.size(); ++i) pick[i] = static_cast<int>(i);
            // A partial shuffle: step i swaps a random entry from the not yet chosen rest into
            // place i, so no job is picked twice. For the same seed and job count, a larger share
            // keeps the jobs of a smaller one and adds to them.
            for (long long i = 0; i < count; ++i) {
                std::size_t j = static_cast<std::size_t>(i) + rng.below(pick.size() - static_cast<std::size_t>(i));
                std::swap(pick[static_cast<std::size_t>(i)], pick[j]);
                isHi[static_cast<std::size_t>(pick[static_cast<std::size_t>(i)])] = 1;
            }
            report.hiMode = "share (" + std::to_string(count) + " of " + std::to_string(jobs.size()) + ", seed " +
                            std::to_string(opt.seed) + ")";
            break;
        }
    }

    // HI budgets.
    for (std::size_t k = 0; k < dags.size(); ++k) work[k].hi = work[k].lo;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!isHi[i]) continue;
        DagWork& w = work[jobs[i].first];
        int t = jobs[i].second;
        const Task& task = file.dags[dags[jobs[i].first]].tasks[t];
        // An empty name stands for "use the factor", which is what FACTOR gives, and AUTO too when
        // the format has no HI cost attribute.
        std::string attr = opt.hiBudget == HiBudgetMode::ATTRIBUTE ? opt.hiBudgetAttribute
                           : opt.hiBudget == HiBudgetMode::AUTO    ? file.hiCostAttribute
                                                                   : std::string();
        const std::string* v = attr.empty() ? nullptr : task.attribute(attr);
        if (opt.hiBudget == HiBudgetMode::ATTRIBUTE && !v) m.fault(task, "missing HI budget '" + attr + "'");
        long long hi;
        // A value from the file is scaled like the LO budget, while the factor works on a LO
        // budget that is already scaled. LO 3 with factor 1.5 is 4.5, rounded up to 5.
        if (v) hi = m.scaled(task, *v, "HI budget", opt.rounding, false);
        else if (!scaleToInt(integer(w.lo[t]), opt.hiFactor, Rounding::UP, hi))
            m.fault(task, "HI budget " + std::to_string(w.lo[t]) + " x HI factor is out of the int range");
        // Catches a factor below 1, and also a file value below a LO budget that was raised to the
        // minimum cost.
        if (hi < w.lo[t])
            m.fault(task, "HI budget " + std::to_string(hi) + " below its LO budget " + std::to_string(w.lo[t]));
        w.hi[t] = hi;
    }

    // Windows.
    Instance out;
    out.jobs.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const DagWork& w = work[jobs[i].first];
        int t = jobs[i].second;
        // Arrival and deadline start at 0 and are set by the window pass; modes with one common
        // deadline leave the arrival at 0.
        out.jobs[i] = Job(0, 0, isHi[i] ? CRIT_HI : CRIT_LO, static_cast<int>(w.lo[t]), static_cast<int>(w.hi[t]));
        out.jobs[i].id = static_cast<int>(i);
    }
    // Jobs and their work at their own level, for the platform window.
    long long ownWork = 0;
    for (const Job& j : out.jobs) ownWork += j.criticality == CRIT_HI ? j.hi_wcet : j.lo_wcet;
    for (std::size_t k = 0; k < dags.size(); ++k) {
        const TaskGraph& g = file.dags[dags[k]];
        DagWork& w = work[k];
        DagReport& r = report.dags[k];
        std::size_t n = g.tasks.size();
        // LO jobs count too, with `hi` equal to `lo`. A dropped task weighs nothing, not even the
        // engine time, so it passes times along its arcs unchanged.
        auto weight = [&](int t) { return w.dropped[t] ? 0LL : w.hi[t] + opt.delta; };
        std::vector<long long> est(n, 0);
        // Longest path from the entries, which needs `order` to put predecessors before
        // successors. With budgets 3 and 4 in a chain and delta 1, the starts are 0 and 4 and the
        // critical path is 4 + 5 = 9.
        for (int t : w.adj.order)
            for (int s = w.adj.succFirst[t]; s < w.adj.succFirst[t + 1]; ++s)
                est[w.adj.succ[s]] = std::max(est[w.adj.succ[s]], est[t] + weight(t));
        for (std::size_t t = 0; t < n; ++t) r.criticalPath = std::max(r.criticalPath, est[t] + weight(static_cast<int>(t)));

        WindowMode mode = opt.window;
        const std::string* dagDeadline =
            file.dagDeadlineAttribute.empty() ? nullptr : g.attribute(file.dagDeadlineAttribute);
        if (mode == WindowMode::AUTO) {
            // Decided for each DAG on its own, so one instance can mix window modes. Dropped tasks
            // need no deadline.
            bool all = !deadlineAttr.empty();
            for (std::size_t t = 0; t < n && all; ++t)
                if (!w.dropped[t] && !g.tasks[t].attribute(deadlineAttr)) all = false;
            mode = all ? WindowMode::ATTRIBUTE : dagDeadline ? WindowMode::DAG : WindowMode::SLACK;
        }
        std::string dagName = g.name.empty() ? "" : "DAG '" + g.name + "': ";
        long long base = r.criticalPath;
        std::string baseText = "critical path";
        if (mode == WindowMode::PLATFORM) {
            // At least one processor, which also keeps the division below from dividing by zero.
            const long long m = std::max(1, opt.processors);
            const long long engine = static_cast<long long>(jobs.size()) * opt.delta;
            // The sum rounds the division up: work 10 on 3 processors is 12 / 3 = 4, and with a
            // critical path of 9 the spread is 13. Slack 2 then gives a horizon of 26.
            const long long spread = (ownWork + m - 1) / m + r.criticalPath;
            if (engine > base) {
                base = engine;
                baseText = "jobs x engine time";
            }
            if (spread > base) {
                base = spread;
                baseText = "work / processors + critical path";
            }
        }
        // A deadline from the file is scaled, but the slack product is not, since the base is
        // built from scaled budgets. With useDag set and no DAG deadline it falls back to slack,
        // which ASAP_ALAP relies on.
        auto horizon = [&](bool useDag) {
            long long D;
            if (useDag && dagDeadline) {
                Decimal d;
                if (!parseDecimal(*dagDeadline, d) || d.negative)
                    fail(file.file, "", dagName + "deadline '" + *dagDeadline + "' is not a time");
                if (!scaleToInt(d, opt.scale, deadlineRounding, D))
                    fail(file.file, "", dagName + "deadline " + *dagDeadline + " x scale is out of the int range");
            } else if (!scaleToInt(integer(base), opt.slack, Rounding::UP, D))
                fail(file.file, "", dagName + "slack x " + baseText + " " + std::to_string(base) +
                                        " is out of the int range");
            return D;
        };
        // Without this check an explicitly chosen DAG mode would quietly use the slack fallback in
        // `horizon`.
        if (mode == WindowMode::DAG && !dagDeadline) fail(file.file, "", dagName + "the DAG has no deadline");
        switch (mode) {
            case WindowMode::AUTO:
            case WindowMode::SLACK:
            case WindowMode::DAG:
            case WindowMode::PLATFORM:
                r.windowMode = mode == WindowMode::DAG ? "dag" : mode == WindowMode::PLATFORM ? "platform" : "slack";
                r.horizon = horizon(mode == WindowMode::DAG);
                for (std::size_t t = 0; t < n; ++t)
                    if (!w.dropped[t]) out.jobs[w.jobId[t]].deadline = static_cast<int>(r.horizon);
                break;
            case WindowMode::ATTRIBUTE:
                r.windowMode = "attr";
                if (deadlineAttr.empty()) fail(file.file, "", "no deadline attribute given (--deadline-attr)");
                for (std::size_t t = 0; t < n; ++t) {
                    if (w.dropped[t]) continue;
                    const Task& task = g.tasks[t];
                    const std::string* d = task.attribute(deadlineAttr);
                    if (!d) m.fault(task, "missing deadline '" + deadlineAttr + "'");
                    Job& j = out.jobs[w.jobId[t]];
                    // Zero is let through here; the final check refuses a deadline that is not
                    // after its arrival.
                    j.deadline = static_cast<int>(m.scaled(task, *d, "deadline", deadlineRounding, true));
                    const std::string* a = task.attribute(opt.arrivalAttribute);
                    // A missing arrival stays 0. With rounding UP an arrival of 2.2 becomes 3 and
                    // a deadline of 9.8 becomes 9, so rounding can only shrink the window.
                    if (a) j.arrival = static_cast<int>(m.scaled(task, *a, "arrival", opt.rounding, true));
                }
                break;
            case WindowMode::ASAP_ALAP: {
                r.windowMode = "asap-alap";
                r.horizon = horizon(true);
                std::vector<long long> lf(n, r.horizon);
                for (std::size_t t = 0; t < n; ++t) {
                    const std::string* d = deadlineAttr.empty() ? nullptr : g.tasks[t].attribute(deadlineAttr);
                    // Here a task's own deadline is optional and can only tighten the common
                    // horizon.
                    if (d && !w.dropped[t])
                        lf[t] = std::min(lf[t], m.scaled(g.tasks[t], *d, "deadline", deadlineRounding, true));
                }
                // Walks the order backwards so that successors are final first; each must still
                // have room to run after this task. In the chain with budgets 3 and 4, delta 1 and
                // horizon 18, the latest finishes are 13 and 18, so the windows are [0, 13) and
                // [4, 18).
                for (std::size_t o = n; o-- > 0;) {
                    int t = w.adj.order[o];
                    for (int s = w.adj.succFirst[t]; s < w.adj.succFirst[t + 1]; ++s)
                        lf[t] = std::min(lf[t], lf[w.adj.succ[s]] - weight(w.adj.succ[s]));
                }
                for (std::size_t t = 0; t < n; ++t) {
                    if (w.dropped[t]) continue;
                    // Guards the casts to int below. A negative or too early latest finish passes
                    // on purpose and is reported by the final check with its numbers.
                    if (est[t] > INT_MAX || lf[t] < INT_MIN) m.fault(g.tasks[t], "window out of the int range");
                    Job& j = out.jobs[w.jobId[t]];
                    j.arrival = static_cast<int>(est[t]);
                    j.deadline = static_cast<int>(std::max<long long>(lf[t], INT_MIN));
                }
                break;
            }
        }
        // Arcs between kept tasks.
        for (const auto& a : g.arcs)
            if (!w.dropped[a.first] && !w.dropped[a.second])
                out.arcs.emplace_back(w.jobId[a.first], w.jobId[a.second]);
    }
    // Arcs were appended in file order, while an instance holds them sorted by source and then
    // target.
    std::sort(out.arcs.begin(), out.arcs.end(), [](const Arc& a, const Arc& b) {
        return a.from_id != b.from_id ? a.from_id < b.from_id : a.to_id < b.to_id;
    });
    std::string rule;
    // One check covers all window modes, since none of them proves that a budget fits its window.
    // The job index leads back through `jobs` to the task, so the message names the place in the
    // file.
    int bad = firstInvalidJob(out, rule);
    if (bad >= 0) {
        const Task& t = file.dags[dags[jobs[bad].first]].tasks[jobs[bad].second];
        m.fault(t, rule);
    }
    return out;
}

}  // namespace Graph
