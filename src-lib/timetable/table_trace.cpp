/*
 * Builds the whole trace as one JSON array of events and then writes that array out as text. The
 * events that name and order processes and threads go in first, for each table and, when its
 * timeline is partial, for the failing scenario; the interval, miss and switch events follow. Both
 * passes work out process and thread ids through the same small helpers, so a bar lands on the
 * thread that was named for it. The ordered JSON type keeps keys in the order they are inserted,
 * which gives every event a stable layout.
 */
#include "timetable/table_trace.h"

#include <set>

#include <nlohmann/json.hpp>

namespace Timetable {

namespace {

using ordered_json = nlohmann::ordered_json;

// Thread ids from 1: some trace models take thread 0 for "no thread".
const int ENGINE_THREAD = 1;
// Processor 0 becomes thread 2, the one after ENGINE_THREAD, so a non-negative processor index
// cannot land on the engine's thread.
int processorThread(int processor) { return processor + 2; }

// The processes in file order: the LO table, the HI* table, the failing scenario.
const int SCENARIO_PID = 3;
// Relies on the table kinds counting up from 0: kinds 0 and 1 give processes 1 and 2. A third kind
// would collide with SCENARIO_PID.
int pidOf(TableKind k) { return k + 1; }

// A negative `tid` leaves that key out, so the event describes the process as a whole and not one
// of its threads.
ordered_json metadata(const char* name, int pid, int tid, const ordered_json& args) {
    ordered_json e = {{"ph", "M"}, {"cat", "__metadata"}, {"name", name}, {"pid", pid}};
    if (tid >= 0) e["tid"] = tid;
    e["args"] = args;
    return e;
}

// The id is used as an index, so t.jobs[i] has to describe job i. An id outside the list yields
// just the bare id instead of reading past the end.
ordered_json jobArgs(const TableSet& t, int id) {
    ordered_json args = {{"job", id}};
    if (id >= 0 && id < static_cast<int>(t.jobs.size())) {
        const JobInfo& j = t.jobs[id];
        args["criticality"] = j.criticality == CRIT_HI ? "HI" : "LO";
        args["arrival"] = j.arrival;
        args["deadline"] = j.deadline;
        args["lo_budget"] = j.lo_budget;
        args["hi_budget"] = j.hi_budget;
    }
    return args;
}

// The format wants a length, not an end: the interval [1, 5) is written as "ts" 1 and "dur" 4.
ordered_json complete(const TableSet& t, int pid, int tid, const char* cat, int id, int start, int end) {
    return {{"ph", "X"},     {"name", Job::nameFromId(id)}, {"cat", cat},  {"ts", start},
            {"dur", end - start}, {"pid", pid},             {"tid", tid},  {"args", jobArgs(t, id)}};
}

ordered_json missArgs(const Miss& m) {
    return {{"job", m.job}, {"deadline", m.deadline}, {"end", m.end}};
}

// A process of `table`: its name and order, the engine thread when `engine`,
// and a thread for every processor that is used.
void describeProcess(ordered_json& events, int pid, int order, const std::string& title, const Table& table,
                     bool engine) {
    events.push_back(metadata("process_name", pid, -1, {{"name", title}}));
    events.push_back(metadata("process_sort_index", pid, -1, {{"sort_index", order}}));
    // The set lists each processor once and in ascending order, however many jobs run on it.
    std::set<int> used;
    for (const JobSlots& s : table.jobs)
        for (const ProcessorInterval& iv : s.processors) used.insert(iv.processor);
    if (engine) {
        events.push_back(metadata("thread_name", pid, ENGINE_THREAD, {{"name", "Engine"}}));
        events.push_back(metadata("thread_sort_index", pid, ENGINE_THREAD, {{"sort_index", 0}}));
    }
    for (int p : used) {
        events.push_back(
            metadata("thread_name", pid, processorThread(p), {{"name", "Processor " + std::to_string(p)}}));
        // Index 0 belongs to the engine, so processor 0 sorts at 1 and the rest follow in numeric
        // order.
        events.push_back(metadata("thread_sort_index", pid, processorThread(p), {{"sort_index", p + 1}}));
    }
}

// The intervals of `table` and its miss as an instant on the missed job's
// last thread.
void addIntervals(ordered_json& events, const TableSet& t, int pid, const Table& table, const char* processorCat) {
    for (const JobSlots& s : table.jobs) {
        for (const Interval& iv : s.engine)
            events.push_back(complete(t, pid, ENGINE_THREAD, "engine", s.id, iv.start, iv.end));
        for (const ProcessorInterval& iv : s.processors)
            events.push_back(complete(t, pid, processorThread(iv.processor), processorCat, s.id, iv.start, iv.end));
    }
    // Only a partial table with a recorded miss gets the instant; its job id would otherwise be
    // NO_JOB_ID.
    if (!table.partial || table.miss.job == NO_JOB_ID) return;
    // The engine thread stays the choice when the missed job has no processor interval.
    int tid = ENGINE_THREAD;
    for (const JobSlots& s : table.jobs)
        if (s.id == table.miss.job && !s.processors.empty()) tid = processorThread(s.processors.back().processor);
    events.push_back({{"ph", "i"},
                      {"s", "t"},
                      {"name", "deadline miss: " + Job::nameFromId(table.miss.job)},
                      {"cat", "miss"},
                      {"ts", table.miss.end},
                      {"pid", pid},
                      {"tid", tid},
                      {"args", missArgs(table.miss)}});
}

}  // namespace

std::string toTrace(const TableSet& t) {
    ordered_json events = ordered_json::array();
    const Failure& f = t.failure;
    for (int k = 0; k < TABLE_COUNT; ++k) {
        const Table& table = t.tables[k];
        std::string title = std::string(tableName(TableKind(k))) + " table";
        // Partial is tested first because a partial table also counts as not generated.
        if (table.partial) title += " (partial)";
        else if (!table.generated) title += " (not generated)";
        describeProcess(events, pidOf(TableKind(k)), k, title, table, true);
    }
    if (f.timeline.partial)
        describeProcess(events, SCENARIO_PID, TABLE_COUNT,
                        "Scenario " + f.scenario + " (the check, without the engine)", f.timeline, false);
    for (int k = 0; k < TABLE_COUNT; ++k) addIntervals(events, t, pidOf(TableKind(k)), t.tables[k], "processor");
    if (f.timeline.partial) {
        addIntervals(events, t, SCENARIO_PID, f.timeline, "scenario");
        // On the overrunning job's thread at the switch.
        int tid = processorThread(0);
        // Both ends count as inside here: a job that ran [0, 4) and overruns at 4 still matches,
        // although the interval excludes its end. If nothing matches, the mark stays on processor
        // 0's thread.
        for (const JobSlots& s : f.timeline.jobs)
            for (const ProcessorInterval& iv : s.processors)
                if (s.id == f.overrunJob && iv.start <= f.switchTime && f.switchTime <= iv.end)
                    tid = processorThread(iv.processor);
        if (f.overrunJob != NO_JOB_ID)
            events.push_back({{"ph", "i"},
                              {"s", "p"},
                              {"name", "switch to HI: " + Job::nameFromId(f.overrunJob) + " overruns"},
                              {"cat", "switch"},
                              {"ts", f.switchTime},
                              {"pid", SCENARIO_PID},
                              {"tid", tid},
                              {"args", {{"scenario", f.scenario}, {"job", f.overrunJob}}}});
    }
    ordered_json other = {{"format", FORMAT_NAME},
                          {"instance", t.instanceFile},
                          {"hash", t.instanceHash},
                          {"delta", t.delta},
                          {"processors", t.processors},
                          {"program", t.program + " " + t.version},
                          {"time_unit", "one time unit of the instance is shown as one microsecond"}};
    if (f.present) {
        other["partial"] = true;
        other["schedulable"] = f.schedulable;
        other["scenario"] = f.scenario;
    }
    // One event per line: compact for big tables, still readable and diffable.
    auto dump = [](const ordered_json& v) { return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace); };
    // The outer object is put together by hand because the library either indents every nested
    // value or puts the whole document on one line. Invalid UTF-8 in a name or path is replaced by
    // the dump handler instead of throwing.
    std::string out = "{\"traceEvents\": [\n";
    // The last event takes no comma, as JSON does not allow a trailing one.
    for (std::size_t i = 0; i < events.size(); ++i) out += dump(events[i]) + (i + 1 < events.size() ? ",\n" : "\n");
    out += "],\n\"displayTimeUnit\": \"ns\",\n\"otherData\": " + dump(other) + "}\n";
    return out;
}

}  // namespace Timetable
