// The simulation trace reader. Settings: "@ <trace name>" (default LO). The
// events it returns are SCHEDULED events in time order.
#include <string>

#include "fix_prio.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    std::string name = in.settings.empty() ? "LO" : in.settings[0];
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        Sim::EventList events = FixPrio::SimTrace::read_trace_from_file(file.path(), name);
        int last = 0;
        for (const Sim::Event& e : events) {
            if (e.type != Sim::SCHEDULED || e.time < last) FuzzInput::finding("trace events out of form");
            last = e.time;
        }
    });
    return 0;
}
