// Task graphs read from files for the `file` shape: any format the graph
// readers of mcs_graph know (graph/readers.h), found from the name or the
// content. Only the structure is kept: every task becomes a job, every arc a
// precedence arc (repeated arcs once), except dummy entry and exit tasks (cost
// 0 and no predecessor or no successor, as mcgraph drops them) and their
// arcs; costs, criticalities and deadlines in the file are not used, since
// the generator draws budgets and windows. The
// DAGs of a file with several are joined side by side, in file order; within
// each, jobs are numbered in a topological order (the readers' stable one), so
// every arc leads from a lower to a higher id.
#pragma once

#include <memory>
#include <string>

#include "shapes.h"

namespace Experiment {

// Reads the graph file at `path`, naming it `name` (as the config writes it).
// Throws Error: a file that cannot be read, a fault of the format (the
// reader's "FILE:WHERE: reason"), a cycle, no task, or more jobs or arcs than
// a shape may have (shapes.h). O(file size + arcs log arcs).
std::shared_ptr<const FileGraph> readGraphFile(const std::string& name, const std::string& path);

}  // namespace Experiment
