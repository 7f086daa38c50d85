// gen: write a seeded layered instance; shape: one of any shape of the
// experiment generator, sized by its number of jobs; read: time reading and
// copying one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "job.h"

namespace {

// Arguments are positional, so giving a SEED means giving L, W, K and HI_SHARE as well. The engine
// time is not an argument: layeredPoint and generated both keep their default maxDelta of 1.
int cmdGen(int argc, char** argv) {
    if (argc < 2) return 1;
    int layers = argc > 2 ? atoi(argv[2]) : 20;
    int width = argc > 3 ? atoi(argv[3]) : 100;
    int arcs = argc > 4 ? atoi(argv[4]) : 10;
    double hiShare = argc > 5 ? atof(argv[5]) : 0.5;
    std::uint64_t seed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1;
    // The interval covers both generating the instance and writing the file.
    auto t0 = std::chrono::steady_clock::now();
    JobInstance inst = Bench::generated(Bench::layeredPoint(layers, width, arcs, hiShare), seed);
    inst.write(argv[1]);
    printf("gen: %d jobs, %zu arcs in %.3f s, peak %ld KiB\n", inst.size(), inst.numArcs(), Bench::secondsSince(t0),
           Bench::peakKiB());
    return 0;
}

int cmdShape(int argc, char** argv) {
    if (argc < 4) return 1;
    std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    // Has no value until shapeFromName succeeds; the failure branch returns without reading it.
    Experiment::ShapeKind kind;
    if (!Experiment::shapeFromName(argv[2], &kind)) {
        std::string names;
        for (Experiment::ShapeKind k : Experiment::allShapeKinds()) names += " " + Experiment::shapeName(k);
        fprintf(stderr, "unknown shape %s (one of%s)\n", argv[2], names.c_str());
        return 1;
    }
    // JOBS is only a target for the shape's size, which is why the summary below prints
    // inst.size() and not the requested number.
    Experiment::ShapeParams shape = Experiment::shapeOfAbout(kind, atoll(argv[3]));
    JobInstance inst = Bench::generated(Experiment::lightPoint(shape, 0.5, 1), seed);
    inst.write(argv[1]);
    printf("%s: %d jobs (%zu HI), %zu arcs\n", argv[2], inst.size(), inst.numJobs(CRIT_HI), inst.numArcs());
    return 0;
}

int cmdRead(int argc, char** argv) {
    if (argc < 2) return 1;
    int repeat = argc > 2 ? atoi(argv[2]) : 1;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        // A new object each round, so every read starts from an empty instance and no round
        // profits from an earlier one.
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
        // The sets are taken from the copy, so this also exercises the copied graph. Their sizes
        // are summed and printed, which keeps the results in use.
        for (int i = 0; i < copy.size(); ++i) closure += copy.getTransitiveSuccessors(i, CRIT_LO).size();
        double tSets = Bench::secondsSince(t2);
        printf("read: %d jobs, %zu arcs: read %.3f s, copy %.3f s, closure sets %.3f s (%zu members), peak %ld KiB\n",
               inst.size(), inst.numArcs(), tRead, tCopy, tSets, closure, Bench::peakKiB());
    }
    return 0;
}

// The chain relies on registerCommand returning true: && stops at the first false, and the
// commands after it would then not be registered.
const bool registered = Bench::registerCommand("gen", "OUT.txt [L W K HI_SHARE SEED]", cmdGen) &&
                        Bench::registerCommand("shape", "OUT.txt SHAPE JOBS [SEED]", cmdShape) &&
                        Bench::registerCommand("read", "IN.txt [REPEAT]", cmdRead);

}  // namespace
