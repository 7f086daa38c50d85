// The subcommands of mctable: each is registered on the program's CLI11 app
// by a function of its own that fills its options when it is given on the
// command line; the program then runs the one that was given.
#pragma once

#include <string>

#include "timetable/verify.h"

namespace CLI {
class App;
}

namespace Mctable {

constexpr const char* PROGRAM = "mctable";

struct ExportOptions {
    std::string instance;
    int delta = 1;
    int processors = 1;
    std::string format = "json";
    std::string out = "-";
    bool partial = false;  // after a failure, write what was recorded up to it
    std::string prefix;    // format c: the symbols' prefix; empty: from the file name
};

struct VerifyOptions {
    std::string instance;
    std::string table;
    Timetable::Platform target;  // 0: not pinned
};

struct VerifyRunOptions {
    std::string instance;
    std::string table;
    std::string run;
};

// mctable export INSTANCE [--delta D] [--processors M] [--format F] [--out FILE] [--partial]
CLI::App* addExportCommand(CLI::App& app, ExportOptions* options);
// mctable verify INSTANCE TABLE [--delta D] [--processors M]
CLI::App* addVerifyCommand(CLI::App& app, VerifyOptions* options);

// mctable verify-run INSTANCE TABLE RUN
CLI::App* addVerifyRunCommand(CLI::App& app, VerifyRunOptions* options);

// Each runs its subcommand and gives the program's exit status (exit_status.h).
int runExport(const ExportOptions& options);
int runVerify(const VerifyOptions& options);
int runVerifyRun(const VerifyRunOptions& options);

}  // namespace Mctable
