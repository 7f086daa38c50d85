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
    for (int i = 0; i < n; ++i) {
        Job* job = ji.at(i);
        int newID = result.size();
        result.insert(Job(job->arrival, engineDeadline(*job, delta, rule), job->criticality, delta, delta));
        deltaIds.insert(newID);
        result.insert(Arc(newID, i));
    }
    for (const Arc& arc : ji.getAllArcs()) result.insert(Arc(arc.from_id, arc.to_id + n));
    return result;
}

double getDeltaLoad(JobInstance ji, int load_criticality, bool mixed, int np, int delta, double* engineLoad,
                    EngineDeadlineRule rule) {
    std::set<int> deltaIds;
    JobInstance deltaInstance = generateDeltaInstance(ji, delta, deltaIds, rule);
    if (engineLoad != nullptr) *engineLoad = deltaInstance.getStress(load_criticality, mixed, 1, &deltaIds);
    return deltaInstance.getStress(load_criticality, mixed, np, nullptr);
}

SplitLoads splitLoads(const JobInstance& ji, int delta) {
    SplitLoads loads;
    loads.lo = getDeltaLoad(ji, CRIT_LO, false, 1, delta, &loads.engine);
    loads.hi = getDeltaLoad(ji, CRIT_HI, false, 1, delta, nullptr);
    return loads;
}

MixedLoads mixedLoads(const JobInstance& ji, int delta) {
    MixedLoads loads;
    loads.mix = getDeltaLoad(ji, CRIT_LO, true, 1, delta, &loads.engine);
    return loads;
}

}  // namespace DeltaLoad
