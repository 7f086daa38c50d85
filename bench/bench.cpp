// Benchmark driver (not a test). Usage:
//   mcs_bench gen  OUT.txt [L W K HI_SHARE SEED]   write a layered instance
//   mcs_bench read IN.txt [REPEAT]                  time reading and copying an instance
// Every command prints its own wall times and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gen.h"
#include "job.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKiB() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

int usage() {
    fprintf(stderr,
            "usage: mcs_bench gen OUT.txt [L W K HI_SHARE SEED]\n"
            "       mcs_bench read IN.txt [REPEAT]\n");
    return 1;
}

int cmdGen(int argc, char** argv) {
    if (argc < 3) return usage();
    Bench::GenParams p;
    if (argc > 3) p.layers = atoi(argv[3]);
    if (argc > 4) p.width = atoi(argv[4]);
    if (argc > 5) p.fanout = atoi(argv[5]);
    if (argc > 6) p.hiShare = atof(argv[6]);
    if (argc > 7) p.seed = static_cast<unsigned>(atoi(argv[7]));
    auto t0 = std::chrono::steady_clock::now();
    JobInstance inst = Bench::generateLayered(p);
    inst.write(argv[2]);
    printf("gen: %d jobs, %zu arcs in %.3f s, peak %ld KiB\n", inst.size(), inst.numArcs(), seconds(t0), peakKiB());
    return 0;
}

int cmdRead(int argc, char** argv) {
    if (argc < 3) return usage();
    int repeat = argc > 3 ? atoi(argv[3]) : 1;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        JobInstance inst;
        if (!inst.read(argv[2])) {
            fprintf(stderr, "cannot open %s\n", argv[2]);
            return 1;
        }
        double tRead = seconds(t0);
        auto t1 = std::chrono::steady_clock::now();
        JobInstance copy(inst);
        double tCopy = seconds(t1);
        // Touch every closure once, as a whole-graph analysis would.
        auto t2 = std::chrono::steady_clock::now();
        size_t closure = 0;
        for (int i = 0; i < copy.size(); ++i) closure += copy.getTransitiveSuccessors(i, CRIT_LO).size();
        double tSets = seconds(t2);
        printf("read: %d jobs, %zu arcs: read %.3f s, copy %.3f s, closure sets %.3f s (%zu members), peak %ld KiB\n",
               inst.size(), inst.numArcs(), tRead, tCopy, tSets, closure, peakKiB());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    if (!strcmp(argv[1], "gen")) return cmdGen(argc, argv);
    if (!strcmp(argv[1], "read")) return cmdRead(argc, argv);
    return usage();
}
