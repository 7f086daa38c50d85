// mcgraph: task graphs in the formats people bring (DOT, STG, Pegasus DAX,
// WfCommons JSON, TGFF, MC-DAG XML) imported as instances; periodic task sets
// unrolled over their hyperperiod; instances exported
// as DOT or WfCommons JSON; the figures of a graph.
#include <string>

#include <CLI/CLI.hpp>

#include "last_resort.h"
#include "mcgraph/commands.h"
#include "mcgraph/exit_status.h"

int main(int argc, char** argv) {
    CLI::App app{"mcgraph: task graphs from DOT, STG, DAX, WfCommons JSON, TGFF and MC-DAG XML as instances, "
                 "instances as DOT or WfCommons JSON.",
                 Mcgraph::PROGRAM};
    app.require_subcommand(1);
    app.footer(std::string("Examples:\n"
                           "  mcgraph import robot.stg --out robot.txt --hi share:0.3 --seed 7\n"
                           "  mcgraph import montage.json --scale 10 --out montage.txt\n"
                           "  mcgraph unroll brake.toml --out brake.txt --map brake-map.csv\n"
                           "  mcgraph export robot.txt --format dot --rank-asap --out robot.dot\n"
                           "  mcgraph info robot.txt --processors 2,4\n\n") +
               Mcgraph::STATUS_TEXT);
    Mcgraph::ImportArgs im;
    CLI::App* importCmd = Mcgraph::addImportCommand(app, &im);
    Mcgraph::UnrollArgs un;
    CLI::App* unrollCmd = Mcgraph::addUnrollCommand(app, &un);
    Mcgraph::ExportArgs ex;
    CLI::App* exportCmd = Mcgraph::addExportCommand(app, &ex);
    Mcgraph::InfoArgs in;
    Mcgraph::addInfoCommand(app, &in);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? Mcgraph::OK : Mcgraph::USAGE_OR_UNREADABLE;
    }
    if (importCmd->parsed()) return LastResort::run(im.file, Mcgraph::NO_RESOURCES, [&] { return Mcgraph::runImport(im); });
    if (unrollCmd->parsed()) return LastResort::run(un.set, Mcgraph::NO_RESOURCES, [&] { return Mcgraph::runUnroll(un); });
    if (exportCmd->parsed())
        return LastResort::run(ex.instance, Mcgraph::NO_RESOURCES, [&] { return Mcgraph::runExport(ex); });
    return LastResort::run(in.file, Mcgraph::NO_RESOURCES, [&] { return Mcgraph::runInfo(in); });
}
