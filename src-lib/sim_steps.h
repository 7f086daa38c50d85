// The parts every simulation shares, written once:
//  - the progress operations that FixPrio and VeskSimulator both offer; each
//    namespace wraps them with its own debug switch and its own report site;
//  - the run state of one simulation call and the steps of one time point
//    that the event-driven, time-triggered and engine-access simulations have
//    in common: terminations, precedence release, precedence events,
//    arrivals, the overrun switch, selection, dispatch, interference and
//    observer notification, the earliest completions and their events, and
//    the erasing of marker events.
// Checks in these steps report the site the calling simulation passes in.
//
//   step                          cost per call
//   handleTerminations            O(events at t + terminated x log jobs)
//   releasePrecedences            O(arcs of the terminated jobs)
//   handlePrecedences             O(precedence events)
//   handleArrivals                O(events at t)
//   handleOverrun                 O(jobs + events) (once per run at most, with drop);
//                                 lean: O(active jobs + listed events + jobs / 64)
//   selectReady                   O(nproc + jobs that left READY since) amortised
//   dispatch, reportInterference  O(nproc)
//   earliestCompletions           O(nproc)
//   addCompletions                O(collected x log events)
//   eraseAt                       O(events at t)
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "check.h"
#include "fix_prio.h"
#include "job.h"
#include "simevent.h"
#include "util.h"

namespace SimSteps {

// Whether MCS_DEBUG_FIXP_SIM is present in the environment (read on each call;
// the namespaces cache the answer).
bool debugVariableSet();

// ---------------------------------------------------------------- progress operations
// `debug`: the caller's debug switch; `site`: where the caller's checks report.

void resetProgress(JobInstance* jobs, Util::Set<int>* jobids, FixPrio::ProgressOfJobs* prjobs);
void registerArrival(bool debug, JobInstance* jobs, Util::Set<int>* jobids, Sim::EventList* events);
void registerArrival(bool debug, JobInstance* jobs, Util::Set<int>* jobids, Sim::EventQueue* events);
void removeAllLOEvents(bool debug, JobInstance* jobs, Sim::EventList* events);
void removeAllLOEvents(bool debug, JobInstance* jobs, Sim::EventQueue* events);
void dropAllPendingLOjobs(bool debug, JobInstance* jobs, Util::Set<int>* jobids, FixPrio::ProgressOfJobs* prjobs,
                          int time, Sim::UserCallback* ucb);
void dropAllPendingLOjobs(bool debug, JobInstance* jobs, const std::vector<int>& jobids,
                          FixPrio::ProgressOfJobs* prjobs, int time, Sim::UserCallback* ucb);
void assertAllJobsTerminated(const Check::Site& site, bool debug, JobInstance* jobs, Util::Set<int>* uCheckids,
                             FixPrio::ProgressOfJobs* prjobs, int sw_time, int delta);

// ---------------------------------------------------------------- ready jobs in table order

// The READY jobs of a priority table in table order, without scanning the
// table: a bit per table position, set when the job at that position becomes
// READY (add) and cleared when a walk meets a job that is no longer READY. A
// walk therefore costs the jobs it hands out plus the jobs that left READY
// since; a job that becomes READY again must be added again.
class ReadySet {
public:
    // Takes `table` (ids of a PT) for a run over `numJobs` jobs. Every position
    // starts as a candidate; the first walk drops those not READY. With
    // `ready` given (a superset of the READY jobs), only their positions are
    // candidates, and those whose id lies outside the jobs (a walk that
    // reaches one stops the program, as a scan of the table would). The positions of a table are worked out once per ReadySet
    // and its copies, by the table's address: a table must not change while
    // a set that has taken it lives.
    void setTable(const std::vector<int>& table, int numJobs, const std::vector<int>* ready = nullptr);
    // Works out the positions of `table` now, for copies that take it later.
    void know(const std::vector<int>& table, int numJobs);
    void add(int id);  // `id` has just become READY
    // Walks pass over `id` until it is added again: for a walk that no longer
    // needs to see a job while it stays READY.
    void forget(int id);

