// The record of one time table with engine access: the engine order and, per
// job, the intervals during which it held the engine or a processor.
//
// Cost, for a job with k recorded intervals and n mapped jobs:
//   addJobToEngine                                   O(1) amortised
//   mapJobToProcessor, getJobProcessor,
//   getExeTime, getNextExeTime                        O(k) (amortised for a new id)
//   genPlotterMap, genResourceMap, printing, bounds   O(total intervals)
#pragma once

#include <map>
#include <vector>

#include "plotter.h"
#include "resource.h"

class VeskMapper {
public:
    // An interval [startT, endT) on processor `proc` (0-based; -1 is the engine).
    class procExe {
    public:
        int proc;
        int startT;
        int endT;

        procExe(int proc, int startT, int endT);
    };

    VeskMapper();

    const std::vector<int>& getEngineOrder() const;
    // Calls visit(jobId, intervals) for every mapped job in ascending id, its
    // intervals in recording order.
    template <class F>
    void forEachJob(F visit) const {
        for (const auto& job : negativeIds) visit(job.first, job.second);
        for (std::size_t id = 0; id < procMap.size(); ++id)
            if (!procMap[id].empty()) visit(static_cast<int>(id), procMap[id]);
    }
    // Appends jobId to the engine order; returns its position (0 for the first).
    int addJobToEngine(int jobId);
    // Records that jobId held `proc` during [start, end). The first interval of
    // the job on the same resource that starts at `start` or ends at `start`
    // gets `end` as its new end, so a continued execution stays one interval.
    void mapJobToProcessor(int jobId, int proc, int start, int end);

    // Processor of the job's first processor interval; -1 when there is none.
    int getJobProcessor(int jobId) const;
    // Processor time the job received before t (engine time never counts).
    int getExeTime(int jobId, int t) const;
    // t when the job executes on a processor at t, else the earliest later start
    // of a processor interval, else -1.
    int getNextExeTime(int jobId, int t) const;

    void printJobOrder() const;  // "[ J1 J3 ]"
    void printMapping() const;   // "Job 2: {p0 : [0 - 3) ; p1 : [3 - 7) ; }" per job
    // Earliest start and latest end over all intervals; 0 and 0 when empty.
    void getBounds(int& min, int& max) const;

    // The record regrouped by resource: per resource, ordered by job id, then by
    // recording order. The caller owns the vectors (Plotter::releaseMap).
    Plotter::ExeMap genPlotterMap() const;
    // Appends one chart row per used resource to resV: the engine first, then the
    // processors in ascending index.
    void genResourceMap(std::vector<Resource>& resV) const;

private:
    std::vector<int> order;
    // Per job id, its intervals (none for a job never mapped): the ids of an
    // instance are dense from 0, so a vector indexed by id serves them in
    // constant time. Negative ids, which no instance has, are kept apart so
    // that recording them does not fail either.
    std::vector<std::vector<procExe>> procMap;
    std::map<int, std::vector<procExe>> negativeIds;
    // The intervals of jobId, or nullptr when it has none.
    const std::vector<procExe>* intervals(int jobId) const;
};
