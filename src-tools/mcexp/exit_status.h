// Exit statuses of mcexp (also listed in its manual page and in the --help
// of each subcommand).
#pragma once

#include "check.h"

namespace Mcexp {

constexpr int OK = 0;
constexpr int FAILED = 1;  // usage error, unreadable or invalid input, a file that cannot be written;
                           // merge: the shards were refused; plot: gnuplot failed, or
                           // the table is not known to be complete (without --partial);
                           // regen: no such index, or a config that did not make the manifest
constexpr int INCOMPLETE = 2;  // gen: some instances could not be generated, the manifest lists the others;
                               // run: every row written, some are error rows
constexpr int FAILED_CHECK = 3;  // a failed check outside a run's rows (the check reports it), as in every program
constexpr int NO_RESOURCES = 4;  // out of memory, or an unexpected error from a library; one line names the input
constexpr int BUSY = 5;          // run, merge: another mcexp run or merge writes the same results file; nothing done
constexpr int INTERRUPTED = 130;  // run: stopped by SIGINT or SIGTERM; continue with --resume

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "a failed check ends every program with this status");

}  // namespace Mcexp
