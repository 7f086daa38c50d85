/*
 * Decides which instances of a manifest one process of a job array runs. The Shard comes from a
 * K/N text or from Slurm's environment variables; both readers write it only after checking 0 <= k
 * < n, which shardInstances relies on. shardInstances replays the assignment for all n shards and
 * keeps the part that falls to its own k. The processes exchange nothing, so they must be given
 * the same manifest and the same n.
 */
#include "experiment/shard.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

#include "io/csv.h"

namespace Experiment {

bool parseShard(const std::string& text, Shard* shard, std::string* error) {
    size_t slash = text.find('/');
    Shard s;
    // Without a slash both stay empty, so a missing slash and an unreadable number end in the same
    // error.
    std::optional<int> k, n;
    if (slash != std::string::npos) {
        k = IO::parseInt(text.substr(0, slash));
        n = IO::parseInt(text.substr(slash + 1));
    }
    if (k) s.k = *k;
    if (n) s.n = *n;
    if (!k || !n || s.n < 1 || s.k < 0 || s.k >= s.n) {
        *error = "shard '" + text + "': expected K/N with N >= 1 and 0 <= K < N";
        return false;
    }
    *shard = s;
    return true;
}

bool shardFromEnvironment(Shard* shard, bool* found, std::string* error) {
    const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
    const char* count = std::getenv("SLURM_ARRAY_TASK_COUNT");
    const char* min = std::getenv("SLURM_ARRAY_TASK_MIN");
    *found = id != nullptr && count != nullptr;
    // Running outside a job array is no error: the caller's shard stays as it was.
    if (!*found) return true;
    std::optional<int> task_id = IO::parseInt(id), task_count = IO::parseInt(count);
    std::optional<int> task_min = min != nullptr ? IO::parseInt(min) : std::optional<int>(0);
    int task = task_id.value_or(0), n = task_count.value_or(0), first = task_min.value_or(0);
    if (!task_id || !task_count || !task_min || n < 1 ||
        task - first < 0 || task - first >= n) {
        *error = std::string("SLURM_ARRAY_TASK_ID=") + id + ", SLURM_ARRAY_TASK_MIN=" + (min ? min : "(unset)") +
                 ", SLURM_ARRAY_TASK_COUNT=" + count +
                 " do not give a shard: the array must be a range without steps, such as --array=0-3";
        return false;
    }
    // With --array=4-7, task 6 has first = 4 and n = 4 and becomes shard 2 of 4.
    shard->k = task - first;
    shard->n = n;
    return true;
}

double expectedCost(const ManifestRow& row) {
    double jobs = static_cast<double>(row.jobs);
    return row.comboCount() * jobs * (jobs + static_cast<double>(row.arcs));
}

std::vector<int> shardInstances(const Manifest& manifest, const Shard& shard) {
    const std::vector<ManifestRow>& rows = manifest.rows;
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> cost(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) cost[i] = expectedCost(rows[i]);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cost[a] > cost[b]; });
    // Shards by (total so far, K), smallest on top.
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> shards;
    for (int k = 0; k < shard.n; ++k) shards.push({0.0, k});
    std::vector<int> mine;
    // Every shard's total is tracked, since each choice depends on all earlier ones. Costs 5, 4, 3
    // over two shards go to 0, 1, 1, with totals 5 and 7.
    for (int i : order) {
        Entry least = shards.top();
        shards.pop();
        if (least.second == shard.k) mine.push_back(i);
        shards.push({least.first + cost[i], least.second});
    }
    std::sort(mine.begin(), mine.end());
    return mine;
}

}  // namespace Experiment
