// The experiment config: a TOML file naming the graph shapes, the generation
// parameters as grids (a value or a list of values per parameter; every
// combination is a point), the number of instances per point, the base seed,
// and the processor counts and engine times the runs use.
//
//   seed = 1                  # base seed (default 1)
//   instances = 10            # instances per point (default 1)
//   max_tries = 100           # budget draws per instance before the point is reported (default 100)
//   processors = [1, 2, 4]    # required
//   deltas = [1, 2]           # engine times, required
//   window_delta = 1          # engine time the windows are sized for (default 1)
//   utilisation = [0.5, 1.0]  # required (here or per shape); total LO utilisation (see generator.h)
//   hi_share = 0.5            # default 0.5
//   hi_factor = 2.0           # default 2
//   slack = 0.5               # default 0.5
//   horizon = 1000            # default 1000
//   max_job_utilisation = 1.0 # default 1
//   hi_utilisation = 1.2      # instead of hi_factor: the HI jobs' HI budgets sum to it x horizon
//   budget_split = "uunifast" # or "randfixedsum" (generator.h, budget_split.h)
//   analyses = ["tables", "edf_ds", "mytool"]  # default ["tables"] (analyses.h)
//   [[analysis]]              # an external analysis, listed in `analyses`
//   name = "mytool"
//   command = ["tool", "--m={m}", "{instance}"]  # a relative path with '/' is relative to the config's folder
//   [[shape]]                 # one or more; each with its own grid
//   kind = "layered"          # layered, random, forkjoin, cholesky, gauss, fft, chains, wide, file
//   layers = [4, 8]
//   width = 5
//   arcs_per_job = 2
//
// A [[shape]] table may also give any of the parameters from utilisation to
// budget_split; its list then replaces the top-level one for that shape
// (utilisation may be left out at the top when every shape gives it). A table
// gives hi_factor or hi_utilisation, not both; a shape's own one replaces
// both top-level ones. Two points with the same values are refused: seeds
// follow from a point's values, so they would get the same instances.
//
// Shape keys (shapeParams in shapes.h): layered (layers, width, arcs_per_job),
// random (jobs, arc_probability), forkjoin (stages, branches), cholesky
// (tiles), gauss (size), fft (points), chains and wide (layers, width), file
// (graphs: task graph files relative to the config's folder, each a grid
// value, read once through graph_file.h). Every problem is reported as
// "FILE:LINE:COLUMN: what"
// (or "FILE: what" for a missing key).
//
// Windows: every job's window is sized for its budget plus `window_delta`
// (generator.h), whatever `deltas` lists, so adding a value to any list
// leaves every instance of the other points (and every instance of a point
// when the list is `deltas`, `processors` or `analyses`) byte for byte as it
// was. A run with an engine time above window_delta may meet windows that
// cannot hold a job's engine time and budget: the engine-aware analyses
// then reject the instance (it has no schedule with engine access).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analyses.h"
#include "generator.h"

namespace Experiment {

struct ExperimentConfig {
    std::uint64_t seed = 1;
    int instances = 1;
    int max_tries = 100;
    int window_delta = 1;  // the engine time windows are sized for
    std::vector<int> processors;
    std::vector<int> deltas;
    std::vector<AnalysisEntry> analyses = defaultConfigAnalyses();  // in the listed order
    std::vector<PointParams> points;  // every combination, shapes in file order, the last key varying fastest
    std::string source;               // the config's text as read
    std::string graph_folder;         // the folder graph file names are relative to (absolute)
};

// Reads and checks a config file; throws Error naming file, line and column.
// Graph files of `file` shapes are read from `graphFolder`, by default the
// config's own folder.
ExperimentConfig readConfig(const std::string& path, const std::string& graphFolder = "");

// The same from text already read; `path` names it in messages.
ExperimentConfig parseConfig(const std::string& text, const std::string& path, const std::string& graphFolder = "");

}  // namespace Experiment
