/*
 * Carries out mctable's export and verify subcommands and registers their options on the CLI11
 * app. The registering functions bind each flag to a field of the caller's options, which must
 * therefore live until parsing is done; the matching run function then reads them. Export checks
 * the output path, computes the tables and streams them to the file, while verify checks a table
 * file and prints what it found. Library results arrive as status values that are mapped here to
 * messages and exit statuses. Complaints go to standard error through one helper that escapes
 * control characters.
 */
#include "commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "io/files.h"
#include "exit_status.h"
#include "io/file_identity.h"
#include "timetable/export.h"
#include "timetable/verify.h"

namespace Mctable {

namespace {

// A message with its control characters written as \u00XX: a name read from
// a file may hold any of them, a NUL among them, which would cut the line.
std::string shown(const std::string& text) {
    std::string out;
    // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 names, pass unchanged;
    // as a signed char they would be negative and fall below 0x20.
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        char code[8];
        snprintf(code, sizeof code, "\\u%04x", c);
        out += code;
    }
    return out;
}

void err(const std::string& text) { fprintf(stderr, "%s: %s\n", PROGRAM, shown(text).c_str()); }

std::string missText(const Timetable::Miss& m) {
    // Without a job to name, the callers still get a phrase that fits their sentence, as in "up to
    // the failure".
    if (m.job == NO_JOB_ID) return "the failure";
    // INT_MAX: the termination lies past the int range, the interval is cut there.
    return Job::nameFromId(m.job) + " finishing " + (m.end == INT_MAX ? "past " : "at ") + std::to_string(m.end) +
           " after its deadline " + std::to_string(m.deadline);
}

// "scenario HI-J2 (J2 overruns at 4): J1 finishing at 8 after its deadline 6".
std::string failureLine(const Timetable::Failure& f) {
    std::string text = "scenario " + f.scenario;
    // A scenario without an overrunning job has no switch time to show, so the bracket is left
    // out.
    if (f.overrunJob != NO_JOB_ID)
        text += " (" + Job::nameFromId(f.overrunJob) + " overruns at " + std::to_string(f.switchTime) + ")";
    return text + ": " + missText(f.miss);
}

std::string failureText(const Timetable::TableSet& t) { return failureLine(t.failure); }

}  // namespace

int runExport(const ExportOptions& o) {
    // A symbolic link is written through to its target; no output replaces the input.
    std::string out = o.out, error;
    if (out != "-" && !FileIdentity::followLinks(o.out, out, error)) {
        err("cannot write " + error);
        return WRITE_FAILED;
    }
    // Compared after links are resolved and before anything is computed, so a refusal costs no
    // analysis and leaves the instance untouched.
    if (out != "-" && FileIdentity::sameFile(out, o.instance)) {
        err("--out " + o.out + " is the instance file " + o.instance + "; an output never replaces an input");
        return USAGE_OR_INPUT;
    }
    Timetable::ExportResult r = Timetable::exportTables(o.instance, o.delta, o.processors, PROGRAM, o.partial);
    if (r.status == Timetable::ExportStatus::UNREADABLE) {
        err("cannot open instance file '" + o.instance + "': " + r.error);
        return USAGE_OR_INPUT;
    }
    const std::string platform =
        " on " + std::to_string(o.processors) + " processor(s) with engine time " + std::to_string(o.delta);
    // Returning before the output is opened leaves an earlier file at that path as it was. With
    // --partial the code goes on and writes what was recorded.
    if (r.status == Timetable::ExportStatus::NOT_SCHEDULABLE && !o.partial) {
        err(o.instance + ": instance NOT schedulable" + platform + "; no table written");
        return NOT_SCHEDULABLE;
    }
    // The option check admits just the names in formatNames, so the loop finds a match for a value
    // given on the command line; JSON is the starting value.
    Timetable::Format format = Timetable::Format::JSON;
    for (const auto& f : Timetable::formatNames())
        if (f.first == o.format) format = f.second;
    try {
        // Streamed: the text of 100,000 jobs' tables runs to tens of megabytes.
        IO::OutputFile file(out, IO::Sync::YES, true);
        Timetable::render(r.tables, format, [&](const std::string& piece) { file.write(piece); });
        // Rendering and commit share one try block, so an error in either gives WRITE_FAILED and
        // the messages below, which speak of written tables, are not reached.
        file.commit();
    } catch (const IO::Error& e) {
        err(e.what());
        return WRITE_FAILED;
    }
    // Only reached with --partial. The file is complete by now, yet the status still tells a
    // script that the instance is not schedulable.
    if (r.status == Timetable::ExportStatus::NOT_SCHEDULABLE) {
        err(o.instance + ": instance NOT schedulable" + platform + "; " + failureText(r.tables) +
            "; partial tables written");
        return NOT_SCHEDULABLE;
    }
    int status = OK;
    for (int k = 0; k < Timetable::TABLE_COUNT; ++k) {
        const Timetable::Table& t = r.tables.tables[k];
        // Both tables are looked at before returning, so when neither was generated each gets its
        // own line.
        if (t.generated) continue;
        err(o.instance + ": the " + Timetable::tableName(Timetable::TableKind(k)) + " time table could not be generated; " +
            (t.partial ? "written partial, up to " + missText(t.miss) : std::string("written as not generated")));
        status = NOT_GENERATED;
    }
    return status;
}

