// mcexp: experiments on many generated instances: `gen` writes seeded
// instances and a manifest from a config, `run` analyses every instance of a
// manifest, `merge` joins the results of the shards of a run, `plot` draws
// acceptance-ratio and analysis-time charts from a results table.
#include <CLI/CLI.hpp>

#include "mcexp/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"mcexp: generate, run and plot experiments on mixed-criticality task graphs", "mcexp"};
    app.require_subcommand(1);
    Experiment::addGenCommand(app);
    Experiment::addRunCommand(app);
    Experiment::addMergeCommand(app);
    Experiment::addPlotCommand(app);
    return Experiment::runCommandLine(app, argc, argv);
}
