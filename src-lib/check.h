// Always-on checks.
//
// A failed check prints one line on standard error in the C library's assert
// form and ends the program at once:
//   <program>: <src-path>:<line>: <function signature>: Assertion `<text>' failed.
// The condition text is passed explicitly, so the report shows the text of the
// interface even where the C++ expression is spelled differently. Standard
// output is flushed first, so a stopped run keeps what it printed. The checks
// are never compiled out (NDEBUG has no effect on them).
#pragma once

namespace Check {

// Where a check reports itself. Shared code that runs on behalf of several
// callers takes the caller's site, so each caller keeps its own report.
struct Site {
    const char* file;
    int line;
    const char* function;
};

// Exit status of a program stopped by a failed check.
constexpr int FAILED_CHECK_STATUS = 3;

[[noreturn]] void fail(const Site& site, const char* condition_text);

}  // namespace Check

#define MCS_HERE (::Check::Site{__FILE__, __LINE__, __PRETTY_FUNCTION__})

// MCS_CHECK(condition, "condition text")
#define MCS_CHECK(cond, text) ((cond) ? (void)0 : ::Check::fail(MCS_HERE, text))

// MCS_CHECK_AT(site, condition, "condition text"): report as `site`.
#define MCS_CHECK_AT(site, cond, text) ((cond) ? (void)0 : ::Check::fail((site), text))
