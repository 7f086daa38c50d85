// Instances out again: as Graphviz DOT (for drawing, and read back exactly by
// the DOT reader with its defaults) and as a WfCommons JSON workflow, and the
// figures `mcgraph info` prints. All O(jobs + arcs), ranks O(n log n).
#pragma once

#include <string>
#include <vector>

#include "mapping.h"

namespace Graph {

// The instance's jobs and arcs; arcs sorted as the instance file holds them.
Instance fromJobInstance(JobInstance& instance);

struct DotOptions {
    std::string name = "instance";  // the graph's name
    bool rankAsap = false;          // one rank per ASAP start time
    int delta = 1;                  // engine time in the ASAP times
};

// Nodes J1, J2, ... in id order with the attributes criticality, wcet,
// wcet_hi, arrival and deadline, labelled "J2\nHI 5/9\n[0, 40)"; HI jobs
// filled and with a double border. Then the arcs in the instance's order.
std::string toDot(const Instance& instance, const DotOptions& options);

// A WfCommons (schema 1.5) workflow: one task per job (name and id J<k>,
// parents, children, and the fields criticality, wcet_hi, arrival and
// deadline), its LO budget as runtimeInSeconds in the execution part.
std::string toWfJson(const Instance& instance, const std::string& name);

// Earliest start of each job when every job takes the engine for `delta` and
// runs its LO budget, from its arrival, after all its predecessors.
std::vector<long long> asapStarts(const Instance& instance, int delta);

struct InstanceStats {
    std::size_t jobs = 0, hiJobs = 0, arcs = 0;
    int depth = 0;            // jobs on the longest chain
    std::size_t widest = 0;   // most jobs at one depth (depth = longest chain ending there)
    long long criticalPathLo = 0, criticalPathHi = 0;  // with delta per job, LO and own-level budgets
    long long workLo = 0;     // sum of LO budgets
    long long workHi = 0;     // sum of HI budgets of HI jobs
    long long firstArrival = 0, lastDeadline = 0;
};
InstanceStats instanceStats(const Instance& instance, int delta);

// The lines `mcgraph info` prints, with the utilisation per processor count
// of `processors` over [first arrival, last deadline).
std::string formatStats(const InstanceStats& stats, int delta, const std::vector<int>& processors);

// Whether an instance can be scheduled at all, from necessary conditions only:
// the engine is held delta by every job, one after the other, within the
// span [first arrival, last deadline); the critical path (LO budgets, delta per
// job) fits the span; the processors hold the work (LO, and HI of HI jobs).
struct Feasibility {
    double engineUtilisation = 0;  // jobs x delta / span
    double loLoad = 0;             // LO work / (processors x span)
    int processors = 1;            // the count the load is given for
    long long fewest = 0;          // fewest processors meeting the conditions; 0 = none does
    std::string reason;            // why none does ("" when some count does)
};
Feasibility feasibility(const InstanceStats& stats, int delta, int processors);
// "feasibility: engine utilisation 0.250 (4 jobs x delta 1 in 16); LO load per
// processor 0.438 at m = 2; fewest processors that could work: 1"
std::string formatFeasibility(const InstanceStats& stats, const Feasibility& f, int delta);

}  // namespace Graph
