// Benchmark driver (not a test): mcs_bench COMMAND [ARGS]. Every command prints
// its own wall times and the peak resident memory.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "bench.h"

namespace Bench {

namespace {

struct Entry {
    std::string usage;
    CommandFn fn;
};

// The map is a local static, built on the first call. Registrations run from static initialisers
// in other source files, whose order relative to this file is not fixed, so a plain global map
// could be used before it is constructed.
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

}  // namespace

bool registerCommand(const std::string& name, const std::string& usage, CommandFn fn) {
    // A name registered twice keeps only the later entry.
    registry()[name] = Entry{usage, std::move(fn)};
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes a copy, so sorting leaves the caller's samples in order. The vector must not be empty.
// With an even count the upper middle value is returned: 1, 2, 3, 4 gives index 2, so 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakKiB() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

JobInstance generated(const Experiment::PointParams& p, std::uint64_t seed, int maxDelta) {
    Experiment::GeneratedInstance g;
    // An empty string means success; otherwise it holds the reason, and the program exits here, so
    // callers need no check.
    std::string why = Experiment::generateInstance(p, maxDelta, seed, 100, g);
    if (!why.empty()) {
        fprintf(stderr, "mcs_bench: no %s instance: %s\n", Experiment::shapeName(p.shape.kind).c_str(), why.c_str());
        exit(1);
    }
    return Experiment::toJobInstance(g);
}

Experiment::PointParams layeredPoint(int layers, int width, int arcs, double hiShare, int maxDelta) {
    Experiment::ShapeParams shape;
    shape.kind = Experiment::ShapeKind::LAYERED;
    shape.layers = layers;
    shape.width = width;
    shape.arcs_per_job = arcs;
    return Experiment::lightPoint(shape, hiShare, maxDelta);
}

}  // namespace Bench

int main(int argc, char** argv) {
    auto& commands = Bench::registry();
    if (argc >= 2) {
        auto it = commands.find(argv[1]);
        // Dropping the program name makes argv[0] the command: "mcs_bench load a.txt 2" reaches
        // its handler with argc 3. The handler's result becomes the exit status.
        if (it != commands.end()) return it->second.fn(argc - 1, argv + 1);
    }
    fprintf(stderr, "usage:\n");
    for (const auto& c : commands) fprintf(stderr, "  mcs_bench %s %s\n", c.first.c_str(), c.second.usage.c_str());
    return 1;
}
