// family: write a seeded instance of one of the stress families
// (families.h), or of an experiment generator's shape at high utilisation
// ("high-SHAPE"), sized by its number of jobs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "families.h"

namespace {

int cmdFamily(int argc, char** argv) {
    if (argc < 4) return 1;
    std::string name = argv[2];
    int jobs = atoi(argv[3]);
    std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    JobInstance inst;
    Experiment::ShapeKind kind;
    if (name.compare(0, 5, "high-") == 0 && Experiment::shapeFromName(name.substr(5), &kind)) {
        inst = Bench::generated(Families::highPoint(kind, jobs), seed, 3);
    } else if (jobs < 1 || !Families::byName(name, jobs, seed, &inst)) {
        std::string names;
        for (const std::string& n : Families::names()) names += " " + n;
        fprintf(stderr, "unknown family %s or no jobs (one of%s, or high-SHAPE)\n", name.c_str(), names.c_str());
        return 1;
    }
    inst.write(argv[1]);
    printf("%s: %d jobs (%zu HI), %zu arcs\n", name.c_str(), inst.size(), inst.numJobs(CRIT_HI), inst.numArcs());
    return 0;
}

const bool registered = Bench::registerCommand("family", "OUT.txt FAMILY JOBS [SEED]", cmdFamily);

}  // namespace
