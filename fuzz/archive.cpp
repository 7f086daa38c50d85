// The instance archive reader: every entry whose name matches, until the scan
// ends. Settings: "@ <name expression> [rewind]" (default ".*"; expressions are
// kept short, as the C library's matcher may take exponential time on long
// ones with back references, which is no fault of the reader).
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "job.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    std::string expr = in.settings.empty() ? ".*" : in.settings[0].substr(0, 8);
    bool rewind = in.settings.size() > 1 && in.settings[1] == "rewind";
    FuzzInput::MemFile file(in.content);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.path(), "r"), std::fclose);
    if (!f) FuzzInput::finding("cannot open the archive");
    FuzzInput::allowFailedChecks([&] {
        std::string name;
        // Each entry needs at least a marker and a name line: the scan ends
        // within as many calls as the file has lines.
        for (std::size_t calls = 0; calls <= in.content.size() / 2 + 1; ++calls) {
            std::unique_ptr<JobInstance> ji(JobInstance::read_jobstar(expr, f.get(), name, rewind));
            if (!ji) {
                if (!name.empty()) FuzzInput::finding("a name without an entry");
                return;
            }
        }
        FuzzInput::finding("the scan does not end");
    });
    return 0;
}
