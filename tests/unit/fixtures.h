// Small builders shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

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

inline std::string tempPath(const std::string& name) { return testing::TempDir() + name; }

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
