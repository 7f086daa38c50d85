// mcplan: reads an instance, derives its engine-access instance and from that
// the LO and HI priority tables (EDF with density separation), and tests by
// simulation whether the instance is mixed-criticality schedulable on the
// given number of processors. When it is, it generates the LO time table with
// engine access and the HI* time table that replays it, and draws both as
// Gantt charts (PDF through gnuplot) and text dumps under plots/.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "delta_load.h"
#include "fix_prio.h"
#include "ganttChart.h"
#include "job.h"
#include "sched_all.h"
#include "simevent.h"
#include "vesk_mapper.h"
#include "vesk_simulator.h"

namespace {

const char* s_program_name = "mcplan";

// Exit status of a run in which a chart script, a text dump or the directory
// of the dumps could not be written; every other output was still attempted.
const int OUTPUT_FAILED_STATUS = 4;

// The directory of the text dumps, created when missing.
const char* const PLOTS_DIR = "plots";

// input_jobs_filename [time_in_engine [num_processors [output_filename]]];
// each optional argument is read only when those before it are present, and
// arguments after the fourth are ignored.
struct Options {
    const char* filename = nullptr;
    int delta = 1;
    int numproc = 1;
    const char* numproc_text = "1";
    std::string output = "Output";
};

Options parseCommandLine(int argc, char** argv) {
    Options opts;
    opts.filename = argv[1];
    if (argc > 2) opts.delta = atoi(argv[2]);
    if (argc > 3) {
        opts.numproc = atoi(argv[3]);
        opts.numproc_text = argv[3];
    }
    if (argc > 4) opts.output = argv[4];
    return opts;
}

void printUsage() {
    Util::print_tool_usage(
        "src-tools/mcplan",
        std::string(s_program_name) + " input_jobs_filename time_in_engine num_processors output_filename ");
}

// What the run keeps from the analysis stage on.
struct Analysis {
    JobInstance job_instance;   // the instance as read
    Util::Set<int> all_jobids;  // simulated and checked
    int numjob = 0;
    std::set<int> deltaIds;             // the engine jobs of deltaJobs
    JobInstance deltaJobs;              // the engine-access instance
    std::unique_ptr<FixPrio::FPM> fpm;  // kept until main returns
};

// Removes the engine jobs (ids numjob and up) from a table, keeping the order.
void trimToInstance(std::vector<int>& PT, int numjob) {
    PT.erase(std::remove_if(PT.begin(), PT.end(), [numjob](int id) { return id >= numjob; }), PT.end());
}

void printTable(const char* title, const std::vector<int>& PT) {
    std::cout << title;
    for (int id : PT) std::cout << id << " ";
    std::cout << "\n";
}

// Tables from the engine-access instance (plain engine deadlines), trimmed to
// the jobs as read and printed.
void deriveTables(Analysis* a, int delta) {
    JobInstance* jobs = &a->job_instance;
    a->numjob = jobs->numJobs();
    a->deltaJobs = DeltaLoad::generateDeltaInstance(*jobs, delta, a->deltaIds, DeltaLoad::ENGINE_DEADLINE_PLAIN);
    a->fpm.reset(Sched::EDF::sortPT_EDF_DS_HI(&a->deltaJobs, true, true));
    trimToInstance(a->fpm->getPT(CRIT_LO), a->numjob);
    trimToInstance(a->fpm->getPT(CRIT_HI), a->numjob);
    printTable("Generated LO priority table: ", a->fpm->getPT(CRIT_LO));
    printTable("Generated HI priority table: ", a->fpm->getPT(CRIT_HI));
}

// "reading...", then the instance as read; false when the file cannot be opened.
bool readInstance(const char* filename, Analysis* a) {
    std::cout << "reading...\n";
    JobInstance* jobs = &a->job_instance;
    if (!jobs->read(filename)) {
        std::cout << "Can't open  file \n";
        return false;
    }
    a->all_jobids = jobs->getAllJobIds();
    jobs->print_jobs();
    return true;
}

// The mixed-criticality check on the instance as read, under the trimmed tables.
bool checkSchedulability(Analysis* a, int numproc) {
    return Sched::checkMCSchedulability(&a->job_instance, a->fpm.get(), &a->all_jobids, &a->all_jobids, nullptr,
                                        numproc);
}

// The two time tables with engine access and what their simulations share.
struct TimeTables {
    Util::Set<int> intjobs;   // handed to both simulations, never read
    Sim::EventList LOevents;  // the LO table's schedule
    VeskMapper mapper;        // the LO time table
    VeskMapper mapperTT;      // the HI* time table, replaying `mapper`
};

// The LO time table (no job overruns, every job checked), then the HI* table
// from it (every job may overrun); each reports whether it was generated. A
// table that was not generated keeps what its simulation recorded so far.
void generateTimeTables(Analysis* a, const Options& opts, TimeTables* tt) {
    JobInstance* jobs = &a->job_instance;
    Util::Set<int> sw_to_hi_jobids;
    bool success1 = VeskSimulator::simulateVesk(jobs, &a->all_jobids, a->fpm.get(), &sw_to_hi_jobids, true,
                                                &a->all_jobids, tt->mapper, nullptr, true, opts.numproc,
                                                &tt->intjobs, NO_JOB_ID, &tt->LOevents, opts.delta);
    std::cout << (success1 ? "LO time-table  generated...\n" : "Could not generate LO time-table!\n");
    bool success2 = VeskSimulator::simulateTTVesk(jobs, &a->all_jobids, a->fpm.get(), &tt->LOevents, &a->all_jobids,
                                                  &a->all_jobids, tt->mapperTT, tt->mapper, nullptr, true,
                                                  opts.numproc, &tt->intjobs, NO_JOB_ID, opts.delta);
    std::cout << (success2 ? "HI* time-table generated...\n" : "Could not generate HI* time-table!!\n");
}

// Creates the directory of the text dumps unless it exists; false (reported
// on standard error) when it cannot be created.
bool makePlotsDirectory() {
    if (mkdir(PLOTS_DIR, 0777) == 0) return true;
    int err = errno;
    struct stat st;
    if (err == EEXIST && stat(PLOTS_DIR, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    fprintf(stderr, "%s: cannot create directory '%s': %s\n", program_invocation_short_name, PLOTS_DIR,
            strerror(err));
    return false;
}

// One time table as a chart: the script, drawn by gnuplot into
// "./<name>.pdf", then the text dump "plots/<name>.txt". The dump is written
// also when the script was not; false when either could not be written.
bool drawChart(const char* title, const VeskMapper& table, JobInstance& jobs, const std::string& name) {
    GanttChart chart(title, "Time", "Resources");
    table.genResourceMap(chart.res);
    chart.setDeadlines(jobs);
    bool plotted = chart.plot(name);
    bool dumped = chart.writeToFile(std::string(PLOTS_DIR) + "/" + name);
    return plotted && dumped;
}

// Both charts, drawn whether or not their tables were generated; false when
// any output could not be written.
bool drawCharts(Analysis* a, const Options& opts, const TimeTables& tt) {
    bool written = makePlotsDirectory();
    written = drawChart("LO Timetable with Engine Access", tt.mapper, a->job_instance, opts.output + "_LO") && written;
    written = drawChart("HI Timetable with Engine Access", tt.mapperTT, a->job_instance, opts.output + "_HI") && written;
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0) s_program_name = argv[0];
    if (argc < 2) {
        printUsage();
        return 1;
    }
    Options opts = parseCommandLine(argc, argv);
    // The simulations need a processor; refuse before any output.
    if (opts.numproc < 1) {
        fprintf(stderr, "%s: the number of processors must be at least 1, got '%s'\n", program_invocation_short_name,
                opts.numproc_text);
        return 1;
    }
    Analysis a;
    if (!readInstance(opts.filename, &a)) return 1;
    deriveTables(&a, opts.delta);
    bool sched = checkSchedulability(&a, opts.numproc);
    if (!sched) {
        std::cout << "instance NOT schedulable\n";
        return 0;
    }
    TimeTables tt;
    generateTimeTables(&a, opts, &tt);
    return drawCharts(&a, opts, tt) ? 0 : OUTPUT_FAILED_STATUS;
}
