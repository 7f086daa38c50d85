#include "timetable/content_hash.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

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
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint64_t h = FNV_OFFSET;
    char buf[1 << 16];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) h = fnv1a(h, buf, n);
    bool ok = !ferror(f);
    int err = errno;
    fclose(f);
    if (!ok) {
        errno = err ? err : EIO;
        return false;
    }
    hash = format(h);
    return true;
}

}  // namespace Timetable
