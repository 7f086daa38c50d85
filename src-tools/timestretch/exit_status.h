// Exit statuses of timestretch (also listed in its manual page).
#pragma once

#include "check.h"

namespace Timestretch {

constexpr int OK = 0;
constexpr int USAGE_OR_INPUT = 1;  // usage message, an unreadable instance file
constexpr int BAD_SCALE = 2;       // a factor that is not positive, or a scaled time beyond an int; nothing written
constexpr int FAILED_CHECK = 3;    // invalid input content, an output that cannot be written (the check reports it)

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "failed checks end the program with this status");

}  // namespace Timestretch
