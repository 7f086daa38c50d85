// Reads a task-graph file through the installed graph part (DOT goes through
// Graphviz, DAX through pugixml, so both must be linked) and prints what
// `mcgraph info` prints as its "jobs:" and "arcs:" lines before the mapping.
#include <mcsched/graph/readers.h>

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: graph_consumer graph_file\n";
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    try {
        const std::string text = content.str();
        Graph::GraphFile file = Graph::readGraph(Graph::detectFormat(argv[1], text), text, argv[1]);
        std::size_t tasks = 0, arcs = 0;
        for (const Graph::TaskGraph& dag : file.dags) {
            tasks += dag.tasks.size();
            arcs += dag.arcs.size();
        }
        std::cout << "jobs: " << tasks << "\narcs: " << arcs << "\n";
    } catch (const Graph::ImportError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    return 0;
}
