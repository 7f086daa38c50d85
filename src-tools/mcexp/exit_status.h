// Exit statuses of mcexp (also listed in its manual page and in the --help
// of each subcommand).
#pragma once

namespace Mcexp {

constexpr int OK = 0;
constexpr int FAILED = 1;  // usage error, unreadable or invalid input, a file that cannot be written;
                           // merge: the shards were refused; plot: gnuplot failed
constexpr int INCOMPLETE = 2;  // gen: some instances could not be generated, the manifest lists the others;
                               // run: every row written, some are error rows
constexpr int INTERRUPTED = 130;  // run: stopped by SIGINT or SIGTERM; continue with --resume

}  // namespace Mcexp
