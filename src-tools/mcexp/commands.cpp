#include "commands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "exit_status.h"
#include "experiment/config.h"
#include "experiment/error.h"
#include "io/files.h"
#include "experiment/gen.h"
#include "experiment/plot.h"

namespace Experiment {

namespace {

// Prints an Error as "mcexp SUB: message" and ends the subcommand with `status`.
[[noreturn]] void stop(const std::string& sub, const std::string& message, int status) {
    std::cerr << "mcexp " << sub << ": " << message << std::endl;
    throw CLI::RuntimeError(status);
}

}  // namespace

void addGenCommand(CLI::App& app) {
    struct Args {
        std::string config, out;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("gen", "Generate seeded instances and a manifest from a TOML config");
    sub->add_option("CONFIG", args->config, "Experiment config (TOML): shapes, parameter grids, seed")->required();
    sub->add_option("--out", args->out, "Output folder: instances/ and manifest.csv")->required();
    sub->footer(
        "Every combination of the listed parameter values is a point; each point gets\n"
        "`instances` instances, each from its own seed derived from `seed`. The same\n"
        "config gives byte-identical files on every machine.\n\n"
        "Exit status: 0 all generated; 1 bad config or a file that cannot be written;\n"
        "2 some instances could not be generated in max_tries draws (each such point is\n"
        "named on standard error; the manifest lists the instances that were generated).\n\n"
        "Examples:\n"
        "  mcexp gen examples/experiment.toml --out exp\n"
        "  mcexp run exp/manifest.csv --out exp/results.csv -j 2\n"
        "  mcexp plot exp/results.csv --out exp/plots\n");
    sub->callback([args]() {
        GenResult result;
        try {
            ExperimentConfig cfg = readConfig(args->config);
            result = generateExperiment(cfg, args->out);
        } catch (const Error& e) {
            stop("gen", e.what(), Mcexp::FAILED);
        }
        std::cout << "wrote " << result.instances << " instances and " << IO::joinPath(args->out, "manifest.csv")
                  << std::endl;
        for (const std::string& f : result.failures) std::cerr << "mcexp gen: " << f << "\n";
        if (!result.failures.empty())
            stop("gen", std::to_string(result.failures.size()) + " point(s) incomplete", Mcexp::INCOMPLETE);
    });
}

void addPlotCommand(CLI::App& app) {
    struct Args {
        std::string results, out;
        bool partial = false;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("plot", "Draw acceptance-ratio and analysis-time charts (PDF) from a results table");
    sub->add_option("RESULTS", args->results, "Results table written by mcexp run or merge")->required();
    sub->add_option("--out", args->out, "Output folder for the .pdf, .gp and .dat files")->required();
    sub->add_flag("--partial", args->partial,
                  "Chart a table that is not known to be complete (a run not finished, one shard, rows missing, "
                  "no .meta); the titles say 'partial'");
    sub->footer(
        "Writes acceptance_delta<D>.pdf per engine time D: the acceptance ratio against\n"
        "utilisation / m, one colour per processor count m, solid for the simulation\n"
        "check (sched = 1), dashed for the load bound (load_engine <= 1 and\n"
        "load_lo <= m + 1, a necessary condition for a schedule with engine access);\n"
        "and analysis_time.pdf: cpu_s against n_jobs of the rows with status ok, with\n"
        "the median per job count. Each PDF has its gnuplot script (.gp) and data\n"
        "(.dat) next to it. Rows without a verdict count as rejected by both tests.\n"
        "A table is charted only when its .meta shows a finished run with all its rows (or a merge of all\n"
        "shards); otherwise give --partial. A run that appears twice is always refused.\n\n"
        "Exit status: 0 charts written; 1 unreadable, malformed or incomplete table (without --partial), or\n"
        "gnuplot failure; 4 out of memory or an unexpected library error.\n\n"
        "Example:\n"
        "  mcexp plot exp/results.csv --out exp/plots\n");
    sub->callback([args]() {
        try {
            for (const std::string& pdf : plotResults(args->results, args->out, args->partial))
                std::cout << pdf << "\n";
        } catch (const Error& e) {
            stop("plot", e.what(), Mcexp::FAILED);
        }
    });
}

int runCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        if (e.get_name() == "RuntimeError" || status == 0) return status;
        return Mcexp::FAILED;
    }
    return Mcexp::OK;
}

}  // namespace Experiment
