// The engine-access transform: every job is preceded by its own engine job of
// budget delta, and every precedence leads into the engine job of its target.
#pragma once

#include <set>

#include "job.h"

namespace DeltaLoad {

// Deadline of the engine job of a job with window [a, d] and budget W at its own
// criticality.
enum EngineDeadlineRule {
    ENGINE_DEADLINE_PLAIN,    // d - W: the job keeps exactly its budget after the engine
    ENGINE_DEADLINE_WIDENED,  // max(d - W, a + delta): never shorter than delta
};

// The delta instance of `ji` (n jobs): ids 0..n-1 are copies of the jobs, id n+i
// is the engine job of job i (same arrival and criticality, budgets delta/delta),
// with the arcs n+i -> i and, for every arc (f, t), f -> n+t. The engine ids are
// added to `deltaIds` (which is not emptied first). Every job and arc is checked
// on insertion. O(n + arcs) insertions.
JobInstance generateDeltaInstance(JobInstance ji, int delta, std::set<int>& deltaIds,
                                  EngineDeadlineRule rule = ENGINE_DEADLINE_PLAIN);

// Load (JobInstance::getStress) of the whole delta instance on `np` processors;
// when `engineLoad` is given, also the load of the engine jobs alone on the one
// engine. The load tool builds its delta instances with the widened rule.
double getDeltaLoad(JobInstance ji, int load_criticality, bool mixed, int np, int delta, double* engineLoad,
                    EngineDeadlineRule rule = ENGINE_DEADLINE_WIDENED);
// The same measures of a delta instance already built, with its engine ids:
// callers that need several loads of one instance build it once.
double getDeltaInstanceLoad(JobInstance& deltaInstance, std::set<int>& deltaIds, int load_criticality, bool mixed,
                            int np, double* engineLoad);

// The loads the load tool prints, on one processor with the widened rule:
// without the mixed measure, the engine load in LO behaviour and the LO and
// HI loads; with it, the engine load of the mixed measure and the mixed load.
struct SplitLoads {
    double engine = 0;
    double lo = 0;
    double hi = 0;
};
struct MixedLoads {
    double engine = 0;
    double mix = 0;
};
SplitLoads splitLoads(const JobInstance& ji, int delta);

// The LO load of the processor jobs alone (ids 0..n-1) of the delta instance
// with the widened rule on `np` processors (getStress): the windows are those
// of the processor jobs, the feasibility test covers engine jobs too. A
// window that holds k < np jobs counts their work over k x its length, since
// a job runs on one processor at a time.
double processorLoad(const JobInstance& ji, int delta, int np);
MixedLoads mixedLoads(const JobInstance& ji, int delta);

}  // namespace DeltaLoad
