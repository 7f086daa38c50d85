// sched: time the analysis stage of mcplan (read the instance file, build the
// engine-access instance, derive and trim the EDF-DS tables, run the
// mixed-criticality check; no charts) on generated layered instances (100 jobs
// per layer, K = 10, half of the jobs HI) on 4 processors.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "mcplan_steps.h"

namespace {

int cmdSched(int argc, char** argv) {
    int repeat = argc > 1 ? atoi(argv[1]) : 5;
    std::string dir = argc > 2 ? argv[2] : "/tmp";
    std::vector<int> sizes = {500, 1000, 2000};
    if (argc > 3) sizes = {atoi(argv[3])};
    const int nproc = 4;
    const int delta = 1;
    printf("%6s %6s %5s %9s %9s %10s %9s %9s %12s %10s\n", "jobs", "arcs", "HI", "read [s]", "delta [s]",
           "tables [s]", "check [s]", "total [s]", "schedulable", "peak [KiB]");
    for (int n : sizes) {
        JobInstance generated = Bench::generated(Bench::layeredPoint(n / 100));
        std::string path = dir + "/mcs_bench_sched_" + std::to_string(n) + ".txt";
        generated.write(path.c_str());
        std::vector<double> read, delta_, tables, check, total;
        bool schedulable = false;
        for (int r = 0; r < repeat; ++r) {
            Bench::Analysis a;
            Bench::analyse(path.c_str(), delta, nproc, &a);
            read.push_back(a.read);
            delta_.push_back(a.delta);
            tables.push_back(a.tables);
            check.push_back(a.check);
            total.push_back(a.read + a.delta + a.tables + a.check);
            schedulable = a.schedulable;
        }
        printf("%6d %6zu %5zu %9.3f %9.3f %10.3f %9.3f %9.3f %12s %10ld\n", generated.size(), generated.numArcs(),
               generated.numJobs(CRIT_HI), Bench::median(read), Bench::median(delta_), Bench::median(tables), Bench::median(check), Bench::median(total),
               schedulable ? "yes" : "NO", Bench::peakKiB());
        printf("       instance file: %s\n", path.c_str());
    }
    return 0;
}

const bool registered = Bench::registerCommand("sched", "[REPEAT [DIR [JOBS]]]", cmdSched);

}  // namespace
