#include "delta_load.h"

#include <climits>

namespace DeltaLoad {

namespace {

int engineDeadline(Job& job, int delta, EngineDeadlineRule rule) {
    int latestStart = job.deadline - job.getWCET(job.criticality);
    if (rule == ENGINE_DEADLINE_PLAIN) return latestStart;
    // arrival + delta may exceed the int range for a huge delta; the largest int
    // then stands for it, and the engine job's check finds that delta does not fit.
    long long widened = static_cast<long long>(job.arrival) + delta;
    if (widened > INT_MAX) widened = INT_MAX;
    return latestStart > widened ? latestStart : static_cast<int>(widened);
}

}  // namespace

JobInstance generateDeltaInstance(JobInstance ji, int delta, std::set<int>& deltaIds, EngineDeadlineRule rule) {
    JobInstance result;
    int n = ji.size();
    for (int i = 0; i < n; ++i) result.insert(*ji.at(i));
    // The arcs cannot fail their checks (ids in range, acyclic as the
    // instance is), so they go in as one batch after the jobs.
    std::vector<Arc> arcs;
    for (int i = 0; i < n; ++i) {
        Job* job = ji.at(i);
        int newID = result.size();
        result.insert(Job(job->arrival, engineDeadline(*job, delta, rule), job->criticality, delta, delta));
        deltaIds.insert(newID);
        arcs.push_back(Arc(newID, i));
    }
    for (const Arc& arc : ji.getAllArcs()) arcs.push_back(Arc(arc.from_id, arc.to_id + n));
    result.insertArcs(arcs);
    return result;
}

double getDeltaLoad(JobInstance ji, int load_criticality, bool mixed, int np, int delta, double* engineLoad,
                    EngineDeadlineRule rule) {
    std::set<int> deltaIds;
    JobInstance deltaInstance = generateDeltaInstance(ji, delta, deltaIds, rule);
    return getDeltaInstanceLoad(deltaInstance, deltaIds, load_criticality, mixed, np, engineLoad);
}

double getDeltaInstanceLoad(JobInstance& deltaInstance, std::set<int>& deltaIds, int load_criticality, bool mixed,
                            int np, double* engineLoad) {
    if (engineLoad != nullptr) *engineLoad = deltaInstance.getStress(load_criticality, mixed, 1, &deltaIds);
    return deltaInstance.getStress(load_criticality, mixed, np, nullptr);
}

SplitLoads splitLoads(const JobInstance& ji, int delta) {
    std::set<int> deltaIds;
    JobInstance deltaInstance = generateDeltaInstance(ji, delta, deltaIds, ENGINE_DEADLINE_WIDENED);
    SplitLoads loads;
    loads.lo = getDeltaInstanceLoad(deltaInstance, deltaIds, CRIT_LO, false, 1, &loads.engine);
    loads.hi = getDeltaInstanceLoad(deltaInstance, deltaIds, CRIT_HI, false, 1, nullptr);
    return loads;
}

double processorLoad(const JobInstance& ji, int delta, int np) {
    std::set<int> deltaIds;
    JobInstance deltaInstance = generateDeltaInstance(ji, delta, deltaIds, ENGINE_DEADLINE_WIDENED);
    std::set<int> processorIds;
    const int n = static_cast<int>(deltaIds.size());  // one engine job per job
    for (int i = 0; i < n; ++i) processorIds.insert(processorIds.end(), i);
    return deltaInstance.getStress(CRIT_LO, false, np, &processorIds);
}

MixedLoads mixedLoads(const JobInstance& ji, int delta) {
    MixedLoads loads;
    loads.mix = getDeltaLoad(ji, CRIT_LO, true, 1, delta, &loads.engine);
    return loads;
}

}  // namespace DeltaLoad
