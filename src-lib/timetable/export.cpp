/*
 * Turns an instance file into a set of time tables and renders that set as text. exportTables
 * reads and hashes the file, fills the header, and asks a Plan which scenario decides; the answer
 * selects full tables, partial tables with a failure record, or no tables. The helpers in the
 * unnamed namespace convert what the plan recorded into Table, Miss and timeline values. Rendering
 * works on the finished TableSet alone, so it needs neither the plan nor the instance file.
 */
#include "timetable/export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "io/file_identity.h"
#include "mcs_version.h"
#include "check.h"
#include "plan.h"
#include "sched_all.h"
#include "timetable/content_hash.h"
#include "timetable/html_export.h"
#include "timetable/json_document.h"
#include "timetable/table_csv.h"
#include "timetable/table_json.h"
#include "timetable/table_trace.h"

namespace Timetable {

const std::vector<std::pair<std::string, Format>>& formatNames() {
    static const std::vector<std::pair<std::string, Format>> names = {
        {"json", Format::JSON}, {"csv", Format::CSV}, {"html", Format::HTML}, {"trace", Format::TRACE}};
    return names;
}

std::string render(const TableSet& tables, Format format) {
    switch (format) {
        case Format::JSON:
            return toJson(tables);
        case Format::CSV:
            return toCsv(tables);
        case Format::HTML:
            return htmlPage(toJsonDocument(tables));
        case Format::TRACE:
            return toTrace(tables);
    }
    return std::string();
}

void render(const TableSet& tables, Format format, const std::function<void(const std::string&)>& emit) {
    if (format == Format::JSON)
        writeJson(tables, emit);
    else
        emit(render(tables, format));
}

namespace {

// Both time tables, each complete or partial. The HI* table replays the LO
// table; when that is partial, or the instance is not schedulable (a case
// the tables are otherwise never made for), the replay may stop in one of its
// checks, and the HI* table is then left empty (what the simulation recorded
// up to there is not to be trusted). Other failed checks end the program as
// usual.
void partialTables(Plan& plan, bool schedulable, TableSet& t) {
    bool lo = plan.generateLOTable();
    const PlanStages::TimeTables& tt = plan.timeTablesSoFar();
    t.tables[LO_TABLE] = lo ? fromMapper(tt.lo, true) : partialFromMapper(tt.lo, plan.jobs(), CRIT_LO);
    bool hi = false;
    try {
        // The throwing mode is switched on only where the replay is allowed to fail; a null
        // pointer leaves failed checks to act as usual. The object lives inside the try block, so
        // the mode covers this one simulation.
        std::unique_ptr<Check::ThrowOnFailure> throwing(lo && schedulable ? nullptr : new Check::ThrowOnFailure);
        hi = plan.generateHITable();
    } catch (const Check::Failure&) {
        t.tables[HI_TABLE] = Table();
        return;
    }
    t.tables[HI_TABLE] = hi ? fromMapper(tt.hi, true) : partialFromMapper(tt.hi, plan.jobs(), CRIT_HI);
}

// The scenario's runs as a table: jobs ascending, each job's runs by start.
Table timelineOf(const PlanStages::ScenarioOutcome& o, const Miss& miss) {
    Table t;
    t.partial = true;
    t.miss = miss;
    // The outcome is const, so the sort works on a copy.
    std::vector<PlanStages::ScenarioOutcome::Run> runs = o.runs;
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        return std::tie(a.job, a.start) < std::tie(b.job, b.start);
    });
    for (const auto& r : runs) {
        // Sorting has put a job's runs side by side, so a changed id is enough to open a new
        // entry. Runs of jobs 0, 0, 1 give two entries, the first with two intervals.
        if (t.jobs.empty() || t.jobs.back().id != r.job) t.jobs.push_back(JobSlots{r.job, {}, {}});
        t.jobs.back().processors.push_back(ProcessorInterval{r.processor, r.start, r.end});
    }
    return t;
}

Miss missOf(JobInstance& jobs, int job, int end) {
    if (job == NO_JOB_ID) return Miss();
    return Miss{job, jobs.at(job)->deadline, end};
}

}  // namespace

ExportResult exportTables(const std::string& instancePath, int delta, int processors, const std::string& program,
                          bool partial) {
    ExportResult r;
    TableSet& t = r.tables;
    JobInstance jobs;
    if (!FileIdentity::isRegularFile(instancePath, r.error)) {
        r.status = ExportStatus::UNREADABLE;
        return r;
    }
    // Both calls report failure through errno, and the short circuit keeps the code of whichever
    // failed first; it has to be turned into text before another call changes it.
    if (!hashFile(instancePath, t.instanceHash) || !jobs.read(instancePath.c_str())) {
        r.status = ExportStatus::UNREADABLE;
        r.error = strerror(errno);
        return r;
    }
    t.program = program;
    t.version = MCS_VERSION;
    t.instanceFile = instancePath;
    t.delta = delta;
    t.processors = processors;
    // The header and job list are complete before the analysis, so a result that is not
    // schedulable carries them too.
    t.jobs = describeJobs(jobs);

    Plan plan(jobs, delta, processors);
    int scenario = plan.decidingScenario();
    if (scenario != Sched::ALL_SCENARIOS_PASS) {
        r.status = ExportStatus::NOT_SCHEDULABLE;
        if (!partial) return r;
        PlanStages::ScenarioOutcome o = plan.scenarioOutcome(scenario);
        partialTables(plan, false, t);
        Failure& f = t.failure;
        f.present = true;
        f.schedulable = false;
        // The deciding scenario is either the LO constant or the id of a job, which is why the id
        // can be turned into a name here.
        f.scenario = scenario == Sched::LO_SCENARIO ? "LO" : "HI-" + Job::nameFromId(scenario);
        f.overrunJob = o.overrunJob;
        f.switchTime = o.switchTime;
        f.miss = missOf(jobs, o.missedJob, o.missedAt);
        f.timeline = timelineOf(o, f.miss);
        return r;
    }
    if (partial) {
        partialTables(plan, true, t);
        // The loop ends at the first table that was not generated, so when both are incomplete the
        // failure names the one with the lower index.
        for (int k = 0; k < TABLE_COUNT && !t.failure.present; ++k) {
            if (t.tables[k].generated) continue;
            t.failure.present = true;
            t.failure.scenario = k == LO_TABLE ? "LO" : "HI*";
            t.failure.miss = t.tables[k].miss;
        }
        // The status is the same for a partial table; callers tell the difference by
        // tables.failure and each table's generated flag.
        r.status = ExportStatus::EXPORTED;
        return r;
    }
    const PlanStages::TimeTables& tt = plan.timeTables();
    t.tables[LO_TABLE] = fromMapper(tt.lo, tt.loGenerated);
    t.tables[HI_TABLE] = fromMapper(tt.hi, tt.hiGenerated);
    r.status = ExportStatus::EXPORTED;
    return r;
}

}  // namespace Timetable
