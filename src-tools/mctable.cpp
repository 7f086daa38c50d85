// mctable: the LO and HI* time tables as data for a time-triggered runtime
// (export), and an independent check of such a table against its instance
// (verify).
#include <string>

#include <CLI/CLI.hpp>

#include "mctable/commands.h"
#include "mctable/exit_status.h"

int main(int argc, char** argv) {
    CLI::App app{"mctable: the LO and HI* time tables of an instance as data, and an independent table check.",
                 Mctable::PROGRAM};
    app.require_subcommand(1);
    app.footer(std::string("Examples:\n"
                           "  mctable export jobs.txt --delta 2 --processors 3 --out jobs.table.json\n"
                           "  mctable export jobs.txt --format csv > jobs.table.csv\n"
                           "  mctable verify jobs.txt jobs.table.json\n\n") +
               Mctable::STATUS_TEXT);

    Mctable::ExportOptions ex;
    CLI::App* exportCmd = Mctable::addExportCommand(app, &ex);
    Mctable::VerifyOptions vf;
    Mctable::addVerifyCommand(app, &vf);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? Mctable::OK : Mctable::USAGE_OR_INPUT;
    }
    if (exportCmd->parsed()) return Mctable::runExport(ex);
    return Mctable::runVerify(vf);
}
