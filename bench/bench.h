// Benchmark driver plumbing: each bench_*.cpp registers its commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "experiment/generator.h"
#include "job.h"

namespace Bench {

using CommandFn = std::function<int(int argc, char** argv)>;  // argv[0] is the command name

// Registers a command at start-up; returns true so it can initialise a static.
bool registerCommand(const std::string& name, const std::string& usage, CommandFn fn);

double secondsSince(std::chrono::steady_clock::time_point since);
long peakKiB();  // peak resident memory of the process so far
double median(std::vector<double> v);

// The instance of point `p` from `seed` (the experiment generator), valid for
// engine times up to `maxDelta`; stops the program when the point generates
// nothing.
JobInstance generated(const Experiment::PointParams& p, std::uint64_t seed = 1, int maxDelta = 1);

// The benchmarks' layered graph: `layers` layers of `width` jobs, each job
// with `arcs` arcs to distinct jobs of the next layer, a share `hiShare` of
// HI jobs, at the generator's light load (Experiment::lightPoint).
Experiment::PointParams layeredPoint(int layers = 20, int width = 100, int arcs = 10, double hiShare = 0.5,
                                     int maxDelta = 1);

}  // namespace Bench
