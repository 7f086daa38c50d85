// Engine-access simulations: the LO time table, in which every job holds the
// shared engine for `delta` before it runs on a processor without preemption,
// and the HI* time table, which replays the LO table's processors and engine
// order with HI budgets. Both record into a VeskMapper.
//
// The progress operations here behave exactly as those of FixPrio; only their
// failed checks report this file and these functions, and the debug switch
// keeps its own cached answer.
//
//   operation        cost
//   simulateVesk     O((jobs + arcs) log jobs + passes x (events at t + nproc))
//   simulateTTVesk   the same, plus O(READY jobs) per pass for the TT rules
//                    (a job is looked up in the LO mapper until it first passes them)
#pragma once

#include "fix_prio.h"
#include "job.h"
#include "simevent.h"
#include "util.h"
#include "vesk_mapper.h"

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

// The LO time table. Parameters as FixPrio::simulate, plus `mapper` (receives
// the engine order of the HI jobs and every engine and processor interval) and
// `delta` (time in the engine). The engine is granted, one job at a time, to
// the first READY job of the table while a processor is idle; a job leaving
// the engine takes the lowest idle processor and runs its budget there.
// LOtabevents receives one SCHEDULED event per placement and each TERMINATION.
// `intjobs` is not written.
//
// At an overrun (a job of hibids reaching its LO budget) the run switches to
// HI behaviour: every job on a processor then ends at its start plus its HI
// budget, and later overruns cause no second switch. With `drop`, LO jobs in
// the engine or on a processor are dropped with the pending ones (DROP event)
// and free the engine and their processor at once; the mapper keeps what they
// held up to the switch.
// Returns false as soon as a checked job terminates after its deadline.
bool simulateVesk(JobInstance* jobs, Util::Set<int>* jobids, FixPrio::FPM* fpm, Util::Set<int>* hibids, bool drop,
                  Util::Set<int>* uCheckids, VeskMapper& mapper, Sim::UserCallback* cb, bool persist, int nproc,
                  Util::Set<int>* intjobs, int Jleast, Sim::EventList* LOtabevents, int delta);

// The HI* time table from the LO table recorded in `simMap`: LO jobs are
// dropped at 0; HI jobs take their HI budget, run on their processor of the LO
// table, get the engine in the LO engine order, and may not take it before
// their execution in the LO table has begun (TT rules). Records into `mapper`.
// `LOevents`, `hibids`, `intjobs` and `Jleast` do not influence the table.
// Returns false as soon as a checked job terminates after its deadline, or
// when a job held back by the TT rules has no later execution in the LO table
// (it could never be released).
bool simulateTTVesk(JobInstance* jobs, Util::Set<int>* jobids, FixPrio::FPM* fpm, Sim::EventList* LOevents,
                    Util::Set<int>* hibids, Util::Set<int>* uCheckids, VeskMapper& mapper, VeskMapper& simMap,
                    Sim::UserCallback* cb, bool persist, int nproc, Util::Set<int>* intjobs, int Jleast, int delta);

}  // namespace VeskSimulator
