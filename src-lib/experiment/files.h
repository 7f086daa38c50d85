// File helpers of the experiment tools: whole files written under a temporary
// name in the same folder and renamed into place, so a reader never sees a
// half-written file, and folders created with their parents.
#pragma once

#include <stdexcept>
#include <string>

namespace Experiment {

// An input or output problem, with a message that names the file (and the
// line, where there is one). The commands print it and exit non-zero.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `text` to `path` through a temporary file in the same folder and a
// rename (AtomicFile::write). With `sync` the data reach the disk before the rename. Throws Error
// ("cannot write PATH: reason"); no temporary file is left behind.
void writeFileAtomic(const std::string& path, const std::string& text, bool sync = false);

// Creates `dir` and its missing parents. Throws Error ("cannot create directory DIR: reason").
void makeDirs(const std::string& dir);

// `dir` joined with `name` by one slash.
std::string joinPath(const std::string& dir, const std::string& name);

// The whole content of `path`. Throws Error ("cannot read PATH: reason").
std::string readFile(const std::string& path);

}  // namespace Experiment
