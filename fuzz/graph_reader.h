// What the graph reader targets share: a file that reads and maps to an
// instance with the default options must give a valid instance, and that
// instance must come back byte for byte through DOT (exported, read by the
// DOT reader, mapped with the defaults). Faults must be ImportErrors whose
// text starts with the file name (or the name of the CSV node table).
#pragma once

#include <string>

#include "fuzz_input.h"
#include "graph/export.h"
#include "graph/mapping.h"
#include "graph/readers.h"

namespace GraphFuzz {

inline void expectNamed(const Graph::ImportError& e, const std::string& file, const std::string& other = "") {
    std::string what = e.what();
    if (what.compare(0, file.size() + 1, file + ":") != 0 &&
        (other.empty() || what.compare(0, other.size() + 1, other + ":") != 0))
        FuzzInput::finding(std::string("a fault without the file name: ") + e.what());
}

inline void run(Graph::Format format, const std::uint8_t* data, std::size_t size,
                const Graph::ReadOptions& options = Graph::ReadOptions()) {
    const std::string file = "input";
    std::string content(reinterpret_cast<const char*>(data), size);
    Graph::Instance instance;
    try {
        Graph::GraphFile graph = Graph::readGraph(format, content, file, options);
        std::vector<std::size_t> all;
        for (std::size_t k = 0; k < graph.dags.size(); ++k) all.push_back(k);
        Graph::MapReport report;
        instance = Graph::mapGraphs(graph, all, Graph::MapOptions(), report);
    } catch (const Graph::ImportError& e) {
        expectNamed(e, file, options.nodeTableFile);
        return;
    }
    std::string rule;
    if (Graph::firstInvalidJob(instance, rule) >= 0) FuzzInput::finding("an invalid job was mapped: " + rule);
    std::string text = instance.text();
    try {
        Graph::GraphFile back = Graph::readDot(Graph::toDot(instance, Graph::DotOptions()), "back");
        Graph::MapReport report;
        if (Graph::mapGraphs(back, {0}, Graph::MapOptions(), report).text() != text)
            FuzzInput::finding("the instance does not come back through DOT");
    } catch (const Graph::ImportError& e) {
        FuzzInput::finding(std::string("the DOT export does not read back: ") + e.what());
    }
}

}  // namespace GraphFuzz
