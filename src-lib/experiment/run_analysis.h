// The analysis behind one results row, on the library as mcplan and
// demandgauge do it: the loads demandgauge prints (both forms), then the
// row's analysis (analyses.h): for `check`, mcplan's tables, its
// mixed-criticality verdict with the scenario that decides it and, when
// schedulable, whether its LO and HI* time tables are generated; for the
// others their verdict. No charts are drawn.
//
// Work the analyses of an instance share is done once: reading it, the loads
// per engine time, the check's tables per engine time, an edf verdict per
// processor count.
//
// A failed check does not end the process here: it makes the row an error row
// with the check's report. The objects the failing step worked on are then
// discarded and later rows start again from reading the instance.
//
// Costs per row: cpu_s is the CPU time of the process for this row's steps
// (with an external analysis's command); the steps that rows share are
// counted in full in every row that uses them, so each row reports what its
// run costs alone. peak_kib is the peak resident memory of the process
// during the row (the kernel's high-water mark is reset when the row starts,
// where the system allows it; otherwise the peak so far), or the external
// command's when that is higher.
#pragma once

#include <functional>
#include <vector>

#include "manifest.h"
#include "results.h"

namespace Experiment {

// Analyses the runs `combos` of the instance of `row`, in that order, and
// hands every row's record to `emit` as soon as it is complete. The overrun
// scenarios of the mixed-criticality checks run on `threads` threads (at
// least 1; an external command gets it as {threads}); the records do not
// depend on it.
void analyseRuns(const Manifest& manifest, const ManifestRow& row, const std::vector<int>& combos, unsigned threads,
                 const std::function<void(int combo, const RunRecord&)>& emit);

// CPU time of the calling process in seconds.
double processCpuSeconds();
// Starts a new peak-memory measurement; peakKiB() then tells the peak since.
void resetPeakMemory();
long peakKiB();

}  // namespace Experiment
