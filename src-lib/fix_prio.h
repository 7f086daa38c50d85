// Fixed-priority simulation: priority tables, per-job progress records, the
// event-driven and the time-triggered multiprocessor simulations and trace
// files.
//
// A PT lists job ids highest priority first; a PP gives each id a priority
// value (smaller is higher).
//
//   operation          cost
//   PTfromPP           O(n log n)
//   PPfromPT           O(n log n)
//   PTfromFile         O(n log n)
//   simulate           O((jobs + arcs) log jobs + time points x nproc)
//   simulateTT         O((jobs + arcs) log jobs + R log R
//                        + time points x (nproc + READY jobs) x log R)   (R = LO record length)
#pragma once

#include <array>
#include <climits>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "job.h"
#include "simevent.h"
#include "util.h"

namespace FixPrio {

// ---------------------------------------------------------------- priority tables

// A LO and a HI table, and whether the simulation changes tables at the
// LO->HI switch. Owns copies of the tables.
class FPM {
public:
    // One table for both behaviours.
    explicit FPM(std::vector<int>* PT) : m_switch_prio(false) { mPT[0] = *PT; }
    // A LO and a HI table.
    FPM(std::vector<int>* PT_LO, std::vector<int>* PT_HI) : m_switch_prio(true) {
        mPT[0] = *PT_LO;
        mPT[1] = *PT_HI;
    }

    // The table used in behaviour `criticality`; a reference into the map.
    std::vector<int>& getPT(int criticality) {
        MCS_CHECK(criticality == CRIT_LO || criticality == CRIT_HI, "criticality==CRIT_LO || criticality==CRIT_HI");
        return m_switch_prio ? mPT[criticality - 1] : mPT[0];
    }
    bool prioritySwitch() { return m_switch_prio; }

private:
    std::vector<int> mPT[2];
    bool m_switch_prio;
};

// Earlier deadline first; at equal deadlines the larger HI-over-LO budget
// excess first; then the smaller id.
class CompareDF {
public:
    bool operator()(Job j1, Job j2) const;
};

// Smaller PP value first; two different ids with one value stop the program.
class PTLessThan {
public:
    explicit PTLessThan(std::vector<int>* PP) : mPP(PP) {}
    bool operator()(int id1, int id2) const;

private:
    std::vector<int>* mPP;
};

// Earlier arrival first, then the smaller id.
class CompareArrival {
public:
    explicit CompareArrival(JobInstance* jobs) : m_jobs(jobs) {}
    bool operator()(int id1, int id2) const;

private:
    JobInstance* m_jobs;
};

// The ids of `jobids` ordered by their PP values, written into *PT.
void PTfromPP(std::vector<int>* PT, Util::Set<int>* jobids, std::vector<int>* PP);

// The same for all ids 0 .. PP->size()-1.
inline std::vector<int> PTfromPP(std::vector<int>* PP) {
    Util::Set<int> jobids;
    for (int i = 0; i < static_cast<int>(PP->size()); ++i) jobids.insert(jobids.end(), i);
    std::vector<int> PT;
    PTfromPP(&PT, &jobids, PP);
    return PT;
}

std::vector<int> PPfromPT(std::vector<int>* PT);                      // values from 0
std::vector<int> fixedSizePPfromPT(std::vector<int>* PT, int size);  // values from 1; missing ids last
std::vector<int> PTfromFile(const char* filename, int jobcount);
std::string PTtoString(std::vector<int>* PT, JobInstance* jobs);  // "J3 J1 J2 "
void print_priorities(std::vector<int>* PP, Util::Set<int>* jobids);
std::vector<int> prioritiesByEDF(JobInstance* jobs);  // values from 1
std::list<int> sortJobsByArrival(JobInstance* jobs, Util::Set<int>* jobids);

// ---------------------------------------------------------------- job progress

enum Status {
    WAITING = 0,
    ARRIVED = 1,
    READY = 2,
    TERMINATED = 3,
    DROPPED = 4,
    BEYOND_SCOPE = 5,
    STATUS_UNKNOWN = 6,
    PASSIVE = 7,
    RUNNING = 8,
    IN_ENGINE = 9,
    OUT_ENGINE = 10,
    SYNCED = 11
};

struct Progress {
    Status status = STATUS_UNKNOWN;
    int exe = NO_TIME;        // processor time executed so far
    int lastsched = NO_TIME;  // start of the current execution stretch; the termination time afterwards
    std::array<int, CRIT_COUNT> pending_predecessors = {{INT_MAX, INT_MAX}};  // per level, LO first

