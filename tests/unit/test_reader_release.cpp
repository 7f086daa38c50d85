// Readers used by callers that go on after a failed check (batch runners):
// the file, and an archive entry under construction, are released when the
// check throws.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "fix_prio.h"
#include "fixtures.h"
#include "job.h"

namespace {

int openDescriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    return n;
}

}  // namespace

TEST(ReaderRelease, FailedChecksThrowWithoutKeepingTheFile) {
    struct Case {
        const char* what;
        const char* content;
        std::function<void(const std::string&)> read;
    } cases[] = {
        {"instance file", "0 10 1 2 2\nnot an arc\n", [](const std::string& p) { JobInstance().read(p.c_str()); }},
        {"priority table", "J1 J1\n", [](const std::string& p) { FixPrio::PTfromFile(p.c_str(), 2); }},
        {"simulation trace", ">>>>>>>TRACE T\nJ1 0\n",
         [](const std::string& p) { FixPrio::SimTrace::read_trace_from_file(p.c_str(), "T"); }},
        {"archive entry", "------\na:\n0 10 1 2 2\nnot an arc\n",
         [](const std::string& p) {
             std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(p.c_str(), "r"), fclose);
             std::string name;
             delete JobInstance::read_jobstar(".*", f.get(), name, true);
         }},
    };
    for (const Case& c : cases) {
        std::string path = Fixtures::writeTemp("release.txt", c.content);
        int before = openDescriptors();
        for (int k = 0; k < 3; ++k) {
            Check::ThrowOnFailure throwing;
            EXPECT_THROW(c.read(path), Check::Failure) << c.what;
        }
        // An entry left allocated shows as a leak when the test process ends.
        EXPECT_EQ(openDescriptors(), before) << c.what;
    }
}
