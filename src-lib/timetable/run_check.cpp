/*
 * Checks the record of a real run against the instance and the table it claims to follow.
 * checkRunFiles reads the files, parseRun turns the run's JSON into a RunRecord, and a Checker
 * walks its cycles once the hashes and settings agree. A badly formed run stops at the first
 * FormatError, while broken rules are collected as violations, so one call can report many. Span
 * times in a run are nanoseconds from the start of their cycle; table times are whole units and
 * are multiplied by the run's unitNs before they are compared.
 */
#include "timetable/run_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "io/file_identity.h"
#include "io/files.h"
#include "timetable/content_hash.h"
#include "timetable/table_files.h"
#include "timetable/table_json.h"

namespace Timetable {

namespace {

using json = nlohmann::json;

// The path is the place in the document, built up by the callers, so a message reads like
// "/cycles/0/jobs/2/status: must be a string". The root has an empty path and is shown as "/".
[[noreturn]] void malformed(const std::string& path, const std::string& what) {
    throw FormatError((path.empty() ? "/" : path) + ": " + what);
}

// The result refers into the parsed document, which must therefore outlive it.
const json& at(const json& v, const std::string& path, const char* key) {
    if (!v.is_object()) malformed(path, "must be an object");
    auto it = v.find(key);
    if (it == v.end()) malformed(path, std::string("missing field \"") + key + "\"");
    return *it;
}

std::int64_t integer(const json& v, const std::string& path, const char* key) {
    const json& x = at(v, path, key);
    // A number written as 3.0 is a floating-point value to the parser and is refused.
    if (!x.is_number_integer()) malformed(path + "/" + key, "must be an integer");
    return x.get<std::int64_t>();
}

std::string text(const json& v, const std::string& path, const char* key) {
    const json& x = at(v, path, key);
    if (!x.is_string()) malformed(path + "/" + key, "must be a string");
    return x.get<std::string>();
}

const json& list(const json& v, const std::string& path, const char* key) {
    const json& x = at(v, path, key);
    if (!x.is_array()) malformed(path + "/" + key, "must be an array");
    return x;
}

// While ran is false the other fields hold only their defaults and must not be read as times.
struct RunSpan {
    bool ran = false;
    bool slept = false;
    int where = -1;  // thread or processor
    std::int64_t wake = 0, start = 0, end = 0;
};

// The table is what the run claims; Checker::job works out the table again from the switch time
// and compares. Demand and executed are in time units, unlike the spans, which are in nanoseconds.
struct RunJob {
    int id = -1;
    TableKind table = LO_TABLE;
    std::string status;
    std::int64_t demand = 0, executed = 0;
    RunSpan engine, processor;
};

// The start is on the clock of the whole run. switchJob and switchAt mean something only when
// switched is true.
struct RunCycle {
    std::int64_t start = 0;
    bool switched = false;
    int switchJob = -1;
    std::int64_t switchAt = 0;
    std::size_t overlaps = 0;
    std::vector<RunJob> jobs;
};

struct RunRecord {
    std::string instanceHash, tableHash;
    std::int64_t delta = 0, processors = 0, unitNs = 0;
    bool interrupted = false;
    // The extra is in time units and applies to the job in every cycle of the run.
    std::map<int, std::int64_t> overruns;  // job -> extra
    std::vector<RunCycle> cycles;
};

RunSpan spanOf(const json& job, const std::string& path, const char* key, const char* place) {
    RunSpan s;
    const json& v = at(job, path, key);
    // A null value means the job never got there; the field itself must still be present, since
    // at() refuses a missing one.
    if (v.is_null()) return s;
    const std::string p = path + "/" + key;
    s.ran = true;
    // The place is recorded under a different key for each kind of span: "thread" for the engine,
    // "processor" for a processor.
    s.where = int(integer(v, p, place));
    const json& slept = at(v, p, "slept");
    if (!slept.is_boolean()) malformed(p + "/slept", "must be true or false");
    s.slept = slept.get<bool>();
    s.wake = integer(v, p, "wake_ns");
    s.start = integer(v, p, "start_ns");
    s.end = integer(v, p, "end_ns");
    // A span of length zero is accepted.
    if (s.end < s.start) malformed(p, "ends before it starts");
    return s;
}

RunRecord parseRun(const std::string& content) {
    json doc;
    try {
        doc = json::parse(content);
    } catch (const json::parse_error& e) {
        // Parser errors become FormatError so that the caller has a single type to catch for any
        // malformed run.
        throw FormatError(e.what());
    }
    // The format and version come first, so that some other JSON file is reported as such and not
    // as a run with a missing field.
    if (text(doc, "", "format") != "mcsched-run") malformed("/format", "not \"mcsched-run\"");
    if (integer(doc, "", "format_version") != 1) malformed("/format_version", "version 1 is read");
    RunRecord r;
    r.instanceHash = text(at(doc, "", "instance"), "/instance", "hash");
    r.tableHash = text(at(doc, "", "table"), "/table", "hash");
    r.delta = integer(doc, "", "delta");
    r.processors = integer(doc, "", "processors");
    r.unitNs = integer(doc, "", "unit_ns");
    // Every table time is multiplied by this unit; with zero, all table starts would collapse to 0
    // and the start checks would mean nothing.
    if (r.unitNs < 1) malformed("/unit_ns", "must be at least 1");
    const json& interrupted = at(doc, "", "interrupted");
    if (!interrupted.is_boolean()) malformed("/interrupted", "must be true or false");
    r.interrupted = interrupted.get<bool>();
    const json& overruns = list(doc, "", "overruns");
    for (std::size_t i = 0; i < overruns.size(); ++i) {
        const std::string p = "/overruns/" + std::to_string(i);
        // A job listed twice keeps the extra of its last entry.
        r.overruns[int(integer(overruns[i], p, "job"))] = integer(overruns[i], p, "extra");
    }
    const json& cycles = list(doc, "", "cycles");
    for (std::size_t c = 0; c < cycles.size(); ++c) {
        const std::string p = "/cycles/" + std::to_string(c);
        RunCycle cy;
        cy.start = integer(cycles[c], p, "start_ns");
        const json& sw = at(cycles[c], p, "switch");
        // A null switch means the cycle stayed in LO mode to its end.
        if (!sw.is_null()) {
            cy.switched = true;
            cy.switchJob = int(integer(sw, p + "/switch", "job"));
            cy.switchAt = integer(sw, p + "/switch", "at_ns");
        }
        // Only the number of recorded overlaps is used; the entries are not looked into.
        cy.overlaps = list(cycles[c], p, "overlaps").size();
        const json& jobs = list(cycles[c], p, "jobs");
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const std::string pj = p + "/jobs/" + std::to_string(j);
            RunJob rj;
            rj.id = int(integer(jobs[j], pj, "id"));
            const std::string table = text(jobs[j], pj, "table");
            if (table != "LO" && table != "HI") malformed(pj + "/table", "must be \"LO\" or \"HI\"");
            rj.table = table == "LO" ? LO_TABLE : HI_TABLE;
            rj.status = text(jobs[j], pj, "status");
            // Checker::job tests for completed and dropped by name and treats whatever remains as
            // unfinished, so an unknown status has to be stopped here.
            if (rj.status != "completed" && rj.status != "dropped" && rj.status != "interrupted" &&
                rj.status != "not-run")
                malformed(pj + "/status", "must be completed, dropped, interrupted or not-run");
            rj.demand = integer(jobs[j], pj, "demand");
            rj.executed = integer(jobs[j], pj, "executed");
            rj.engine = spanOf(jobs[j], pj, "engine", "thread");
            rj.processor = spanOf(jobs[j], pj, "processor", "processor");
            cy.jobs.push_back(rj);
        }
        r.cycles.push_back(cy);
    }
    return r;
}

// Per table, per job: its engine and processor intervals (none: start -1).
struct Slots {
    std::vector<Interval> engine;
    std::vector<ProcessorInterval> processor;
};

// The lists are as long as the instance has jobs, so a job id is a direct index. A start of -1
// marks a job without an entry, which Checker::job tests before it compares times.
Slots slotsOf(const Table& t, std::size_t n) {
    Slots s;
    s.engine.assign(n, Interval{-1, -1});
    s.processor.assign(n, ProcessorInterval{-1, -1, -1});
    for (const JobSlots& j : t.jobs) {
        // Ids outside the instance are passed over, as they would index past the lists.
        if (j.id < 0 || std::size_t(j.id) >= n) continue;
        if (!j.engine.empty()) s.engine[j.id] = j.engine[0];
        if (!j.processors.empty()) s.processor[j.id] = j.processors[0];
    }
    return s;
}

// Nanoseconds as milliseconds with three decimals: 1234567 becomes "1.235 ms".
std::string ms(std::int64_t ns) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.3f ms", double(ns) / 1e6);
    return buf;
}

