// Whole files: read at once, and written so that a reader never sees a
// partial file. A write goes to a temporary file in the target's folder, is
// flushed to disk when asked (a caller writing many small files may skip
// that) and renamed over the target; on any failure the temporary file is
// removed and the target is left as it was. Errors: IO::Error (error.h).
#pragma once

#include <string>

#include "error.h"

namespace IO {

enum class Sync { NO, YES };  // YES: the data reach the disk before the rename

// Writes `content` to `path`. The new file gets the permissions a plain
// creation would give (0666 less the umask). Throws Error ("cannot write
// PATH: reason").
void writeFileAtomic(const std::string& path, const std::string& content, Sync sync = Sync::NO);

// A program's output: `path` "-" is standard output (written and flushed;
// throws Error "cannot write standard output: reason"), any other path is
// written whole with writeFileAtomic and Sync::YES.
void writeOutput(const std::string& path, const std::string& content);

// Writes all of `content` to the open descriptor `fd`, going on after
// interruptions; false with errno set when the system refuses.
bool writeAll(int fd, const std::string& content);

// The whole content of `path`. Throws Error ("cannot read PATH: reason").
std::string readFile(const std::string& path);

// Creates `dir` and its missing parents. Throws Error ("cannot create directory DIR: reason").
void makeDirs(const std::string& dir);

// `dir` joined with `name` by one slash.
std::string joinPath(const std::string& dir, const std::string& name);

// The folder part of a path ("." when it has none, "/" for the root).
std::string folderOf(const std::string& path);

}  // namespace IO
