// The CSV edge-list reader with its node table, its mapping to an instance and
// the instance's way back through DOT (graph_reader.h). An input holding a
// line "%%" is an edge list before it and a node table after it.
#include "graph_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t cut = all.find("\n%%\n");
    Graph::ReadOptions options;
    if (cut != std::string::npos) {
        options.nodeTable = all.substr(cut + 4);
        options.nodeTableFile = "nodes";
        size = cut + 1;
    }
    GraphFuzz::run(Graph::Format::CSV, data, size, options);
    return 0;
}
