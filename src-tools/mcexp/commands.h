// The subcommands of mcexp, each registered on the program's CLI11 app by a
// function of its own, and the common way to run the app.
#pragma once

namespace CLI {
class App;
}

namespace Experiment {

// Exit statuses of the experiment commands.
const int EXIT_OK = 0;
const int EXIT_FAILED = 1;      // usage error, unreadable or invalid input, a file that cannot be written
const int EXIT_INCOMPLETE = 2;  // gen: some instances could not be generated; the manifest lists the others

// mcexp gen CONFIG --out DIR
void addGenCommand(CLI::App& app);
// mcexp run MANIFEST --out RESULTS [-j N] [--timeout S] [--resume] [--force] [--shard K/N]
void addRunCommand(CLI::App& app);
// mcexp merge SHARD.csv... --out RESULTS [--manifest MANIFEST]
void addMergeCommand(CLI::App& app);
// mcexp plot RESULTS --out DIR
void addPlotCommand(CLI::App& app);

// Parses the command line and runs the chosen subcommand. Usage errors print
// CLI11's message and give EXIT_FAILED; --help prints the help and gives 0.
int runCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace Experiment
