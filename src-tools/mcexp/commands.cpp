/*
 * Registers the gen, regen and analyses subcommands and runs the parsed command line. The add
 * functions come first, then runCommandLine, which stores the quoted arguments in s_commandLine
 * before it parses, because gen's callback runs inside the parse and reads them. Failures travel
 * as exceptions: a library Error is caught in the callback, stop prints it and throws
 * CLI::RuntimeError with the status, and runCommandLine turns that into its return value. A
 * callback that returns normally means success.
 */
#include "commands.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>

#include "exit_status.h"
#include "experiment/config.h"
#include "experiment/error.h"
#include "io/file_identity.h"
#include "io/files.h"
#include "experiment/gen.h"
#include "experiment/manifest.h"

namespace Experiment {

namespace {

// The command line as given, each argument that is not plain quoted for the
// shell; gen records it.
std::string s_commandLine;

std::string shellQuoted(const std::string& arg) {
    // An empty argument counts as not plain, so it is recorded as '' and does not vanish from the
    // line.
    bool plain = !arg.empty();
    // isalnum is undefined for negative values, which a plain char can have for bytes above 127;
    // hence the cast in the test. One character outside the set is enough to quote the whole
    // argument.
    for (char c : arg)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string("-_./=:,+@%").find(c) == std::string::npos)
            plain = false;
    if (plain) return arg;
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A grid with more instances than this is generated only with --yes.
constexpr long long LARGE_GRID_INSTANCES = 100000;

// "3.9 GB": a size in decimal units, for people.
std::string roughBytes(long long bytes) {
    // The loop's bound of 4 is the last index of this array; a unit added here needs the bound
    // raised too.
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 3900000000 is divided three times, to 3.9 with unit 3, "3.9 GB". From 1000 TB on the unit
    // stays TB and the number grows.
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    // Whole bytes get no decimal: 999 gives "999 bytes", 1500 gives "1.5 kB".
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

// Prints an Error as "mcexp SUB: message" and ends the subcommand with `status`.
[[noreturn]] void stop(const std::string& sub, const std::string& message, int status) {
    // The message has to be printed here, since CLI11's exit prints nothing for a RuntimeError.
    std::cerr << "mcexp " << sub << ": " << message << std::endl;
    // CLI::RuntimeError is not this namespace's Error, so a stop inside a try block passes the
    // catch for Error and is not reported twice.
    throw CLI::RuntimeError(status);
}

}  // namespace

// The callback reads the config, then either only plans (a dry run, or a large grid without --yes)
// or generates. Both ways use the same config object, so the counts shown are those of the grid
// that would be made.
void addGenCommand(CLI::App& app) {
    struct Args {
        std::string config, out;
        bool dryRun = false, yes = false;
    };
    // CLI11 keeps references to these fields and fills them during the parse, after this function
    // has returned. The callback's copy of the pointer keeps them alive until then.
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("gen", "Generate seeded instances and a manifest from a TOML config");
    sub->add_option("CONFIG", args->config, "Experiment config (TOML): shapes, parameter grids, seed")->required();
    sub->add_option("--out", args->out,
                    "Output folder: instances/, manifest.csv, config.toml (a copy of CONFIG) and provenance.txt")
        ->required();
    sub->add_flag("--dry-run", args->dryRun,
                  "Print the instances, files and bytes the config would give, and write nothing");
    // The limit is written out here and in the footer, while the refusal message takes it from
    // LARGE_GRID_INSTANCES; a change of the constant needs both texts changed.
    sub->add_flag("--yes", args->yes, "Generate a grid of more than 100000 instances (refused without it)");
    sub->footer(
        "Every combination of the listed parameter values is a point; each point gets\n"
        "`instances` instances, each from its own seed derived from `seed` and the\n"
        "point's parameter values (so a value added to a grid changes no other\n"
        "instance). The same config gives byte-identical files on every machine.\n"
        "provenance.txt records the tool, its version, commit, build type and compiler,\n"
        "the command line, the base seed, max_tries and window_delta; with config.toml,\n"
        "`mcexp regen` makes any instance again. Every job's window holds its budget\n"
        "plus window_delta (default 1), whatever deltas lists. points.csv has one row\n"
        "per grid point (planned, made, redraws, lost and why), also for points with\n"
        "no instance made.\n"
        "An instance's graph is drawn once; only its budgets are drawn again (up to\n"
        "max_tries) when they do not fit. Each point that needed redraws or lost\n"
        "instances is named on standard error; the manifest holds the counts.\n"
        "`analyses = [...]` lists the analyses `run` applies (default [\"tables\"]); an\n"
        "[[analysis]] table with `name` and `command` (an array: program, arguments with\n"
        "{instance} {m} {delta} {threads}) defines an external one. The manifest carries\n"
        "the list, so `run` needs no config.\n\n"
        "--dry-run makes only the first instance of each point (of 10000 points spread\n"
        "over a larger grid), prints the counts and an estimate of the bytes (every\n"
        "instance as large as the mean of those), and writes nothing. A grid of more\n"
        "than 100000 instances is refused without --yes.\n\n"
        "Exit status: 0 all generated (or, with --dry-run, counted); 1 bad config, a file\n"
        "that cannot be written, or a grid over 100000 instances without --yes; 2 some\n"
        "instances could not be generated in max_tries draws (each such point is named\n"
        "on standard error; the manifest lists the instances that were generated).\n\n"
        "Examples:\n"
        "  mcexp gen examples/experiment.toml --out exp --dry-run\n"
        "  mcexp gen examples/experiment.toml --out exp\n"
        "  mcexp run exp/manifest.csv --out exp/results.csv -j 2\n"
        "  mcexp plot exp/results.csv --out exp/plots\n");
    sub->callback([args]() {
        // Declared outside the try block because the report below uses it after generation has
        // succeeded.
        GenResult result;
        try {
            ExperimentConfig cfg = readConfig(args->config);
            // The cast comes before the multiplication, so the product is computed in at least 64
            // bits. 2000 points of 60 instances give 120000, over the limit; 1000 of 100 give
            // exactly 100000, which still needs no --yes.
            const long long planned = static_cast<long long>(cfg.points.size()) * cfg.instances;
            // --dry-run takes this branch whatever the size and even together with --yes. A large
            // grid without --yes comes here too, because its refusal quotes the planned counts.
            if (args->dryRun || (planned > LARGE_GRID_INSTANCES && !args->yes)) {
                const GenPlan plan = planExperiment(cfg, s_commandLine);
                // Reads like "12 points x 50", or "1 point x 50"; both the refusal and the dry
                // run's report use it.
                const std::string grid = std::to_string(plan.points) + (plan.points == 1 ? " point" : " points") +
                                         " x " + std::to_string(cfg.instances);
                const std::string counts = std::to_string(plan.instances) + " instances (" + grid + "), " +
                                           std::to_string(plan.files) + " files, about " +
                                           std::to_string(plan.bytes) + " bytes (" + roughBytes(plan.bytes) + ")";
                // stop does not return, so the report below is reached by a dry run only, also
                // when the grid is over the limit.
                if (!args->dryRun)
                    stop("gen",
                         "the config asks for " + counts + "; more than " + std::to_string(LARGE_GRID_INSTANCES) +
                             " instances are generated only with --yes (--dry-run shows the counts)",
                         Mcexp::FAILED);
                std::cout << "dry run, nothing written: " << args->out << " would get\n"
                          << "  instances: " << plan.instances << " (" << grid << ")\n"
                          << "  files:     " << plan.files
                          << " (instances/NNNNNN.txt, manifest.csv, points.csv, config.toml, provenance.txt)\n"
                          << "  bytes:     about " << plan.bytes << " (" << roughBytes(plan.bytes)
                          << "), estimated from the first instance of " << plan.sampled << " of "
                          << plan.points << (plan.points == 1 ? " point" : " points") << std::endl;
                // Leaves the callback before generateExperiment, so a dry run ends with status 0.
                return;
            }
            result = generateExperiment(cfg, args->out, s_commandLine);
        } catch (const Error& e) {
            // Errors from reading the config, planning and generating all end here with status 1,
            // before the "wrote" line can be printed.
            stop("gen", e.what(), Mcexp::FAILED);
        }
        // Printed also when some points failed: the instances that were made stay usable, and the
        // status tells the difference.
        std::cout << "wrote " << result.instances << " instances and " << IO::joinPath(args->out, "manifest.csv")
                  << std::endl;
        // Notes are for information and leave the status alone; a single entry in failures makes
        // it INCOMPLETE. Both go to standard error, apart from the summary on standard output.
        for (const std::string& n : result.notes) std::cerr << "mcexp gen: " << n << "\n";
        for (const std::string& f : result.failures) std::cerr << "mcexp gen: " << f << "\n";
        if (!result.failures.empty())
            stop("gen", std::to_string(result.failures.size()) + " point(s) incomplete", Mcexp::INCOMPLETE);
    });
}

// The callback makes the whole instance in memory first and then writes it, either to standard
// output or, after checking the target against the inputs, to the --out file.
void addRegenCommand(CLI::App& app) {
    struct Args {
        std::string manifest, out;
        long long index = 0;
    };
    // Shared with the callback for the same reason as in addGenCommand: the parse fills the fields
    // after this function has returned.
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("regen", "Make one instance of a manifest again from the config copy beside it");
    sub->add_option("MANIFEST", args->manifest, "manifest.csv written by mcexp gen (config.toml beside it)")
        ->required();
    sub->add_option("INDEX", args->index, "the instance's index (the manifest's first column)")->required();
    sub->add_option("--out", args->out, "write the instance to this file (default: standard output)");
    sub->footer(
        "The instance is made from config.toml in the manifest's folder and the row's\n"
        "point, replica and seed; it is byte for byte the file gen wrote. A config that\n"
        "is not the one that made the manifest is refused, and so is a graph file of a\n"
        "file shape whose content changed since gen (its hash is not the row's).\n\n"
        "Exit status: 0 written; 1 unreadable manifest or config, no such index, a config\n"
        "that does not fit the manifest, or a file that cannot be written; 4 out of\n"
        "memory or an unexpected library error.\n\n"
        "Examples:\n"
        "  mcexp regen exp/manifest.csv 17 > again.txt\n"
        "  mcexp regen exp/manifest.csv 17 --out again.txt\n");
    sub->callback([args]() {
        try {
            // An Error here, such as for an index that is not in the manifest, comes before any
            // output, so standard output stays empty and an existing --out file keeps its content.
            std::string text = regenerateInstance(args->manifest, args->index);
            if (args->out.empty()) {
                // The flush pushes buffered text out, so that a full disk shows in the stream's
                // state and the next test sees it; without it the command could end with 0 and a
                // cut instance.
                std::cout << text << std::flush;
                if (!std::cout) stop("regen", "cannot write to standard output", Mcexp::FAILED);
            } else {
                // Never over the manifest, its config or an instance: a
                // wrong index would overwrite the file it came from.
                const Manifest m = readManifest(args->manifest);
                std::vector<std::string> inputs = {args->manifest, IO::joinPath(m.folder, CONFIG_COPY)};
                // All rows are listed, not just the one asked for, since --out could name any
                // other instance of the manifest.
                for (const ManifestRow& row : m.rows) inputs.push_back(m.instancePath(row));
                // The whole list is compared before the write below; the first match ends the
                // command with nothing written.
                for (const std::string& input : inputs)
                    if (FileIdentity::sameFile(args->out, input))
                        stop("regen", "--out '" + args->out + "' is an input ('" + input +
                                          "'); regen never writes over its input",
                             Mcexp::FAILED);
                IO::writeFileAtomic(args->out, text);
            }
        } catch (const Error& e) {
            // Also catches Errors from reading the manifest again and from writing the file. The
            // refusal above is a CLI::RuntimeError and passes by.
            stop("regen", e.what(), Mcexp::FAILED);
        }
    });
}

// The subcommand takes no options, so its callback captures nothing. The list comes from
// libraryAnalyses(), so an analysis added there is printed without a change here.
void addAnalysesCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("analyses", "List the library's analyses: what each runs and decides, whether "
                                                   "it models the engine, its cost");
    sub->footer(
        "One block per analysis, by the name the config's `analyses` list, the\n"
        "results' `analysis` column and the Python module use.\n\n"
        "Exit status: 0 listed; 1 standard output cannot be written.\n");
    sub->callback([]() {
        // The order is that of the library's list. The kind has two values: an analysis not marked
        // as a schedulability test is printed as a necessary condition.
        for (const LibraryAnalysis& a : libraryAnalyses()) {
            std::cout << a.name << "\n"
                      << "  runs:    " << a.runs << "\n"
                      << "  decides: " << a.decides << "\n"
                      << "  engine:  " << (a.models_engine ? "modelled" : "not modelled") << "\n"
                      << "  kind:    " << (a.schedulability_test ? "schedulability test" : "necessary condition")
                      << "\n"
                      << "  cost:    " << a.cost << "\n";
        }
        // Tested once after the loop: a failed write leaves the stream in a failed state, and the
        // flush brings out an error still hidden by buffering.
        std::cout << std::flush;
        if (!std::cout) stop("analyses", "cannot write to standard output", Mcexp::FAILED);
    });
}

int runCommandLine(CLI::App& app, int argc, char** argv) {
    // The name is fixed and argv[0] is skipped, so the record does not depend on the path the
    // program was started by.
    s_commandLine = "mcexp";
    // The arguments gen, "my grid.toml", --out and exp give: mcexp gen 'my grid.toml' --out exp.
    // The result can be pasted into a shell.
    for (int i = 1; i < argc; ++i) s_commandLine += " " + shellQuoted(argv[i]);
    try {
        // The subcommand's callback runs inside this call, so s_commandLine must be complete
        // before it. Exceptions that are not a ParseError, such as std::bad_alloc, leave this
        // function for the caller.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help or the usage message; for a RuntimeError it prints nothing and returns
        // the status that was thrown.
        int status = app.exit(e);
        // A status thrown by a subcommand passes unchanged, for example 2 for INCOMPLETE, and so
        // does the 0 of --help. CLI11's own codes for usage errors, which are over 100, become
        // FAILED, so callers see just the statuses of exit_status.h.
        if (e.get_name() == "RuntimeError" || status == 0) return status;
        return Mcexp::FAILED;
    }
    return Mcexp::OK;
}

}  // namespace Experiment
