// The subcommands of mcexp, each registered on the program's CLI11 app by a
// function of its own, and the common way to run the app.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace Experiment {

// mcexp gen CONFIG --out DIR
void addGenCommand(CLI::App& app);
// mcexp run MANIFEST --out RESULTS [-j N] [--threads T] [--timeout S] [--resume] [--force] [--shard K/N]
void addRunCommand(CLI::App& app);
// mcexp merge SHARD.csv... --out RESULTS [--manifest MANIFEST]
void addMergeCommand(CLI::App& app);
// mcexp plot RESULTS --out DIR [--group-by COLUMN] [--x AXIS] [--analyses LIST] [--require-tables] [--partial]
void addPlotCommand(CLI::App& app);
// mcexp summary RESULTS [--format csv|markdown] [--out FILE] and the options of plot
void addSummaryCommand(CLI::App& app);
// mcexp regen MANIFEST INDEX [--out FILE]
void addRegenCommand(CLI::App& app);
// mcexp analyses
void addAnalysesCommand(CLI::App& app);

// Parses the command line and runs the chosen subcommand. Usage errors print
// CLI11's message and give Mcexp::FAILED; --help prints the help and gives 0;
// otherwise the subcommand's exit status (exit_status.h).
int runCommandLine(CLI::App& app, int argc, char** argv);

// "SUB INPUT...": the subcommand chosen and the values of its positional
// arguments as parsed so far, naming the input in a last-resort message.
std::string commandInput(const CLI::App& app);

}  // namespace Experiment
