// The batch runner: every result row of a manifest (or of one shard of it),
// analysed by worker processes, written to one results file.
//
// Workers are the processes of a WorkerPool (worker_pool.h), each analysing
// one instance's rows at a time and sending each row's record as a
// RunMessage. A row that runs past its time limit is stopped by killing its
// worker, and a row whose analysis ends the process in any way (a crash, an
// exit outside the check mechanism) costs that row, not the run; a new worker
// takes the remaining rows. Failed checks are caught inside the worker and
// become error rows.
//
// Nothing is lost: each row goes to the results file as soon as it is
// complete (the rows that arrive in one turn of the pool in one write), so
// the file always consists of whole rows (at most the
// last line is cut short by a crash of the machine). Rows arrive in the order
// they complete; when all are done the file is checked (every row of the
// shard once, no other) and rewritten in the fixed order (temporary file, then
// rename) unless it is in that order already. With `resume`, the rows of an
// existing file are checked against the manifest and kept
// (ResultsFile::load), a cut-short last line is dropped, and only the missing
// rows are run. With `retry_failed`, likewise, and the rows whose status is
// error or timeout are taken out of the file (rewritten whole, the metadata
// saying "not complete" first) and run again; the other rows stay byte for
// byte, and the final rewrite puts the new rows in their places.
//
// The metadata beside the results (results.h) also record what wrote the
// rows: the build, the manifest's analyses, the time limit and the workers
// and threads planned; a resumed run adds its own values to those of the rows
// it keeps, unless it has nothing left to run.
//
// One writer per results file: the run holds an exclusive lock on it
// (IO::ExclusiveLock, the file RESULTS.lock) from before it touches the file
// until it ends; a second run or merge onto the same file is refused at once.
// The results file may not be the manifest or one of its instances, and a
// results file that is a symbolic link is written through: rows, the final
// rewrite, the metadata and the lock all go to its target.
#pragma once

#include <string>

#include "manifest.h"
#include "report.h"
#include "shard.h"

namespace Experiment {

struct RunOptions {
    std::string manifest;
    std::string out;
    int jobs = 0;             // worker processes; 0: the processors this process may use
    int threads = 0;          // analysis threads per worker; 0: the processors shared among the workers
    double timeout = 0;       // wall-clock seconds per row; 0: none; at most MAX_TIMEOUT_S
    bool resume = false;      // continue an existing results file
    bool retry_failed = false;  // as resume, and run the rows whose status is error or timeout again
    bool force = false;       // replace an existing results file
    bool shard_given = false;
    Shard shard;              // used when shard_given; else the Slurm array's, else 0/1
    NoteSink note;            // what the run has to say (errors, the summary)
    ProgressSink progress;    // how far it is
};

// The largest time limit per row, in seconds (about 115 days).
constexpr double MAX_TIMEOUT_S = 1e7;

// How a run ended (mcexp turns it into its exit status).
enum RunOutcome : int {
    RUN_OK,           // every row written, none an error row
    RUN_FAILED,       // bad manifest, options or results file; cannot write
    RUN_ERROR_ROWS,   // every row written, some are error rows
    RUN_INTERRUPTED,  // stopped by SIGINT or SIGTERM; resumable
    RUN_BUSY,         // another process writes the results file; nothing done
};

// Runs the experiment and gives its RunOutcome; messages and progress go to
// the sinks of `options`.
int runExperiment(const RunOptions& options);

// Rewrites the complete results file of shard `shard` of `manifest` in the
// fixed order when it is not in it. Throws Error naming file and line when it
// is torn, a row does not belong to the manifest or appears twice
// (ResultsFile::load), a row is of another shard, or rows are missing.
void putInFixedOrder(const std::string& path, const Manifest& manifest, const Shard& shard);

// The processors this process may use: those of its affinity mask, or
// SLURM_CPUS_PER_TASK when that is a smaller positive number. At least 1.
int availableProcessors();

// How many worker processes a run starts and how many analysis threads each
// uses, for -j `jobs` and --threads `threads` (0: not given) on `allowed`
// processors. Workers: `jobs`, else `allowed`. Threads: the allowed
// processors shared among the workers (at least 1), and fewer when fewer are
// asked for; so workers x threads never exceeds `allowed` unless more
// workers than processors are asked for, and then each has one thread.
struct WorkerPlan {
    int workers = 1;
    int threads = 1;
};
WorkerPlan planWorkers(int allowed, int jobs, int threads);

}  // namespace Experiment
