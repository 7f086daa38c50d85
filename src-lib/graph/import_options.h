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

}  // namespace Graph
