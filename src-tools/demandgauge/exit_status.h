// Exit statuses of demandgauge (also listed in its manual page).
#pragma once

#include "check.h"

namespace Demandgauge {

constexpr int OK = 0;
constexpr int USAGE_OR_INPUT = 1;  // usage message, an unreadable instance file
constexpr int FAILED_CHECK = 3;    // invalid input content (the check reports it)

static_assert(FAILED_CHECK == Check::FAILED_CHECK_STATUS, "failed checks end the program with this status");

}  // namespace Demandgauge
