/*
 * Runs a time-table file on behalf of a caller and turns what the run recorded into JSON. runFiles
 * is the way in: it reads the instance and table, verifies them, insists on two complete tables,
 * adds the overruns given as text and only then starts the executive. Each step returns early with
 * a status and an error text, so a later step can rely on what the earlier ones checked.
 * writeRunJson takes the filled RunFile and the same table set, which supplies job names and
 * hashes.
 */
#include "executive/run_file.h"

#include <regex>

#include <nlohmann/json.hpp>

#include "mcs_version.h"
#include "timetable/content_hash.h"
#include "timetable/table_files.h"

namespace Executive {

namespace {

using Json = nlohmann::ordered_json;

const char* const RUN_FORMAT = "mcsched-run";
const int RUN_FORMAT_VERSION = 1;

// The place key differs by caller: "thread" for an engine hold, "processor" for a processor
// interval. A span that did not run becomes JSON null, so its zero times cannot be read as real
// ones.
Json span(const Span& s, const char* place, int placeValue) {
    if (!s.ran) return Json();
    return Json{{place, placeValue}, {"cpu", s.cpu},       {"slept", s.slept},
                {"wake_ns", s.wake}, {"start_ns", s.start}, {"end_ns", s.end}};
}

// The info given must belong to r.id; writeRunJson picks it as t.jobs[jr.id], which takes a job's
// id to be its position in the list.
Json jobJson(const JobRecord& r, const Timetable::JobInfo& info) {
    Json j;
    j["id"] = r.id;
    j["name"] = info.name;
    j["criticality"] = info.criticality == CRIT_HI ? "HI" : "LO";
    j["table"] = Timetable::tableKey(r.table);
    j["status"] = statusName(r.status);
    j["demand"] = r.demand;
    j["executed"] = r.executed;
    Json planned;
    planned["engine"] = {{"start", r.plannedEngine.start}, {"end", r.plannedEngine.end}};
    planned["processor"] = {{"processor", r.plannedProcessor.processor},
                            {"start", r.plannedProcessor.start},
                            {"end", r.plannedProcessor.end}};
    // A record with no planned processor keeps the default -1, and its plan is then written as
    // null, engine part included.
    j["planned"] = r.plannedProcessor.processor < 0 ? Json() : planned;
    j["engine"] = span(r.engine, "thread", r.engine.thread);
    j["processor"] = span(r.processor, "processor", r.processor.thread);
    return j;
}

// "J3=2" (or "3=2") against the table's jobs.
bool parseOverrun(const std::string& text, int jobCount, Overrun& o) {
    // Nine digits at most keep both numbers within a 32-bit int, so stoi cannot overflow. "J3=2"
    // gives job 2 and extra 2, as names count from 1 and ids from 0; "J0=1" is refused below. An
    // extra of 0 passes here and is left to checkOverruns.
    static const std::regex form("J?([0-9]{1,9})=([0-9]{1,9})");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    int number = std::stoi(m[1]), extra = std::stoi(m[2]);
    if (number < 1 || number > jobCount) return false;
    o.job = number - 1;
    o.extra = extra;
    return true;
}

}  // namespace

// Builds the whole document in memory and calls emit once. The ordered JSON type keeps keys in the
// order they are assigned, so moving a line here moves the key in the output.
void writeRunJson(const RunFile& f, const Timetable::TableSet& t,
                  const std::function<void(const std::string&)>& emit) {
    const Run& r = f.run;
    Json doc;
    doc["format"] = RUN_FORMAT;
    doc["format_version"] = RUN_FORMAT_VERSION;
    doc["program"] = f.program;
    doc["version"] = f.version;
    doc["instance"] = {{"file", f.instanceFile}, {"hash", t.instanceHash}};
    doc["table"] = {{"file", f.tableFile}, {"hash", f.tableHash}};
    doc["delta"] = t.delta;
    doc["processors"] = t.processors;
    doc["unit_ns"] = r.unitNs;
    doc["horizon"] = r.horizon;
    doc["cycles_asked"] = r.cyclesAsked;
    doc["interrupted"] = r.interrupted;
    Json platform;
    platform["allowed_cpus"] = r.platform.allowedCpus;
    platform["pinned_cpus"] = r.platform.pinnedCpus;
    platform["policy"] = r.platform.policy;
    platform["notes"] = r.platform.notes;
    platform["loops_per_unit"] = r.platform.loopsPerUnit;
    doc["platform"] = platform;
    Json overruns = Json::array();
    for (const Overrun& o : r.overruns)
        overruns.push_back({{"job", o.job}, {"name", t.jobs[o.job].name}, {"extra", o.extra}});
    doc["overruns"] = overruns;
    Json cycles = Json::array();
    for (std::size_t c = 0; c < r.cycles.size(); ++c) {
        const Cycle& cy = r.cycles[c];
        Json jc;
        jc["cycle"] = c;
        jc["start_ns"] = cy.start;
        jc["switch"] = cy.modeSwitch.taken ? Json{{"job", cy.modeSwitch.job},
                                                  {"name", t.jobs[cy.modeSwitch.job].name},
                                                  {"at_ns", cy.modeSwitch.at}}
                                           : Json();
        Json overlaps = Json::array();
        for (const Overlap& o : cy.overlaps) overlaps.push_back({{"job", o.job}, {"holder", o.holder}, {"at_ns", o.at}});
        jc["overlaps"] = overlaps;
        Json jobs = Json::array();
        for (const JobRecord& jr : cy.jobs) jobs.push_back(jobJson(jr, t.jobs[jr.id]));
        jc["jobs"] = jobs;
        cycles.push_back(jc);
    }
    doc["cycles"] = cycles;
    // Names come from files and command lines: invalid UTF-8 is replaced, never a throw.
    emit(doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

RunResult runFiles(const std::string& instancePath, const std::string& tablePath, const Options& given,
                   const std::vector<std::string>& overrunTexts, const std::string& program) {
    RunResult r;
    JobInstance jobs;
    std::string instanceHash, text;
    // The status field starts as UNREADABLE_INSTANCE, so each early return below must set its own
    // status first.
    switch (Timetable::readTableFiles(instancePath, tablePath, jobs, instanceHash, r.tables, text, r.error)) {
        case Timetable::ReadStatus::UNREADABLE_INSTANCE:
            r.status = RunStatus::UNREADABLE_INSTANCE;
            return r;
        case Timetable::ReadStatus::UNREADABLE_TABLE:
            r.status = RunStatus::UNREADABLE_TABLE;
            return r;
        case Timetable::ReadStatus::MALFORMED_TABLE:
            r.status = RunStatus::MALFORMED_TABLE;
            return r;
        case Timetable::ReadStatus::READ:
            break;
    }
    r.violations = Timetable::verifyTables(jobs, instanceHash, r.tables);
    if (!r.violations.empty()) {
        r.status = RunStatus::INVALID_TABLE;
        r.error = std::to_string(r.violations.size()) + " violation(s) of the time table rules";
        return r;
    }
    const Timetable::TableSet& t = r.tables;
    // Verification alone is not enough: the executive needs the LO table to start a cycle and the
    // HI table to switch to.
    if (t.failure.present || !t.tables[Timetable::LO_TABLE].generated || !t.tables[Timetable::HI_TABLE].generated) {
        r.status = RunStatus::INVALID_TABLE;
        r.error = t.failure.present ? "it holds partial tables (made after a failure); only complete tables run"
                                    : "a table was not generated; only complete tables run";
        return r;
    }
    // The caller's options are const, so overruns are appended to a copy, after those already in
    // it.
    Options options = given;
    for (const std::string& text : overrunTexts) {
        Overrun o;
        if (!parseOverrun(text, int(t.jobs.size()), o)) {
            r.status = RunStatus::BAD_OVERRUN;
            r.error = text + ": give JOB=EXTRA, JOB a job of the table (J1..J" + std::to_string(t.jobs.size()) +
                      ") and EXTRA its time units beyond the LO budget";
            return r;
        }
        options.overruns.push_back(o);
    }
    // Checks the combined list, so a job named both in the options and in a text is caught as a
    // duplicate. Success leaves the error empty.
    r.error = checkOverruns(t, options.overruns);
    if (!r.error.empty()) {
        r.status = RunStatus::BAD_OVERRUN;
        return r;
    }
    r.file.program = program;
    r.file.version = MCS_VERSION;
    r.file.instanceFile = instancePath;
    r.file.tableFile = tablePath;
    r.file.tableHash = Timetable::contentHash(text);
    // A std::system_error from a thread that cannot start passes through to the caller; RAN is set
    // only after run returns.
    r.file.run = run(t, options);
    r.status = RunStatus::RAN;
    return r;
}

}  // namespace Executive
