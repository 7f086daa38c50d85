// A fresh temporary directory per test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern = testing::TempDir() + "mcs_test_XXXXXX";
        // mkdtemp fills in the X's inside `pattern` and returns a pointer to it, or null; on null
        // mPath stays empty.
        char* made = mkdtemp(&pattern[0]);
        if (made) mPath = made;
        EXPECT_NE(made, nullptr) << "cannot create a temporary directory";
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};