    // Calls take(id) for the READY jobs in table order while it returns true.
    // A position whose id has no progress record stops the program when the
    // walk reaches it, as a scan of the table would.
    template <class F>
    void forEachReady(FixPrio::ProgressOfJobs& progress, F take) {
        for (int p = nextCandidate(0); p >= 0; p = nextCandidate(p + 1)) {
            int id = mIndex->table[p];
            if (progress.at(id).status != FixPrio::READY) {
                clearCandidate(p);
                continue;
            }
            if (!take(id)) return;
        }
    }

private:
    struct Index {
        const std::vector<int>* source;
        std::vector<int> table;
        std::vector<int> firstPos;  // positions of id i: pos[firstPos[i] .. firstPos[i+1])
        std::vector<int> pos;
        std::vector<int> outside;   // positions whose id has no progress record
    };
    std::vector<std::shared_ptr<const Index>> mKnown;  // the tables taken so far, shared by copies
    std::shared_ptr<const Index> mIndex;               // the table in use
    const Index& index() const { return *mIndex; }
    std::shared_ptr<const Index> indexOf(const std::vector<int>& table, int numJobs);  // found or worked out
    std::vector<std::uint64_t> mWords;    // candidate positions
    std::vector<std::uint64_t> mSummary;  // bit w: mWords[w] != 0

    void setCandidate(int p);
    void clearCandidate(int p);
    int nextCandidate(int from) const;  // -1 if none
};

// ---------------------------------------------------------------- run state

// A set of ids as one flag per id, for the checked jobs of a run: membership
// and removal in O(1), and a copy costs one byte per job. Ids below 0 count as
// members that are never removed, as an ordered set would keep them.
class IdFlags {
public:
    IdFlags() = default;
    explicit IdFlags(const Util::Set<int>& ids);
    bool contains(int id) const { return id >= 0 && static_cast<std::size_t>(id) < mFlags.size() && mFlags[id]; }
    std::size_t erase(int id);  // 1 if it was a member
    bool empty() const { return mCount == 0; }
    std::size_t size() const { return mCount; }

private:
    std::vector<char> mFlags;
    std::size_t mCount = 0;
};

// Everything one simulation call keeps. The simulations set it up in their
// own order and then run their steps on it.
struct RunState {
    RunState(JobInstance* jobs, Util::Set<int>* jobids, Util::Set<int>* uCheckids, Sim::UserCallback* cb,
             bool persist, int nproc, bool debug);

    JobInstance* jobs;
    Util::Set<int>* jobids;
    std::shared_ptr<const std::vector<int>> ids;  // jobids in order, shared by copies of the state
    Sim::UserCallback* cb;
    bool persist;
    int nproc;
    bool debug;

    // A lean run has no observer and no debug output, and nobody reads its
    // state but its own steps: its arrivals wait outside the event list
    // (Sim::EventQueue::defer), and at a switch with drop only the LO jobs
    // that have arrived are marked DROPPED at once; the others, which can no
    // longer arrive, are marked at the final check (finishDrop).
    bool lean = false;
    bool dropPending = false;  // LO jobs not yet arrived still to be marked DROPPED
    std::vector<int> active;   // lean: every job ARRIVED or READY, and some that have left
    std::size_t activeLive = 0;  // lean: how many jobs are ARRIVED or READY

    int curr_criticality = CRIT_LO;  // budgets and priority table
    int live_criticality = CRIT_LO;  // precedence level in force
    int sw_time = INT_MAX;           // time of the LO->HI switch
    IdFlags checkids;                // checked jobs not yet terminated in time
    const JobInstance::IdLists* successors[CRIT_COUNT];  // the arcs per level, flat
    const std::vector<int>* PT = nullptr;  // the table in use (the caller's, which outlives the run)
    ReadySet ready;
    Sim::EventQueue events;
    Sim::EventRecorder recorded;  // the schedule recorded into a caller's list
    FixPrio::ProgressOfJobs progress;
    std::shared_ptr<const std::vector<char>> inScope;  // job id -> member of jobids, shared by copies
    // job id -> its pending termination stands at INT_MAX for a completion
    // past the int range, so that it counts as a deadline miss there.
    std::vector<char> pastRange;
    std::vector<int> curr;      // job on each processor, NO_JOB_ID = idle
    int Jleast = NO_JOB_ID;
    bool Jleastexe = false;

    std::vector<int>* terminationLog = nullptr;  // if set, every terminated job is appended

    std::vector<int> terminated;           // jobs terminated at the current time point
    std::vector<Sim::Event> precedences;  // PRECEDENCE events of the current time point, in creation order

