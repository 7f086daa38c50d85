// The reference executive: runs a verified time-table file on real threads,
// one per processor of the table, and records what happened. It is a
// reference and a test bench, not a certified runtime.
//
// Dispatch. Each table entry becomes an action of one thread: a job's
// processor interval on its processor's thread; its engine hold on the thread
// of its own processor when that processor is idle over the hold in the
// table, else on the lowest processor that is (a valid table always has one:
// the engine is granted only while a processor is idle). A thread sleeps
// until an action's table start (clock_nanosleep, TIMER_ABSTIME, on
// CLOCK_MONOTONIC), then starts it once its guards hold: for an engine hold,
// every job before it in the engine order has left the engine and its
// predecessors have finished; for a processor interval, its engine hold is
// over. On a loaded machine an action may so start late, never early and
// never against the table's order; its lateness is recorded.
//
// Work. A processor interval is a calibrated busy loop of the job's demand
// (its LO budget, plus the extra time of an overrun given for it); an engine
// hold is delta time units of copying the job's input block into one shared
// buffer, under an exclusive claim (an atomic owner word) that records any
// other holder it meets and checks that the buffer still holds the block.
//
// Overrun and switch. A HI job whose demand exceeds its LO budget is detected
// when it has executed its LO budget and is not done; if the run is still in
// LO behaviour it switches to HI behaviour then, as the HI* table does: LO
// jobs are dropped (one running or in the engine stops at once, none starts),
// HI jobs that had entered the engine keep the LO table's remaining entries
// and run to their demand, and every other HI job follows the HI* table.
// Each cycle of the table starts in LO behaviour.
//
// Stop. When `stop` becomes true the threads end what they run at the next
// check (a tenth of a time unit at most) and the run returns what was
// recorded, marked interrupted.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "../timetable/table.h"

namespace Executive {

struct Overrun {
    int job;    // a HI job's id
    int extra;  // time units beyond its LO budget, 1 .. HI budget - LO budget
};

struct Options {
    std::int64_t unitNs = 1000000;  // one time unit of the table in nanoseconds
    int cycles = 1;                 // the table is run this many times, one horizon apart
    std::vector<Overrun> overruns;  // in every cycle
    bool realtime = true;           // try SCHED_FIFO for the threads
    bool pin = true;                // pin each thread to a CPU of its own when there are enough
    const std::atomic<bool>* stop = nullptr;
};

// [start, end) in nanoseconds from the start of the cycle; `wake` is when
// the thread woke for it, so wake - planned start is the release latency
// when the thread slept for it (`slept`: it was free before the planned start).
struct Span {
    bool ran = false;
    bool slept = false;
    std::int64_t wake = 0, start = 0, end = 0;
    int thread = -1;  // the thread (processor index) that ran it
    int cpu = -1;     // the CPU it started on (sched_getcpu), -1 unknown
};

enum class JobStatus { NOT_RUN, COMPLETED, DROPPED, INTERRUPTED };

struct JobRecord {
    int id = -1;
    Timetable::TableKind table = Timetable::LO_TABLE;  // the table the job followed
    JobStatus status = JobStatus::NOT_RUN;
    Timetable::Interval plannedEngine{0, 0};           // in time units, from that table
    Timetable::ProcessorInterval plannedProcessor{-1, 0, 0};
    Span engine, processor;
    int demand = 0;    // time units of work asked
    int executed = 0;  // time units of work done
};

struct Overlap {
    int job;     // the job claiming or checking the engine
    int holder;  // the job it found there (-1: the buffer was changed under it)
    std::int64_t at;
};

struct Switch {
    bool taken = false;
    int job = -1;          // the HI job whose overrun was detected
    std::int64_t at = 0;   // ns from the cycle start
};

struct Cycle {
    std::int64_t start = 0;  // ns from the run's start (planned)
    Switch modeSwitch;
    std::vector<JobRecord> jobs;  // every job of the table, ascending id
    std::vector<Overlap> overlaps;
};

struct Platform {
    std::vector<int> allowedCpus;     // the process's affinity mask
    std::vector<int> pinnedCpus;      // per processor thread; empty when not pinned
    std::string policy = "SCHED_OTHER";
    std::vector<std::string> notes;   // what was not possible, and why
    double loopsPerUnit = 0;          // the busy loop's calibration
};

struct Run {
    Platform platform;
    std::int64_t unitNs = 0;
    int horizon = 0;        // time units of one cycle
    int cyclesAsked = 0;
    bool interrupted = false;
    std::vector<Overrun> overruns;
    std::vector<Cycle> cycles;  // those begun
};

// Runs `tables` (a verified, complete table file: both tables generated).
// `options` must hold valid overruns (checkOverruns). Throws std::system_error
// when a thread cannot be started.
Run run(const Timetable::TableSet& tables, const Options& options);

// An empty text when every overrun names a HI job of `tables` once with an
// extra time within its HI budget; otherwise what is wrong.
std::string checkOverruns(const Timetable::TableSet& tables, const std::vector<Overrun>& overruns);

const char* statusName(JobStatus s);  // "not-run", "completed", "dropped", "interrupted"

}  // namespace Executive
