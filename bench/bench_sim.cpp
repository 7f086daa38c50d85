// sim: time the event-driven simulation as the schedulability check runs it:
// one LO scenario, then one scenario per HI job, on a generated layered
// instance (100 jobs per layer, K = 10, half of the jobs HI) under an
// EDF-ordered table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench.h"
#include "fix_prio.h"

namespace {

struct Timing {
    double lo = 0;       // the LO scenario
    double hi = 0;       // all HI scenarios together
    int hiRuns = 0;
    int passed = 0;      // scenarios that returned true
};

Timing timeCheck(JobInstance& jobs, int nproc) {
    std::vector<int> PP = FixPrio::prioritiesByEDF(&jobs);
    std::vector<int> PT = FixPrio::PTfromPP(&PP);
    FixPrio::FPM fpm(&PT, &PT);
    Util::Set<int> all = jobs.getAllJobIds();
    Util::Set<int> none;
    Timing t;
    auto t0 = std::chrono::steady_clock::now();
    t.passed += FixPrio::simulate(&jobs, &all, &fpm, &none, true, &all, nullptr, false, nproc, nullptr, -1, nullptr);
    t.lo = Bench::secondsSince(t0);
    auto t1 = std::chrono::steady_clock::now();
    for (int h : jobs.getJobIds(CRIT_HI)) {
        Util::Set<int> hibids{h};
        t.passed += FixPrio::simulate(&jobs, &all, &fpm, &hibids, true, &all, nullptr, false, nproc, nullptr, -1, nullptr);
        ++t.hiRuns;
    }
    t.hi = Bench::secondsSince(t1);
    return t;
}

int cmdSim(int argc, char** argv) {
    int repeat = argc > 1 ? atoi(argv[1]) : 5;
    std::vector<int> sizes = {500, 1000, 2000};
    std::vector<int> procs = {1, 2, 3, 4};
    if (argc > 2) sizes = {atoi(argv[2])};
    if (argc > 3) procs = {atoi(argv[3])};
    printf("%6s %5s %6s %8s %12s %12s %14s %12s %7s\n", "jobs", "nproc", "arcs", "HI runs", "LO sim [ms]",
           "per HI [ms]", "HI total [s]", "check [s]", "passed");
    for (int n : sizes) {
        JobInstance jobs = Bench::generated(Bench::layeredPoint(n / 100));
        for (int np : procs) {
            std::vector<double> lo, hi;
            Timing last;
            for (int r = 0; r < repeat; ++r) {
                last = timeCheck(jobs, np);
                lo.push_back(last.lo);
                hi.push_back(last.hi);
            }
            double loMed = Bench::median(lo);
            double hiMed = Bench::median(hi);
            printf("%6d %5d %6zu %8d %12.3f %12.3f %14.3f %12.3f %4d/%d\n", jobs.size(), np, jobs.numArcs(),
                   last.hiRuns, loMed * 1e3, hiMed * 1e3 / std::max(1, last.hiRuns), hiMed, loMed + hiMed,
                   last.passed, last.hiRuns + 1);
        }
    }
    printf("peak %ld KiB\n", Bench::peakKiB());
    return 0;
}

const bool registered = Bench::registerCommand("sim", "[REPEAT [JOBS [NPROC]]]", cmdSim);

}  // namespace
