#include "io/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

mode_t creationMode() { return 0666 & ~currentUmask(); }

}  // namespace

bool writeAll(int fd, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void writeFileAtomic(const std::string& path, const std::string& content, Sync sync) {
    std::string pattern = path + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw Error::system("cannot write", path, errno);
    bool ok = fchmod(fd, creationMode()) == 0 && writeAll(fd, content) && (sync == Sync::NO || fsync(fd) == 0);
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
        throw Error::system("cannot write", path, err);
    }
}

void writeOutput(const std::string& path, const std::string& content) {
    if (path != "-") {
        writeFileAtomic(path, content, Sync::YES);
        return;
    }
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0)
        throw Error::system("cannot write", "standard output", errno);
}

std::string readFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw Error::system("cannot read", path, errno);
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    int err = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(f);
    if (err != 0) throw Error::system("cannot read", path, err);
    return text;
}

void makeDirs(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            throw Error::system("cannot create directory", partial, errno);
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) throw Error::system("cannot create directory", dir, errno);
    if (!S_ISDIR(st.st_mode)) throw Error::system("cannot create directory", dir, ENOTDIR);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace IO
