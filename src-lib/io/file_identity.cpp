/*
 * Answers questions about paths by asking the file system rather than comparing text. sameFile and
 * isRegularFile use stat, which looks through links, while followLinks uses lstat and readlink to
 * walk a chain one link at a time. isRegularFile leaves the verdict to isRegularMode, which also
 * serves callers that already hold a mode.
 */
#include "file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace FileIdentity {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool followLinks(const std::string& path, std::string& target, std::string& error) {
    const int MAX_LINKS = 40;  // the kernel's own limit on a chain of links
    target = path;
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        struct stat st;
        // A failed lstat ends the walk as a success too: a link may point to a file yet to be
        // created, and that name is then the answer.
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        // Some links, such as those under /proc, report size 0, hence the fallback length.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(target.c_str(), buf.data(), buf.size());
        if (n < 0) {
            error = target + ": " + strerror(errno);
            return false;
        }
        std::string link(buf.data(), static_cast<std::size_t>(n));
        if (link.empty() || link[0] == '/') {
            target = link;
        } else {
            std::size_t slash = target.rfind('/');
            // For a link "/a/b" holding "c" the next target is "/a/c".
            target = slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
        }
    }
    error = path + ": " + strerror(ELOOP);
    return false;
}

bool isRegularFile(const std::string& path, std::string& why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        why = strerror(errno);
        return false;
    }
    return isRegularMode(st.st_mode, why);
}

bool isRegularMode(unsigned mode, std::string& why) {
    if (S_ISREG(mode)) return true;
    if (S_ISDIR(mode))
        why = strerror(EISDIR);
    else if (S_ISFIFO(mode))
        why = "not a regular file (a FIFO)";
    else if (S_ISCHR(mode))
        why = "not a regular file (a character device)";
    else if (S_ISBLK(mode))
        why = "not a regular file (a block device)";
    else if (S_ISSOCK(mode))
        why = "not a regular file (a socket)";
    else
        why = "not a regular file";
    return false;
}

}  // namespace FileIdentity
