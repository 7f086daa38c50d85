// What a run of the executive recorded, as a file (format "mcsched-run",
// version 1), and the entry point that runs a table file:
//
//   { "format": "mcsched-run", "format_version": 1, "program": "mcrun", "version": "1.0.0",
//     "instance": { "file": "...", "hash": "fnv1a64:..." },
//     "table": { "file": "...", "hash": "fnv1a64:..." },
//     "delta": 1, "processors": 2, "unit_ns": 1000000, "horizon": 90,
//     "cycles_asked": 1, "interrupted": false,
//     "platform": { "allowed_cpus": [0, 1], "pinned_cpus": [0, 1], "policy": "SCHED_FIFO",
//                   "notes": [ "..." ], "loops_per_unit": 1.2e6 },
//     "overruns": [ { "job": 2, "name": "J3", "extra": 2 } ],
//     "cycles": [ { "cycle": 0, "start_ns": 0,
//                   "switch": null or { "job": 2, "name": "J3", "at_ns": 7004211 },
//                   "overlaps": [ { "job": 1, "holder": 0, "at_ns": 3000120 } ],
//                   "jobs": [ { "id": 0, "name": "J1", "criticality": "HI", "table": "LO",
//                               "status": "completed", "demand": 4, "executed": 4,
//                               "planned": { "engine": { "start": 0, "end": 1 },
//                                            "processor": { "processor": 0, "start": 1, "end": 5 } },
//                               "engine": { "thread": 0, "cpu": 0, "slept": true, "wake_ns": 10120,
//                                           "start_ns": 10300, "end_ns": 1010400 },
//                               "processor": { "processor": 0, "cpu": 0, "wake_ns": ..., "start_ns": ...,
//                                              "end_ns": ... } }, ... ] } ] }
//
// Times in "planned" are time units of the table ("table" names the one the
// job followed: LO, or HI for the HI* table); the *_ns times are nanoseconds
// from the cycle's planned start, measured on the monotonic clock; "engine"
// and "processor" are null for what did not run; "slept" says the thread
// was free before the planned start and slept until it, so that wake_ns less
// the planned start is the release latency. "status" is completed,
// dropped (a LO job at the switch), interrupted (a stop) or not-run.
// "overlaps" lists every time the engine's claim met another holder (holder
// -1: its buffer was changed under the job); a sound run has none.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "executive.h"
#include "../timetable/table.h"
#include "../timetable/verify.h"

namespace Executive {

struct RunFile {
    std::string program, version;
    std::string instanceFile, tableFile, tableHash;
    Run run;
};

// The file's text handed to `emit` in pieces, in order; `tables` is the
// table file that ran (its instance hash, jobs, delta and processors).
void writeRunJson(const RunFile& file, const Timetable::TableSet& tables,
                  const std::function<void(const std::string&)>& emit);

enum class RunStatus {
    RAN,                  // see run.interrupted
    UNREADABLE_INSTANCE,  // error says why
    UNREADABLE_TABLE,
    MALFORMED_TABLE,
    INVALID_TABLE,        // violations, or a table that is partial or was not generated (error)
    BAD_OVERRUN,          // error: what checkOverruns said
};

struct RunResult {
    RunStatus status = RunStatus::UNREADABLE_INSTANCE;
    std::string error;
    std::vector<Timetable::Violation> violations;
    Timetable::TableSet tables;
    RunFile file;  // when RAN
};

// Reads the instance and the table file, refuses a table the verifier
// rejects (verify.h), and runs it with `options` and the overruns given as
// "JOB=EXTRA" texts (JOB as J3 or 3; added to options.overruns). Only
// regular files are read. Prints nothing.
RunResult runFiles(const std::string& instancePath, const std::string& tablePath, const Options& options,
                   const std::vector<std::string>& overrunTexts, const std::string& program);

}  // namespace Executive
