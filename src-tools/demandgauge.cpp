// demandgauge: loads of the engine-access instance of an instance on one
// processor: the engine load and the LO and HI loads, or, with -m, the mixed load.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include "delta_load.h"
#include "demandgauge/exit_status.h"
#include "job.h"

namespace {

const char* s_program_name = "";

struct Options {
    bool mixed = false;
    const char* infilename = nullptr;
    int delta = 0;
};

// [-m] input_jobs_filename delta, the option also after the operands (getopt
// permutes them). False after an unknown option letter, which getopt reports
// itself, or a wrong number of operands.
bool parseCommandLine(int argc, char** argv, Options* opts) {
    bool all_options_finish = false;
    bool wrong_option = false;
    while (!all_options_finish && !wrong_option) {
        int opt = getopt(argc, argv, "m");
        if (opt == 'm') opts->mixed = true;
        else if (opt == -1) all_options_finish = true;
        else if (opt == '?') wrong_option = true;
    }
    s_program_name = argv[0];
    argc -= optind - 1;
    argv += optind - 1;
    if (argc != 3 || wrong_option) return false;
    opts->infilename = argv[1];
    opts->delta = atoi(argv[2]);
    return true;
}

void printUsage() {
    printf("Please provide correct arguments\n");
    Util::print_tool_usage("src-tools/demandgauge", std::string(s_program_name) +
                                                        " [-m] input_jobs_filename delta\n\t -m - (option) compute "
                                                        "only the mixed load");
}

// The delta instance is built once (widened engine deadlines) for all loads.
void printLoads(const JobInstance& instance, const Options& opts) {
    if (!opts.mixed) {
        DeltaLoad::SplitLoads loads = DeltaLoad::splitLoads(instance, opts.delta);
        std::cout << "Load Engine: " << loads.engine << "\n";
        std::cout << "Load LO:     " << loads.lo << "\n";
        std::cout << "Load HI:     " << loads.hi << "\n";
    } else {
        DeltaLoad::MixedLoads loads = DeltaLoad::mixedLoads(instance, opts.delta);
        std::cout << "Load Engine: " << loads.engine << "\n";
        std::cout << "Load MIX:    " << loads.mix << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    if (!parseCommandLine(argc, argv, &opts)) {
        printUsage();
        return Demandgauge::USAGE_OR_INPUT;
    }
    JobInstance instance;
    if (!instance.read(opts.infilename)) {
        fprintf(stderr, "%s: cannot open instance file '%s': %s\n", program_invocation_short_name, opts.infilename, strerror(errno));
        return Demandgauge::USAGE_OR_INPUT;
    }
    printLoads(instance, opts);
    return Demandgauge::OK;
}
