// vesk: time the two engine-access simulations as the timetable tool runs
// them: simulateVesk for the LO time table, then simulateTTVesk for the HI*
// table from it, on a generated layered instance (20 layers of 100 jobs, half
// HI) under a table sorted by deadline.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench.h"
#include "fix_prio.h"
#include "vesk_simulator.h"

namespace {

// All arguments are optional; leaving them out gives 5 rounds on 4 processors with engine time 1.
int cmdVesk(int argc, char** argv) {
    int repeat = argc > 1 ? atoi(argv[1]) : 5;
    int nproc = argc > 2 ? atoi(argv[2]) : 4;
    int delta = argc > 3 ? atoi(argv[3]) : 1;
    // delta goes in twice: layeredPoint uses it to set up the light load, and generated takes it
    // as maxDelta so that the instance is valid for this engine time. Raising DELTA therefore also
    // changes the parameters the instance is generated from, so times for different values need
    // not belong to the same jobs.
    JobInstance jobs = Bench::generated(Bench::layeredPoint(20, 100, 10, 0.5, delta), 1, delta);
    std::vector<int> PP = FixPrio::prioritiesByEDF(&jobs);
    std::vector<int> PT = FixPrio::PTfromPP(&PP);
    FixPrio::FPM fpm(&PT, &PT);
    Util::Set<int> all = jobs.getAllJobIds();
    Util::Set<int> none;

    std::vector<double> lo, hi;
    bool okLO = false, okHI = false;
    std::size_t loEventCount = 0, hiEngine = 0;
    for (int r = 0; r < repeat; ++r) {
        // Both simulations of a round share intjobs, LOevents and mapper, so these are created
        // anew per round to keep one round's results out of the next.
        Util::Set<int> intjobs;
        Sim::EventList LOevents;
        VeskMapper mapper, mapperTT;
        auto t0 = std::chrono::steady_clock::now();
        okLO = VeskSimulator::simulateVesk(&jobs, &all, &fpm, &none, true, &all, mapper, nullptr, true, nproc, &intjobs,
                                           -1, &LOevents, delta);
        lo.push_back(Bench::secondsSince(t0));
        auto t1 = std::chrono::steady_clock::now();
        // Must follow simulateVesk, since it takes the LOevents and mapper handed to that call. It
        // runs even if okLO is false, so a HI* time is recorded in every round.
        okHI = VeskSimulator::simulateTTVesk(&jobs, &all, &fpm, &LOevents, &all, &all, mapperTT, mapper, nullptr, true,
                                             nproc, &intjobs, -1, delta);
        hi.push_back(Bench::secondsSince(t1));
        // Overwritten each round, like okLO and okHI, so the report shows the last round's counts
        // and outcomes beside medians over all rounds.
        loEventCount = LOevents.size();
        hiEngine = mapperTT.getEngineOrder().size();
    }
    printf("vesk: %d jobs (%zu HI), %zu arcs, %d processors, delta %d, %d runs\n", jobs.size(),
           jobs.numJobs(CRIT_HI), jobs.numArcs(), nproc, delta, repeat);
    printf("  LO table  (simulateVesk)   median %8.3f ms  %s, %zu LO events\n", Bench::median(lo) * 1e3,
           okLO ? "generated" : "NOT generated", loEventCount);
    printf("  HI* table (simulateTTVesk) median %8.3f ms  %s, %zu engine entries\n", Bench::median(hi) * 1e3,
           okHI ? "generated" : "NOT generated", hiEngine);
    printf("peak %ld KiB\n", Bench::peakKiB());
    return 0;
}

const bool registered = Bench::registerCommand("vesk", "[REPEAT [NPROC [DELTA]]]", cmdVesk);

}  // namespace
