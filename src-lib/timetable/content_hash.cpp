/*
 * Builds a tagged hexadecimal hash string from bytes; hashFile loads the whole file first and
 * turns a read exception into false with its code in errno.
 */
#include "timetable/content_hash.h"

#include <cerrno>
#include <cstdio>

#include "io/files.h"
#include "util.h"

namespace Timetable {

std::string contentHash(const std::string& bytes) {
    char text[32];
    snprintf(text, sizeof text, "fnv1a64:%016llx", Util::fnv1a64(bytes));
    return text;
}

bool hashFile(const std::string& path, std::string& hash) {
    try {
        hash = contentHash(IO::readFile(path));
        return true;
    } catch (const IO::Error& e) {
        errno = e.code();
        return false;
    }
}

}  // namespace Timetable
