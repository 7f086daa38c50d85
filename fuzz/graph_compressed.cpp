// Compressed graph files: gzip and zip containers of any bytes, unpacked
// within a limit, then read in the format their name or content tells. The
// content must never outgrow the limit; faults must be ImportErrors naming
// the file.
#include "graph/compressed.h"
#include "graph_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = "input";
    const std::size_t LIMIT = 1 << 20;
    std::string bytes(reinterpret_cast<const char*>(data), size), content, name;
    try {
        if (!Graph::unpack(file, bytes, content, name, LIMIT)) return 0;
        if (content.size() > LIMIT) FuzzInput::finding("unpacked beyond the limit");
        Graph::readGraph(Graph::detectFormat(name, content), content, file);
    } catch (const Graph::ImportError& e) {
        GraphFuzz::expectNamed(e, file, name);
    }
    return 0;
}
