// Exit statuses of mcrun (also listed in its manual page and at the end of --help).
#pragma once

#include "check.h"

namespace Mcrun {

constexpr int OK = 0;
constexpr int USAGE_OR_INPUT = 1;  // usage error, unreadable or malformed input, an overrun that cannot be
constexpr int FAILED_CHECK = 3;    // invalid instance content (the check reports it)
constexpr int WRITE_FAILED = 4;    // the run file could not be written
constexpr int TABLE_REFUSED = 5;   // the table breaks a rule, is partial or was not generated: nothing ran
constexpr int NO_RESOURCES = 7;    // out of memory, a thread that cannot be started, an unexpected library error
constexpr int INTERRUPTED = 8;     // stopped by Ctrl-C (or SIGTERM): what was recorded is written
constexpr int OVERLAP = 9;         // the engine's claim met another holder: the run file lists where

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "failed checks end the program with this status");

constexpr const char* STATUS_TEXT =
    "Exit status: 0 ran, run file written; 1 usage error, unreadable or malformed input, or an overrun\n"
    "that cannot be; 3 failed check (invalid instance content); 4 the run file could not be written;\n"
    "5 the table breaks a rule, is partial or was not generated (nothing ran); 7 out of memory, a thread\n"
    "that cannot be started or an unexpected library error; 8 stopped by Ctrl-C, what was recorded is\n"
    "written; 9 the engine was found held by two jobs at once (the run file lists where).";

}  // namespace Mcrun
