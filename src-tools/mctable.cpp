// mctable: the LO and HI* time tables as data for a time-triggered runtime
// (export), and an independent check of such a table against its instance
// (verify), and a check of what an executive recorded running one (verify-run).
#include <string>

#include <CLI/CLI.hpp>

#include "last_resort.h"
#include "mctable/commands.h"
#include "mctable/exit_status.h"

int main(int argc, char** argv) {
    CLI::App app{"mctable: the LO and HI* time tables of an instance as data, and an independent table check.",
                 Mctable::PROGRAM};
    app.require_subcommand(1);
    app.footer(std::string("Examples:\n"
                           "  mctable export jobs.txt --delta 2 --processors 3 --out jobs.table.json\n"
                           "  mctable export jobs.txt --format csv > jobs.table.csv\n"
                           "  mctable verify jobs.txt jobs.table.json\n"
                           "  mctable verify-run jobs.txt jobs.table.json run.json\n\n") +
               Mctable::STATUS_TEXT);

    Mctable::ExportOptions ex;
    CLI::App* exportCmd = Mctable::addExportCommand(app, &ex);
    Mctable::VerifyOptions vf;
    Mctable::addVerifyCommand(app, &vf);
    Mctable::VerifyRunOptions vr;
    CLI::App* verifyRunCmd = Mctable::addVerifyRunCommand(app, &vr);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? Mctable::OK : Mctable::USAGE_OR_INPUT;
    }
    if (exportCmd->parsed())
        return LastResort::run(ex.instance, Mctable::NO_RESOURCES, [&] { return Mctable::runExport(ex); });
    if (verifyRunCmd->parsed())
        return LastResort::run(vr.run + " (table " + vr.table + ")", Mctable::NO_RESOURCES,
                               [&] { return Mctable::runVerifyRun(vr); });
    return LastResort::run(vf.table + " (instance " + vf.instance + ")", Mctable::NO_RESOURCES,
                           [&] { return Mctable::runVerify(vf); });
}
