/*
 * Records a time table through two independent calls and answers queries on it. addJobToEngine()
 * extends only the engine order and mapJobToProcessor() only the intervals, so a caller that wants
 * both must make both calls. Queries about one job look up its list through intervals(), while
 * printing, bounds and regrouping walk the jobs with forEachJob(). Chart rows are built from the
 * regrouped map of genPlotterMap().
 */
#include "vesk_mapper.h"

#include <cstdio>
#include <utility>

#include "util.h"

VeskMapper::procExe::procExe(int p, int s, int e) : proc(p), startT(s), endT(e) {}

VeskMapper::VeskMapper() {}

const std::vector<int>& VeskMapper::getEngineOrder() const { return order; }

const std::vector<VeskMapper::procExe>* VeskMapper::intervals(int jobId) const {
    if (jobId < 0) {
        auto it = negativeIds.find(jobId);
        return it == negativeIds.end() ? nullptr : &it->second;
    }
    // Growing procMap for a high id leaves empty lists at the skipped ids; these count as never
    // mapped.
    if (static_cast<std::size_t>(jobId) >= procMap.size() || procMap[jobId].empty()) return nullptr;
    return &procMap[jobId];
}

int VeskMapper::addJobToEngine(int jobId) {
    order.push_back(jobId);
    return static_cast<int>(order.size()) - 1;
}

void VeskMapper::mapJobToProcessor(int jobId, int proc, int start, int end) {
    if (jobId >= 0 && static_cast<std::size_t>(jobId) >= procMap.size())
        procMap.resize(static_cast<std::size_t>(jobId) + 1);
    // Taken after the resize, which may move the lists and would leave an earlier reference
    // dangling.
    std::vector<procExe>& list = jobId >= 0 ? procMap[jobId] : negativeIds[jobId];
    for (procExe& x : list) {
        // With [0, 3) recorded, a call for 3 to 5 on the same processor makes it [0, 5), and one
        // for 0 to 4 makes it [0, 4). A start at 2 matches neither end and adds a second interval.
        if (x.proc == proc && (x.startT == start || x.endT == start)) {
            x.endT = end;
            return;
        }
    }
    list.emplace_back(proc, start, end);
}

int VeskMapper::getJobProcessor(int jobId) const {
    const std::vector<procExe>* list = intervals(jobId);
    if (list == nullptr) return -1;
    for (const procExe& x : *list)
        if (x.proc >= 0) return x.proc;
    return -1;
}

int VeskMapper::getExeTime(int jobId, int t) const {
    const std::vector<procExe>* list = intervals(jobId);
    if (list == nullptr) return 0;
    int exe = 0;
    // An interval still running at t counts only up to t: [0, 3) and [5, 9) at t = 6 give 3 + 1 =
    // 4.
    for (const procExe& x : *list)
        if (x.proc >= 0 && x.startT <= t) exe += Util::minimum(t, x.endT) - x.startT;
    return exe;
}

int VeskMapper::getNextExeTime(int jobId, int t) const {
    const std::vector<procExe>* list = intervals(jobId);
    if (list == nullptr) return -1;
    int time = -1;
    for (const procExe& x : *list) {
        if (x.proc < 0) continue;
        if (x.startT <= t && t < x.endT) return t;
        // Intervals stand in recording order, not by time, so the earliest later start needs the
        // whole scan.
        if (x.startT > t && (time == -1 || x.startT < time)) time = x.startT;
    }
    return time;
}

void VeskMapper::printJobOrder() const {
    printf("[ ");
    for (int id : order) printf("J%d ", id + 1);
    printf("]\n");
}

void VeskMapper::printMapping() const {
    forEachJob([](int id, const std::vector<procExe>& list) {
        printf("Job %d: {", id + 1);
        // Indices shift by one for display: the engine's -1 prints as p0, processor 0 as p1.
        for (const procExe& x : list) printf("p%d : [%d - %d) ; ", x.proc + 1, x.startT, x.endT);
        printf("}\n");
    });
}

void VeskMapper::getBounds(int& min, int& max) const {
    min = max = 0;
    bool first = true;
    forEachJob([&](int, const std::vector<procExe>& list) {
        for (const procExe& x : list) {
            // Without `first`, the initial 0 would stay the minimum when every interval starts
            // later.
            if (first || x.startT < min) min = x.startT;
            if (first || x.endT > max) max = x.endT;
            first = false;
        }
    });
}

Plotter::ExeMap VeskMapper::genPlotterMap() const {
    Plotter::ExeMap result;
    forEachJob([&](int id, const std::vector<procExe>& list) {
        for (const procExe& x : list) Plotter::addJobExeToMap(result, x.proc, Plotter::JobExe(id, x.startT, x.endT));
    });
    return result;
}

void VeskMapper::genResourceMap(std::vector<Resource>& resV) const {
    Plotter::ExeMap byResource = genPlotterMap();
    const int n = static_cast<int>(byResource.size());
    for (const auto& r : byResource) {
        const int k = r.first;
        // With the engine and processors 0 and 1 in use, n is 3: the engine row gets 0 and 3, the
        // processor rows 1 and 2, then 2 and 1.
        Resource row = k == -1 ? Resource("Engine", 0, n, 0.5) : Resource("p" + Util::to_string(k + 1), k + 1, n - k - 1, 0.7);
        row.jobs.reserve(r.second->size());
        for (const Plotter::JobExe& e : *r.second)
            row.jobs.emplace_back(e.jobID, "J" + Util::to_string(e.jobID + 1), e.startT, e.endT);
        resV.push_back(std::move(row));
    }
    // Released only here, since the loop reads the vectors while filling the rows.
    Plotter::releaseMap(byResource);
}
