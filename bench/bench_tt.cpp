// tt: time the time-triggered simulation bound to the LO table that the
// event-driven simulation records for the LO scenario on the same processors,
// on generated layered instances (100 jobs per layer, half of the jobs HI,
// the experiment generator's light load) under an EDF-ordered table. Two
// shapes: K = 10 arcs per job, and a dense one without arcs, whose jobs all
// arrive at 0, so that hundreds of jobs wait ready at once. Both runs go to the end
// (persistent, no checked jobs), whatever the deadlines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench.h"
#include "fix_prio.h"

namespace {

struct Shape {
    const char* name;
    int arcs;  // per job, to the next layer
};

int cmdTT(int argc, char** argv) {
    int repeat = argc > 1 ? atoi(argv[1]) : 5;
    std::vector<int> sizes = {500, 1000, 2000};
    std::vector<int> procs = {1, 2, 4};
    if (argc > 2) sizes = {atoi(argv[2])};
    if (argc > 3) procs = {atoi(argv[3])};
    const Shape shapes[] = {{"K=10", 10}, {"dense", 0}};
    printf("%6s %6s %5s %10s %13s %12s\n", "jobs", "shape", "nproc", "LO events", "LO table [s]", "TT sim [s]");
    for (const Shape& shape : shapes) {
        for (int n : sizes) {
            JobInstance jobs = Bench::generated(Bench::layeredPoint(n / 100, 100, shape.arcs));
            std::vector<int> PP = FixPrio::prioritiesByEDF(&jobs);
            std::vector<int> PT = FixPrio::PTfromPP(&PP);
            FixPrio::FPM fpm(&PT, &PT);
            Util::Set<int> all = jobs.getAllJobIds();
            Util::Set<int> none;
            for (int np : procs) {
                std::vector<double> record, tt;
                std::size_t events = 0;
                for (int r = 0; r < repeat; ++r) {
                    Sim::EventList LOtable;
                    auto t0 = std::chrono::steady_clock::now();
                    FixPrio::simulate(&jobs, &all, &fpm, &none, true, &none, nullptr, true, np, nullptr, -1, &LOtable);
                    record.push_back(Bench::secondsSince(t0));
                    events = LOtable.size();
                    auto t1 = std::chrono::steady_clock::now();
                    FixPrio::simulateTT(&jobs, &all, &fpm, &LOtable, &none, &none, nullptr, true, np, nullptr, -1);
                    tt.push_back(Bench::secondsSince(t1));
                }
                printf("%6d %6s %5d %10zu %13.3f %12.3f\n", jobs.size(), shape.name, np, events, Bench::median(record),
                       Bench::median(tt));
            }
        }
    }
    printf("peak %ld KiB\n", Bench::peakKiB());
    return 0;
}

const bool registered = Bench::registerCommand("tt", "[REPEAT [JOBS [NPROC]]]", cmdTT);

}  // namespace
