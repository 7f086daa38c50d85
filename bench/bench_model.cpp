// gen: write a seeded layered instance; shape: one of the benchmark shapes;
// read: time reading and copying one.
#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "gen.h"
#include "job.h"

namespace {

int cmdGen(int argc, char** argv) {
    if (argc < 2) return 1;
    Bench::GenParams p;
    if (argc > 2) p.layers = atoi(argv[2]);
    if (argc > 3) p.width = atoi(argv[3]);
    if (argc > 4) p.fanout = atoi(argv[4]);
    if (argc > 5) p.hiShare = atof(argv[5]);
    if (argc > 6) p.seed = static_cast<unsigned>(atoi(argv[6]));
    auto t0 = std::chrono::steady_clock::now();
    JobInstance inst = Bench::generateLayered(p);
    inst.write(argv[1]);
    printf("gen: %d jobs, %zu arcs in %.3f s, peak %ld KiB\n", inst.size(), inst.numArcs(), Bench::secondsSince(t0),
           Bench::peakKiB());
    return 0;
}

int cmdShape(int argc, char** argv) {
    if (argc < 4) return 1;
    unsigned seed = argc > 4 ? static_cast<unsigned>(atoi(argv[4])) : 1;
    JobInstance inst = Bench::generateShape(argv[2], atoi(argv[3]), seed);
    if (inst.size() == 0) {
        fprintf(stderr, "unknown shape %s (layered, chains, tiled, wide)\n", argv[2]);
        return 1;
    }
    inst.write(argv[1]);
    printf("%s: %d jobs (%zu HI), %zu arcs\n", argv[2], inst.size(), inst.numJobs(CRIT_HI), inst.numArcs());
    return 0;
}

int cmdRead(int argc, char** argv) {
    if (argc < 2) return 1;
    int repeat = argc > 2 ? atoi(argv[2]) : 1;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        JobInstance inst;
        if (!inst.read(argv[1])) {
            fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        double tRead = Bench::secondsSince(t0);
        auto t1 = std::chrono::steady_clock::now();
        JobInstance copy(inst);
        double tCopy = Bench::secondsSince(t1);
        // Touch every closure once, as a whole-graph analysis would.
        auto t2 = std::chrono::steady_clock::now();
        size_t closure = 0;
        for (int i = 0; i < copy.size(); ++i) closure += copy.getTransitiveSuccessors(i, CRIT_LO).size();
        double tSets = Bench::secondsSince(t2);
        printf("read: %d jobs, %zu arcs: read %.3f s, copy %.3f s, closure sets %.3f s (%zu members), peak %ld KiB\n",
               inst.size(), inst.numArcs(), tRead, tCopy, tSets, closure, Bench::peakKiB());
    }
    return 0;
}

const bool registered = Bench::registerCommand("gen", "OUT.txt [L W K HI_SHARE SEED]", cmdGen) &&
                        Bench::registerCommand("shape", "OUT.txt layered|chains|tiled|wide JOBS [SEED]", cmdShape) &&
                        Bench::registerCommand("read", "IN.txt [REPEAT]", cmdRead);

}  // namespace