    // PT := table, and selection follows it.
    void setPT(const std::vector<int>& table);
    // resetProgress for jobids, and the scope of the run.
    void resetProgress();
    // status := READY, and selection sees the job.
    void makeReady(int id);
    // Job `id` has arrived (ARRIVED or READY): kept among the active jobs of a lean run.
    void arrived(int id);
    // Job `id`, ARRIVED or READY before, has terminated or been dropped.
    void left();
};

// The LO jobs a lean run's switch left WAITING are marked DROPPED, as the
// switch marks them in other runs. Call before the final check.
void finishDrop(RunState& s);

// ---------------------------------------------------------------- setup

// The run's table with its debug line, and the watched job: the last job of
// the table when none is given (debug line "no int list").
void chooseTable(RunState& s, const std::vector<int>& table, int Jleast);
// chooseTable, then the progress records and the arrivals (deferred in a
// lean run).
void startRun(RunState& s, const std::vector<int>& table, int Jleast);

// ---------------------------------------------------------------- steps of one time point

// Extra work of the engine-access simulations at a termination.
class TerminationHook {
public:
    virtual void accounted(RunState& s, int id) = 0;                                  // after exe and lastsched are updated
    virtual void processorFreed(RunState& s, int id, int proc, int start, int end) = 0;  // start = lastsched before

protected:
    ~TerminationHook() = default;
};

enum TerminationOutcome {
    RUN_ON,              // go on with the time point
    CHECKED_JOB_MISSED,  // return false at once
    ALL_CHECKED_DONE     // not persistent: run the final check and return true
};

// TERMINATION events at t, in list order: record into LOtabevents (if given),
// notify, account, free the processor ("i<nproc"), check the deadline, collect.
TerminationOutcome handleTerminations(RunState& s, int t, Sim::EventList* LOtabevents, TerminationHook* hook,
                                      const Check::Site& site);
// PRECEDENCE events from the jobs terminated at t to their successors at the
// live level that take part in the run.
void releasePrecedences(RunState& s, int t);
// Handles those events in list order (newest first): notify, count down the
// pending predecessors per level (with the level checks), release ARRIVED jobs.
void handlePrecedences(RunState& s, const Check::Site& site);
// ARRIVAL events at t, in list order: notify; ARRIVED or READY.
void handleArrivals(RunState& s, int t);
// The job events of time point t, in their fixed order: terminations, then
// (only when the run goes on) precedence release, precedence events and
// arrivals. Every simulation starts its time point with this.
TerminationOutcome handleJobEvents(RunState& s, int t, Sim::EventList* LOtabevents, TerminationHook* hook,
                                   const Check::Site& site);
// One WCET_VIO event: the switch to HI behaviour (drop and table change as
// asked). Returns where the caller's walk over the events at t goes on.
Sim::EventIter handleOverrun(RunState& s, int t, Sim::EventIter event, bool drop, FixPrio::FPM* fpm);

// The READY jobs of PT in table order on processors 0, 1, ... (NO_JOB_ID for
// the rest); sets Jleastexe when Jleast is placed. Returns how many were placed.
int selectReady(RunState& s, std::vector<int>* selection);
// Accounts the running jobs, starts the selected ones (recording SCHEDULED
// events into LOtabevents if given) and makes the selection current.
void dispatch(RunState& s, int t, const std::vector<int>& selection, Sim::EventList* LOtabevents);
// Collects the running jobs into intjobs while Jleast is READY and waiting,
// then notifies one SCHEDULED event per processor.
void reportInterference(RunState& s, int t, Util::Set<int>* intjobs);
// The running jobs, in processor order, whose completion at the current
// budget level is earliest; returns that completion time (INT_MAX if none).
int earliestCompletions(RunState& s, int t, std::vector<int>* collected, const Check::Site& site);
// The time of job `id`'s TERMINATION event for a completion at `end`, computed
// in 64 bits: within the int range `end` itself; past it INT_MAX, where the
// termination is judged a deadline miss (every deadline is an int).
int terminationTime(RunState& s, int id, long long end);
// TERMINATION events at `completion` for the collected jobs. With an
// overrunning job (not NO_JOB_ID), a job whose budget at the current level is
// not its HI budget gets none, and the overrunning job gets a WCET_VIO event
// after its own.
void addCompletions(RunState& s, int t, const std::vector<int>& collected, int completion, int overrunning);
// Erases the events of type `type` at time t.
void eraseAt(RunState& s, int t, Sim::Type type);

}  // namespace SimSteps
