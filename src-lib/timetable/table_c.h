// Both time tables as C source for a time-triggered runtime: a header NAME.h
// and a source NAME.c, valid C99 and valid C++, with no dynamic memory (every
// table is a constant array the linker places). With the prefix "tt_":
//
//   #define TT_PROCESSORS 2        processor count
//   #define TT_DELTA 1             engine time
//   #define TT_HORIZON 90          the largest deadline (or table end): one cycle
//   #define TT_JOB_COUNT 5
//   typedef struct { int32_t job, start, end; } tt_entry;      [start, end) in time units
//   typedef struct { const tt_entry* entries; int32_t count; } tt_list;
//   typedef struct { int32_t generated, partial; tt_list engine;
//                    tt_list processor[TT_PROCESSORS]; } tt_table;
//   typedef struct { int32_t id, criticality, arrival, deadline, lo_budget, hi_budget; } tt_job;
//   extern const char tt_instance_hash[];    "fnv1a64:..."
//   extern const tt_job tt_jobs[];           every job, ascending id (TT_JOB_COUNT entries)
//   extern const tt_table tt_lo_table;       the LO table
//   extern const tt_table tt_hi_table;       the HI* table (HI jobs only)
//
// Each list is sorted by start; an empty list has entries NULL (0) and
// count 0. A table that was not generated has generated 0 and empty lists.
#pragma once

#include <string>

#include "table.h"

namespace Timetable {

// What the two files are called inside each other and what their symbols
// start with.
struct CNames {
    std::string prefix = "tt_";        // a C identifier's start: letters, digits, '_', no leading digit
    std::string header = "tables.h";   // as the source includes it
};

// True when `prefix` can start C identifiers (and macro names in upper case).
bool validCPrefix(const std::string& prefix);

// The prefix for a source file name: its base name without ".c", with every
// character that cannot appear in an identifier replaced by '_', a leading
// digit guarded by '_', followed by '_' ("out/jobs-1.c" gives "jobs_1_").
std::string cPrefixFor(const std::string& sourcePath);

// The two files' text. O(intervals + jobs).
std::string toCHeader(const TableSet& tables, const CNames& names);
std::string toCSource(const TableSet& tables, const CNames& names);

}  // namespace Timetable
