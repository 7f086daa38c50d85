// The GraphML reader (pugixml), its mapping to an instance and the instance's
// way back through DOT (graph_reader.h).
#include "graph_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GraphFuzz::run(Graph::Format::GRAPHML, data, size);
    return 0;
}
