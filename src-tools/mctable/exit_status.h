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
constexpr int TABLE_INVALID = 5;    // verify: the table breaks a rule
constexpr int NOT_GENERATED = 6;    // export: written, but a table was not generated

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "failed checks end the program with this status");

constexpr const char* STATUS_TEXT =
    "Exit status: 0 done (export) or valid (verify); 1 usage error, unreadable or malformed input;\n"
    "2 export: instance not schedulable, nothing written; 3 failed check (invalid instance content,\n"
    "or an engine time that does not fit); 4 export: output could not be written; 5 verify: the\n"
    "table breaks a rule; 6 export: written, but a table was not generated.";

}  // namespace Mctable
