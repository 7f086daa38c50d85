/*
 * Turns an instance back into text, as a DOT graph or a workflow JSON document, and works out and
 * prints its size, load and feasibility figures. Code that walks from job to job first goes
 * through lists, which hands the arcs to adjacency and gets neighbour ranges and a processing
 * order back. Throughout, a job's position in inst.jobs is its id, so arcs, names and result
 * vectors share one index. instanceStats must run first for the figures: formatStats and
 * feasibility read its result, and formatFeasibility needs that result together with the
 * Feasibility made from it.
 */
#include "export.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "readers.h"

namespace Graph {

namespace {

// Neighbours in flat arrays: the successors of job t are succ[succFirst[t]] up to, but not
// including, succ[succFirst[t + 1]], and pred works the same way. With succFirst = {0, 2, 2}, job
// 0 has two successors and job 1 has none. The passes over order below need each job to come after
// all its predecessors.
struct Lists {
    std::vector<int> succFirst, succ, predFirst, pred, order;
};

Lists lists(const Instance& inst) {
    TaskGraph g;
    g.tasks.resize(inst.jobs.size());
    // Task ids are the names generated from the positions; only ids and arcs are filled in, as
    // budgets and windows play no part in the adjacency.
    for (std::size_t i = 0; i < inst.jobs.size(); ++i) g.tasks[i].id = Job::nameFromId(static_cast<int>(i));
    for (const Arc& a : inst.arcs) g.arcs.emplace_back(a.from_id, a.to_id);
    Adjacency adj = adjacency("instance", g);
    return Lists{adj.succFirst, adj.succ, adj.predFirst, adj.pred, adj.order};
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        // A backslash goes before each quote and backslash, so a quote inside a graph name cannot
        // end the DOT string early. Other characters pass unchanged.
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

Instance fromJobInstance(JobInstance& instance) {
    Instance out;
    // The jobs keep their iteration order, because the arcs' from_id and to_id are used as
    // positions in this vector.
    out.jobs.assign(instance.begin(), instance.end());
    out.arcs = instance.getAllArcs();
    return out;
}

std::vector<long long> asapStarts(const Instance& inst, int delta) {
    Lists l = lists(inst);
    std::vector<long long> est(inst.jobs.size());
    // Starts begin at the arrivals, and each job reached in l.order pushes its finish onto its
    // successors. With delta 1, a job starting at 0 with LO budget 5 moves a successor that
    // arrives at 3 to 6, while one that arrives at 10 stays at 10. A start must be final before it
    // is passed on, so the pass depends on that order.
    for (std::size_t i = 0; i < est.size(); ++i) est[i] = inst.jobs[i].arrival;
    for (int t : l.order)
        for (int s = l.succFirst[t]; s < l.succFirst[t + 1]; ++s)
            est[l.succ[s]] = std::max(est[l.succ[s]], est[t] + delta + inst.jobs[t].lo_wcet);
    return est;
}

std::string toDot(const Instance& inst, const DotOptions& options) {
    std::string s = "digraph " + quoted(options.name) + " {\n  node [shape=box, style=rounded];\n";
    for (std::size_t i = 0; i < inst.jobs.size(); ++i) {
        Job j = inst.jobs[i];
        bool hi = j.criticality == CRIT_HI;
        std::string name = Job::nameFromId(static_cast<int>(i));
        std::string budgets = hi ? std::to_string(j.lo_wcet) + "/" + std::to_string(j.hi_wcet) : std::to_string(j.lo_wcet);
        s += "  " + name + " [label=\"" + name + "\\n" + (hi ? "HI " : "LO ") + budgets + "\\n[" +
             std::to_string(j.arrival) + ", " + std::to_string(j.deadline) + ")\", criticality=" +
             (hi ? "HI" : "LO") + ", wcet=" + std::to_string(j.lo_wcet) + ", wcet_hi=" + std::to_string(j.hi_wcet) +
             ", arrival=" + std::to_string(j.arrival) + ", deadline=" + std::to_string(j.deadline);
        // A node's own style replaces the graph-wide default set at the top, so rounded is
        // repeated here to keep the corners.
        if (hi) s += ", style=\"rounded,filled,bold\", fillcolor=\"#f4cccc\", peripheries=2";
        s += "];\n";
    }
    if (options.rankAsap) {
        std::vector<long long> est = asapStarts(inst, options.delta);
        std::map<long long, std::vector<int>> ranks;
        // The map gathers jobs with equal start times and yields the times in ascending order,
        // with ids ascending inside each rank.
        for (std::size_t i = 0; i < est.size(); ++i) ranks[est[i]].push_back(static_cast<int>(i));
        for (const auto& r : ranks) {
            // The line break ends the DOT comment; without it the job names that follow would be
            // part of the comment and the rank would be empty.
            s += "  { rank=same; // ASAP " + std::to_string(r.first) + "\n   ";
            for (int id : r.second) s += " " + Job::nameFromId(id) + ";";
            s += " }\n";
        }
    }
    for (Arc a : inst.arcs) s += "  " + Job::nameFromId(a.from_id) + " -> " + Job::nameFromId(a.to_id) + ";\n";
    return s + "}\n";
}

std::string toWfJson(const Instance& inst, const std::string& name) {
    using nlohmann::ordered_json;
    Lists l = lists(inst);
    // ordered_json writes keys in the order they are assigned, so the assignments below fix the
    // layout. The arrays are created explicitly because a default value would be written as null
    // when nothing is pushed, as for a job without parents.
    ordered_json structure = ordered_json::array(), exec = ordered_json::array();
    for (std::size_t i = 0; i < inst.jobs.size(); ++i) {
        const Job& j = inst.jobs[i];
        std::string id = Job::nameFromId(static_cast<int>(i));
        ordered_json parents = ordered_json::array(), children = ordered_json::array();
        for (int p = l.predFirst[i]; p < l.predFirst[i + 1]; ++p) parents.push_back(Job::nameFromId(l.pred[p]));
        for (int c = l.succFirst[i]; c < l.succFirst[i + 1]; ++c) children.push_back(Job::nameFromId(l.succ[c]));
        ordered_json t;
        t["name"] = id;
        t["id"] = id;
        t["parents"] = parents;
        t["children"] = children;
        t["inputFiles"] = ordered_json::array();
        t["outputFiles"] = ordered_json::array();
        t["criticality"] = j.criticality == CRIT_HI ? "HI" : "LO";
        t["wcet_hi"] = j.hi_wcet;
        t["arrival"] = j.arrival;
        t["deadline"] = j.deadline;
        structure.push_back(t);
        exec.push_back(ordered_json{{"id", id}, {"runtimeInSeconds", j.lo_wcet}});
    }
    ordered_json doc;
    doc["name"] = name;
    doc["description"] = "mixed-criticality instance; budgets in the instance's time unit";
    doc["schemaVersion"] = "1.5";
    doc["workflow"][WF_STRUCTURE_KEY]["tasks"] = structure;
    doc["workflow"][WF_STRUCTURE_KEY]["files"] = ordered_json::array();
    // Makespan and date are constants, not measurements, so exporting the same instance under the
    // same name gives the same text.
    doc["workflow"][WF_EXECUTION_KEY]["makespanInSeconds"] = 0;
    doc["workflow"][WF_EXECUTION_KEY]["executedAt"] = "19700101T000000+0000";
    doc["workflow"][WF_EXECUTION_KEY]["tasks"] = exec;
    // A name that is not valid UTF-8 (a file name as it comes) gets U+FFFD
    // for each invalid sequence instead of failing the export.
    return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

InstanceStats instanceStats(const Instance& inst, int delta) {
    InstanceStats st;
    Lists l = lists(inst);
    std::size_t n = inst.jobs.size();
    st.jobs = n;
    st.arcs = inst.arcs.size();
    std::vector<int> level(n, 1);
    std::vector<long long> lo(n, 0), hi(n, 0);
    // On reaching t, lo[t] and hi[t] hold the largest chain length among its predecessors; the
    // job's own share is added before the sum goes to its successors. For a chain with LO budgets
    // 5 and 3 and delta 1, lo becomes 6 and then 10, and level 1 and then 2. Arrivals are left
    // out, so these are chain lengths, not finish times. hi adds hi_wcet for LO jobs too.
    for (int t : l.order) {
        const Job& j = inst.jobs[t];
        lo[t] += delta + j.lo_wcet;
        hi[t] += delta + j.hi_wcet;
        st.depth = std::max(st.depth, level[t]);
        st.criticalPathLo = std::max(st.criticalPathLo, lo[t]);
        st.criticalPathHi = std::max(st.criticalPathHi, hi[t]);
        for (int s = l.succFirst[t]; s < l.succFirst[t + 1]; ++s) {
            int v = l.succ[s];
            level[v] = std::max(level[v], level[t] + 1);
            lo[v] = std::max(lo[v], lo[t]);
            hi[v] = std::max(hi[v], hi[t]);
        }
    }
    // Levels run from 1 to depth, so the extra element makes the level itself the index and slot 0
    // stays unused. The pre-increment returns the new count, which lets one pass find the largest.
    std::vector<std::size_t> width(static_cast<std::size_t>(st.depth) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) st.widest = std::max(st.widest, ++width[static_cast<std::size_t>(level[i])]);
    for (std::size_t i = 0; i < n; ++i) {
        const Job& j = inst.jobs[i];
        st.workLo += j.lo_wcet;
        if (j.criticality == CRIT_HI) {
            ++st.hiJobs;
            st.workHi += j.hi_wcet;
        }
        // The first job seeds both bounds; starting from the default 0 would hide a first arrival
        // later than 0. An empty instance keeps 0 for both.
        st.firstArrival = i == 0 ? j.arrival : std::min<long long>(st.firstArrival, j.arrival);
        st.lastDeadline = i == 0 ? j.deadline : std::max<long long>(st.lastDeadline, j.deadline);
    }
    return st;
}

std::string formatStats(const InstanceStats& st, int delta, const std::vector<int>& processors) {
    char buf[256];
    std::string s;
    s += "jobs: " + std::to_string(st.jobs) + " (" + std::to_string(st.hiJobs) + " HI, " +
         std::to_string(st.jobs - st.hiJobs) + " LO)\n";
    s += "arcs: " + std::to_string(st.arcs) + "\n";
    s += "depth: " + std::to_string(st.depth) + " levels\n";
    s += "widest level: " + std::to_string(st.widest) + " jobs\n";
    s += "critical path: " + std::to_string(st.criticalPathLo) + " with LO budgets, " +
         std::to_string(st.criticalPathHi) + " with HI budgets (engine time " + std::to_string(delta) +
         " per job)\n";
    s += "work: LO " + std::to_string(st.workLo) + " (all jobs), HI " + std::to_string(st.workHi) + " (HI jobs)\n";
    long long span = st.lastDeadline - st.firstArrival;
    s += "deadline: " + std::to_string(st.lastDeadline) + " (window [" + std::to_string(st.firstArrival) + ", " +
         std::to_string(st.lastDeadline) + "), " + std::to_string(span) + " time units)\n";
    // Without a positive span or any job the ratios mean nothing, so the text ends here, before
    // the divisions by span.
    if (span <= 0 || st.jobs == 0) return s;
    std::snprintf(buf, sizeof buf, "engine utilisation: %.3f\n",
                  static_cast<double>(st.jobs) * delta / static_cast<double>(span));
    s += buf;
    s += "processors  LO utilisation  HI utilisation\n";
    for (int m : processors) {
        // The field widths match the column titles above. LO work 14 over a span of 16 on 2
        // processors is 14 / 32, printed as 0.438.
        std::snprintf(buf, sizeof buf, "%10d  %14.3f  %14.3f\n", m,
                      static_cast<double>(st.workLo) / (static_cast<double>(span) * m),
                      static_cast<double>(st.workHi) / (static_cast<double>(span) * m));
        s += buf;
    }
    return s;
}

Feasibility feasibility(const InstanceStats& st, int delta, int processors) {
    Feasibility f;
    f.processors = processors;
    const long long span = st.lastDeadline - st.firstArrival;
    const long long engine = static_cast<long long>(st.jobs) * delta;
    // Returning here avoids dividing by the span; both loads and fewest keep their default 0.
    if (span <= 0) {
        f.reason = "the instance has no time span";
        return f;
    }
    f.engineUtilisation = static_cast<double>(engine) / static_cast<double>(span);
    f.loLoad = static_cast<double>(st.workLo) / (static_cast<double>(span) * processors);
    // The engine and the critical path are tested first because adding processors cures neither:
    // fewest stays 0 and reason names the first test that failed.
    if (engine > span)
        f.reason = "the engine is held " + std::to_string(st.jobs) + " x " + std::to_string(delta) + " = " +
                   std::to_string(engine) + " time units in a span of " + std::to_string(span);
    else if (st.criticalPathLo > span)
        f.reason = "the critical path " + std::to_string(st.criticalPathLo) +
                   " (LO budgets, engine time per job) is longer than the span " + std::to_string(span);
    else {
        // The larger of the two work sums is divided by the span and rounded up: with span 16,
        // work 14 gives 29 / 16 = 1 and work 33 gives 48 / 16 = 3. The lower bound of 1 covers an
        // instance with no work.
        const long long work = std::max(st.workLo, st.workHi);
        f.fewest = std::max(1LL, (work + span - 1) / span);
    }
    return f;
}

std::string formatFeasibility(const InstanceStats& st, const Feasibility& f, int delta) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "feasibility: engine utilisation %.3f (%zu jobs x delta %d in %lld); ",
                  f.engineUtilisation, st.jobs, delta, st.lastDeadline - st.firstArrival);
    std::string s = buf;
    std::snprintf(buf, sizeof buf, "LO load per processor %.3f at m = %d; ", f.loLoad, f.processors);
    s += buf;
    // A fewest of 0 is the mark for no possible count and prints as none; f.reason is left for the
    // caller to show.
    s += "fewest processors that could work: " + (f.fewest ? std::to_string(f.fewest) : std::string("none"));
    return s;
}

}  // namespace Graph
