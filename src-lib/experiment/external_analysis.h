// Runs the command of an external analysis and reads its verdict from its
// exit status: 0 schedulable, 1 not schedulable; any other status, an end by
// a signal, or a program that cannot be started is an error.
//
// The command is an argument vector handed to execvp as it is: no shell, no
// splitting; a program name without '/' is looked up in PATH, a path is taken
// as it is (relative to the working directory). Standard input is /dev/null;
// standard output and error go to one pipe, of which the first KEPT_OUTPUT
// bytes are kept for the error message and the rest is read and dropped.
// The command inherits the environment and the working directory. It runs in
// a process group of its own, led by a small supervisor process: when the
// command exits, its status is the verdict and whatever it left running in
// its group is killed; when the caller dies (kill -9 included), the
// supervisor's parent-death signal has it kill the group. A caller that
// needs a time limit kills the caller's own process (a worker), which takes
// the command's group with it.
#pragma once

#include <string>
#include <vector>

namespace Experiment {

struct ExternalVerdict {
    enum Kind { SCHEDULABLE, NOT_SCHEDULABLE, FAILED } kind = FAILED;
    std::string message;  // for FAILED: how the command ended, with the first line of its output
    double cpu_s = 0;     // the command's CPU time
    long peak_kib = 0;    // its peak resident memory
};

constexpr std::size_t KEPT_OUTPUT = 4096;

// Runs `args` (args[0] is the program) and waits for it; `name` names the
// analysis in messages.
ExternalVerdict runExternalAnalysis(const std::string& name, const std::vector<std::string>& args);

}  // namespace Experiment
