/*
 * Flattens timetables into CSV text held in one string. toCsv writes the header, then the failing
 * scenario if one is recorded, then the misses of partial tables, and last the intervals of the
 * tables in index order. missRow and appendRows take the first column as an argument, so a
 * scenario's timeline and a table go through the same code.
 */
#include "timetable/table_csv.h"

#include <cstddef>

namespace Timetable {

namespace {

// A miss as a row: the deadline as start, the time the job finished as end.
std::string missRow(const std::string& table, const Miss& m) {
    // No job means no row: the empty string adds nothing, so toCsv need not test first.
    if (m.job == NO_JOB_ID) return std::string();
    return table + "," + std::to_string(m.job) + "," + Job::nameFromId(m.job) + ",miss,," +
           std::to_string(m.deadline) + "," + std::to_string(m.end) + "\n";
}

// One row per interval of `table`, jobs in their order, each job's intervals
// by start, the engine first at equal starts.
void appendRows(std::string& out, const std::string& table, const Table& t) {
    for (const JobSlots& slots : t.jobs) {
        std::string prefix = table + "," + std::to_string(slots.id) + "," + Job::nameFromId(slots.id) + ",";
        auto row = [&](const char* resource, const std::string& processor, int start, int end) {
            out += prefix + resource + "," + processor + "," + std::to_string(start) + "," + std::to_string(end) +
                   "\n";
        };
        std::size_t e = 0, p = 0;
        while (e < slots.engine.size() || p < slots.processors.size()) {
            // Merges two lists that must each be sorted by start. Engine starts 0 and 5 with
            // processor starts 1 and 5 give engine 0, processor 1, engine 5, processor 5. Testing
            // p first keeps processors[p] within bounds.
            bool engineNext = p == slots.processors.size() ||
                              (e < slots.engine.size() && slots.engine[e].start <= slots.processors[p].start);
            if (engineNext) {
                row("engine", "", slots.engine[e].start, slots.engine[e].end);
                ++e;
            } else {
                const ProcessorInterval& iv = slots.processors[p++];
                row("processor", std::to_string(iv.processor), iv.start, iv.end);
            }
        }
    }
}

}  // namespace

std::string toCsv(const TableSet& t) {
    std::string out = "table,job,name,resource,processor,start,end\n";
    if (t.failure.present) {
        const Failure& f = t.failure;
        const std::string scenario = "scenario " + f.scenario;
        if (f.overrunJob != NO_JOB_ID)
            out += scenario + "," + std::to_string(f.overrunJob) + "," + Job::nameFromId(f.overrunJob) + ",switch,," +
                   std::to_string(f.switchTime) + "," + std::to_string(f.switchTime) + "\n";
        out += missRow(scenario, f.miss);
        appendRows(out, scenario, f.timeline);
    }
    // A loop of its own, so that the miss rows precede the interval rows.
    for (int k = 0; k < TABLE_COUNT; ++k)
        if (t.tables[k].partial) out += missRow(tableKey(TableKind(k)), t.tables[k].miss);
    for (int k = 0; k < TABLE_COUNT; ++k) appendRows(out, tableKey(TableKind(k)), t.tables[k]);
    return out;
}

}  // namespace Timetable