// Applies the rules cycle by cycle and appends each breach to the result it was given. It keeps
// references to the tables, the run and the result, so all three must outlive it. The lateness and
// release samples build up over all cycles and are complete only after check() returns.
class Checker {
public:
    Checker(const TableSet& t, const RunRecord& r, RunCheckResult& out) : mT(t), mR(r), mOut(out) {
        for (int k = 0; k < TABLE_COUNT; ++k) mSlots[k] = slotsOf(t.tables[k], t.jobs.size());
    }

    void check() {
        std::vector<std::pair<std::int64_t, std::int64_t>> engineAll;  // absolute, across cycles
        std::vector<int> engineJob;
        for (std::size_t c = 0; c < mR.cycles.size(); ++c) {
            mCycle = "cycle " + std::to_string(c);
            const RunCycle& cy = mR.cycles[c];
            checkCycle(cy);
            for (const RunJob& j : cy.jobs)
                if (j.engine.ran) engineAll.push_back({cy.start + j.engine.start, cy.start + j.engine.end});
        }
        std::sort(engineAll.begin(), engineAll.end());
        // These violations concern the whole run, so they carry no cycle name.
        mCycle.clear();
        for (std::size_t i = 1; i < engineAll.size(); ++i)
            if (engineAll[i].first < engineAll[i - 1].second)
                add("engine-overlap", "two engine holds overlap across cycles at " + ms(engineAll[i].first) +
                                          " from the run's start");
    }

private:
    const TableSet& mT;
    const RunRecord& mR;
    RunCheckResult& mOut;
    Slots mSlots[TABLE_COUNT];
    std::string mCycle;

