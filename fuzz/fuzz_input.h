// What every fuzz target shares: the input split into settings and file
// content, the content as a file the readers can open, failed checks taken as
// an outcome, and a quiet standard output.
//
// An input may start with a settings line "@ <words>\n" (the target says what
// the words mean, and uses defaults without it); the rest is the content of the
// file read. So plain fixture files are valid seeds as they are.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"

namespace FuzzInput {

struct Input {
    std::vector<std::string> settings;  // the words of the settings line
    std::string content;
};

inline Input split(const std::uint8_t* data, std::size_t size) {
    Input in;
    std::string all(reinterpret_cast<const char*>(data), size);
    if (all.compare(0, 2, "@ ") == 0) {
        std::size_t end = all.find('\n');
        std::istringstream words(all.substr(2, end == std::string::npos ? std::string::npos : end - 2));
        for (std::string w; words >> w;) in.settings.push_back(w);
        all.erase(0, end == std::string::npos ? all.size() : end + 1);
    }
    in.content = std::move(all);
    return in;
}

// Setting `i` as an int within [lo, hi]; `fallback` when absent or not a number.
inline int intSetting(const Input& in, std::size_t i, int lo, int hi, int fallback) {
    if (i >= in.settings.size()) return fallback;
    char* end = nullptr;
    long long v = std::strtoll(in.settings[i].c_str(), &end, 10);
    if (end == in.settings[i].c_str()) return fallback;
    return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
}

// A file in memory (no disk), opened by path like any file: the path names the
// descriptor. Closed with the object.
class MemFile {
public:
    explicit MemFile(const std::string& content = std::string()) : mFd(memfd_create("fuzz", 0)) {
        if (mFd < 0) std::abort();
        std::size_t done = 0;
        while (done < content.size()) {
            ssize_t n = write(mFd, content.data() + done, content.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        mPath = "/proc/self/fd/" + std::to_string(mFd);
    }
    ~MemFile() { close(mFd); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    const char* path() const { return mPath.c_str(); }

private:
    int mFd;
    std::string mPath;
};

// Runs `body`; a failed check is one of the outcomes the input may have, so it
// ends the run quietly. Anything else (a crash, a sanitizer report, another
// exception) is a finding.
template <class F>
void allowFailedChecks(F body) {
    Check::ThrowOnFailure throwing;
    try {
        body();
    } catch (const Check::Failure&) {
    }
}

// A finding of the target's own checks: the message and an abort, which
// libFuzzer reports with the input.
[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::abort();
}

// Library code prints on standard output (debug text, trace fields); the
// fuzzer reports on standard error.
inline void silenceStdout() {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

}  // namespace FuzzInput
