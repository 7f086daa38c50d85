// Whole files: read at once, and written so that a reader never sees a
// partial file. The one rule for outputs: a regular file, a link to one, or
// a path where nothing stands yet is replaced atomically; "-" (standard
// output) and a target that is no regular file (a device such as /dev/null,
// a FIFO, /dev/stdout into a pipe) are written in place, as a stream; a
// directory is refused. An atomic write goes to a temporary file in the
// target's folder, is flushed to disk when asked (a caller writing many small
// files may skip that) and renamed over the target; on any failure the
// temporary file is removed and the target is left as it was. A path that is
// a symbolic link is written through: the file at the end of its chain of
// links is replaced and the link stays. Errors: IO::Error (error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error.h"

namespace IO {

enum class Sync { NO, YES };  // YES: the data reach the disk before the rename

// A file written in pieces as its content is produced, replacing `path`
// (through its links) only at commit(): the pieces go to the temporary file,
// which commit() flushes (with Sync::YES), closes and renames over the target.
// A writer destroyed without a commit removes its temporary file and leaves
// the target as it was. The new file gets the permissions a plain creation
// would give (0666 less the umask). `path` "-" with `toStdout` is standard
// output: the pieces are written to it as they come and commit() flushes it
// ("cannot write standard output: reason"). A target that is no regular
// file gets the pieces as they come, and commit() closes it. Throws Error ("cannot write
// PATH: reason"), from the constructor when the temporary file cannot be
// made, from write and commit when the system refuses.
class OutputFile {
public:
    OutputFile(const std::string& path, Sync sync, bool toStdout = false);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const std::string& piece);
    void commit();

private:
    std::string mPath;      // the target; "standard output" for "-"
    std::string mTempName;  // empty for standard output and after the commit
    Sync mSync;
    bool mStdout = false;
    bool mStream = false;  // a target that is no regular file, written in place
    int mFd = -1;
    void fail(int err);
    bool openStream(const std::string& path);
};

// Writes `content` to `path` in one piece through an OutputFile.
// Throws Error ("cannot write PATH: reason").
void writeFileAtomic(const std::string& path, const std::string& content, Sync sync = Sync::NO);

// A program's output: `path` "-" is standard output (written and flushed;
// throws Error "cannot write standard output: reason"), any other path is
// written whole as writeFileAtomic does, with Sync::YES. A program writing
// a large output in pieces uses OutputFile(path, Sync::YES, true) alike.
void writeOutput(const std::string& path, const std::string& content);

// Writes all of `content` to the open descriptor `fd`, going on after
// interruptions; false with errno set when the system refuses.
bool writeAll(int fd, const std::string& content);

// The path a write to `path` replaces: the end of its chain of symbolic
// links, `path` itself when it is none. Throws Error ("cannot write PATH:
// reason") for a chain that is too long.
std::string writeTarget(const std::string& path);

// An exclusive lock that one process at a time may hold on a path: an
// advisory lock (flock) on the file PATH.lock, created for the holder and
// removed when it lets go, and one on the file at PATH itself when it exists,
// so that the file is held by its identity (device and inode) and a hard link
// to it under another name is refused too. A process that ends in any way
// (also by kill -9) lets go; a lock file it leaves behind does not hold
// anyone up. Child processes forked while the lock is held share it.
class ExclusiveLock {
public:
    // Takes the lock on `path` without waiting. Throws Error: code()
    // EWOULDBLOCK ("PATH: in use by another process (PATH.lock is locked)",
    // or "(the file is locked under another of its names)") when another
    // process holds it; the system's reason otherwise.
    explicit ExclusiveLock(const std::string& path);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    static std::string lockPath(const std::string& path) { return path + ".lock"; }

    // Holds the file that now stands at the path, for a holder that has
    // created or replaced it. Throws Error as the constructor does.
    void follow();

private:
    std::string mPath;
    std::string mLockPath;
    int mFd = -1;
    int mFileFd = -1;  // the file at the path, -1 while none stands there
};

// The whole content of `path`, a regular file (or a link to one) of at most
// `maxBytes` bytes. The one rule for inputs read whole: a FIFO, a device or a
// directory is refused before anything is read ("not a regular file (a
// FIFO)"), and so is a larger file ("larger than N bytes"); a failed read,
// memory included, is an error, never a shorter content. Throws Error
// ("cannot read PATH: reason"), std::bad_alloc.
std::string readFile(const std::string& path, std::size_t maxBytes = SIZE_MAX);

// Creates `dir` and its missing parents. Throws Error ("cannot create directory DIR: reason").
void makeDirs(const std::string& dir);

// `dir` joined with `name` by one slash.
std::string joinPath(const std::string& dir, const std::string& name);

// The folder part of a path ("." when it has none, "/" for the root).
std::string folderOf(const std::string& path);

}  // namespace IO
