/*
 * Reads, writes and locks files through system calls. An OutputFile takes one of three routes,
 * chosen in its constructor: stdio for "-", a descriptor of its own for an existing target that is
 * not a regular file, and otherwise a temporary file beside the target, which commit renames into
 * place. Call write as often as needed, then commit; if a temporary file is not committed, the
 * destructor removes it and the target keeps its old content. ExclusiveLock pairs a lock file with
 * a lock on the file itself, which follow moves to whatever file now stands at the path.
 */
#include "io/files.h"

#include "io/file_identity.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace IO {

Error Error::system(const std::string& action, const std::string& path, int code) {
    Error e(action + " " + path + ": " + std::strerror(code));
    e.mPath = path;
    e.mCode = code;
    return e;
}

namespace {

// The process's umask, read without changing it (changing it, even briefly,
// would race with threads creating files); 022 when it cannot be read.
mode_t currentUmask() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 022;
    char line[256];
    unsigned mask = 022;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "Umask: %o", &mask) == 1) break;
    fclose(f);
    return static_cast<mode_t>(mask);
}

// The mode a plain open would have given a new file: with umask 022, 0666 becomes 0644. mkstemp
// creates its file readable and writable by the owner alone.
mode_t creationMode() { return 0666 & ~currentUmask(); }

}  // namespace

bool writeAll(int fd, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, and the callers report errno, so one is
            // supplied here.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string writeTarget(const std::string& path) {
    std::string target, error;
    if (!FileIdentity::followLinks(path, target, error)) throw Error("cannot write " + error);
    return target;
}

OutputFile::OutputFile(const std::string& path, Sync sync, bool toStdout) : mSync(sync) {
    if (toStdout && path == "-") {
        mPath = "standard output";
        mStdout = true;
        return;
    }
    if (openStream(path)) return;
    // Links are resolved first, so that the rename replaces the file at the end of the chain and
    // not the link. The temporary file stands in the same folder because rename cannot cross file
    // systems.
    mPath = writeTarget(path);
    std::string pattern = mPath + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    mFd = mkstemp(name.data());
    if (mFd < 0) throw Error::system("cannot write", mPath, errno);
    mTempName = name.data();
    // No destructor runs for a constructor that throws, so fail has to close and remove the
    // temporary file itself.
    if (fchmod(mFd, creationMode()) != 0) fail(errno);
}

bool OutputFile::openStream(const std::string& path) {
    struct stat st;
    // A path that cannot be looked up, such as one yet to be created, goes the temporary-file
    // route like a regular file.
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
    if (S_ISDIR(st.st_mode)) throw Error::system("cannot write", path, EISDIR);
    mPath = path;
    mStream = true;
    // The program's own standard output or error (/dev/stdout into a pipe or
    // a socket, which cannot always be opened again by name) is written
    // through a copy of its descriptor, after what stdio holds for it.
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own;
        if (fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) {
            std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
            mFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (mFd < 0) throw Error::system("cannot write", path, errno);
            return true;
        }
    }
    mFd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (mFd < 0) throw Error::system("cannot write", path, errno);
    return true;
}

OutputFile::~OutputFile() {
    if (mStream && mFd >= 0) close(mFd);
    // A name still set means the file was not committed: commit and fail both clear it once they
    // have dealt with the file.
    if (mTempName.empty()) return;
    close(mFd);
    unlink(mTempName.c_str());
}

// Takes the error as an argument because close and unlink may change errno before it is reported.
// Except for standard output, mFd is -1 afterwards, so a later write or commit throws EBADF
// instead of using a closed descriptor.
void OutputFile::fail(int err) {
    if (mStdout) throw Error::system("cannot write", mPath, err);
    if (mStream) {
        close(mFd);
        mFd = -1;
        throw Error::system("cannot write", mPath, err);
    }
    if (!mTempName.empty()) {
        close(mFd);
        unlink(mTempName.c_str());
        mTempName.clear();
    }
    mFd = -1;
    throw Error::system("cannot write", mPath, err);
}

void OutputFile::write(const std::string& piece) {
    if (mStdout) {
        // Through stdio, so that it stays in order with what else the program prints there.
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) fail(errno);
        return;
    }
    if (mFd < 0) throw Error::system("cannot write", mPath, EBADF);
    if (!writeAll(mFd, piece)) fail(errno);
}

void OutputFile::commit() {
    if (mStdout) {
        if (std::fflush(stdout) != 0) fail(errno);
        return;
    }
    if (mFd < 0) throw Error::system("cannot write", mPath, EBADF);
    if (mStream) {
        int fd = mFd;
        // Given up before the close, so that the destructor does not close the same number again
        // after another thread may have been handed it.
        mFd = -1;
        if (close(fd) != 0 && errno != EINTR) throw Error::system("cannot write", mPath, errno);
        return;
    }
    // The data must reach the disk before the rename, or a power loss could leave the final name
    // on a file with missing content.
    if (mSync == Sync::YES && fsync(mFd) != 0) fail(errno);
    int fd = mFd;
    mFd = -1;
    // The rename swaps the file in one step: whoever opens the path gets the old content or the
    // new, not a mixture.
    if (close(fd) != 0 || rename(mTempName.c_str(), mPath.c_str()) != 0) {
        int err = errno;
        unlink(mTempName.c_str());
        mTempName.clear();
        throw Error::system("cannot write", mPath, err);
    }
    mTempName.clear();
}

