#include "check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// The build maps the project root away from __FILE__; should a path still be
// absolute, or relative to the build folder (a compiler cache that rewrites
// the paths it is given: "../../../src-lib/job.cpp"), cut it back to the
// project's own folders.
const char* relativePath(const char* path) {
    if (path[0] != '/' && path[0] != '.') return path;
    const char* best = nullptr;
    for (const char* dir : {"/src-lib/", "/src-tools/", "/tests/", "/bench/"}) {
        const char* p = path;
        while ((p = std::strstr(p, dir)) != nullptr) {
            if (best == nullptr || p > best) best = p;
            ++p;
        }
    }
    return best ? best + 1 : path;
}

thread_local bool throwing = false;

}  // namespace

namespace Check {

std::string report(const Site& site, const char* condition_text) {
    return std::string(relativePath(site.file)) + ":" + std::to_string(site.line) + ": " +
           site.function + ": Assertion `" + condition_text + "' failed.";
}

void fail(const Site& site, const char* condition_text) {
    raise(Failure(report(site, condition_text), condition_text));
}

void raise(const Failure& failure) {
    if (throwing) throw failure;
    std::cout.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure.what());
    std::fflush(stderr);
    std::_Exit(FAILED_CHECK_STATUS);
}

ThrowOnFailure::ThrowOnFailure() : previous_(throwing) { throwing = true; }

ThrowOnFailure::~ThrowOnFailure() { throwing = previous_; }

}  // namespace Check
