// sched: time the analysis stage of mcplan (read the instance file, build the
// engine-access instance, derive and trim the EDF-DS tables, run the
// mixed-criticality check; no charts) on generated layered instances (100 jobs
// per layer, K = 10, half of the jobs HI) on 4 processors.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench.h"
#include "delta_load.h"
#include "fix_prio.h"
#include "gen.h"
#include "sched_all.h"

namespace {

struct Timing {
    double read = 0;
    double delta = 0;
    double tables = 0;
    double check = 0;
    bool schedulable = false;
};

// The steps of mcplan's analysis stage, without its printing.
Timing analyse(const char* filename, int delta, int nproc) {
    Timing t;
    auto t0 = std::chrono::steady_clock::now();
    JobInstance jobs;
    if (!jobs.read(filename)) {
        fprintf(stderr, "cannot open %s\n", filename);
        exit(1);
    }
    Util::Set<int> all_jobids = jobs.getAllJobIds();
    t.read = Bench::secondsSince(t0);

    auto t1 = std::chrono::steady_clock::now();
    int numjob = jobs.numJobs();
    std::set<int> deltaIds;
    JobInstance deltaJobs = DeltaLoad::generateDeltaInstance(jobs, delta, deltaIds, DeltaLoad::ENGINE_DEADLINE_PLAIN);
    t.delta = Bench::secondsSince(t1);

    auto t2 = std::chrono::steady_clock::now();
    std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&deltaJobs, true, true));
    for (int crit : {CRIT_LO, CRIT_HI}) {
        std::vector<int>& PT = fpm->getPT(crit);
        PT.erase(std::remove_if(PT.begin(), PT.end(), [numjob](int id) { return id >= numjob; }), PT.end());
    }
    t.tables = Bench::secondsSince(t2);

    auto t3 = std::chrono::steady_clock::now();
    t.schedulable = Sched::checkMCSchedulability(&jobs, fpm.get(), &all_jobids, &all_jobids, nullptr, nproc);
    t.check = Bench::secondsSince(t3);
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
        Bench::GenParams p;
        p.layers = n / p.width;
        JobInstance generated = Bench::generateLayered(p);
        std::string path = dir + "/mcs_bench_sched_" + std::to_string(n) + ".txt";
        generated.write(path.c_str());
        std::vector<double> read, delta_, tables, check, total;
        Timing last;
        for (int r = 0; r < repeat; ++r) {
            last = analyse(path.c_str(), delta, nproc);
            read.push_back(last.read);
            delta_.push_back(last.delta);
            tables.push_back(last.tables);
            check.push_back(last.check);
            total.push_back(last.read + last.delta + last.tables + last.check);
        }
        printf("%6d %6zu %5zu %9.3f %9.3f %10.3f %9.3f %9.3f %12s %10ld\n", generated.size(), generated.numArcs(),
               generated.numJobs(CRIT_HI), median(read), median(delta_), median(tables), median(check), median(total),
               last.schedulable ? "yes" : "NO", Bench::peakKiB());
        printf("       instance file: %s\n", path.c_str());
    }
    return 0;
}

const bool registered = Bench::registerCommand("sched", "[REPEAT [DIR [JOBS]]]", cmdSched);

}  // namespace