int runVerify(const VerifyOptions& o) {
    Timetable::VerifyResult r = Timetable::verifyFiles(o.instance, o.table, o.target);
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
    // Violations are the result and go to standard output; the count that follows goes to standard
    // error.
    for (const Timetable::Violation& v : r.violations) printf("%s\n", shown(Timetable::formatViolation(v)).c_str());
    // Tested before the partial case, so a partial table that also breaks a rule returns
    // TABLE_INVALID, not PARTIAL_TABLE.
    if (!r.violations.empty()) {
        // Standard output may be buffered, and without the flush the count could appear ahead of
        // the violations when both streams share one destination.
        fflush(stdout);
        err(o.table + ": " + std::to_string(r.violations.size()) + " violation(s) of the time table rules" +
            (r.failure.present ? " (partial tables)" : ""));
        return TABLE_INVALID;
    }
    auto jobs = [](int n) { return std::to_string(n) + (n == 1 ? " job" : " jobs"); };
    if (r.failure.present) {
        // The text brings its own leading space because the format string has none after "table":
        // a partial table of 3 jobs reads "LO table partial, 3 jobs".
        auto table = [&](int k) {
            return std::string(r.partial[k] ? " partial," : "") + " " + jobs(r.jobCount[k]);
        };
        printf("%s: partial, not valid, for %s: %s %s; the intervals keep the rules (LO table%s, HI* table%s)\n",
               o.table.c_str(), o.instance.c_str(), r.failure.schedulable ? "schedulable," : "NOT schedulable,",
               failureLine(r.failure).c_str(), table(Timetable::LO_TABLE).c_str(), table(Timetable::HI_TABLE).c_str());
        return PARTIAL_TABLE;
    }
    std::string platform;  // stated when pinned
    // One pinned value is enough to print both, taken from the result: with only --delta 2 given,
    // a table for 4 processors reads "on 4 processor(s) with engine time 2".
    if (o.target.delta > 0 || o.target.processors > 0)
        platform = " on " + std::to_string(r.processors) + " processor(s) with engine time " + std::to_string(r.delta);
    printf("%s: valid for %s%s (LO table %s, HI* table %s)\n", o.table.c_str(), o.instance.c_str(), platform.c_str(),
           jobs(r.jobCount[Timetable::LO_TABLE]).c_str(), jobs(r.jobCount[Timetable::HI_TABLE]).c_str());
    return OK;
}

// The returned pointer lets main ask, after parsing, whether this subcommand was the one given.
CLI::App* addExportCommand(CLI::App& app, ExportOptions* options) {
    ExportOptions& ex = *options;
    CLI::App* exportCmd = app.add_subcommand(
        "export", "Run mcplan's analysis and, when the instance is schedulable, write both time tables.");
    exportCmd->add_option("INSTANCE", ex.instance, "instance file")->required();
    // Zero and negative values are refused while parsing, so runExport does not test them again.
    exportCmd->add_option("--delta", ex.delta, "engine time")->capture_default_str()->check(CLI::Range(1, INT_MAX));
    exportCmd->add_option("--processors", ex.processors, "number of processors")
        ->capture_default_str()
        ->check(CLI::Range(1, INT_MAX));
    // Taken from the same list that runExport searches, so a format added there is accepted, and
    // offered in the help, without a change here.
    std::vector<std::string> formats;
    for (const auto& f : Timetable::formatNames()) formats.push_back(f.first);
    exportCmd->add_option("--format", ex.format, "file format")->capture_default_str()->check(CLI::IsMember(formats));
    exportCmd->add_flag("--partial", ex.partial,
                        "when the instance is not schedulable or a table cannot be generated, write what the "
                        "simulations recorded up to the miss, marked partial, with the failing scenario and the job "
                        "that missed; the exit status stays 2 or 6");
    exportCmd->add_option("--out", ex.out,
                          "output file, written whole or not at all, through a symbolic link to its target; never "
                          "the instance file; - is standard output")
        ->capture_default_str();
    exportCmd->footer(std::string("Examples:\n"
                                  "  mctable export jobs.txt --delta 2 --processors 3 --out jobs.table.json\n"
                                  "  mctable export jobs.txt --format csv --out jobs.table.csv\n"
                                  "  mctable export jobs.txt --format html --out jobs.html   (interactive view, one file)\n"
                                  "  mctable export late.txt --partial --format html --out late.html   (why it misses)\n\n") +
                      STATUS_TEXT);
    return exportCmd;
}

CLI::App* addVerifyCommand(CLI::App& app, VerifyOptions* options) {
    VerifyOptions& vf = *options;
    CLI::App* verifyCmd = app.add_subcommand(
        "verify", "Check a JSON table file against its instance; prints one line per violated rule.");
    verifyCmd->add_option("INSTANCE", vf.instance, "instance file the table was made from")->required();
    verifyCmd->add_option("TABLE", vf.table, "table file written by mctable export --format json")->required();
    // No default is shown because 0 stands for "not pinned". The range starts at 1, so a user
    // cannot pass 0 explicitly and it keeps that one meaning.
    verifyCmd->add_option("--delta", vf.target.delta, "the engine time the table must be made for")
        ->check(CLI::Range(1, INT_MAX));
    verifyCmd->add_option("--processors", vf.target.processors, "the processor count the table must be made for")
        ->check(CLI::Range(1, INT_MAX));
    verifyCmd->footer(std::string("Examples:\n"
                                  "  mctable verify jobs.txt jobs.table.json && deploy jobs.table.json\n"
                                  "  mctable verify jobs.txt jobs.table.json --delta 2 --processors 4\n\n") +
                      STATUS_TEXT);
    return verifyCmd;
}

}  // namespace Mctable
