// The sizes the experiment programs accept, each checked before anything is
// allocated for it, and the one set of rules for the processor counts and
// engine times a run lists, shared by the config reader (mcexp gen) and the
// manifest reader (mcexp run), so a manifest that gen writes is one that run
// reads.
//
// The limits of a single instance (jobs, arcs) are in shapes.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Experiment {

// A processor count and an engine time lie in [1, MAX_PROCESSORS] and
// [1, MAX_DELTA]; the simulations use at most one processor per job, so a
// count beyond the jobs costs nothing more.
constexpr long long MAX_PROCESSORS = 1000000;
constexpr long long MAX_DELTA = 1000000;
// Values in the list of processor counts, and in the list of engine times.
constexpr std::size_t MAX_LIST_VALUES = 1000;
// Runs (result rows) of one instance: processor counts x engine times.
constexpr long long MAX_RUNS_PER_INSTANCE = 10000;
// Worker processes of a run (mcexp run -j); 0 stands for the processors
// available.
constexpr int MAX_WORKERS = 1024;
// A config's size, the nesting of its arrays and inline tables (table
// headers count one), and the dotted parts of one key: checked before the
// TOML library sees the text.
constexpr std::size_t MAX_CONFIG_BYTES = 1 << 20;
constexpr int MAX_NESTING = 32;
constexpr std::size_t MAX_KEY_PARTS = 32;
// Instances a config may ask for in all (grid points x instances per point).
constexpr long long MAX_INSTANCES = 1000000;

// What is wrong with the run lists: the list and the position of the first
// value at fault (for a list that is too long, the first value beyond the
// limit; for too many runs, the first engine time beyond it) and why, in words
// that follow the list's name ("must lie in [1, 1000000], got 0"). Empty
// `what` when the lists are fine.
struct RunListProblem {
    bool in_deltas = false;  // false: the processor counts
    std::size_t index = 0;
    std::string what;

    explicit operator bool() const { return !what.empty(); }
};

// Checks both lists: each non-empty, every value in range and listed once,
// each at most MAX_LIST_VALUES long, at most MAX_RUNS_PER_INSTANCE runs.
// O(n log n) in the list lengths.
RunListProblem runListProblem(const std::vector<long long>& processors, const std::vector<long long>& deltas);

// Why a processor count (or an engine time, `inDeltas`) given as `text` is
// out of range: "must lie in [1, 1000000], got TEXT".
std::string outOfRange(bool inDeltas, const std::string& text);

// a x b, or `cap` when the product is above `cap` (no overflow for any
// non-negative a, b).
unsigned long long cappedProduct(unsigned long long a, unsigned long long b, unsigned long long cap);

}  // namespace Experiment