void writeFileAtomic(const std::string& path, const std::string& content, Sync sync) {
    OutputFile f(path, sync);
    f.write(content);
    f.commit();
}

void writeOutput(const std::string& path, const std::string& content) {
    OutputFile f(path, Sync::YES, true);
    f.write(content);
    f.commit();
}

ExclusiveLock::ExclusiveLock(const std::string& path) : mPath(path), mLockPath(lockPath(path)) {
    // The lock file is removed by its holder, so the file locked may have
    // been removed between opening and locking it: then try again on the
    // file that now stands at the path.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = open(mLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) throw Error::system("cannot create lock file", mLockPath, errno);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            close(fd);
            if (err == EWOULDBLOCK)
                throw Error(path, 0, "in use by another process (" + mLockPath + " is locked)").withCode(err);
            throw Error::system("cannot lock", mLockPath, err);
        }
        struct stat held, now;
        // Matching device and inode show that the locked file is the one others will open. Without
        // this check two processes could both succeed, one on a removed lock file and one on its
        // successor.
        if (fstat(fd, &held) == 0 && stat(mLockPath.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino) {
            mFd = fd;
            try {
                follow();
            } catch (...) {
                // The destructor will not run after this throw, so the lock file is removed here,
                // while its lock is still held.
                unlink(mLockPath.c_str());
                close(mFd);
                mFd = -1;
                throw;
            }
            return;
        }
        close(fd);
    }
    throw Error::system("cannot lock", mLockPath, EAGAIN);
}

// Locks the file now at mPath and lets go of the one held before. A flock belongs to the file and
// not to its name, so after a rename over the path the old lock no longer covers what stands
// there.
void ExclusiveLock::follow() {
    int fd = open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat now, held;
    if (fd < 0 || fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
        // Nothing (or nothing that can be replaced) stands at the path yet.
        if (fd >= 0) close(fd);
        return;
    }
    // Already held. Locking it through the new descriptor would clash with our own lock, since
    // flock treats separately opened descriptors as separate holders.
    if (mFileFd >= 0 && fstat(mFileFd, &held) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
        close(fd);
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK)
            throw Error(mPath, 0, "in use by another process (the file is locked under another of its names)")
                .withCode(err);
        throw Error::system("cannot lock", mPath, err);
    }
    // The old lock goes only once the new one is held, so a failure above leaves it in place.
    if (mFileFd >= 0) close(mFileFd);
    mFileFd = fd;
}

ExclusiveLock::~ExclusiveLock() {
    if (mFileFd >= 0) close(mFileFd);
    if (mFd < 0) return;
    unlink(mLockPath.c_str());  // while still held, so no one locks a file that is on its way out
    close(mFd);
}

std::string readFile(const std::string& path, std::size_t maxBytes) {
    // Opened without waiting, so that a FIFO with no writer is refused
    // rather than waited on.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Error::system("cannot read", path, errno);
    struct stat st;
    std::string why;
    // Looks at the open descriptor and not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (FileIdentity::isRegularMode(st.st_mode, why) && static_cast<unsigned long long>(st.st_size) > maxBytes)
        why = "larger than " + std::to_string(maxBytes) + " bytes";
    if (!why.empty()) {
        close(fd);
        throw Error("cannot read " + path + ": " + why);
    }
    FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        int err = errno;
        close(fd);
        throw Error::system("cannot read", path, err);
    }
    std::unique_ptr<FILE, int (*)(FILE*)> owned(f, std::fclose);
    std::string text;
    // Read straight into a string of the file's size, then on in pieces
    // should the file have grown (up to the limit).
    text.resize(static_cast<std::size_t>(st.st_size));
    // Cuts the string to the bytes really read, should the file have shrunk since fstat.
    text.resize(std::fread(&text[0], 1, text.size(), f));
    char buf[65536];
    std::size_t n;
    // Files that report size 0 although they have content, as many under /proc do, are read wholly
    // by this loop.
    while (!std::ferror(f) && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (text.size() + n > maxBytes) throw Error("cannot read " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
        text.append(buf, n);
    }
    if (std::ferror(f)) throw Error::system("cannot read", path, errno != 0 ? errno : EIO);
    return text;
}

void makeDirs(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Works from the outermost folder inwards: "/a/b" makes "/a", then "/a/b". Starting one
        // past the last slash keeps the leading one from ending the first name.
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            throw Error::system("cannot create directory", partial, errno);
    }
    struct stat st;
    // mkdir gives EEXIST for a file of that name as well as for a folder, so the end result is
    // looked up once more. An empty dir creates nothing and fails here.
    if (stat(dir.c_str(), &st) != 0) throw Error::system("cannot create directory", dir, errno);
    if (!S_ISDIR(st.st_mode)) throw Error::system("cannot create directory", dir, ENOTDIR);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    // Adding a slash to an empty dir would turn a relative name into one at the root.
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// "a" gives ".", "/a" gives "/" and "/a/b" gives "/a", so the result is not empty for a path
// without a folder part or one directly under the root.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace IO