    void add(const std::string& rule, const std::string& text) { mOut.violations.push_back({mCycle, rule, text}); }

    // There is no range check here, so the id must be that of a job in the instance.
    bool hi(int j) const { return mT.jobs[j].criticality == CRIT_HI; }
    std::string name(int j) const { return Job::nameFromId(j); }

    void checkCycle(const RunCycle& cy) {
        const std::size_t n = mT.jobs.size();
        if (cy.overlaps > 0)
            add("claim", "the engine's claim met another holder " + std::to_string(cy.overlaps) + " time(s)");
        // The pointers refer to the cycle's own job list, and null stands for a job the run does
        // not list.
        std::vector<const RunJob*> byId(n, nullptr);
        for (const RunJob& j : cy.jobs) {
            // When an id appears twice, the first entry is kept and checked, and the later one is
            // only reported.
            if (j.id < 0 || std::size_t(j.id) >= n || byId[j.id]) {
                add("run-file", "job id " + std::to_string(j.id) + " is not a job of the instance, or is listed twice");
                continue;
            }
            byId[j.id] = &j;
        }
        for (std::size_t j = 0; j < n; ++j)
            if (!byId[j]) add("run-file", name(int(j)) + " is not in the run");
        // modeSwitch indexes byId with this job, so a bad id ends the cycle's checks here.
        if (cy.switched && (cy.switchJob < 0 || std::size_t(cy.switchJob) >= n)) {
            add("run-file", "the switch names job id " + std::to_string(cy.switchJob));
            return;
        }
        exclusivity(byId);
        for (const RunJob* j : byId)
            if (j) job(cy, *j, byId);
        modeSwitch(cy, byId);
    }

