// Engine-access simulations. The progress operations here behave exactly as
// those of FixPrio; only their failed checks report this file and these
// functions, and the debug switch keeps its own cached answer.
#pragma once

#include "fix_prio.h"
#include "job.h"
#include "simevent.h"
#include "util.h"

namespace VeskSimulator {

using ProgressOfJobs = FixPrio::ProgressOfJobs;

// True when MCS_DEBUG_FIXP_SIM is set (any value); read on the first call only.
bool simDebug();

void resetProgress(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs);
void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventList* events);
void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventQueue* events);
void removeAllLOEvents(JobInstance* jobs, Sim::EventList* events);
void removeAllLOEvents(JobInstance* jobs, Sim::EventQueue* events);
void dropAllPendingLOjobs(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs, int time,
                          Sim::UserCallback* ucb);
void assertAllJobsTerminated(JobInstance* jobs, Util::Set<int>* uCheckids, ProgressOfJobs* prjobs, int sw_time,
                             int delta);

}  // namespace VeskSimulator
