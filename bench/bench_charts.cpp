// charts: time recording a large engine-access time table in a VeskMapper and
// turning it into a chart script and text dump (gnuplot is not run).
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "ganttChart.h"
#include "plan_stages.h"
#include "vesk_mapper.h"

namespace {

// A plausible table: jobs enter the engine one after another for `delta`, then
// run on the processor that frees first, every third job in two slices.
void fillTable(JobInstance& inst, VeskMapper& m, int nproc, int delta) {
    std::vector<int> freeAt(nproc, 0);
    int engine = 0;
    for (int id = 0; id < inst.size(); ++id) {
        Job* j = inst.at(id);
        int p = 0;
        for (int q = 1; q < nproc; ++q)
            if (freeAt[q] < freeAt[p]) p = q;
        int in = std::max(engine, std::max(j->arrival, freeAt[p] - delta));
        if (j->criticality == CRIT_HI) m.addJobToEngine(id);
        m.mapJobToProcessor(id, -1, in, in + delta);
        engine = in + delta;
        int start = engine, wcet = j->lo_wcet;
        if (id % 3 == 0 && wcet > 1) {
            m.mapJobToProcessor(id, p, start, start + 1);
            start += 2;
            wcet -= 1;
        }
        m.mapJobToProcessor(id, p, start, start + wcet);
        freeAt[p] = start + wcet;
    }
}

int cmdCharts(int argc, char** argv) {
    if (argc < 2) return 1;
    int nproc = argc > 2 ? atoi(argv[2]) : 4;
    int repeat = argc > 3 ? atoi(argv[3]) : 1;
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 1;
    }
    JobInstance inst = Bench::generated(Bench::layeredPoint());  // 20 layers of 100 jobs, half HI
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        VeskMapper m;
        fillTable(inst, m, nproc, 1);
        long probe = 0;  // the queries the time-triggered replay makes
        for (int id = 0; id < inst.size(); ++id)
            for (int t = 0; t < 40; t += 4) probe += m.getExeTime(id, t) + m.getNextExeTime(id, t) + m.getJobProcessor(id);
        double tMap = Bench::secondsSince(t0);

        auto t1 = std::chrono::steady_clock::now();
        GanttChart chart = PlanStages::timeTableChart("LO Timetable with Engine Access", m, inst);
        bool ok = chart.writeScript("Bench_LO") && chart.writeToFile("Bench_LO");  // prints one empty line per row
        double tChart = Bench::secondsSince(t1);
        printf("charts: %d jobs, %d processors: mapper %.3f s (probe %ld), chart script + dump %.3f s%s, peak %ld KiB\n",
               inst.size(), nproc, tMap, probe, tChart, ok ? "" : " (write failed)", Bench::peakKiB());
    }
    return 0;
}

const bool registered = Bench::registerCommand("charts", "OUTDIR [NPROC REPEAT]", cmdCharts);

}  // namespace
