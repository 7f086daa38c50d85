// A temporary folder of its own per test, removed with its content at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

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
