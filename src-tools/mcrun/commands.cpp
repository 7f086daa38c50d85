/*
 * Turns mcrun's command line into one run of a time table and reports how it went. addOptions
 * binds the flags to an Options object; run then checks the unit and the output path, hands both
 * input files to Executive::runFiles, writes the recorded run as JSON and prints a summary line.
 * The refusals that need no run come first, so a bad unit or an output that names an input returns
 * before the executive is called. The stop flag is the state shared with the signal handler, and
 * the executive gets it by pointer.
 */
#include "commands.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <regex>

#include <CLI/CLI.hpp>

#include "executive/run_file.h"
#include "exit_status.h"
#include "io/file_identity.h"
#include "io/files.h"

namespace Mcrun {

namespace {

std::atomic<bool> gStop{false};
// A lock-based atomic could deadlock when the signal lands on a thread that already holds its
// lock.
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void onSignal(int) { gStop.store(true); }

// The first Ctrl-C (or SIGTERM) stops the run cleanly; a second one ends the program at once.
void catchStop() {
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    // The default action comes back for a signal once it has been delivered, so a second Ctrl-C
    // kills the process even when the run has not yet looked at the flag.
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void err(const std::string& text) { fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str()); }

std::string cpuList(const std::vector<int>& cpus) {
    std::string s;
    for (int c : cpus) s += (s.empty() ? "" : ",") + std::to_string(c);
    return s;
}

}  // namespace

bool parseUnit(const std::string& text, long long& ns) {
    // The whole text must match, so 1.5ms, -1ms and a bare 5 are refused. Nine digits keep the
    // product in range: 999999999s is just under 10^18 ns, and long long reaches about 9.2 *
    // 10^18. Zero passes here; the range test in run refuses it.
    static const std::regex form("([0-9]{1,9})(ns|us|ms|s)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    long long v = std::stoll(m[1]);
    const std::string u = m[2];
    ns = v * (u == "ns" ? 1 : u == "us" ? 1000 : u == "ms" ? 1000000 : 1000000000LL);
    return true;
}

int run(const Options& o) {
    long long unit = 0;
    // Below 10 us the release latency of the machine is the whole unit; above 10 s nothing is checked in time.
    if (!parseUnit(o.unit, unit) || unit < 10000 || unit > 10000000000LL) {
        err("--unit " + o.unit + ": give a time from 10us to 10s, as 5ms, 100us, 250000ns or 1s");
        return USAGE_OR_INPUT;
    }
    std::string out = o.out, error;
    if (out != "-") {
        // From here on out holds the link's target, which both the comparison with the inputs and
        // the write use.
        if (!FileIdentity::followLinks(o.out, out, error)) {
            err("cannot write " + error);
            return WRITE_FAILED;
        }
        for (const std::string& input : {o.instance, o.table})
            if (FileIdentity::sameFile(out, input)) {
                err("--out " + o.out + " is the input " + input + "; an output never replaces an input");
                return USAGE_OR_INPUT;
            }
    }
    Executive::Options eo;
    eo.unitNs = unit;
    eo.cycles = o.cycles;
    eo.realtime = !o.noRealtime;
    eo.pin = !o.noPin;
    eo.stop = &gStop;
    // Until this call Ctrl-C simply ends the program. The handlers stay installed after the run,
    // so a first Ctrl-C during the write only sets the flag and does not cut the file short.
    catchStop();
    Executive::RunResult r = Executive::runFiles(o.instance, o.table, eo, o.overruns, PROGRAM);
    switch (r.status) {
        case Executive::RunStatus::UNREADABLE_INSTANCE:
            err("cannot open instance file '" + o.instance + "': " + r.error);
            return USAGE_OR_INPUT;
        case Executive::RunStatus::UNREADABLE_TABLE:
            err("cannot open table file '" + o.table + "': " + r.error);
            return USAGE_OR_INPUT;
        case Executive::RunStatus::MALFORMED_TABLE:
            err(o.table + ": not a time table file: " + r.error);
            return USAGE_OR_INPUT;
        case Executive::RunStatus::INVALID_TABLE:
            for (const Timetable::Violation& v : r.violations) fprintf(stderr, "%s\n", Timetable::formatViolation(v).c_str());
            err(o.table + ": not run: " + r.error + " (mctable verify " + o.instance + " " + o.table + " says more)");
            return TABLE_REFUSED;
        case Executive::RunStatus::BAD_OVERRUN:
            err("--overrun " + r.error);
            return USAGE_OR_INPUT;
        case Executive::RunStatus::RAN:
            break;
    }
    const Executive::Run& run = r.file.run;
    for (const std::string& note : run.platform.notes) err("note: " + note);
    try {
        // A stopped run is written too, since its status is returned only after the commit. A
        // failed piece and a failed commit both end as WRITE_FAILED.
        IO::OutputFile file(out, IO::Sync::YES, true);
        Executive::writeRunJson(r.file, r.tables, [&](const std::string& piece) { file.write(piece); });
        file.commit();
    } catch (const IO::Error& e) {
        err(e.what());
        return WRITE_FAILED;
    }
    std::size_t switches = 0, overlaps = 0;
    for (const Executive::Cycle& c : run.cycles) {
        switches += c.modeSwitch.taken;
        overlaps += c.overlaps.size();
    }
    const std::string where = out == "-" ? "" : "; run written to " + o.out;
    const std::string threads =
        run.platform.pinnedCpus.empty() ? "unpinned" : "pinned to CPU(s) " + cpuList(run.platform.pinnedCpus);
    // With the run itself on standard output, the summary moves to standard error so that the JSON
    // is not mixed with it.
    fprintf(out == "-" ? stderr : stdout, "%s: %s %zu of %d cycle(s) of %d units at %s, %d thread(s) %s, %s; %zu switch(es) to HI*, %zu engine overlap(s)%s\n",
            PROGRAM, run.interrupted ? "stopped after" : "ran", run.cycles.size(), run.cyclesAsked, run.horizon,
            o.unit.c_str(), r.tables.processors, threads.c_str(), run.platform.policy.c_str(), switches, overlaps,
            where.c_str());
    // An interruption outranks overlaps: a stopped run with two of them returns INTERRUPTED, and
    // their count still shows in the summary.
    if (run.interrupted) return INTERRUPTED;
    return overlaps > 0 ? OVERLAP : OK;
}

// CLI11 keeps references to these fields and fills them during parse, so the object must outlive
// the parsing.
void addOptions(CLI::App& app, Options* options) {
    Options& o = *options;
    app.add_option("INSTANCE", o.instance, "instance file the table was made from")->required();
    app.add_option("TABLE", o.table, "table file written by mctable export (JSON); it must verify")->required();
    app.add_option("--unit", o.unit, "the length of one time unit of the table: 5ms, 1ms, 100us, ... (10us to 10s)")
        ->capture_default_str();
    app.add_option("--out", o.out,
                   "run file (JSON), written whole or not at all, through a symbolic link to its target; never an "
                   "input; - is standard output")
        ->capture_default_str();
    // The texts are only collected here; runFiles judges them and a bad one comes back as
    // BAD_OVERRUN.
    app.add_option("--overrun", o.overruns,
                   "JOB=EXTRA: HI job JOB (J3 or 3) runs EXTRA time units past its LO budget in every cycle "
                   "(at most its HI budget); may be repeated")
        ->type_name("JOB=EXTRA");
    app.add_option("--cycles", o.cycles, "how many times the table runs, one horizon apart")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    app.add_flag("--no-realtime", o.noRealtime, "do not ask for SCHED_FIFO (the default policy is kept)");
    app.add_flag("--no-pin", o.noPin, "do not pin the threads to CPUs");
    app.footer(std::string("Examples:\n"
                           "  mctable export jobs.txt --processors 2 --out jobs.table.json\n"
                           "  mcrun jobs.txt jobs.table.json --unit 1ms --out run.json\n"
                           "  mcrun jobs.txt jobs.table.json --unit 5ms --overrun J2=3 --cycles 4 --out run.json\n"
                           "  mctable verify-run jobs.txt jobs.table.json run.json\n\n") +
               STATUS_TEXT);
}

}  // namespace Mcrun
