// The instance reader on any file. An instance it accepts is written and read
// back: the copy must hold the same jobs and arcs (a number that wrapped or a
// line that fell apart shows there).
#include <string>

#include "fuzz_input.h"
#include "job.h"

namespace {

std::string text(JobInstance& ji) {
    std::string s;
    for (JobIter it = ji.begin(); it != ji.end(); ++it) s += it->toString() + "\n";
    for (Arc& a : ji.getAllArcs()) s += a.toString() + "\n";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        JobInstance ji;
        if (!ji.read(file.path())) FuzzInput::finding("a readable file was refused");
        FuzzInput::MemFile copy;
        ji.write(copy.path());
        JobInstance again;
        if (!again.read(copy.path())) FuzzInput::finding("the written copy was refused");
        if (text(ji) != text(again)) FuzzInput::finding("the written copy reads differently");
    });
    return 0;
}
