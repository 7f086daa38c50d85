// The text trace reader, and the recorded-trace queries on what it read: the
// index must answer as the walks over the list do, for every job of the
// record (and one without events) at every recorded time and around it.
#include <climits>
#include <set>
#include <string>

#include "fuzz_input.h"
#include "readtrace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        Sim::EventList events;
        readtrace(file.path(), &events);
        if (events.size() > 200) return;  // the walks are quadratic over all questions
        TraceIndex index(events);
        std::set<int> ids{-1, 12345};
        std::set<long long> times{0};
        for (const Sim::Event& e : events) {
            ids.insert(e.id);
            for (long long d = -1; d <= 1; ++d) times.insert(static_cast<long long>(e.time) + d);
        }
        for (int id : ids)
            for (long long tl : times) {
                if (tl < INT_MIN || tl > INT_MAX) continue;
                int t = static_cast<int>(tl);
                if (index.exe_time(id, t) != exe_time(events, id, t) ||
                    index.terminated(id, t) != terminated(events, id, t) ||
                    index.executing(id, t) != executing(events, id, t))
                    FuzzInput::finding("index and walk differ for job " + std::to_string(id) + " at " +
                                       std::to_string(t));
            }
    });
    return 0;
}
