// load: time demandgauge's work (both forms) on an instance file.
#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "delta_load.h"
#include "job.h"

namespace {

// The driver passes the command name as argv[0], so IN.txt is argv[1] and DELTA argv[2]; both are
// required. The file is read once before the loop, so none of the printed times include reading
// it.
int cmdLoad(int argc, char** argv) {
    if (argc < 3) return 1;
    int delta = atoi(argv[2]);
    int repeat = argc > 3 ? atoi(argv[3]) : 1;
    JobInstance inst;
    if (!inst.read(argv[1])) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        double engine = 0;
        // Only the LO call gets a place to store the engine figure; the HI call passes nullptr, so
        // the printed plain engine value comes from the LO run alone.
        double lo = DeltaLoad::getDeltaLoad(inst, CRIT_LO, false, 1, delta, &engine);
        double hi = DeltaLoad::getDeltaLoad(inst, CRIT_HI, false, 1, delta, nullptr);
        double tPlain = Bench::secondsSince(t0);
        auto t1 = std::chrono::steady_clock::now();
        double engineMix = 0;
        double mix = DeltaLoad::getDeltaLoad(inst, CRIT_LO, true, 1, delta, &engineMix);
        double tMixed = Bench::secondsSince(t1);
        // From here the building blocks are timed again on their own. These two runs add nothing
        // to tPlain or tMixed, which were already taken.
        auto t2 = std::chrono::steady_clock::now();
        // Declared inside the loop so that each round hands over an empty set.
        std::set<int> ids;
        JobInstance d = DeltaLoad::generateDeltaInstance(inst, delta, ids, DeltaLoad::ENGINE_DEADLINE_WIDENED);
        double tDelta = Bench::secondsSince(t2);
        auto t3 = std::chrono::steady_clock::now();
        double total = d.getStress(CRIT_LO, false, 1, nullptr);
        double tStress = Bench::secondsSince(t3);
        printf("load: %d jobs (%d in the delta instance), delta %d: engine %g LO %g HI %g MIX %g (engine %g)\n",
               inst.size(), d.size(), delta, engine, lo, hi, mix, engineMix);
        printf("load: LO+HI %.3f s, mixed %.3f s; of which one delta instance %.3f s, one getStress %.3f s (%g); "
               "peak %ld KiB\n",
               tPlain, tMixed, tDelta, tStress, total, Bench::peakKiB());
    }
    return 0;
}

const bool registered = Bench::registerCommand("load", "IN.txt DELTA [REPEAT]", cmdLoad);

}  // namespace
