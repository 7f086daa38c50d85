// The text forms of one line: job line, arc and job name. A job line read must
// read exactly as the C library's "%d %d %d %d %d" reads it; a parsed arc
// prints as text that parses to the same arc.
#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "job.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    Job job;
    if (job.initializeFromString(line)) {
        int v[5];
        if (std::sscanf(line.c_str(), "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 ||
            Job(v[0], v[1], v[2], v[3], v[4]).toString() != job.toString())
            FuzzInput::finding("job line read unlike scanf: " + job.toString());
    }
    FuzzInput::allowFailedChecks([&] {
        Arc arc;
        if (!arc.initializeFromString(line)) return;
        Arc again;
        if (!again.initializeFromString(arc.toString()) || again.from_id != arc.from_id || again.to_id != arc.to_id)
            FuzzInput::finding("arc text does not read back: " + arc.toString());
    });
    FuzzInput::allowFailedChecks([&] {
        int id = Job::idFromName(line);
        if (id < 0) FuzzInput::finding("negative id from a name");
    });
    return 0;
}
