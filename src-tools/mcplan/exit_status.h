// Exit statuses of mcplan (also listed in its manual page).
#pragma once

#include "check.h"

namespace Mcplan {

constexpr int OK = 0;            // also for an instance that is not schedulable, and for time tables not generated
constexpr int USAGE_OR_INPUT = 1;  // usage message, an unreadable instance file, fewer than 1 processor
constexpr int FAILED_CHECK = 3;  // invalid input content or an internal inconsistency (the check reports it)
constexpr int OUTPUT_FAILED = 4;  // a chart script, a text dump or the folder of the dumps could not be written

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "failed checks end the program with this status");

}  // namespace Mcplan
