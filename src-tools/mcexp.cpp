// mcexp: experiments on many generated instances: `gen` writes seeded
// instances and a manifest from a config, `run` analyses every instance of a
// manifest, `merge` joins the results of the shards of a run, `plot` draws
// acceptance-ratio and analysis-time charts from a results table, `summary`
// prints their numbers as a table, `compare` pairs two analyses run by run,
// `regen` makes one instance of a manifest again, `analyses` lists the
// library's analyses.
#include <CLI/CLI.hpp>

#include "experiment/build_info.h"
#include "last_resort.h"
#include "mcexp/commands.h"
#include "mcexp/exit_status.h"

int main(int argc, char** argv) {
    CLI::App app{"mcexp: generate, run and plot experiments on mixed-criticality task graphs", "mcexp"};
    app.require_subcommand(1);
    app.set_version_flag("--version", Experiment::buildText(Experiment::buildInfo()));
    Experiment::addGenCommand(app);
    Experiment::addRunCommand(app);
    Experiment::addMergeCommand(app);
    Experiment::addPlotCommand(app);
    Experiment::addSummaryCommand(app);
    Experiment::addCompareCommand(app);
    Experiment::addRegenCommand(app);
    Experiment::addAnalysesCommand(app);
    return LastResort::runNaming([&app] { return Experiment::commandInput(app); }, Mcexp::NO_RESOURCES,
                                 [&] { return Experiment::runCommandLine(app, argc, argv); });
}
