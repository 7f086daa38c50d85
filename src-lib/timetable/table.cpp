/*
 * Turns the intervals a mapper recorded into per-job tables, and an instance's jobs into header
 * records. Both table builders share one conversion and differ in the flag they set: a full table
 * is marked generated, a partial one also receives the earliest miss found in its processor
 * intervals.
 */
#include "timetable/table.h"

#include <algorithm>
#include <climits>

namespace Timetable {

const char* const FORMAT_NAME = "mcsched-timetable";

const char* tableKey(TableKind kind) { return kind == LO_TABLE ? "LO" : "HI"; }

const char* tableName(TableKind kind) { return kind == LO_TABLE ? "LO" : "HI*"; }

namespace {

Table recorded(const VeskMapper& mapper) {
    Table table;
    mapper.forEachJob([&](int id, const std::vector<VeskMapper::procExe>& intervals) {
        JobSlots slots;
        slots.id = id;
        for (const VeskMapper::procExe& e : intervals) {
            // A negative processor number marks an engine interval, which has no processor to
            // keep.
            if (e.proc < 0)
                slots.engine.push_back(Interval{e.startT, e.endT});
            else
                slots.processors.push_back(ProcessorInterval{e.proc, e.startT, e.endT});
        }
        std::stable_sort(slots.engine.begin(), slots.engine.end(),
                         [](const Interval& a, const Interval& b) { return a.start < b.start; });
        std::stable_sort(slots.processors.begin(), slots.processors.end(),
                         [](const ProcessorInterval& a, const ProcessorInterval& b) { return a.start < b.start; });
        table.jobs.push_back(std::move(slots));
    });
    return table;
}

}  // namespace

Table fromMapper(const VeskMapper& mapper, bool generated) {
    if (!generated) return Table();
    Table table = recorded(mapper);
    table.generated = true;
    return table;
}

Table partialFromMapper(const VeskMapper& mapper, JobInstance& jobs, int level) {
    Table table = recorded(mapper);
    table.partial = true;
    for (const JobSlots& slots : table.jobs) {
        Job* j = jobs.at(slots.id);
        for (const ProcessorInterval& iv : slots.processors) {
            // An end at INT_MAX cannot exceed a deadline of INT_MAX, so the length is tested too:
            // with a budget of 5, a start at INT_MAX - 3 leaves length 3 and counts as cut.
            bool cut = iv.end == INT_MAX && iv.end - iv.start < j->getWCET(level);
            // NO_JOB_ID lets the first miss in; after that only a strictly earlier end replaces
            // it, so on a tie the job visited first stays.
            if ((iv.end > j->deadline || cut) && (table.miss.job == NO_JOB_ID || iv.end < table.miss.end))
                table.miss = Miss{slots.id, j->deadline, iv.end};
        }
    }
    return table;
}

std::vector<JobInfo> describeJobs(JobInstance& jobs) {
    std::vector<JobInfo> result;
    result.reserve(jobs.size());
    const JobInstance::IdLists& pred = jobs.predecessorLists(CRIT_LO);
    const JobInstance::IdLists& succ = jobs.successorLists(CRIT_LO);
    for (int id = 0; id < jobs.size(); ++id) {
        Job* j = jobs.at(id);
        // The braces follow the field order of JobInfo; both arc lists start empty and are filled
        // below.
        JobInfo info{id, j->criticality, j->arrival, j->deadline, j->lo_wcet, j->hi_wcet, {}, {}, Job::nameFromId(id)};
        info.predecessors.assign(pred.begin(id), pred.end(id));
        info.successors.assign(succ.begin(id), succ.end(id));
        result.push_back(std::move(info));
    }
    return result;
}

}  // namespace Timetable
