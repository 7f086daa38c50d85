// The split of a manifest into shards, for job arrays: shard K of N (K from
// 0 to N-1) runs every result row of the instances assigned to it, so the
// steps an instance's rows share stay in one process.
//
// The split is fixed by the manifest alone, so independent array tasks agree:
// each instance's expected cost is runs x jobs x (jobs + arcs) (the check
// simulates once per HI job, each simulation walks jobs and arcs); instances
// are taken in order of decreasing cost (ties: smaller index first) and each
// goes to the shard with the smallest total so far (ties: smaller K). Every
// shard's total is then within the largest single instance's cost of the
// others'.
#pragma once

#include <string>
#include <vector>

#include "manifest.h"

namespace Experiment {

struct Shard {
    int k = 0;
    int n = 1;
};

// "K/N" with 0 <= K < N; false with `error` otherwise.
bool parseShard(const std::string& text, Shard* shard, std::string* error);

// The shard chosen by a Slurm job array: K = SLURM_ARRAY_TASK_ID minus
// SLURM_ARRAY_TASK_MIN (0 when unset), N = SLURM_ARRAY_TASK_COUNT. `*found`
// is false when the two variables are not both set; false with `error` when
// they are set but do not give a valid shard.
bool shardFromEnvironment(Shard* shard, bool* found, std::string* error);

double expectedCost(const ManifestRow& row);

// The instance indices of shard `shard`, ascending.
std::vector<int> shardInstances(const Manifest& manifest, const Shard& shard);

}  // namespace Experiment
