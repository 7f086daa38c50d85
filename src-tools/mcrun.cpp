// mcrun: the reference executive. Runs a time-table file on one thread per
// processor, switches to the HI* table on an overrun, and records what ran.
#include <string>

#include <CLI/CLI.hpp>

#include "last_resort.h"
#include "mcrun/commands.h"
#include "mcrun/exit_status.h"

int main(int argc, char** argv) {
    CLI::App app{"mcrun: runs a time-table file on real threads (a reference and a test bench, not a certified "
                 "runtime) and records what ran.",
                 Mcrun::PROGRAM};
    Mcrun::Options options;
    Mcrun::addOptions(app, &options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? Mcrun::OK : Mcrun::USAGE_OR_INPUT;
    }
    return LastResort::run(options.table + " (instance " + options.instance + ")", Mcrun::NO_RESOURCES,
                           [&] { return Mcrun::run(options); });
}
