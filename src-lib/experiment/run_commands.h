// The `run` and `merge` subcommands of mcexp: their options and help, on CLI11.
// Each registers itself on the program's app and, when chosen, stores its
// exit status in `*status`.
#pragma once

#include <CLI/CLI.hpp>

namespace Experiment {

CLI::App* addRunCommand(CLI::App& app, int* status);
CLI::App* addMergeCommand(CLI::App& app, int* status);

}  // namespace Experiment
