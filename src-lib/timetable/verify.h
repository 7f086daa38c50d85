// An independent check of a table file against its instance. It implements
// the rules of the time tables itself and shares no code with the simulations
// that produce them; it reads only the instance (through the instance reader)
// and the table file.
//
// Rules, each reported under its name:
//   instance           the table's instance hash and job list match the instance
//                      (each job entry's id, name, criticality, times, budgets
//                      and arcs; an arc list in any order)
//   platform           the table's delta and processor count are those of the
//                      target platform, when the caller names one
//   generated          the table was generated, or is partial: then it holds
//                      what was recorded up to its miss, every rule below
//                      applies to what it holds, a job may be missing or hold
//                      the engine only, the recorded miss is the one
//                      processor interval allowed past its deadline, and a
//                      job holding the engine only (it had not terminated
//                      when the miss stopped the table) may hold it past its
//                      deadline if it took it no later than the miss
//   miss               a partial table's recorded miss is in the table: the
//                      job finishes then, after its deadline
//   job                every listed job is a job of the instance, listed once;
//                      the HI* table lists HI jobs only
//   budget             each job's processor time equals its budget: every job
//                      its LO budget in the LO table, every HI job its HI
//                      budget in the HI* table
//   window             every interval lies within the job's arrival and deadline
//   one-run            a job runs in one processor interval (no preemption)
//   engine-access      a job holds the engine once, for delta, and starts on its
//                      processor when it leaves the engine
//   precedence         no job takes the engine before all its predecessors have
//                      finished (all arcs in the LO table, arcs between HI jobs
//                      in the HI* table)
//   engine-overlap     the engine is held by one job at a time
//   processor-range    processor indices are below the table's processor count
//   processor-overlap  no processor runs two jobs at once
//   hi-processor       the HI* table keeps each job's LO processor
//   hi-engine-order    the HI* table keeps the LO table's engine order
//   hi-not-ahead       in the HI* table no job takes the engine before its
//                      execution in the LO table begins
//
// Cost: O(n + arcs + I log I) for I intervals.
#pragma once

#include <string>
#include <vector>

#include "../job.h"
#include "table.h"

namespace Timetable {

struct Violation {
    std::string table;  // "LO", "HI*", or empty for the instance rule
    std::string rule;
    std::string text;   // names the job(s), the resource and the time
};

// "LO budget: J3 runs 3 time units ..." (the table name omitted when empty).
std::string formatViolation(const Violation& v);

// The platform a table is meant for; 0 leaves a value open.
struct Platform {
    int delta = 0;
    int processors = 0;
};

// Every violation of the rules, in a fixed order: the instance, the platform,
// the LO table, the HI* table, then the rules that relate the two.
// `instanceHash` is the content hash of the instance file (content_hash.h).
std::vector<Violation> verifyTables(JobInstance& jobs, const std::string& instanceHash, const TableSet& tables,
                                    const Platform& target = Platform());

enum class VerifyStatus {
    CHECKED,              // the rules ran; see violations
    UNREADABLE_INSTANCE,  // error: why the instance file could not be read
    UNREADABLE_TABLE,     // error: why the table file could not be read
    MALFORMED_TABLE,      // error: what is wrong in the table file (table_json.h)
};

struct VerifyResult {
    VerifyStatus status = VerifyStatus::UNREADABLE_INSTANCE;
    std::string error;
    std::vector<Violation> violations;
    int jobCount[TABLE_COUNT] = {0, 0};  // jobs listed in each table
    int delta = 0;                       // the table's engine time and processor count
    int processors = 0;
    // A file with partial tables is never valid, even without violations.
    Failure failure;                           // present: the file holds partial tables
    bool partial[TABLE_COUNT] = {false, false};  // which tables are partial
};

// Reads both files and checks the table. Only regular files are read (a FIFO
// or a device could block or never end). Invalid instance content stops in
// the instance reader's checks, as in every program.
VerifyResult verifyFiles(const std::string& instancePath, const std::string& tablePath,
                         const Platform& target = Platform());

}  // namespace Timetable
