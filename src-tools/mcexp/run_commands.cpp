/*
 * Registers the run and merge subcommands and turns the outcomes of runExperiment and mergeResults
 * into exit statuses. CLI11 fills the shared option objects during the parse; the callback then
 * adds the message sink, and for run the progress sink, and starts the work. An outcome other than
 * success leaves the callback as a CLI::RuntimeError carrying the status. commandInput works apart
 * from this: it reads the parsed app back to name the subcommand and its input.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "commands.h"
#include "exit_status.h"
#include "progress.h"

#include "experiment/limits.h"
#include "experiment/merge.h"
#include "experiment/runner.h"

namespace Experiment {

namespace {

// An outcome without a case of its own gives FAILED, so one added to the library later cannot pass
// for success before it is mapped here.
int runExitStatus(int outcome) {
    switch (outcome) {
        case RUN_OK:
            return Mcexp::OK;
        case RUN_ERROR_ROWS:
            return Mcexp::INCOMPLETE;
        case RUN_INTERRUPTED:
            return Mcexp::INTERRUPTED;
        case RUN_BUSY:
            return Mcexp::BUSY;
        default:
            return Mcexp::FAILED;
    }
}

// A sink printing each message on standard error after `prefix`.
NoteSink printedAfter(const char* prefix) {
    // Captures the pointer, not the text, so the prefix must outlive the sink; both callers pass
    // string literals.
    return [prefix](const std::string& text) { std::fprintf(stderr, "%s%s\n", prefix, text.c_str()); };
}

}  // namespace

void addRunCommand(CLI::App& app) {
    // The options live on the heap because CLI11 writes into them during the parse, after this
    // function has returned; the callback's copies of the pointers keep them alive.
    auto opts = std::make_shared<RunOptions>();
    // The help text of --progress-every states this default as well; change both together.
    auto progressEvery = std::make_shared<double>(5);
    // Kept as text and parsed in the callback, where a bad value can be reported with parseShard's
    // own message. Empty stands for not given.
    auto shard = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("run", "Analyse every instance of a manifest for each processor count, "
                                              "engine time and analysis it lists; one CSV row per run");
    cmd->add_option("manifest", opts->manifest, "manifest.csv written by mcexp gen")->required();
    cmd->add_option("--out", opts->out, "results file (CSV)")->required();
    cmd->add_option("-j,--jobs", opts->jobs,
                    "worker processes (default: the processors this process may use: its CPU affinity, or "
                    "SLURM_CPUS_PER_TASK when that is lower)")
        ->check(CLI::Range(0, MAX_WORKERS));
    cmd->add_option("--threads", opts->threads,
                    "analysis threads per worker, at most the processors allowed divided by the workers (default: "
                    "that share, at least 1); the rows do not depend on it")
        ->check(CLI::Range(0, MAX_WORKERS));
    // The range of --timeout is checked by the run, which names the limit.
    cmd->add_option("--timeout", opts->timeout, "wall-clock seconds per row, at most 10000000; a row over it is "
                                                "recorded as a timeout and the run goes on (default: no limit)");
    cmd->add_flag("--resume", opts->resume, "continue the rows of an existing results file (an empty or missing "
                                           "file starts afresh)");
    cmd->add_flag("--retry-failed", opts->retry_failed,
                  "run again the rows of an existing results file whose status is error or timeout (and any "
                  "missing row), e.g. with a larger --timeout; the other rows stay as they are");
    cmd->add_flag("--force", opts->force, "replace an existing results file");
    cmd->add_option("--shard", *shard, "run only shard K of N (K = 0..N-1, split by expected cost); default: "
                                       "from SLURM_ARRAY_TASK_ID/SLURM_ARRAY_TASK_COUNT when set, else 0/1");
    cmd->add_option("--progress-every", *progressEvery,
                    "seconds between progress lines when standard error is not a terminal (default 5, at most 86400)")
        ->check(CLI::Range(0.001, 86400.0));
    cmd->footer(
        "Rows: the manifest's columns (without processors, deltas, analyses), then m, delta, analysis, n_jobs,\n"
        "n_arcs, load_engine, load_lo, load_hi, load_engine_mix, load_mix, sched, deciding, lo_table, hi_table,\n"
        "status, message, cpu_s, peak_kib, timed_out; in manifest order, then processor count, engine time and\n"
        "analysis in the manifest's order, whatever -j and --threads are. sched is the analysis's verdict;\n"
        "deciding is filled by check, tables and the edf mixed-criticality checks, lo_table and hi_table by\n"
        "check and tables. Analyses (config key 'analyses'; default tables; `mcexp analyses` lists each with\n"
        "what it models): tables (check, and both time tables with engine access), check (mcplan's),\n"
        "load_bound, edf[_ds][_md][_2t]\n"
        "(Sched::EDF::run_Drop on the instance as read), edf[_ds][_md]_allhi (Sched::EDF::run), and external\n"
        "commands (exit status 0 schedulable, 1 not, else an error row; same --timeout).\n"
        "Workers x threads stays within the processors allowed (affinity, SLURM_CPUS_PER_TASK); an external\n"
        "command runs in its worker's place. The run names its counts on standard error when it starts.\n"
        "The results file may not be the manifest or an instance; a symbolic link is written through to its\n"
        "target (with the .meta and .lock files beside the target). One run or merge at a time per results file.\n"
        "Exit status: 0 all rows written; 2 all rows written, some are error rows; 1 bad input or options, or\n"
        "the finished file is not every row of the shard once; 5 another run or merge writes the results file;\n"
        "4 out of memory or an unexpected library error; 130 interrupted (continue with --resume).\n\n"
        "Examples:\n"
        "  mcexp run exp/manifest.csv --out exp/results.csv -j 2 --timeout 60\n"
        "  mcexp run exp/manifest.csv --out exp/results.csv --resume\n"
        "  mcexp run exp/manifest.csv --out exp/results.csv --retry-failed --timeout 600\n"
        "  mcexp run exp/manifest.csv --out exp/results-1.csv --shard 1/4\n");
    cmd->callback([opts, shard, progressEvery]() {
        // Without --shard the options keep their defaults and shard_given is not set here, which
        // is how the run can tell an explicit 0/1 from no choice.
        if (!shard->empty()) {
            std::string error;
            if (!parseShard(*shard, &opts->shard, &error)) {
                // Printed here because CLI11 prints nothing for a RuntimeError. The throw comes
                // before runExperiment, so a bad shard starts no work.
                std::fprintf(stderr, "mcexp run: %s\n", error.c_str());
                throw CLI::RuntimeError(Mcexp::FAILED);
            }
            opts->shard_given = true;
        }
        // Both sinks have to be in place before runExperiment is called below.
        opts->note = printedAfter("mcexp run: ");
        // The bar (or plain lines) starts from the rows a resumed file holds.
        auto bar = std::make_shared<std::unique_ptr<Progress>>();
        // The bar sits in a unique_ptr inside a shared_ptr: a lambda holding the unique_ptr itself
        // could not be copied, and this way copies of the sink share one bar. The lambda must not
        // capture opts, which owns it; that cycle would keep both alive for good.
        opts->progress = [bar, progressEvery](long long done, long long total, bool final) {
            // Made at the first call, when the total is known. The done count of that call becomes
            // the base of the rate: if it says 40, a later 100 counts as 60 new rows.
            if (!*bar) bar->reset(new Progress(stderr, total, done, *progressEvery));
            if (final)
                (*bar)->finish(done);
            else
                (*bar)->update(done);
        };
        // Returns when the run has ended or was refused. Success falls through to a normal return,
        // which runCommandLine reports as 0; other statuses travel in the exception.
        int status = runExitStatus(runExperiment(*opts));
        if (status != Mcexp::OK) throw CLI::RuntimeError(status);
    });
}

// The callback prints nothing of its own on failure: the reasons come through the note sink, and
// the exception carries just the status.
void addMergeCommand(CLI::App& app) {
    auto opts = std::make_shared<MergeOptions>();
    CLI::App* cmd = app.add_subcommand("merge", "Merge the results files of the shards of one manifest into one, in "
                                                "the order of a single run");
    cmd->add_option("shards", opts->inputs, "results files of the shards")->required();
    cmd->add_option("--out", opts->out, "merged results file")->required();
    cmd->add_option("--manifest", opts->manifest,
                    "also check every row against this manifest (needed for files without their .meta file)");
    cmd->footer(
        "Refuses, naming the file and row: half-written files or unfinished runs, files of different manifests or\n"
        "splits, duplicated or missing rows, an --out that is one of the inputs. Exit status 0 merged, 1 refused,\n"
        "4 out of memory or an unexpected library error, 5 another run or merge writes the output.\n\n"
        "Example:\n"
        "  mcexp merge exp/results-*.csv --out exp/results.csv\n");
    // Runs inside the parse, once the required shards and --out have been read.
    cmd->callback([opts]() {
        opts->note = printedAfter("mcexp merge: ");
        int outcome = mergeResults(*opts);
        // Busy is told apart from a refusal, since the same command may succeed later, while
        // refused inputs stay refused until they change. Outcomes other than these two and success
        // end as FAILED.
        if (outcome == MERGE_BUSY) throw CLI::RuntimeError(Mcexp::BUSY);
        if (outcome != MERGE_OK) throw CLI::RuntimeError(Mcexp::FAILED);
    });
}

// For "mcexp regen exp/manifest.csv 17 --out a.txt" this gives "regen exp/manifest.csv 17". It
// uses the raw strings CLI11 stored, so it also works when the subcommand ended in an exception.
std::string commandInput(const CLI::App& app) {
    std::string text;
    // Called without a filter, get_subcommands lists the subcommands found on the command line,
    // not all the registered ones.
    for (const CLI::App* sub : app.get_subcommands()) {
        // Assigns and does not append, so with several subcommands the last one is named.
        text = sub->get_name();
        // The filter keeps positional arguments, so named options such as --out do not appear. An
        // argument with several values, like merge's shards, adds them one after another.
        for (const CLI::Option* o : sub->get_options([](const CLI::Option* opt) { return opt->get_positional(); }))
            for (const std::string& value : o->results()) text += " " + value;
    }
    // Empty when the parse stopped before it met a subcommand; the caller still gets text it can
    // print.
    return text.empty() ? std::string("(no subcommand)") : text;
}

}  // namespace Experiment
