// mcplan: reads an instance, derives its engine-access instance and from that
// the LO and HI priority tables (EDF with density separation), and tests by
// simulation whether the instance is mixed-criticality schedulable on the
// given number of processors.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "delta_load.h"
#include "fix_prio.h"
#include "job.h"
#include "sched_all.h"

namespace {

const char* s_program_name = "mcplan";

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
        fprintf(stderr, "%s: the number of processors must be at least 1, got '%s'\n", s_program_name,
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
    return 0;
}
