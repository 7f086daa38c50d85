// Questions about a recorded schedule: an event list in time order holding a
// SCHEDULED event per running job at every instant the processors were
// (re)assigned and a TERMINATION event per completed job. Other event types
// are tolerated; only time, type and id are read.
//
// Each query looks at the events with time <= t in list order and stops at
// the first event with a larger time.
//
//   operation                     cost
//   exe_time, terminated,         O(events visited)
//   executing
//   readtrace                     O(records in the file)
//   TraceIndex construction       O(L log L) for a list in time order (L = events;
//                                 more for some lists out of order), O(L) memory
//   TraceIndex queries            O(log L)
#pragma once

#include <vector>

#include "simevent.h"

// How much job `id` had executed by the last recorded instant not after `t`,
// counting only up to its termination. Execution between that instant and `t`
// is not counted.
int exe_time(const Sim::EventList& events, int id, int t);

// Whether the job's TERMINATION lies at or before `t`.
bool terminated(const Sim::EventList& events, int id, int t);

// Whether the job was running according to the recorded instants up to `t`:
// scheduled at some instant, and no other job's event at a later instant
// after that (up to `t`) without a new SCHEDULED event for it.
bool executing(const Sim::EventList& events, int id, int t);

// Appends the records "time id state" of a text file to *traceEvents, in file
// order: SCHEDULED for the state "EXECUTING", TERMINATION for any other word.
// Prints each field read on a line of its own. A file that cannot be opened
// appends nothing; reading stops at the first incomplete record, which yields
// no event.
void readtrace(const char* trace_filename, Sim::EventList* traceEvents);

// The three queries answered from an index built once over a record, for
// callers that ask about many jobs at many times. Every answer equals the one
// of the walk over the same list, for any list (also one out of time order,
// with other event types or with repeated terminations). The index keeps
// copies of what it needs; the list may change or go away afterwards.
class TraceIndex {
public:
    explicit TraceIndex(const Sim::EventList& events);

    int exe_time(int id, int t) const;
    bool terminated(int id, int t) const;
    bool executing(int id, int t) const;

private:
    // The events of one job: its events up to and including its first
    // TERMINATION (the exe_time walk ends there), and its SCHEDULED events.
    struct JobEvents {
        int first = 0, end = 0;            // mOwn[first .. end)
        int firstSched = 0, endSched = 0;  // mSched[firstSched .. endSched)
        int termination = -1;              // position of the first TERMINATION, -1 if none
    };

    std::vector<int> mTime;         // event times in list order
    std::vector<int> mPrefixMax;    // largest time among positions 0 .. i
    std::vector<int> mNextStep;     // first position q > i with time[q] > time[q-1]; size() if none
    std::vector<int> mIds;          // ids that have events, ascending
    std::vector<JobEvents> mJobs;   // per entry of mIds
    std::vector<int> mOwn;          // positions, grouped by job
    std::vector<unsigned> mDone;    // per entry of mOwn: execution counted before that position's stretch
    std::vector<int> mSched;        // positions of SCHEDULED events, grouped by job
    std::vector<int> mSchedEnd;     // per entry of mSched: first position that ends that running stretch

    int visited(int t) const;  // how many leading events a walk up to t visits
    const JobEvents* find(int id) const;
};
