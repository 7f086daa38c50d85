#include "vesk_simulator.h"

#include "sim_steps.h"

namespace VeskSimulator {

bool simDebug() {
    static const bool debug = SimSteps::debugVariableSet();
    return debug;
}

void resetProgress(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs) {
    SimSteps::resetProgress(jobs, jobids, prjobs);
}

void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventList* events) {
    SimSteps::registerArrival(simDebug(), jobs, jobids, events);
}

void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventQueue* events) {
    SimSteps::registerArrival(simDebug(), jobs, jobids, events);
}

void removeAllLOEvents(JobInstance* jobs, Sim::EventList* events) {
    SimSteps::removeAllLOEvents(simDebug(), jobs, events);
}

void removeAllLOEvents(JobInstance* jobs, Sim::EventQueue* events) {
    SimSteps::removeAllLOEvents(simDebug(), jobs, events);
}

void dropAllPendingLOjobs(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs, int time,
                          Sim::UserCallback* ucb) {
    SimSteps::dropAllPendingLOjobs(simDebug(), jobs, jobids, prjobs, time, ucb);
}

void assertAllJobsTerminated(JobInstance* jobs, Util::Set<int>* uCheckids, ProgressOfJobs* prjobs, int sw_time,
                             int delta) {
    SimSteps::assertAllJobsTerminated(MCS_HERE, simDebug(), jobs, uCheckids, prjobs, sw_time, delta);
}

}  // namespace VeskSimulator
