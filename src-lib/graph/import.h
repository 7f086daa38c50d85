// The one way from a task-graph file to instances: read the file (unpacking
// a .gz or a one-file .zip, compressed.h), find its format, parse it, and map
// its DAGs to one instance (or one per DAG). mcgraph,
// the Python module and the experiment's `file` shape all import through
// importFile and fill one ImportOptions, so a file gives the same graph
// everywhere. O(file size + arcs log arcs).
#pragma once

#include <string>
#include <vector>

#include "mapping.h"
#include "readers.h"
#include "task_graph.h"

namespace Graph {

// A file that cannot be opened or read, or that is not a regular file.
// what(): "cannot read FILE: reason".
class UnreadableFile : public ImportError {
public:
    UnreadableFile(const std::string& path, bool opened, int error, const std::string& reason = "");
    std::string path;
    bool opened;         // false: it could not be opened at all (or is not a regular file)
    int error;           // errno, 0 when the reason is not a failed system call
    std::string reason;  // why, without the file name
};

enum class DagMode { MERGE, SPLIT };

// Everything a caller may choose about an import. Add a field here (with the
// default that keeps today's behaviour) for a new choice, then fill it from
// mcgraph's flags, the Python keywords and the experiment's config.
struct ImportOptions {
    std::string format;      // a name of formatNames(); "" = from the file name, else the content
    std::string nodes;       // CSV edge list: the node table's path ("" = none); read as the graph file is
    ReadOptions read;        // what the readers take (the TGFF cost column is map.cost when that is set)
    MapOptions map;          // budgets, criticality, windows
    DagMode dags = DagMode::MERGE;  // one instance of every DAG in file order, or one per DAG
    bool structureOnly = false;     // read and parse only: no mapping, no instances
};

struct ImportResult {
    std::string content;                      // the file's bytes (compressed ones as they are)
    GraphFile file;                           // the graph as read
    std::vector<std::vector<std::size_t>> groups;  // the DAGs (indexes into file.dags) of each instance
    std::vector<Instance> instances;          // one per group, as mapped so far
    std::vector<MapReport> reports;           // what the mapping did, one per mapped instance
    // Empty when every group was mapped, else the fault that stopped the
    // mapping ("FILE:WHERE: reason"); the instances and reports before it are
    // kept.
    std::string failure;

    std::size_t tasks() const;
    std::size_t arcs() const;
};

// Imports the file at `path`. Throws UnreadableFile when it (or the node
// table) cannot be read, ImportError for an unknown format name, a node table
// given with another format than CSV, a fault of the container or of the
// format; a fault found while mapping is the result's `failure`.
ImportResult importFile(const std::string& path, const ImportOptions& options);

}  // namespace Graph
