// mcplan: reads an instance, derives its engine-access instance and from that
// the LO and HI priority tables (EDF with density separation), and tests by
// simulation whether the instance is mixed-criticality schedulable on the
// given number of processors. When it is, it generates the LO time table with
// engine access and the HI* time table that replays it, and draws both as
// Gantt charts (PDF through gnuplot) and text dumps under plots/.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ganttChart.h"
#include "job.h"
#include "last_resort.h"
#include "mcplan/exit_status.h"
#include "plan.h"
#include "plan_stages.h"
#include "vesk_mapper.h"

namespace {

const char* s_program_name = "mcplan";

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


void printTable(const char* title, const std::vector<int>& PT) {
    std::cout << title;
    for (int id : PT) std::cout << id << " ";
    std::cout << "\n";
}

// Tables from the engine-access instance (plain engine deadlines), trimmed to
// the jobs as read, as printed.
void printTables(const Plan& plan) {
    printTable("Generated LO priority table: ", plan.loPriorities());
    printTable("Generated HI priority table: ", plan.hiPriorities());
}

// "reading...", then the instance as read; false when the file cannot be opened.
bool readInstance(const char* filename, JobInstance* jobs) {
    std::cout << "reading...\n";
    if (!jobs->read(filename)) {
        std::cout << "Can't open  file \n";
        return false;
    }
    jobs->print_jobs();
    return true;
}

// The LO time table, then the HI* table from it; each reports whether it was
// generated. A table that was not generated keeps what its simulation
// recorded so far.
void generateTimeTables(Plan* plan) {
    bool success1 = plan->generateLOTable();
    std::cout << (success1 ? "LO time-table  generated...\n" : "Could not generate LO time-table!\n");
    bool success2 = plan->generateHITable();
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
    GanttChart chart = PlanStages::timeTableChart(title, table, jobs);
    bool plotted = chart.plot(name);
    bool dumped = chart.writeToFile(std::string(PLOTS_DIR) + "/" + name);
    return plotted && dumped;
}

// Both charts, drawn whether or not their tables were generated; false when
// any output could not be written.
bool drawCharts(Plan* plan, const Options& opts) {
    const PlanStages::TimeTables& tt = plan->timeTables();
    bool written = makePlotsDirectory();
    written = drawChart("LO Timetable with Engine Access", tt.lo, plan->jobs(), opts.output + "_LO") && written;
    written = drawChart("HI Timetable with Engine Access", tt.hi, plan->jobs(), opts.output + "_HI") && written;
    return written;
}

int runProgram(int argc, char** argv) {
    if (argc > 0) s_program_name = argv[0];
    if (argc < 2) {
        printUsage();
        return Mcplan::USAGE_OR_INPUT;
    }
    Options opts = parseCommandLine(argc, argv);
    // The simulations need a processor; refuse before any output.
    if (opts.numproc < 1) {
        fprintf(stderr, "%s: the number of processors must be at least 1, got '%s'\n", program_invocation_short_name,
                opts.numproc_text);
        return Mcplan::USAGE_OR_INPUT;
    }
    JobInstance jobs;
    if (!readInstance(opts.filename, &jobs)) return Mcplan::USAGE_OR_INPUT;
    Plan plan(jobs, opts.delta, opts.numproc);
    printTables(plan);
    if (!plan.schedulable()) {
        std::cout << "instance NOT schedulable\n";
        return Mcplan::OK;
    }
    generateTimeTables(&plan);
    // When an output could not be written, every other output was still attempted.
    return drawCharts(&plan, opts) ? Mcplan::OK : Mcplan::OUTPUT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    return LastResort::run(argc > 1 ? argv[1] : "", Mcplan::OUT_OF_RESOURCES, [&] { return runProgram(argc, argv); });
}
