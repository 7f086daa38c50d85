/* Reads the arrays of a C table export (prefix tt_, header tables.h) back
   and prints them one line each, in the form c_export_test.sh derives from
   the JSON export of the same tables. Valid C99 and C++. */
#include <stdio.h>

#include "tables.h"

static void printList(const char* table, const char* resource, const tt_list* list) {
    int32_t i;
    if ((list->count == 0) != (list->entries == 0)) printf("%s %s: count %ld with entries %s\n", table, resource,
                                                           (long)list->count, list->entries ? "set" : "null");
    for (i = 0; i < list->count; ++i)
        printf("%s %s J%ld %ld %ld\n", table, resource, (long)list->entries[i].job + 1, (long)list->entries[i].start,
               (long)list->entries[i].end);
}

static void printTable(const char* name, const tt_table* t) {
    int p;
    char resource[32];
    printf("%s generated %ld partial %ld\n", name, (long)t->generated, (long)t->partial);
    printList(name, "engine", &t->engine);
    for (p = 0; p < TT_PROCESSORS; ++p) {
        sprintf(resource, "p%d", p);
        printList(name, resource, &t->processor[p]);
    }
}

int main(void) {
    int j;
    /* The sizes are compile-time constants a runtime can dimension arrays with. */
    static int32_t started[TT_JOB_COUNT > 0 ? TT_JOB_COUNT : 1];
    (void)started;
    printf("hash %s\nprocessors %d\ndelta %d\nhorizon %d\njobs %d\n", tt_instance_hash, TT_PROCESSORS, TT_DELTA,
           TT_HORIZON, TT_JOB_COUNT);
    for (j = 0; j < TT_JOB_COUNT; ++j)
        printf("job %ld %s %ld %ld %ld %ld\n", (long)tt_jobs[j].id,
               tt_jobs[j].criticality == TT_CRIT_HI ? "HI" : tt_jobs[j].criticality == TT_CRIT_LO ? "LO" : "?",
               (long)tt_jobs[j].arrival, (long)tt_jobs[j].deadline, (long)tt_jobs[j].lo_budget,
               (long)tt_jobs[j].hi_budget);
    printTable("LO", &tt_lo_table);
    printTable("HI", &tt_hi_table);
    return 0;
}