    int& pendingPredecessorCount(int crit) { return pending_predecessors[crit - 1]; }  // crit LO or HI
};

// Progress records indexed by job id; access by an id outside the vector stops
// the program.
class ProgressOfJobs : public std::vector<Progress> {
public:
    using std::vector<Progress>::vector;

    Progress& at(int id) {
        MCS_CHECK(id >= 0 && static_cast<std::size_t>(id) < size(), "id>=0 && (unsigned) id < size()");
        return (*this)[id];
    }
    const Progress& at(int id) const {
        MCS_CHECK(id >= 0 && static_cast<std::size_t>(id) < size(), "id>=0 && (unsigned) id < size()");
        return (*this)[id];
    }
};

// True when MCS_DEBUG_FIXP_SIM is set (any value); read on the first call only.
bool simDebug();

// One record per job of the instance: jobs of `jobids` WAITING with their
// predecessor counts, the others BEYOND_SCOPE.
void resetProgress(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs);
// One ARRIVAL event per job of `jobids`, added in ascending id order.
void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventList* events);
void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventQueue* events);
// Erases every event of or from a LO job, except RULE_CHANGE markers.
void removeAllLOEvents(JobInstance* jobs, Sim::EventList* events);
void removeAllLOEvents(JobInstance* jobs, Sim::EventQueue* events);
// Marks the unfinished LO jobs of `jobids` DROPPED and reports each to `ucb`.
void dropAllPendingLOjobs(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs, int time,
                          Sim::UserCallback* ucb);
// Every checked job terminated in time with exactly its budget (LO before
// sw_time, HI from sw_time on, plus delta), or dropped.
void assertAllJobsTerminated(JobInstance* jobs, Util::Set<int>* uCheckids, ProgressOfJobs* prjobs, int sw_time,
                             int delta);

// ---------------------------------------------------------------- simulation

// One scenario of global preemptive fixed-priority scheduling on `nproc`
// processors: the jobs of `hibids` overrun their LO budget; true when no
// checked job misses its deadline. See fix_prio.cpp for the steps.
bool simulate(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, Util::Set<int>* hibids, bool drop,
              Util::Set<int>* uCheckids, Sim::UserCallback* cb, bool persist, int nproc, Util::Set<int>* intjobs,
              int Jleast, Sim::EventList* LOtabevents);

// The overrun scenarios of simulate(), shared with the LO run: overrun_scenario.h.

// HI behaviour from time 0 (LO jobs dropped, HI budgets, the HI table) bound
// to a recorded LO time table *LOevents (SCHEDULED and TERMINATION events in
// time order): at every time point a READY job that, in the LO table, has not
// terminated, has executed exactly as much as here and is not executing
// there, is held back for that time point. True when no checked job misses
// its deadline. `hibids` is not consulted. See fix_prio.cpp for the steps.
bool simulateTT(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, Sim::EventList* LOevents, Util::Set<int>* hibids,
                Util::Set<int>* uCheckids, Sim::UserCallback* cb, bool persist, int nproc, Util::Set<int>* intjobs,
                int Jleast);

// ---------------------------------------------------------------- trace files

// Observer writing named traces: ">>>>>>>TRACE name" lines, each followed by
// one "Jn start end" line per uninterrupted execution stretch. Meant for runs
// on one processor.
class SimTrace : public Sim::UserCallback {
public:
    SimTrace(const char* trace_filename, bool append);
    void notify(Sim::Event e) override;
    virtual ~SimTrace();

    SimTrace(const SimTrace&) = delete;
    SimTrace& operator=(const SimTrace&) = delete;

    void start_new_trace(std::string name);

    // The first trace whose header line contains `name`, as SCHEDULED events
    // with an idle event (-1) for every gap and at the end; empty if none.
    static Sim::EventList read_trace_from_file(const char* trace_filename, std::string name);

private:
    FILE* m_file;
    int m_curr_id;                                  // job whose interval is open, or NO_JOB_ID
    std::unique_ptr<std::string> m_curr_trace_name;  // null until the first trace
};

}  // namespace FixPrio
