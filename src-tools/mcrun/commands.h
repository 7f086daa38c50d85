// The command line of mcrun: its options, their parsing and the run.
#pragma once

#include <string>
#include <vector>

#include "executive/executive.h"

namespace CLI {
class App;
}

namespace Mcrun {

constexpr const char* PROGRAM = "mcrun";

struct Options {
    std::string instance;
    std::string table;
    std::string unit = "1ms";
    std::string out = "run.json";
    std::vector<std::string> overruns;  // "J3=2"
    int cycles = 1;
    bool noRealtime = false;
    bool noPin = false;
};

void addOptions(CLI::App& app, Options* options);

// Runs the table and writes the run file; the program's exit status (exit_status.h).
int run(const Options& options);

// "1ms", "100us", "250000ns", "2s" in nanoseconds; false when it is none of these.
bool parseUnit(const std::string& text, long long& ns);

}  // namespace Mcrun
