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

#include <stdexcept>
#include <string>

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

// The report line of a failed check, without the program name and line end:
//   <src-path>:<line>: <function signature>: Assertion `<text>' failed.
std::string report(const Site& site, const char* condition_text);

// A failed check turned into an exception, for callers that must go on after
// one input fails (batch runners, fuzz targets). `what()` is the report line
// without the program name.
class Failure : public std::runtime_error {
public:
    Failure(std::string report_line, std::string condition)
        : std::runtime_error(std::move(report_line)), condition_(std::move(condition)) {}
    const std::string& condition() const { return condition_; }

private:
    std::string condition_;
};

// Reports a failure that a ThrowOnFailure region caught (on this or another
// thread) as fail() would have reported it here: thrown again while the
// current thread throws failures, otherwise printed, ending the program.
[[noreturn]] void raise(const Failure& failure);

// While an object of this class lives, failed checks on the current thread
// throw `Failure` instead of ending the program. Objects nest; the programs
// never create one, so for them a failed check always ends the run.
// Code that throws this way may leave the objects it was working on in an
// unspecified state: discard them.
class ThrowOnFailure {
public:
    ThrowOnFailure();
    ~ThrowOnFailure();
    ThrowOnFailure(const ThrowOnFailure&) = delete;
    ThrowOnFailure& operator=(const ThrowOnFailure&) = delete;

private:
    bool previous_;
};

}  // namespace Check

#define MCS_HERE (::Check::Site{__FILE__, __LINE__, __PRETTY_FUNCTION__})

// MCS_CHECK(condition, "condition text")
#define MCS_CHECK(cond, text) ((cond) ? (void)0 : ::Check::fail(MCS_HERE, text))

// MCS_CHECK_AT(site, condition, "condition text"): report as `site`.
#define MCS_CHECK_AT(site, cond, text) ((cond) ? (void)0 : ::Check::fail((site), text))
