// The import choices by the names users give them: mcgraph's options without
// the dashes ("hi-budget"), and the Python keywords with '_' for '-'
// (hi_budget), each value as its text ("factor:1.5", "true"). One place checks
// and sets them, so a name means one thing in every front end.
#pragma once

#include <string>
#include <vector>

#include "import.h"

namespace Graph {

// format cost scale rounding hi seed hi-budget window slack delta deadline-attr arrival-attr table strict
// min-cost default-cost processors dags nodes
const std::vector<std::string>& importOptionNames();

// Sets option `name` of `options` from its text; false, with "NAME: 'VALUE': what is expected"
// (or "unknown option 'NAME'") in `error`, and `options` unchanged but for that field.
bool setImportOption(ImportOptions& options, const std::string& name, const std::string& value, std::string& error);

// What an import read and mapped, as mcgraph import reports it: "read PATH (FORMAT): 1 DAG, 3 tasks, 2 arcs",
// then for each instance one line per DAG ("DAG 1 'name': 3 tasks, 2 arcs; dropped 0 dummy tasks with 0 arcs;
// critical path 12; windows slack, deadline 24") and "HI jobs: MODE".
std::string importSummary(const std::string& path, const ImportResult& result);
std::vector<std::string> mapReportLines(const GraphFile& file, const std::vector<std::size_t>& dags,
                                        const MapReport& report);

}  // namespace Graph
