// Benchmark driver plumbing: each bench_*.cpp registers its commands.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Bench {

using CommandFn = std::function<int(int argc, char** argv)>;  // argv[0] is the command name

// Registers a command at start-up; returns true so it can initialise a static.
bool registerCommand(const std::string& name, const std::string& usage, CommandFn fn);

double secondsSince(std::chrono::steady_clock::time_point since);
long peakKiB();  // peak resident memory of the process so far
double median(std::vector<double> v);

}  // namespace Bench
