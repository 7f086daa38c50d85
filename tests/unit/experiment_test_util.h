// A temporary folder of its own per test, removed with its content at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "io/files.h"

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = testing::TempDir() + "mcexp_test_XXXXXX";
        if (mkdtemp(&tmpl[0]) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return IO::joinPath(path_, name); }
    // Writes `text` to `name` in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        IO::writeFileAtomic(file(name), text);
        return file(name);
    }

private:
    std::string path_;
};

// Runs `run` (runExperiment or mergeResults) on `o` and gives its status and
// its messages, collected through the options' note sink as mcexp prints them
// ("<prefix><message>\n"). The library prints nothing itself: anything it
// writes to standard error fails the test.
template <class Options, class Run>
std::pair<int, std::string> runWithNotes(Options o, Run run, const std::string& prefix) {
    std::string notes;
    o.note = [&notes, &prefix](const std::string& text) { notes += prefix + text + "\n"; };
    testing::internal::CaptureStderr();
    int status = run(o);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "") << "the library printed on standard error";
    return {status, notes};
}
