/*
 * Reads and writes whole files and creates folders, turning each system failure into an Error with
 * the path and the reason. Writing is left to AtomicFile.
 */
#include "experiment/files.h"

#include "atomic_file.h"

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
    std::string error;
    if (!AtomicFile::write(path, text, error, sync)) throw Error("cannot write " + error);
}

void makeDirs(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash: "/a/b" tries "/a", then "/a/b".
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot create directory", partial, errno);
    }
    // mkdir also reports EEXIST for a plain file of that name, so the loop alone does not prove
    // that dir is a folder. An empty dir creates nothing and fails here.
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
    // Taken before fclose, which may change errno.
    int err = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (err != 0) fail("cannot read", path, err);
    return text;
}

}  // namespace Experiment
