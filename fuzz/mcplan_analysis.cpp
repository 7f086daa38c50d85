// The whole work of mcplan on the instance read, short of drawing: engine-
// access instance, EDF-DS tables trimmed to the instance, the mixed-criticality
// check and, for a schedulable instance, the LO and HI* time tables and their
// chart rows. Settings: "@ <processors> <engine time>" (default 2 and 1).
#include <algorithm>
#include <climits>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "delta_load.h"
#include "fix_prio.h"
#include "fuzz_input.h"
#include "ganttChart.h"
#include "job.h"
#include "sched_all.h"
#include "vesk_mapper.h"
#include "vesk_simulator.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    int nproc = FuzzInput::intSetting(in, 0, 1, 8, 2);
    int delta = FuzzInput::intSetting(in, 1, INT_MIN, INT_MAX, 1);
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        JobInstance jobs;
        if (!jobs.read(file.path())) FuzzInput::finding("a readable file was refused");
        Util::Set<int> all = jobs.getAllJobIds();
        int numjob = jobs.numJobs();
        std::set<int> deltaIds;
        JobInstance deltaJobs =
            DeltaLoad::generateDeltaInstance(jobs, delta, deltaIds, DeltaLoad::ENGINE_DEADLINE_PLAIN);
        std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&deltaJobs, true, true));
        for (int crit : {CRIT_LO, CRIT_HI}) {
            std::vector<int>& PT = fpm->getPT(crit);
            PT.erase(std::remove_if(PT.begin(), PT.end(), [numjob](int id) { return id >= numjob; }), PT.end());
        }
        if (!Sched::checkMCSchedulability(&jobs, fpm.get(), &all, &all, nullptr, nproc)) return;
        Util::Set<int> intjobs;
        Util::Set<int> none;
        Sim::EventList LOevents;
        VeskMapper lo;
        VeskMapper hi;
        VeskSimulator::simulateVesk(&jobs, &all, fpm.get(), &none, true, &all, lo, nullptr, true, nproc, &intjobs,
                                    NO_JOB_ID, &LOevents, delta);
        VeskSimulator::simulateTTVesk(&jobs, &all, fpm.get(), &LOevents, &all, &all, hi, lo, nullptr, true, nproc,
                                      &intjobs, NO_JOB_ID, delta);
        for (VeskMapper* table : {&lo, &hi}) {
            GanttChart chart("fuzz", "Time", "Resources");
            table->genResourceMap(chart.res);
            chart.setDeadlines(jobs);
            std::ostringstream dump;
            dump << chart;
        }
    });
    return 0;
}
