/*
 * Works out what each task of a set demands and whether the set can fit on the given processors at
 * all. figures() takes the hyperperiod from size(), then goes through the tasks once for work,
 * ratios and span(), and a second time in 128-bit integers for the load verdicts, so that rounding
 * in the reported doubles cannot tip a verdict. It relies on a set that passed check(): periods
 * and deadlines are divisors and arc ends are used as indices. figuresText() pairs set.tasks[k]
 * with f.tasks[k], so it needs the same set the figures came from.
 */
#include "taskset/figures.h"

#include <algorithm>
#include <cstdio>

namespace TaskSet {

namespace {

// The longest chain of a task's graph, each job weighing delta plus its own
// budget (Kahn's order; a cycle leaves jobs unvisited).
long long span(const Set& set, const Task& t, int delta) {
    const std::size_t n = t.graph.jobs.size();
    std::vector<std::vector<int>> succ(n);
    std::vector<int> indegree(n, 0);
    // Arc ends index the vectors directly, so they must lie in 0 .. n-1. An arc listed twice is
    // counted twice in both succ and indegree, so the countdown below still reaches zero.
    for (const Arc& a : t.graph.arcs) {
        succ[static_cast<std::size_t>(a.from_id)].push_back(a.to_id);
        ++indegree[static_cast<std::size_t>(a.to_id)];
    }
    std::vector<long long> finish(n, 0);
    std::vector<int> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (indegree[i] == 0) ready.push_back(static_cast<int>(i));
    std::size_t seen = 0;
    long long longest = 0;
    std::vector<long long> start(n, 0);
    // The order in which ready jobs are taken does not matter: a job enters the list when its last
    // predecessor is done, and by then its start is final.
    while (!ready.empty()) {
        auto i = static_cast<std::size_t>(ready.back());
        ready.pop_back();
        ++seen;
        const Job& j = t.graph.jobs[i];
        // With delta 1, a LO job of budget 2 followed by a HI job of 3/5 gives 0+1+2 = 3, then
        // 3+1+5 = 9.
        finish[i] = start[i] + delta + (j.criticality == CRIT_HI ? j.hi_wcet : j.lo_wcet);
        longest = std::max(longest, finish[i]);
        for (int s : succ[i]) {
            auto k = static_cast<std::size_t>(s);
            // A job starts after its latest predecessor, hence the maximum over all incoming arcs.
            start[k] = std::max(start[k], finish[i]);
            if (--indegree[k] == 0) ready.push_back(s);
        }
    }
    // Jobs on a cycle, and those behind one, never reach indegree 0, so they are missing from the
    // count and the length found would be too short.
    if (seen != n) throw Error((t.where.empty() ? set.file : t.where) + ": task '" + t.name + "': cycle in its graph");
    return longest;
}

std::string number(double x) {
    char buf[32];
    // Four significant digits: 1/3 is shown as 0.3333.
    std::snprintf(buf, sizeof buf, "%.4g", x);
    return buf;
}

const char* verdict(bool holds) { return holds ? "holds" : "broken"; }

}  // namespace

SetFigures figures(const Set& set, int processors, int delta) {
    SetFigures f;
    f.processors = processors;
    f.delta = delta;
    Size s = size(set);
    f.hyperperiod = static_cast<long long>(s.hyperperiod);
    double engine = 0;
    for (const Task& t : set.tasks) {
        TaskFigures tf;
        for (const Job& j : t.graph.jobs) {
            tf.loWork += j.lo_wcet;
            // A LO job adds nothing to the HI work.
            if (j.criticality == CRIT_HI) tf.hiWork += j.hi_wcet;
        }
        const auto period = static_cast<double>(t.period);
        tf.loUtilisation = static_cast<double>(tf.loWork) / period;
        tf.hiUtilisation = static_cast<double>(tf.hiWork) / period;
        tf.density = static_cast<double>(tf.loWork) / static_cast<double>(t.deadline);
        tf.span = span(set, t, delta);
        // A span equal to the deadline still fits.
        tf.spanFits = tf.span <= t.deadline;
        f.loUtilisation += tf.loUtilisation;
        f.hiUtilisation += tf.hiUtilisation;
        f.maxLoUtilisation = std::max(f.maxLoUtilisation, tf.loUtilisation);
        f.maxHiUtilisation = std::max(f.maxHiUtilisation, tf.hiUtilisation);
        f.maxDensity = std::max(f.maxDensity, tf.density);
        f.spansFit = f.spansFit && tf.spanFits;
        // Three jobs with delta 2 in a period of 12 add 3 x 2 / 12 = 0.5.
        engine += static_cast<double>(t.graph.jobs.size()) * delta / period;
        f.tasks.push_back(tf);
    }
    f.engineLoad = engine;
    // Exact in integers where it decides: work per hyperperiod against m x H.
    unsigned __int128 lo = 0, hi = 0, eng = 0;
    // Periods 4 and 6 give a hyperperiod of 12 with 3 and 2 copies; LO work of 2 and 3 then sums
    // to 3x2 + 2x3 = 12, which just fits one processor.
    for (std::size_t k = 0; k < set.tasks.size(); ++k) {
        auto copies = s.hyperperiod / static_cast<unsigned __int128>(set.tasks[k].period);
        lo += copies * static_cast<unsigned __int128>(f.tasks[k].loWork);
        hi += copies * static_cast<unsigned __int128>(f.tasks[k].hiWork);
        eng += copies * set.tasks[k].graph.jobs.size() * static_cast<unsigned __int128>(delta);
    }
    f.loFits = lo <= s.hyperperiod * static_cast<unsigned __int128>(processors);
    f.hiFits = hi <= s.hyperperiod * static_cast<unsigned __int128>(processors);
    // Engine time is held against a single hyperperiod, not multiplied by the processors as the
    // work is.
    f.engineFits = eng <= s.hyperperiod;
    return f;
}

std::string figuresText(const Set& set, const SetFigures& f) {
    std::string out;
    // The index is shared by both lists, so f needs an entry for each task of the set, in the same
    // order.
    for (std::size_t k = 0; k < set.tasks.size(); ++k) {
        const TaskFigures& t = f.tasks[k];
        out += "task '" + set.tasks[k].name + "': utilisation LO " + number(t.loUtilisation) + ", HI " +
               number(t.hiUtilisation) + "; density " + number(t.density) + "; span " + std::to_string(t.span) +
               " of deadline " + std::to_string(set.tasks[k].deadline) + (t.spanFits ? "" : " (too long)") + "\n";
    }
    out += "set: utilisation LO " + number(f.loUtilisation) + " (largest task " + number(f.maxLoUtilisation) +
           "), HI " + number(f.hiUtilisation) + " (largest " + number(f.maxHiUtilisation) + "); largest density " +
           number(f.maxDensity) + "; engine load " + number(f.engineLoad) + "\n";
    out += "necessary conditions on " + std::to_string(f.processors) + (f.processors == 1 ? " processor" : " processors") +
           ", engine time " +
           std::to_string(f.delta) + ": spans within deadlines " + verdict(f.spansFit) + "; LO work within m x H " +
           verdict(f.loFits) + "; HI work within m x H " + verdict(f.hiFits) + "; engine load at most 1 " +
           verdict(f.engineFits) + "\n";
    return out;
}

}  // namespace TaskSet
