#include "experiment/graph_file.h"

#include <algorithm>

#include "experiment/error.h"
#include "experiment/manifest.h"
#include "graph/readers.h"
#include "io/files.h"

namespace Experiment {

std::shared_ptr<const FileGraph> readGraphFile(const std::string& name, const std::string& path) {
    auto out = std::make_shared<FileGraph>();
    out->name = name;
    out->path = path;
    const std::string content = IO::readFile(path);
    out->hash = fnv1a(content);
    Graph& g = out->graph;
    try {
        ::Graph::GraphFile file = ::Graph::readGraph(::Graph::detectFormat(path, content), content, path);
        for (const ::Graph::TaskGraph& dag : file.dags) {
            const ::Graph::Adjacency adj = ::Graph::adjacency(file, dag);
            if (static_cast<long long>(g.jobs) + static_cast<long long>(dag.tasks.size()) > MAX_SHAPE_JOBS)
                throw Error(path, 0, "more than " + std::to_string(MAX_SHAPE_JOBS) + " tasks");
            if (static_cast<long long>(g.arcs.size() + dag.arcs.size()) > MAX_SHAPE_ARCS)
                throw Error(path, 0, "more than " + std::to_string(MAX_SHAPE_ARCS) + " arcs");
            std::vector<int> id(dag.tasks.size());
            for (std::size_t pos = 0; pos < adj.order.size(); ++pos)
                id[static_cast<std::size_t>(adj.order[pos])] = g.jobs + static_cast<int>(pos);
            for (const auto& a : dag.arcs)
                g.arcs.emplace_back(id[static_cast<std::size_t>(a.first)], id[static_cast<std::size_t>(a.second)]);
            g.jobs += static_cast<int>(dag.tasks.size());
        }
    } catch (const ::Graph::ImportError& e) {
        throw Error(e.what());
    }
    if (g.jobs == 0) throw Error(path, 0, "the graph has no task");
    std::sort(g.arcs.begin(), g.arcs.end());
    g.arcs.erase(std::unique(g.arcs.begin(), g.arcs.end()), g.arcs.end());
    return out;
}

}  // namespace Experiment
