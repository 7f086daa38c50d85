#include "timetable/export.h"

#include <cerrno>
#include <cstring>

#include "mcs_version.h"
#include "plan_stages.h"
#include "timetable/content_hash.h"
#include "timetable/html_export.h"
#include "timetable/json_document.h"
#include "timetable/table_csv.h"
#include "timetable/table_json.h"

namespace Timetable {

const std::vector<std::pair<std::string, Format>>& formatNames() {
    static const std::vector<std::pair<std::string, Format>> names = {
        {"json", Format::JSON}, {"csv", Format::CSV}, {"html", Format::HTML}};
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
    }
    return std::string();
}

ExportResult exportTables(const std::string& instancePath, int delta, int processors, const std::string& program) {
    ExportResult r;
    TableSet& t = r.tables;
    JobInstance jobs;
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
    t.jobs = describeJobs(jobs);

    std::unique_ptr<FixPrio::FPM> fpm = PlanStages::priorityTables(jobs, delta);
    if (!PlanStages::checkSchedulable(jobs, *fpm, processors)) {
        r.status = ExportStatus::NOT_SCHEDULABLE;
        return r;
    }
    PlanStages::TimeTables tt;
    PlanStages::generateLOTable(jobs, *fpm, processors, delta, tt);
    PlanStages::generateHITable(jobs, *fpm, processors, delta, tt);
    t.tables[LO_TABLE] = fromMapper(tt.lo, tt.loGenerated);
    t.tables[HI_TABLE] = fromMapper(tt.hi, tt.hiGenerated);
    r.status = ExportStatus::EXPORTED;
    return r;
}

}  // namespace Timetable
