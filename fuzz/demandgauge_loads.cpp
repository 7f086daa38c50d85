// The loads demandgauge prints for the instance read: engine, LO and HI loads,
// or the mixed load. Settings: "@ <engine time> [m]" (default 1, not mixed).
// A load is a ratio of non-negative times: never negative, never NaN.
#include <climits>
#include <cmath>

#include "delta_load.h"
#include "fuzz_input.h"
#include "job.h"

namespace {

void checkLoad(double load) {
    if (std::isnan(load) || load < 0) FuzzInput::finding("a load that is no load");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    int delta = FuzzInput::intSetting(in, 0, INT_MIN, INT_MAX, 1);
    bool mixed = in.settings.size() > 1 && in.settings[1] == "m";
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        JobInstance instance;
        if (!instance.read(file.path())) FuzzInput::finding("a readable file was refused");
        double engine = 0;
        if (mixed) {
            checkLoad(DeltaLoad::getDeltaLoad(instance, CRIT_LO, true, 1, delta, &engine));
        } else {
            checkLoad(DeltaLoad::getDeltaLoad(instance, CRIT_LO, false, 1, delta, &engine));
            checkLoad(DeltaLoad::getDeltaLoad(instance, CRIT_HI, false, 1, delta, nullptr));
        }
        checkLoad(engine);
    });
    return 0;
}
