// Time tables as data: for the LO table and the HI* table, per job its engine
// and processor intervals, with a header naming the instance and the run that
// produced them. Written by the exporters, read back for verification.
#pragma once

#include <string>
#include <vector>

#include "../job.h"
#include "../vesk_mapper.h"

namespace Timetable {

// The file format's name and version, written into every table file.
extern const char* const FORMAT_NAME;
const int FORMAT_VERSION = 1;

// The two tables, in file order.
enum TableKind { LO_TABLE = 0, HI_TABLE = 1, TABLE_COUNT = 2 };
// "LO" and "HI": the keys in the files.
const char* tableKey(TableKind kind);
// "LO" and "HI*": the names in messages.
const char* tableName(TableKind kind);

// [start, end) on the engine.
struct Interval {
    int start;
    int end;
};

// [start, end) on processor `processor` (0-based).
struct ProcessorInterval {
    int processor;
    int start;
    int end;
};

// One job's part of a table; both lists sorted by start.
struct JobSlots {
    int id;
    std::vector<Interval> engine;
    std::vector<ProcessorInterval> processors;
};

// A job that finished after its deadline.
struct Miss {
    int job = NO_JOB_ID;  // NO_JOB_ID: no miss
    int deadline = 0;
    int end = 0;  // when it finished; INT_MAX also for a termination past the int range
};

// One table: the jobs that appear in it, ascending id. A table that was not
// generated holds no jobs, unless it is partial: then it holds what its
// simulation recorded up to the miss that stopped it (`miss`), jobs that
// entered the engine but had not finished with their engine interval only.
struct Table {
    bool generated = false;
    bool partial = false;
    Miss miss;
    std::vector<JobSlots> jobs;
};

// Why a file holds partial tables: the scenario that failed and its miss.
// Present only in files written with partial tables.
struct Failure {
    bool present = false;
    bool schedulable = true;      // the mixed-criticality check's verdict
    std::string scenario;         // "LO", "HI-J<k>" (job k overruns) or "HI*" (the HI* table)
    int overrunJob = NO_JOB_ID;   // the HI job that overruns its LO budget, if any
    int switchTime = NO_TIME;     // when it does: the switch to HI behaviour
    Miss miss;
    // The check's failing scenario as it ran, when the instance is not
    // schedulable (`timeline.partial`): per job its processor intervals up to
    // the miss (the check simulates without the engine, so none on it), a job
    // preempted in several pieces, a job running at the miss cut there.
    Table timeline;
};

// One job of the instance as the header describes it; direct arcs only.
struct JobInfo {
    int id;
    int criticality;  // CRIT_LO or CRIT_HI
    int arrival;
    int deadline;
    int lo_budget;
    int hi_budget;
    std::vector<int> predecessors;  // ascending when written; any order when read
    std::vector<int> successors;    // ascending when written; any order when read
    std::string name;               // "J<id + 1>"
};

// A table file: header, the instance's jobs and both tables.
struct TableSet {
    std::string program;
    std::string version;
    std::string instanceFile;  // as given on the command line
    std::string instanceHash;  // "<algorithm>:<hex>", see content_hash.h
    int delta = 1;
    int processors = 1;
    std::vector<JobInfo> jobs;  // every job of the instance, ascending id
    Table tables[TABLE_COUNT];
    Failure failure;
};

// The table a mapper recorded, or an empty one when `generated` is false.
// O(intervals log intervals).
Table fromMapper(const VeskMapper& mapper, bool generated);

// What a mapper recorded before its simulation stopped at a miss, marked
// partial, with the miss: the one job of `jobs` whose execution ends after
// its deadline (the simulations stop at the first), or whose execution,
// shorter than its budget at `level` (CRIT_LO or CRIT_HI), was cut at INT_MAX
// (its termination lies past the int range; its miss ends at INT_MAX).
// O(n + intervals log intervals).
Table partialFromMapper(const VeskMapper& mapper, JobInstance& jobs, int level);

// The header's description of every job of an instance. O(n + arcs).
std::vector<JobInfo> describeJobs(JobInstance& jobs);

}  // namespace Timetable