    // Checks that the engine and each processor serve one job at a time within the cycle. Jobs are
    // grouped by the processor they were recorded on, not the one the table gives, so a misplaced
    // job is still compared with those it really shared a processor with.
    void exclusivity(const std::vector<const RunJob*>& byId) {
        std::vector<std::tuple<std::int64_t, std::int64_t, int>> engine;
        std::map<int, std::vector<std::tuple<std::int64_t, std::int64_t, int>>> processors;
        for (const RunJob* j : byId) {
            if (!j) continue;
            if (j->engine.ran) engine.emplace_back(j->engine.start, j->engine.end, j->id);
            if (j->processor.ran) processors[j->processor.where].emplace_back(j->processor.start, j->processor.end, j->id);
        }
        auto sweep = [&](std::vector<std::tuple<std::int64_t, std::int64_t, int>>& v, const char* rule,
                         const std::string& what) {
            std::sort(v.begin(), v.end());
            // After sorting by start, each span is compared with the one before it. Spans 0 to 5
            // and 5 to 8 pass because touching is allowed; 0 to 5 and 4 to 8 are reported.
            for (std::size_t i = 1; i < v.size(); ++i)
                if (std::get<0>(v[i]) < std::get<1>(v[i - 1]))
                    add(rule, name(std::get<2>(v[i])) + " begins on " + what + " at " + ms(std::get<0>(v[i])) +
                                  " while " + name(std::get<2>(v[i - 1])) + " holds it until " +
                                  ms(std::get<1>(v[i - 1])));
        };
        sweep(engine, "engine-overlap", "the engine");
        for (auto& p : processors) sweep(p.second, "processor-overlap", "processor " + std::to_string(p.first));
    }

    // Checks one job in four steps: which table it had to follow, its engine span, its processor
    // span, and its budget against its status. Lateness and release samples are taken on the way.
    void job(const RunCycle& cy, const RunJob& j, const std::vector<const RunJob*>& byId) {
        const int id = j.id;
        const JobInfo& info = mT.jobs[id];
        const bool ranEngine = j.engine.ran, ranProc = j.processor.ran;
        // The table the job had to follow.
        TableKind kind = LO_TABLE;
        // The moment of taking the engine decides the table. With a switch at 500, a job starting
        // at 500 follows HI and one starting at 499 follows LO; a job that never took the engine
        // stays with LO.
        if (cy.switched && ranEngine && j.engine.start >= cy.switchAt) kind = HI_TABLE;
        if (ranEngine && kind != j.table)
            add("table", name(id) + " is recorded following the " + tableName(j.table) + " table but took the engine " +
                             (kind == HI_TABLE ? "after" : "before") + " the switch");
        if (kind == HI_TABLE && !hi(id)) add("hi-rules", name(id) + " (LO) takes the engine after the switch");
        const Interval& pe = mSlots[kind].engine[id];
        const ProcessorInterval& pp = mSlots[kind].processor[id];
        // Without an entry there are no times to compare with, so the job's remaining checks are
        // skipped, and it is not counted as completed or dropped.
        if ((ranEngine || ranProc) && pe.start < 0) {
            add("table", name(id) + " runs but has no entry in the " + std::string(tableName(kind)) + " table");
            return;
        }
        const std::int64_t u = mR.unitNs;
        if (ranEngine) {
            // Only starting early is a violation. With a table start of 3 and a unit of 1000000
            // ns, any start from 3000000 ns on passes, and the delay goes into the lateness
            // samples.
            if (j.engine.start < std::int64_t(pe.start) * u)
                add("table", name(id) + " takes the engine at " + ms(j.engine.start) + ", before its table start " +
                                 ms(std::int64_t(pe.start) * u));
            mLateness.push_back(j.engine.start - std::int64_t(pe.start) * u);
            // A wake time is sampled only when the record says the job slept before this span.
            if (j.engine.slept) mRelease.push_back(j.engine.wake - std::int64_t(pe.start) * u);
            for (int pred : info.predecessors) {
                // After the switch LO jobs may be dropped, so a job on the HI table does not have
                // to wait for a LO predecessor.
                if (kind == HI_TABLE && !hi(pred)) continue;
                const RunJob* p = pred >= 0 && std::size_t(pred) < byId.size() ? byId[pred] : nullptr;
                // The predecessor must have completed, and its processor span may end at the very
                // moment this job takes the engine.
                if (!p || p->status != "completed" || !p->processor.ran || p->processor.end > j.engine.start)
                    add("precedence", name(id) + " takes the engine at " + ms(j.engine.start) + " before " +
                                          name(pred) + " finished" +
                                          (p && p->processor.ran ? " (at " + ms(p->processor.end) + ")" : ""));
            }
        }
        if (ranProc) {
            // The processor may start at the instant the engine is left, but not before, and never
            // without an engine span.
            if (!ranEngine || j.processor.start < j.engine.end)
                add("table", name(id) + " runs on its processor at " + ms(j.processor.start) +
                                 " before leaving the engine");
            if (j.processor.where != pp.processor)
                add("table", name(id) + " runs on processor " + std::to_string(j.processor.where) + ", the " +
                                 tableName(kind) + " table gives processor " + std::to_string(pp.processor));
            if (j.processor.start < std::int64_t(pp.start) * u)
                add("table", name(id) + " starts at " + ms(j.processor.start) + ", before its table start " +
                                 ms(std::int64_t(pp.start) * u));
            mLateness.push_back(j.processor.start - std::int64_t(pp.start) * u);
            if (j.processor.slept) mRelease.push_back(j.processor.wake - std::int64_t(pp.start) * u);
            // This catches a LO job that took the engine in time, and so follows the LO table, but
            // reached its processor only at or after the switch.
            if (cy.switched && !hi(id) && j.processor.start >= cy.switchAt)
                add("hi-rules", name(id) + " (LO) starts on its processor after the switch");
        }
        // Budget: the demand comes from the instance and the run's overruns.
        std::int64_t demand = info.lo_budget;
        auto ov = mR.overruns.find(id);
        if (ov != mR.overruns.end()) {
            // With budgets of 4 and 7 a HI job may overrun by 1 to 3; an extra of 2 makes its
            // demand 6. A LO job may not overrun at all.
            if (!hi(id) || ov->second < 1 || ov->second > info.hi_budget - info.lo_budget)
                add("budget", name(id) + " overruns by " + std::to_string(ov->second) +
                                  ", beyond what its budgets allow");
            demand += ov->second;
        }
        if (j.status == "completed") {
            ++mOut.completed;
            // Both the recorded demand and the executed time must equal the demand worked out
            // here, so a run cannot justify itself by its own figures.
            if (!ranProc || j.executed != demand || j.demand != demand)
                add("budget", name(id) + " completed after executing " + std::to_string(j.executed) + " of " +
                                  std::to_string(demand) + " time units");
        } else if (j.status == "dropped") {
            ++mOut.dropped;
            // Dropping is allowed only for a LO job in a cycle that switched.
            if (hi(id) || !cy.switched)
                add("hi-rules", name(id) + " is dropped" + (hi(id) ? " though a HI job" : " in a cycle without a switch"));
            else if (ranProc && j.processor.end < cy.switchAt)
                add("hi-rules", name(id) + " is dropped but had stopped before the switch");
            if (j.executed > demand) add("budget", name(id) + " executed more than its demand");
        } else if (!mR.interrupted) {
            add("complete", name(id) + " is " + j.status + " in a run that was not interrupted");
        }
    }

