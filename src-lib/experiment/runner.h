// The batch runner: every result row of a manifest (or of one shard of it),
// analysed by worker processes, written to one results file.
//
// Workers are processes forked from the runner, each analysing one instance's
// rows at a time. A process per worker, not a thread: a row that runs past
// its time limit is stopped by killing its worker, and a row whose analysis
// ends the process in any way (a crash, an exit outside the check mechanism)
// costs that row, not the run; a new worker takes the remaining rows. Failed
// checks are caught inside the worker and become error rows.
//
// Nothing is lost: each row goes to the results file with one write as soon
// as it is complete, so the file always consists of whole rows (at most the
// last line is cut short by a crash of the machine). Rows arrive in the order
// they complete; when all are done the file is rewritten in the fixed order
// (temporary file, then rename) unless it is in that order already. With
// `resume`, the rows of an existing file are checked against the manifest and
// kept, a cut-short last line is dropped, and only the missing rows are run.
#pragma once

#include <string>

#include "manifest.h"
#include "shard.h"

namespace Experiment {

struct RunOptions {
    std::string manifest;
    std::string out;
    int jobs = 0;             // worker processes; 0: the processors this process may use
    double timeout = 0;       // wall-clock seconds per row; 0: none
    bool resume = false;      // continue an existing results file
    bool force = false;       // replace an existing results file
    bool shard_given = false;
    Shard shard;              // used when shard_given; else the Slurm array's, else 0/1
    double progress_interval = 5;  // seconds between plain progress lines
};

// How a run ended (mcexp turns it into its exit status).
enum RunOutcome : int {
    RUN_OK,           // every row written, none an error row
    RUN_FAILED,       // bad manifest, options or results file; cannot write
    RUN_ERROR_ROWS,   // every row written, some are error rows
    RUN_INTERRUPTED,  // stopped by SIGINT or SIGTERM; resumable
};

// Runs the experiment and gives its RunOutcome; messages go to standard
// error, prefixed "mcexp run: ".
int runExperiment(const RunOptions& options);

// Rewrites a results file in the fixed order when it is not in it; false with
// `error` when a row does not belong to the manifest.
bool putInFixedOrder(const std::string& path, const Manifest& manifest, std::string* error);

// The processors this process may run on.
int availableProcessors();

}  // namespace Experiment
