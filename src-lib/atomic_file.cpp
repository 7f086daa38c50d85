/*
 * Writes to a uniquely named sibling of the target made by mkstemp, so the final rename stays
 * within one folder. Every failure after that creation goes through one exit, which unlinks the
 * sibling and reports the errno of the first step that failed.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace AtomicFile {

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

// With umask 022 this gives 0666 & ~022 = 0644.
mode_t creationMode() { return 0666 & ~currentUmask(); }

bool writeAll(int fd, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A short write is no error: the pointer and the count move on by n and the loop writes
        // the rest.
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool write(const std::string& path, const std::string& content, std::string& error, bool sync) {
    std::string pattern = path + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    // mkstemp creates the file for its owner only, hence the fchmod. The chain stops at the first
    // failure, so errno still belongs to it.
    bool ok = fchmod(fd, creationMode()) == 0 && writeAll(fd, content) && (!sync || fsync(fd) == 0);
    // Saved now because close may overwrite errno.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(name.data());
        error = path + ": " + strerror(err);
    }
    return ok;
}

}  // namespace AtomicFile
