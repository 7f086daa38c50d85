// Exit statuses of mcgraph (also listed in its manual page and in the text
// that ends each --help).
#pragma once

#include "check.h"

namespace Mcgraph {

constexpr int OK = 0;
constexpr int USAGE_OR_UNREADABLE = 1;  // usage error, a file that cannot be opened or read
constexpr int MALFORMED = 2;            // a graph file with a fault (named with its place), or one that maps to no valid instance
constexpr int FAILED_CHECK = 3;         // an invalid instance file (the check reports it), as in every program
constexpr int WRITE_FAILED = 4;         // an output could not be written; no partial file is left
constexpr int NO_RESOURCES = 5;         // memory exhausted (or another error from below): one line naming the input

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "a failed check ends every program with this status");

constexpr const char* STATUS_TEXT =
    "Exit status: 0 done; 1 usage error or a file that cannot be read; 2 a fault in the graph file\n"
    "(named with its place) or a graph that gives no valid instance; 3 failed check (an invalid\n"
    "instance file); 4 an output could not be written; 5 out of memory (one line naming the input).";

}  // namespace Mcgraph
