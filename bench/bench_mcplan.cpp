// mcplan: time a whole run of mcplan without gnuplot and without its printing
// (read the instance file, engine-access instance, EDF-DS tables and their
// trimming, MC check, LO and HI* time tables, chart rows, both chart scripts
// through writeScript and both text dumps) on the generated 2,000-job
// instance (20 layers of 100 jobs, K = 10, half HI, the
// experiment generator's light load) on 4 processors with
// engine time 1, or on a given instance file. The instance file stays in DIR, so the real program can be
// timed on it too; the scripts and dumps are written there.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench.h"
#include "fix_prio.h"
#include "ganttChart.h"
#include "mcplan_steps.h"
#include "plan_stages.h"
#include "vesk_mapper.h"

namespace {

enum Stage { READ, DELTA, TABLES, CHECK, LO_TABLE, HI_TABLE, CHARTS, STAGES };
const char* const STAGE_NAMES[STAGES] = {"read", "delta", "tables", "check", "LO table", "HI* table", "charts"};

struct Run {
    double seconds[STAGES] = {};
    bool schedulable = false;
    bool loGenerated = false;
    bool hiGenerated = false;
    bool written = false;
};

// One chart as mcplan draws it, with writeScript in place of plot.
bool chart(const char* title, const VeskMapper& table, JobInstance& jobs, const std::string& name) {
    GanttChart gc = PlanStages::timeTableChart(title, table, jobs);
    bool scripted = gc.writeScript(name);
    return gc.writeToFile("plots/" + name) && scripted;
}

// The steps of one mcplan run in the working directory.
Run runOnce(const char* filename, int delta, int nproc) {
    Run r;
    Bench::Analysis a;
    Bench::analyse(filename, delta, nproc, &a);
    r.seconds[READ] = a.read;
    r.seconds[DELTA] = a.delta;
    r.seconds[TABLES] = a.tables;
    r.seconds[CHECK] = a.check;
    r.schedulable = a.schedulable;
    JobInstance& jobs = a.jobs;
    FixPrio::FPM* fpm = a.fpm.get();
    if (!r.schedulable) return r;

    PlanStages::TimeTables tt;
    auto t0 = std::chrono::steady_clock::now();
    r.loGenerated = PlanStages::generateLOTable(jobs, *fpm, nproc, delta, tt);
    r.seconds[LO_TABLE] = Bench::secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    r.hiGenerated = PlanStages::generateHITable(jobs, *fpm, nproc, delta, tt);
    r.seconds[HI_TABLE] = Bench::secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    mkdir("plots", 0777);
    bool lo = chart("LO Timetable with Engine Access", tt.lo, jobs, "Bench_LO");
    bool hi = chart("HI Timetable with Engine Access", tt.hi, jobs, "Bench_HI");
    r.written = lo && hi;
    r.seconds[CHARTS] = Bench::secondsSince(t0);
    return r;
}

int cmdMcplan(int argc, char** argv) {
    int repeat = argc > 1 ? atoi(argv[1]) : 5;
    std::string dir = argc > 2 ? argv[2] : "/tmp";
    const int nproc = 4;
    const int delta = 1;
    if (repeat < 1) repeat = 1;
    if (chdir(dir.c_str()) != 0) {
        perror(dir.c_str());
        return 1;
    }
    // An instance file given as the third argument is timed in place of the
    // generated one (relative paths from DIR).
    JobInstance generated;
    const char* file = "mcs_bench_mcplan_2000.txt";
    if (argc > 3) {
        file = argv[3];
        if (!generated.read(file)) {
            fprintf(stderr, "cannot read %s\n", file);
            return 1;
        }
    } else {
        generated = Bench::generated(Bench::layeredPoint());
        generated.write(file);
    }

    std::vector<double> stage[STAGES], total;
    Run last;
    for (int i = 0; i < repeat; ++i) {
        last = runOnce(file, delta, nproc);
        double sum = 0;
        for (int s = 0; s < STAGES; ++s) {
            stage[s].push_back(last.seconds[s]);
            sum += last.seconds[s];
        }
        total.push_back(sum);
    }
    printf("mcplan without gnuplot: %d jobs (%zu HI), %zu arcs, %d processors, delta %d, %d runs\n",
           generated.size(), generated.numJobs(CRIT_HI), generated.numArcs(), nproc, delta, repeat);
    for (int s = 0; s < STAGES; ++s) printf("  %-10s median %8.3f s\n", STAGE_NAMES[s], Bench::median(stage[s]));
    printf("  %-10s median %8.3f s  (min %.3f, max %.3f)\n", "total", Bench::median(total),
           *std::min_element(total.begin(), total.end()), *std::max_element(total.begin(), total.end()));
    printf("  %s, LO table %s, HI* table %s, outputs %s\n", last.schedulable ? "schedulable" : "NOT schedulable",
           last.loGenerated ? "generated" : "NOT generated", last.hiGenerated ? "generated" : "NOT generated",
           last.written ? "written" : "NOT written");
    printf("peak %ld KiB\n", Bench::peakKiB());
    printf("instance file: %s/%s (time the program: mcplan %s %d %d)\n", dir.c_str(), file, file, delta, nproc);
    return 0;
}

const bool registered = Bench::registerCommand("mcplan", "[REPEAT [DIR [INSTANCE]]]", cmdMcplan);

}  // namespace