    // Compares the recorded switch with the overruns that should have caused it. A cycle without a
    // switch must have no completed overrun; a cycle with one must switch at an overrunning job,
    // during its processor span, and before any other overrunning job finishes.
    void modeSwitch(const RunCycle& cy, const std::vector<const RunJob*>& byId) {
        // Overrunning jobs that ran far enough to overrun: those completed.
        std::vector<int> overran;
        for (const auto& ov : mR.overruns) {
            // Overrun ids come straight from the run file and may lie outside the instance, so
            // they are tested before they index byId.
            const RunJob* j = ov.first >= 0 && std::size_t(ov.first) < byId.size() ? byId[ov.first] : nullptr;
            if (j && j->status == "completed") overran.push_back(ov.first);
        }
        if (!cy.switched) {
            for (int j : overran)
                add("switch", name(j) + " overran its LO budget (it completed) but the cycle never switched");
            return;
        }
        ++mOut.switches;
        const RunJob* s = byId[cy.switchJob];
        if (!mR.overruns.count(cy.switchJob) || !s) {
            add("switch", "the cycle switches at " + name(cy.switchJob) + ", which has no overrun");
            return;
        }
        // A completed job bounds the switch on both sides; for a job in any other state only the
        // start of its span is tested.
        if (!s->processor.ran || cy.switchAt < s->processor.start ||
            (s->status == "completed" && cy.switchAt > s->processor.end))
            add("switch", "the switch at " + ms(cy.switchAt) + " lies outside " + name(cy.switchJob) +
                              "'s processor interval");
        // Another job that overran and finished at or before this switch would have had to cause a
        // switch earlier, so this one came too late.
        for (int j : overran)
            if (j != cy.switchJob && byId[j]->processor.end <= cy.switchAt)
                add("switch", name(j) + " overran and finished at " + ms(byId[j]->processor.end) +
                                  ", before the switch at " + ms(cy.switchAt));
    }

public:
    // In nanoseconds. A job can add two lateness samples per cycle, one for the engine and one for
    // its processor.
    std::vector<std::int64_t> mLateness, mRelease;
};

}  // namespace

