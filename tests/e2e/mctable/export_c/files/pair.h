/* Time tables of pair.txt (fnv1a64:d018b078a54f665e) on 2 processor(s), engine time 1, written by mctable 1.0.0.
   Times in the instance's time unit; intervals [start, end). */
#ifndef PAIR_TABLES_PAIR_H
#define PAIR_TABLES_PAIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PAIR_PROCESSORS 2
#define PAIR_DELTA 1
#define PAIR_HORIZON 20
#define PAIR_JOB_COUNT 2
#define PAIR_CRIT_LO 1
#define PAIR_CRIT_HI 2

/* [start, end) of `job` (a job id, its index in pair_jobs). */
typedef struct {
    int32_t job;
    int32_t start;
    int32_t end;
} pair_entry;

/* `count` entries sorted by start; none: entries is 0. */
typedef struct {
    const pair_entry* entries;
    int32_t count;
} pair_list;

/* generated 0: the table could not be made (its lists are empty); partial 1: it holds
   what was recorded up to a deadline miss and must not be run. */
typedef struct {
    int32_t generated;
    int32_t partial;
    pair_list engine;
    pair_list processor[PAIR_PROCESSORS];
} pair_table;

/* criticality PAIR_CRIT_LO or PAIR_CRIT_HI; the job's window is [arrival, deadline). */
typedef struct {
    int32_t id;
    int32_t criticality;
    int32_t arrival;
    int32_t deadline;
    int32_t lo_budget;
    int32_t hi_budget;
} pair_job;

extern const char pair_instance_hash[];
extern const pair_job pair_jobs[PAIR_JOB_COUNT];
extern const pair_table pair_lo_table;  /* the LO table */
extern const pair_table pair_hi_table;  /* the HI* table: HI jobs only */

#ifdef __cplusplus
}
#endif

#endif
