#include "experiment/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Experiment {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw Error(what + " " + path + ": " + std::strerror(err));
}

}  // namespace

void writeFileAtomic(const std::string& path, const std::string& text, bool sync) {
    std::string tmpl = path + ".tmp.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) fail("cannot write", path, errno);
    // mkstemp creates the file for the owner only; give it the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const char* p = text.data();
    std::size_t left = text.size();
    int err = 0;
    while (left > 0 && err == 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (err == 0 && sync && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(name.data(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(name.data());
        fail("cannot write", path, err);
    }
}

void makeDirs(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot create directory", partial, errno);
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) fail("cannot create directory", dir, errno);
    if (!S_ISDIR(st.st_mode)) fail("cannot create directory", dir, ENOTDIR);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string readFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) fail("cannot read", path, errno);
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    int err = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (err != 0) fail("cannot read", path, err);
    return text;
}

}  // namespace Experiment
