// mcexp plot and mcexp summary: the acceptance aggregates of a results table
// as charts and as a table, with the same options for what is aggregated;
// mcexp compare: two analyses of the table paired run by run.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

#include "commands.h"
#include "exit_status.h"

#include "experiment/aggregate.h"
#include "experiment/compare.h"
#include "experiment/plot.h"
#include "io/file_identity.h"
#include "io/files.h"

namespace Experiment {

namespace {

// What both subcommands aggregate.
struct ChartArgs {
    // Names the input in the error messages and partial notes as well as being the path that is
    // read.
    std::string results;
    // CLI11 writes the group-by, x, analyses and require-tables values straight into this member
    // through the references taken in addAggregateOptions. Its `lost` field is not bound to an
    // option; options() fills it on a copy.
    AggregateOptions aggregate;
    bool partial = false;
    // Kept as text because the option is checked against words; options() turns it into the enum.
    // The initial value is also the default shown in the help.
    std::string lost = "excluded";
    std::string points;

    // The options as aggregate() takes them.
    AggregateOptions options() const {
        // Works on a copy, so the parsed arguments stay as the command line left them and the
        // method can be const. Call it after parsing: before that it would return the defaults.
        AggregateOptions o = aggregate;
        // Any text other than "rejected" counts as excluded, which is enough because the IsMember
        // check on --lost lets just these two words through. With 30 accepted, 10 rejected and 10
        // lost instances, excluded gives 30 / 40 = 0.75 and rejected gives 30 / 50 = 0.6.
        o.lost = lost == "rejected" ? LostInstances::REJECTED : LostInstances::EXCLUDED;
        return o;
    }
};

// Registers options without reading any value: CLI11 keeps references to the fields of `args` and
// fills them when the command line is parsed. `args` must therefore outlive this call and stay at
// the same address until parsing is over. capture_default_str() copies the field's present value
// into the help, so defaults have to be in place before this call.
void addAggregateOptions(CLI::App* sub, ChartArgs& args) {
    sub->add_option("RESULTS", args.results, "Results table written by mcexp run or merge")->required();
    sub->add_option("--group-by", args.aggregate.groupBy,
                    "Column whose values split the instances into groups (a panel row each), e.g. shape, jobs, "
                    "hi_share, layers")
        ->capture_default_str();
    sub->add_option("--x", args.aggregate.x,
                    "x axis: utilisation_per_processor (utilisation / m), or a numeric column: jobs, n_jobs, "
                    "arc_probability, delta, hi_share, utilisation, m, ...")
        ->capture_default_str();
    // The delimiter splits one argument such as check,load_bound into two entries, and their order
    // is kept in the vector.
    sub->add_option("--analyses", args.aggregate.analyses,
                    "Analyses to show, comma-separated, in this order (default: all, and load_bound)")
        ->delimiter(',');
    sub->add_flag("--require-tables", args.aggregate.requireTables,
                  "A schedulable row that has time tables (every check row) counts as accepted only when both its "
                  "LO and HI* tables were generated");
    // The membership check runs during parsing, so a misspelt word ends the command before its
    // callback starts and never reaches options().
    sub->add_option("--lost", args.lost,
                    "Instances planned but not generated: excluded (the ratio is P(accept | generated)) or "
                    "rejected (counted as rejections: P(accept) over the instances planned)")
        ->check(CLI::IsMember({"excluded", "rejected"}))
        ->capture_default_str();
    sub->add_option("--points", args.points,
                    "The grid points' record of mcexp gen (default: points.csv beside the manifest the results' "
                    ".meta names)");
    sub->add_flag("--partial", args.partial,
                  "Use a table that is not known to be complete (a run not finished, one shard, rows missing, no "
                  ".meta)");
}

// Ends a subcommand from inside its callback. The message is printed here because
// CLI::RuntimeError serves to carry the exit status; the exception then leaves through CLI11's
// parse call. Being noreturn, it lets callers use, after their try block, results that were
// assigned inside it.
[[noreturn]] void fail(const std::string& sub, const std::string& message) {
    std::cerr << "mcexp " << sub << ": " << message << std::endl;
    throw CLI::RuntimeError(Mcexp::FAILED);
}

// Where a command that prints a table puts it.
struct TableOutput {
    // Compared with "markdown" by the callbacks; the other permitted word, csv, is the fallback
    // branch.
    std::string format = "csv";
    // A lone "-" is the marker for standard output that writeTable tests for, so a file of that
    // name has to be given as ./-.
    std::string out = "-";
};

// Binds by reference like addAggregateOptions, with the same demand on the lifetime of `o`.
void addTableOutputOptions(CLI::App* sub, TableOutput& o) {
    sub->add_option("--format", o.format, "csv or markdown")
        ->check(CLI::IsMember({"csv", "markdown"}))
        ->capture_default_str();
    sub->add_option("--out", o.out, "Write the table to this file (whole, then renamed into place); - for "
                                    "standard output")
        ->capture_default_str();
}

// Writes the table into --out (never over the results file it was made
// from) or, with "-", to standard output; Error when it cannot.
void writeTable(const std::string& sub, const TableOutput& o, const std::string& results, const std::string& text) {
    // The marker is handled before the identity check, since "-" is not a path to compare.
    if (o.out == "-") {
        // The flush comes before the stream is tested: without it a short table could still sit in
        // the buffer, and a full disk or closed output would go unnoticed while the command
        // reported success.
        std::cout << text << std::flush;
        if (!std::cout) throw Error("cannot write to standard output");
        return;
    }
    // Has to come before the write, which would otherwise replace the very table the text was
    // computed from. It asks about the files rather than comparing the two path strings, as one
    // file can be spelt in several ways.
    if (FileIdentity::sameFile(o.out, results))
        throw Error("--out '" + o.out + "' is the results file; " + sub + " never writes over its input");
    IO::writeFileAtomic(o.out, text);
}

// Common first part of the plot and summary footers; each command appends its own output format,
// exit statuses and examples. A change in how the aggregates are computed has to be carried into
// this text, as users read the formulas here.
const char* const AGGREGATES_HELP =
    "Per analysis, group value, engine time, processor count m and x value: the\n"
    "instances planned (the manifest's `planned` where it has one, else those found),\n"
    "made and lost (not generated), and found, accepted, rejected, timed out and\n"
    "failed. Every grid point is shown, also one whose instances were all lost\n"
    "(from points.csv beside the manifest, or --points). Acceptance ratio =\n"
    "accepted / (accepted + rejected), P(accept | generated), with its Wilson 95%\n"
    "interval (z = 1.959964); with --lost rejected the lost instances count as\n"
    "rejections: P(accept) over the instances planned. Timeouts and errors are\n"
    "counted apart, never as rejections. Weighted schedulability per\n"
    "analysis, group, engine time and m: sum(U_i x accepted_i) / sum(U_i) over the\n"
    "rows with a verdict, U_i = utilisation / m. Unless the table holds an analysis\n"
    "named load_bound, one is derived from the loads (load_engine <= 1 and\n"
    "load_lo - load_engine <= m, necessary conditions; see the manual). A table\n"
    "without an analysis column is read as analysis `check`. Rows without a value\n"
    "of the x column are left out and counted on standard error.\n";

}  // namespace

// Runs in two phases: this function declares the options and returns, and the callback does the
// work once CLI11 has parsed the subcommand. Nothing may read the arguments in the first phase.
void addPlotCommand(CLI::App& app) {
    // Deriving from ChartArgs lets the same object be passed to addAggregateOptions. `out` is a
    // folder here and is required, so TableOutput with its "-" default is not used.
    struct Args : ChartArgs {
        std::string out;
    };
    // Shared ownership keeps the arguments alive after this function returns: the callback
    // captures the pointer by value, and the references held by the options point into the same
    // object.
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand(
        "plot", "Draw acceptance-ratio charts with Wilson intervals per analysis and group (PDF, SVG, PNG)");
    addAggregateOptions(sub, *args);
    sub->add_option("--out", args->out, "Output folder for the charts and their .gp and .dat files")->required();
    sub->footer(std::string(AGGREGATES_HELP) +
                "\n"
                "Writes acceptance_delta<D> per engine time D (acceptance without the suffix when --x\n"
                "is delta): a grid of panels, one row per group value, one column per m (one\n"
                "panel per group when --x is m); in each panel one curve per analysis with\n"
                "Wilson error bars, its weighted schedulability (W) in the key, and the number\n"
                "of instances at each x along the bottom (found/planned in red when fewer were\n"
                "found). A point whose ratio rests on fewer instances than planned is circled.\n"
                "failures_delta<D>: counts of timeouts and errors, when there are any.\n"
                "analysis_time: cpu_s against n_jobs of the rows with status ok, per analysis.\n"
                "Each chart as .pdf, .svg and .png (a format whose gnuplot terminal is missing\n"
                "is skipped and named), beside its gnuplot script (.gp) and data (.dat).\n"
                "A table is charted only when its .meta shows a finished run with all its rows\n"
                "(or a merge of all shards); otherwise give --partial. A run that appears twice\n"
                "is always refused.\n\n"
                "Exit status: 0 charts written; 1 unreadable, malformed or incomplete table (without\n"
                "--partial), bad options, or gnuplot failure; 4 out of memory or an unexpected\n"
                "library error.\n\n"
                "Examples:\n"
                "  mcexp plot exp/results.csv --out exp/plots\n"
                "  mcexp plot exp/results.csv --out exp/plots-jobs --x jobs --group-by shape\n"
                "  mcexp plot exp/results.csv --out exp/plots-tables --require-tables --analyses check\n");
    // The capture must stay by value; a captured reference to the local pointer would dangle by
    // the time of parsing.
    sub->callback([args]() {
        // Declared outside the try block so that the listing below runs after success alone; on an
        // Error, fail() leaves the callback first.
        PlotOutput out;
        try {
            PlotOptions options;
            options.aggregate = args->options();
            options.partial = args->partial;
            options.pointsPath = args->points;
            out = plotResults(args->results, args->out, options);
        } catch (const Error& e) {
            fail("plot", e.what());
        }
        // Chart paths go to standard output, one per line, and remarks to standard error, so a
        // script can read the list of files undisturbed.
        for (const std::string& file : out.files) std::cout << file << "\n";
        for (const std::string& note : out.notes) std::cerr << "mcexp plot: " << note << "\n";
    });
}

void addSummaryCommand(CLI::App& app) {
    // One object serves both option helpers, each binding to its own base part, and is later
    // handed to writeTable as a TableOutput.
    struct Args : ChartArgs, TableOutput {};
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand(
        "summary", "Print the acceptance aggregates of a results table (what plot draws) as CSV or Markdown");
    addAggregateOptions(sub, *args);
    addTableOutputOptions(sub, *args);
    sub->footer(std::string(AGGREGATES_HELP) +
                "\n"
                "One line per point, the analyses of a point together: analysis, the group-by\n"
                "column, delta, m, the x column (left out when it is m or delta), planned,\n"
                "made, lost, found, accepted, rejected, timeouts, errors, ratio_of (what the\n"
                "ratio is: P(accept | generated) or P(accept)), ratio, wilson_low, wilson_high,\n"
                "weighted_schedulability; a ratio without rows with a verdict is empty.\n"
                "The Markdown table follows a list naming the results, the build that wrote\n"
                "their rows and the run's options (from its .meta), and the build of this\n"
                "summary; the CSV is the table alone.\n"
                "The same completeness rules as plot (--partial).\n\n"
                "Exit status: 0 written; 1 unreadable, malformed or incomplete table (without\n"
                "--partial), bad options, an --out that cannot be written or is the results file;\n"
                "4 out of memory or an unexpected library error.\n\n"
                "Examples:\n"
                "  mcexp summary exp/results.csv\n"
                "  mcexp summary exp/results.csv --format markdown --analyses check,load_bound\n"
                "  mcexp summary exp/results.csv --x jobs --out exp/by-jobs.csv\n");
    // Reads, aggregates, formats and writes in that order, with the table written last. An Error
    // in an earlier step thus leaves an existing --out file untouched.
    sub->callback([args]() {
        std::string text;
        std::string note;
        long long withoutX = 0;
        // These copies outlive the table and the aggregates, which are destroyed at the end of the
        // try block, so the remarks can be printed after the write has succeeded.
        std::vector<std::string> notes;
        try {
            const ChartTable table = readChartTable(args->results, args->partial);
            // The record is optional; without one, aggregate() gets a null pointer. The pointer
            // refers into this local, so the record must stay in scope during that call.
            const std::optional<IO::CsvTable> record = readPointsRecord(args->results, args->points);
            const Aggregates a = aggregate(table.table, args->options(), record ? &*record : nullptr);
            notes = pointsNotes(a);
            // The provenance list is put before the Markdown table alone, which keeps the CSV
            // readable by programs from its first line.
            text = args->format == "markdown" ? summaryProvenance(table) + summaryMarkdown(a) : summaryCsv(a);
            note = table.partialNote;
            withoutX = a.rowsWithoutX;
            writeTable("summary", *args, args->results, text);
        } catch (const Error& e) {
            fail("summary", e.what());
        }
        // The note follows the file name with no separator added here, so its text has to bring
        // its own.
        if (!note.empty()) std::cerr << "mcexp summary: " << args->results << note << "\n";
        if (withoutX)
            std::cerr << "mcexp summary: " << withoutX << " rows without a value of '" << args->aggregate.x
                      << "' are left out\n";
        for (const std::string& n : notes) std::cerr << "mcexp summary: " << n << "\n";
    });
}

void addCompareCommand(CLI::App& app) {
    // Has its own results and partial fields instead of ChartArgs, because pairing runs needs no x
    // axis, grid points or treatment of lost instances.
    struct Args : TableOutput {
        std::string results;
        std::vector<std::string> analyses;
        std::string by = "point";
        bool partial = false;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand(
        "compare", "Pair two analyses run by run: both accept, only one, both reject, with the exact McNemar test");
    sub->add_option("RESULTS", args->results, "Results table written by mcexp run or merge")->required();
    // required() and expected(2) together guarantee two entries after the split at the comma, and
    // the callback indexes [0] and [1] relying on that. The first name is A and the second B in
    // the output.
    sub->add_option("--analyses", args->analyses, "The two analyses A,B to compare")
        ->delimiter(',')
        ->required()
        ->expected(2);
    sub->add_option("--by", args->by, "Column whose values group the pairs (with delta and m), e.g. point, "
                                      "utilisation, shape")
        ->capture_default_str();
    addTableOutputOptions(sub, *args);
    sub->add_flag("--partial", args->partial, "Use a table that is not known to be complete");
    // Worked example of the p-value: with only A = 5 and only B = 1, X ~ Bin(6, 1/2) and P(X <= 1)
    // = 7 / 64, so p = 14 / 64 = 0.21875. With 3 and 3 the doubled sum is 84 / 64, which is why
    // the formula is capped at 1.
    sub->footer(
        "A pair is one run (index, m, delta) that both analyses decided (status ok).\n"
        "Per group (the --by value, delta and m) and overall (\"all\"): pairs, both accept,\n"
        "only A, only B, both reject (neither), unpaired runs (a timeout, an error or a\n"
        "missing row of either), and the exact McNemar p-value: two-sided binomial on the\n"
        "discordant pairs, min(1, 2 P(X <= min(only A, only B))), X ~ Bin(only A + only B,\n"
        "1/2); 1 without discordant pairs. The same completeness rules as plot.\n\n"
        "Exit status: 0 written; 1 unreadable, malformed or incomplete table, an analysis\n"
        "it does not hold, bad options; 4 out of memory or an unexpected library error.\n\n"
        "Examples:\n"
        "  mcexp compare exp/results.csv --analyses tables,edf_ds\n"
        "  mcexp compare exp/results.csv --analyses tables,check --by utilisation --format markdown\n");
    sub->callback([args]() {
        std::string text, note;
        try {
            const ChartTable table = readChartTable(args->results, args->partial);
            // Copied out because the table ends with the try block, while the note is printed
            // after it.
            note = table.partialNote;
            const Comparison c = compareAnalyses(table.table, args->analyses[0], args->analyses[1], args->by);
            text = args->format == "markdown" ? comparisonMarkdown(c) : comparisonCsv(c);
            // Last step of the try block, so a refused or failed write is reported by fail() and
            // the partial note is not printed.
            writeTable("compare", *args, args->results, text);
        } catch (const Error& e) {
            fail("compare", e.what());
        }
        if (!note.empty()) std::cerr << "mcexp compare: " << args->results << note << "\n";
    });
}

}  // namespace Experiment
