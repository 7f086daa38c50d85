// The instance reader short of memory: no single allocation may exceed
// 1 MiB (the allocator returns null beyond it), and one line of the input,
// padded to 3 MiB, cannot be held. Reading must then end with
// std::bad_alloc (or a failed check at an earlier line), never succeed as if
// the file had ended before that line.
//
// Settings line "@ LINE PAD": the line to pad (counted from 0, taken modulo
// the number of lines) and the padding byte ("space", "digit" or "x").
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>

#include "fuzz_input.h"
#include "job.h"

// The allocator's limit, read by AddressSanitizer at start.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=1"; }

namespace {

const std::size_t PADDED = 3u << 20;

// Writes `content` with line `line` padded to PADDED bytes, in small pieces
// (a 3 MiB string is itself beyond the limit). The line number actually
// padded, or -1 when the content has no line.
long writePadded(int fd, const std::string& content, int line, char pad) {
    std::size_t lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
    if (!content.empty() && content.back() != '\n') ++lines;
    if (lines == 0) return -1;
    const std::size_t target = static_cast<std::size_t>(line) % lines;
    std::size_t start = 0;
    for (std::size_t k = 0; k < target; ++k) start = content.find('\n', start) + 1;
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    auto put = [&](const char* p, std::size_t n) {
        while (n > 0) {
            ssize_t w = write(fd, p, n);
            if (w <= 0) std::abort();
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    };
    put(content.data(), end);
    const std::string piece(65536, pad);
    for (std::size_t done = end - start; done < PADDED; done += piece.size())
        put(piece.data(), std::min(piece.size(), PADDED - done));
    put(content.data() + end, content.size() - end);
    return static_cast<long>(target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    const int line = FuzzInput::intSetting(in, 0, 0, 1000, 0);
    const std::string padName = in.settings.size() > 1 ? in.settings[1] : "space";
    const char pad = padName == "digit" ? '7' : padName == "x" ? 'x' : ' ';
    FuzzInput::MemFile file;
    int fd = open(file.path(), O_WRONLY);
    if (fd < 0) std::abort();
    const long padded = writePadded(fd, in.content, line, pad);
    close(fd);
    if (padded < 0) return 0;
    // A NUL ends a line's text early, but the reader still reads the line whole.
    FuzzInput::allowFailedChecks([&] {
        JobInstance ji;
        bool read = false;
        try {
            read = ji.read(file.path());
        } catch (const std::bad_alloc&) {
            return;
        }
        if (read)
            FuzzInput::finding("line " + std::to_string(padded) + " of 3 MiB was read under a 1 MiB allocation limit (" +
                               std::to_string(ji.numJobs()) + " jobs)");
    });
    return 0;
}
