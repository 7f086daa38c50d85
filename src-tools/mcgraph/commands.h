// The subcommands of mcgraph: import (a task graph file to an instance),
// unroll (a periodic task set over its hyperperiod to an instance), export (an instance as DOT or WfCommons JSON) and info (the figures of a
// graph or an instance).
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "graph/mapping.h"
#include "graph/readers.h"

namespace Mcgraph {

constexpr const char* PROGRAM = "mcgraph";

// The mapping options as given on the command line, checked by CLI11.
struct MappingArgs {
    std::string format;  // "" = from the file
    std::string cost;
    std::string scale = "1";
    std::string rounding = "up";
    std::string hi = "auto";
    std::uint64_t seed = 1;
    std::string hiBudget = "auto";
    std::string window = "auto";
    std::string slack = "2";
    int delta = 1;
    std::string deadlineAttr;
    std::string arrivalAttr = "arrival";
    std::string table;
    std::string nodes;  // CSV: the node table, "" = none
    bool strict = false;
    int minCost = 1;
    std::string defaultCost;  // "" = none
    int processors = 1;       // import: --window platform and the feasibility line
};

struct ImportArgs {
    std::string file;
    std::string out;
    std::string dags = "merge";
    MappingArgs map;
};

struct ExportArgs {
    std::string instance;
    std::string format;
    std::string out = "-";
    bool rankAsap = false;
    int delta = 1;
    std::string name;
};

struct InfoArgs {
    std::string file;
    std::vector<int> processors = {1, 2, 4, 8};
    MappingArgs map;
};

struct UnrollArgs {
    std::string set;
    std::string out;
    std::string map;
    std::uint64_t maxJobs = 1000000;
    int processors = 1;  // of the necessary conditions printed
    int delta = 1;
};

CLI::App* addImportCommand(CLI::App& app, ImportArgs* args);
CLI::App* addExportCommand(CLI::App& app, ExportArgs* args);
CLI::App* addInfoCommand(CLI::App& app, InfoArgs* args);

CLI::App* addUnrollCommand(CLI::App& app, UnrollArgs* args);
int runImport(const ImportArgs& args);
int runUnroll(const UnrollArgs& args);
int runExport(const ExportArgs& args);
int runInfo(const InfoArgs& args);

}  // namespace Mcgraph