// Takes its list by value because it sorts it. An empty list returns the default figures with a
// count of 0, before any element is read.
Figures figuresOf(std::vector<std::int64_t> v) {
    Figures f;
    f.count = v.size();
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives 3.
    f.median = n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
    // The 99th percentile is a real sample, the one at rank ceil(0.99 n). For 150 samples that is
    // rank 149, index 148; a single sample gives rank 1, index 0.
    f.p99 = double(v[std::size_t(std::ceil(0.99 * double(n))) - 1]);
    f.max = double(v.back());
    return f;
}

RunCheckResult checkRunFiles(const std::string& instancePath, const std::string& tablePath,
                             const std::string& runPath) {
    RunCheckResult r;
    JobInstance jobs;
    std::string instanceHash, tableText;
    TableSet tables;
    switch (readTableFiles(instancePath, tablePath, jobs, instanceHash, tables, tableText, r.error)) {
        case ReadStatus::UNREADABLE_INSTANCE:
            r.status = RunCheckStatus::UNREADABLE_INSTANCE;
            return r;
        case ReadStatus::UNREADABLE_TABLE:
            r.status = RunCheckStatus::UNREADABLE_TABLE;
            return r;
        case ReadStatus::MALFORMED_TABLE:
            r.status = RunCheckStatus::MALFORMED_TABLE;
            return r;
        case ReadStatus::READ:
            break;
    }
    std::string runText;
    // The kind of file is tested before it is opened for reading, since reading a FIFO or a device
    // could block or never end.
    if (!FileIdentity::isRegularFile(runPath, r.error)) {
        r.status = RunCheckStatus::UNREADABLE_RUN;
        return r;
    }
    try {
        runText = IO::readFile(runPath);
    } catch (const IO::Error& e) {
        r.status = RunCheckStatus::UNREADABLE_RUN;
        r.error = strerror(e.code());
        return r;
    }
    RunRecord run;
    try {
        run = parseRun(runText);
    } catch (const FormatError& e) {
        r.status = RunCheckStatus::MALFORMED_RUN;
        r.error = e.what();
        return r;
    }
    // This status says that the comparison took place, not that the run passed; the violations
    // tell that.
    r.status = RunCheckStatus::CHECKED;
    // This assigns the list, so it has to come before the checks below that append to it.
    r.violations = verifyTables(jobs, instanceHash, tables);
    if (run.instanceHash != instanceHash)
        r.violations.push_back({"", "run-file", "the run was made from instance " + run.instanceHash + ", not " + instanceHash});
    // The hash is taken from the table text already in memory, so the file is not read a second
    // time.
    if (run.tableHash != contentHash(tableText))
        r.violations.push_back({"", "run-file", "the run was made from table " + run.tableHash + ", not " + contentHash(tableText)});
    if (run.delta != tables.delta || run.processors != tables.processors)
        r.violations.push_back({"", "run-file", "the run's delta or processor count differs from the table's"});
    if (!r.violations.empty()) return r;  // the rest compares against a table that does not fit
    // These are set only when the files belong together; otherwise the result keeps its default
    // cycle count and figures.
    r.cycles = int(run.cycles.size());
    r.interrupted = run.interrupted;
    r.unitNs = run.unitNs;
    Checker checker(tables, run, r);
    checker.check();
    // The samples are handed over only after check() has gone through every cycle.
    r.lateness = figuresOf(checker.mLateness);
    r.release = figuresOf(checker.mRelease);
    return r;
}

}  // namespace Timetable
