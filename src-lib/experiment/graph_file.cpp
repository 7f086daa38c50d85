/*
 * Turns an imported graph file into the job and arc lists of one FileGraph. Tasks are renumbered
 * into consecutive job ids through a table made for each graph, and arcs are translated through
 * the same table, so a graph's tasks are numbered before its arcs are read. Size limits are tested
 * before a graph is added, and arcs are sorted and made unique once at the end.
 */
#include "experiment/graph_file.h"

#include <algorithm>

#include "experiment/error.h"
#include "experiment/manifest.h"
#include "graph/import.h"

namespace Experiment {

std::shared_ptr<const FileGraph> readGraphFile(const std::string& name, const std::string& path) {
    auto out = std::make_shared<FileGraph>();
    out->name = name;
    out->path = path;
    Graph& g = out->graph;
    try {
        ::Graph::ImportOptions options;
        options.structureOnly = true;
        ::Graph::ImportResult imported = ::Graph::importFile(path, options);
        out->hash = fnv1a(imported.content);
        const ::Graph::GraphFile& file = imported.file;
        for (const ::Graph::TaskGraph& dag : file.dags) {
            const ::Graph::Adjacency adj = ::Graph::adjacency(file, dag);
            // The count includes dummy tasks, which are dropped only further down; widening to
            // long long keeps the sum from overflowing int.
            if (static_cast<long long>(g.jobs) + static_cast<long long>(dag.tasks.size()) > MAX_SHAPE_JOBS)
                throw Error(path, 0, "more than " + std::to_string(MAX_SHAPE_JOBS) + " tasks");
            if (static_cast<long long>(g.arcs.size() + dag.arcs.size()) > MAX_SHAPE_ARCS)
                throw Error(path, 0, "more than " + std::to_string(MAX_SHAPE_ARCS) + " arcs");
            // Dummy entry and exit tasks (cost 0 in the format's cost
            // attribute, no predecessor or no successor) only mark where a
            // graph starts and ends: they are left out, as mcgraph does.
            std::vector<int> id(dag.tasks.size(), -1);
            for (int t : adj.order) {
                const std::size_t k = static_cast<std::size_t>(t);
                const std::string* cost = dag.tasks[k].attribute(file.costAttribute);
                ::Graph::Decimal d;
                // Equal neighbouring offsets mean an empty range, here no predecessor.
                const bool entry = adj.predFirst[k] == adj.predFirst[k + 1];
                const bool exit = adj.succFirst[k] == adj.succFirst[k + 1];
                // A task whose cost is missing or unreadable stays a job. Leaving out an entry or
                // exit loses no precedence between kept tasks, since no path runs through it.
                if (cost && ::Graph::parseDecimal(*cost, d) && d.isZero() && (entry || exit)) continue;
                // The counter runs on across graphs: after 3 kept jobs the next graph starts at id
                // 3.
                id[k] = g.jobs++;
            }
            for (const auto& a : dag.arcs) {
                const int from = id[static_cast<std::size_t>(a.first)], to = id[static_cast<std::size_t>(a.second)];
                if (from >= 0 && to >= 0) g.arcs.emplace_back(from, to);
            }
        }
    } catch (const ::Graph::ImportError& e) {
        throw Error(e.what());
    }
    if (g.jobs == 0) throw Error(path, 0, "the graph has no task (dummy entry and exit tasks left out)");
    // std::unique drops only neighbouring repeats, hence the sort first.
    std::sort(g.arcs.begin(), g.arcs.end());
    g.arcs.erase(std::unique(g.arcs.begin(), g.arcs.end()), g.arcs.end());
    return out;
}

}  // namespace Experiment
