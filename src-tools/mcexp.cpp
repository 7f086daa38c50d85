// mcexp: experiments on many instances. `run` analyses every instance of a
// manifest, `merge` joins the results of the shards of a run.
#include <CLI/CLI.hpp>

#include "experiment/run_commands.h"

int main(int argc, char** argv) {
    CLI::App app{"mcexp: experiments on many instances"};
    app.require_subcommand(1);
    int status = 0;
    Experiment::addRunCommand(app, &status);
    Experiment::addMergeCommand(app, &status);
    CLI11_PARSE(app, argc, argv);
    return status;
}
