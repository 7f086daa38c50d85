#include "commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "atomic_file.h"
#include "exit_status.h"
#include "timetable/export.h"
#include "timetable/verify.h"

namespace Mctable {

namespace {

void err(const std::string& text) { fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str()); }

bool writeOutput(const std::string& out, const std::string& content) {
    if (out == "-") {
        bool ok = fwrite(content.data(), 1, content.size(), stdout) == content.size() && fflush(stdout) == 0;
        if (!ok) err(std::string("cannot write standard output: ") + strerror(errno));
        return ok;
    }
    std::string error;
    if (AtomicFile::write(out, content, error)) return true;
    err("cannot write " + error);
    return false;
}

}  // namespace

int runExport(const ExportOptions& o) {
    Timetable::ExportResult r = Timetable::exportTables(o.instance, o.delta, o.processors, PROGRAM);
    if (r.status == Timetable::ExportStatus::UNREADABLE) {
        err("cannot open instance file '" + o.instance + "': " + r.error);
        return USAGE_OR_INPUT;
    }
    if (r.status == Timetable::ExportStatus::NOT_SCHEDULABLE) {
        err(o.instance + ": instance NOT schedulable on " + std::to_string(o.processors) +
            " processor(s) with engine time " + std::to_string(o.delta) + "; no table written");
        return NOT_SCHEDULABLE;
    }
    Timetable::Format format = Timetable::Format::JSON;
    for (const auto& f : Timetable::formatNames())
        if (f.first == o.format) format = f.second;
    if (!writeOutput(o.out, Timetable::render(r.tables, format))) return WRITE_FAILED;
    int status = OK;
    for (int k = 0; k < Timetable::TABLE_COUNT; ++k) {
        if (r.tables.tables[k].generated) continue;
        err(o.instance + ": the " + Timetable::tableName(Timetable::TableKind(k)) +
            " time table could not be generated; written as not generated");
        status = NOT_GENERATED;
    }
    return status;
}

int runVerify(const VerifyOptions& o) {
    Timetable::VerifyResult r = Timetable::verifyFiles(o.instance, o.table);
    switch (r.status) {
        case Timetable::VerifyStatus::UNREADABLE_INSTANCE:
            err("cannot open instance file '" + o.instance + "': " + r.error);
            return USAGE_OR_INPUT;
        case Timetable::VerifyStatus::UNREADABLE_TABLE:
            err("cannot open table file '" + o.table + "': " + r.error);
            return USAGE_OR_INPUT;
        case Timetable::VerifyStatus::MALFORMED_TABLE:
            err(o.table + ": not a time table file: " + r.error);
            return USAGE_OR_INPUT;
        case Timetable::VerifyStatus::CHECKED:
            break;
    }
    for (const Timetable::Violation& v : r.violations) printf("%s\n", Timetable::formatViolation(v).c_str());
    if (!r.violations.empty()) {
        fflush(stdout);
        err(o.table + ": " + std::to_string(r.violations.size()) + " violation(s) of the time table rules");
        return TABLE_INVALID;
    }
    auto jobs = [](int n) { return std::to_string(n) + (n == 1 ? " job" : " jobs"); };
    printf("%s: valid for %s (LO table %s, HI* table %s)\n", o.table.c_str(), o.instance.c_str(),
           jobs(r.jobCount[Timetable::LO_TABLE]).c_str(), jobs(r.jobCount[Timetable::HI_TABLE]).c_str());
    return OK;
}

CLI::App* addExportCommand(CLI::App& app, ExportOptions* options) {
    ExportOptions& ex = *options;
    CLI::App* exportCmd = app.add_subcommand(
        "export", "Run mcplan's analysis and, when the instance is schedulable, write both time tables.");
    exportCmd->add_option("INSTANCE", ex.instance, "instance file")->required();
    exportCmd->add_option("--delta", ex.delta, "engine time")->capture_default_str()->check(CLI::Range(1, INT_MAX));
    exportCmd->add_option("--processors", ex.processors, "number of processors")
        ->capture_default_str()
        ->check(CLI::Range(1, INT_MAX));
    std::vector<std::string> formats;
    for (const auto& f : Timetable::formatNames()) formats.push_back(f.first);
    exportCmd->add_option("--format", ex.format, "file format")->capture_default_str()->check(CLI::IsMember(formats));
    exportCmd->add_option("--out", ex.out, "output file, written whole or not at all; - is standard output")
        ->capture_default_str();
    exportCmd->footer(std::string("Examples:\n"
                                  "  mctable export jobs.txt --delta 2 --processors 3 --out jobs.table.json\n"
                                  "  mctable export jobs.txt --format csv --out jobs.table.csv\n"
                                  "  mctable export jobs.txt --format html --out jobs.html   (interactive view, one file)\n\n") +
                      STATUS_TEXT);
    return exportCmd;
}

CLI::App* addVerifyCommand(CLI::App& app, VerifyOptions* options) {
    VerifyOptions& vf = *options;
    CLI::App* verifyCmd = app.add_subcommand(
        "verify", "Check a JSON table file against its instance; prints one line per violated rule.");
    verifyCmd->add_option("INSTANCE", vf.instance, "instance file the table was made from")->required();
    verifyCmd->add_option("TABLE", vf.table, "table file written by mctable export --format json")->required();
    verifyCmd->footer(std::string("Example:\n"
                                  "  mctable verify jobs.txt jobs.table.json && deploy jobs.table.json\n\n") +
                      STATUS_TEXT);
    return verifyCmd;
}

}  // namespace Mctable
