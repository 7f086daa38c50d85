#include "timetable/content_hash.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "io/files.h"

namespace Timetable {

namespace {

const std::uint64_t FNV_OFFSET = 14695981039346656037ull;
const std::uint64_t FNV_PRIME = 1099511628211ull;

std::uint64_t fnv1a(std::uint64_t h, const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= FNV_PRIME;
    }
    return h;
}

std::string format(std::uint64_t h) {
    char text[32];
    snprintf(text, sizeof text, "fnv1a64:%016" PRIx64, h);
    return text;
}

}  // namespace

std::string contentHash(const std::string& bytes) { return format(fnv1a(FNV_OFFSET, bytes.data(), bytes.size())); }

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
