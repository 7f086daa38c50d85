/* Time tables of pair.txt (fnv1a64:d018b078a54f665e) on 2 processor(s), engine time 1, written by mctable 1.0.0.
   Times in the instance's time unit; intervals [start, end). */
#include "pair.h"

const char pair_instance_hash[] = "fnv1a64:d018b078a54f665e";

const pair_job pair_jobs[PAIR_JOB_COUNT] = {
    { 0, 2, 0, 20, 2, 4 },
    { 1, 1, 0, 20, 3, 3 }
};

/* The LO table. */
static const pair_entry pair_lo_engine[2] = {
    { 0, 0, 1 },
    { 1, 3, 4 }
};
static const pair_entry pair_lo_p0[2] = {
    { 0, 1, 3 },
    { 1, 4, 7 }
};
const pair_table pair_lo_table = {
    1, 0,
    { pair_lo_engine, 2 },
    { { pair_lo_p0, 2 },
      { 0, 0 } }
};

/* The HI* table. */
static const pair_entry pair_hi_engine[1] = {
    { 0, 1, 2 }
};
static const pair_entry pair_hi_p0[1] = {
    { 0, 2, 6 }
};
const pair_table pair_hi_table = {
    1, 0,
    { pair_hi_engine, 1 },
    { { pair_hi_p0, 1 },
      { 0, 0 } }
};
