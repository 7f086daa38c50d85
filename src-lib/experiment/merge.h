// Merging the results files of the shards of one manifest into one file in
// the fixed order of a single run. Refused, with the file and row named, when
// a file is half-written or from an unfinished run, when files come from
// different manifests or splits, when a row appears twice, or when rows are
// missing. The metadata beside each file (written by the runner) identifies
// its manifest and shard; with a manifest given, every row is also checked
// against it and the metadata may be absent. Files that differ only in what
// wrote them (build, time limit, workers; results.h provenanceKeys()) are
// merged: each row records its own status, so the rows stay what they are,
// and the merged metadata record every value (a note on standard error names
// the keys that differ).
//
// The merged file may not be one of the inputs (or the manifest); it is
// written whole (through a symbolic link to its target) while the merge holds
// the exclusive lock of a results file (IO::ExclusiveLock), so a run or
// merge onto the same file at the same time is refused.
#pragma once

#include <string>
#include <vector>

#include "report.h"

namespace Experiment {

struct MergeOptions {
    std::vector<std::string> inputs;
    std::string out;
    std::string manifest;  // optional
    NoteSink note;         // what the merge has to say (refusals, the summary)
};

// How a merge ended (mcexp turns it into its exit status).
enum MergeOutcome : int { MERGE_OK, MERGE_REFUSED, MERGE_BUSY /* another process writes the output */ };

// Gives a MergeOutcome; messages go to the sink of `options`.
int mergeResults(const MergeOptions& options);

}  // namespace Experiment
