// Small builders shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "job.h"

namespace Fixtures {

const int FAILED = Check::FAILED_CHECK_STATUS;

inline JobInstance instance(const std::vector<Job>& jobs, const std::vector<Arc>& arcs = {}) {
    JobInstance ji;
    for (const Job& j : jobs) ji.insert(j);
    for (const Arc& a : arcs) ji.insert(a);
    return ji;
}

// Same builder under the name the model and simulation tests use.
inline JobInstance makeInstance(const std::vector<Job>& jobs, const std::vector<Arc>& arcs = {}) {
    return instance(jobs, arcs);
}

// A directory of this test process's own, so that tests run side by side (and
// other checkouts' tests on the same machine) never share a file. Death-test
// children, also those that start the program again, find it in the
// environment; only the process that made it removes it, when it ends.
class ProcessTempDir {
public:
    ProcessTempDir() : mOwner(-1) {
        if (const char* inherited = std::getenv("MCS_UNIT_TMPDIR")) {
            mPath = inherited;
            return;
        }
        std::string pattern = testing::TempDir() + "mcs_unit_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) std::abort();
        mPath = std::string(buf.data()) + "/";
        mOwner = getpid();
        setenv("MCS_UNIT_TMPDIR", mPath.c_str(), 1);
    }
    ~ProcessTempDir() {
        if (getpid() != mOwner) return;
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& path() const { return mPath; }

private:
    pid_t mOwner;
    std::string mPath;
};

inline std::string tempPath(const std::string& name) {
    static ProcessTempDir dir;
    return dir.path() + name;
}

inline std::string writeTemp(const std::string& name, const std::string& content) {
    std::string path = tempPath(name);
    std::ofstream(path) << content;
    return path;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The windows of all jobs, "arrival-deadline" separated by blanks.
inline std::string windows(JobInstance& ji) {
    std::string s;
    for (JobIter it = ji.begin(); it != ji.end(); ++it)
        s += (s.empty() ? "" : " ") + std::to_string(it->arrival) + "-" + std::to_string(it->deadline);
    return s;
}

}  // namespace Fixtures
