// Exit statuses of mctable (also listed in its manual page and in the text
// that ends each --help).
#pragma once

#include "check.h"

namespace Mctable {

constexpr int OK = 0;
constexpr int USAGE_OR_INPUT = 1;   // usage error, unreadable or malformed input
constexpr int NOT_SCHEDULABLE = 2;  // export: nothing written
constexpr int FAILED_CHECK = 3;     // invalid instance content, an engine time that does not fit (the check reports it)
constexpr int WRITE_FAILED = 4;     // export: the output could not be written
constexpr int TABLE_INVALID = 5;    // verify: the table breaks a rule; verify-run: the run breaks a rule
constexpr int NOT_GENERATED = 6;    // export: written, but a table was not generated
constexpr int NO_RESOURCES = 7;     // out of memory, or an error from a library; one line names the input
constexpr int PARTIAL_TABLE = 8;    // verify: a partial table whose intervals keep the rules (never valid);
                                    // verify-run: an interrupted run whose records keep the rules

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "failed checks end the program with this status");

constexpr const char* STATUS_TEXT =
    "Exit status: 0 done (export) or valid (verify); 1 usage error, unreadable or malformed input;\n"
    "2 export: instance not schedulable, nothing written (partial tables written with --partial);\n"
    "3 failed check (invalid instance content, or an engine time that does not fit); 4 export: output\n"
    "could not be written; 5 verify: the table breaks a rule; 6 export: written, but a table was not\n"
    "generated (written partial with --partial); 7 out of memory or an unexpected library error (one\n"
    "line names the input); 8 verify: partial tables that keep the rules up to their miss.\n"
    "verify-run: 0 the run keeps the rules, 5 it breaks one, 8 an interrupted run that keeps them.";

}  // namespace Mctable
