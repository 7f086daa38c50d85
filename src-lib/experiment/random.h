// A seeded random number generator of our own and the few distributions the
// instance generator needs, built from raw 64-bit words with integer
// arithmetic only, so a seed gives the same draws on every machine and with
// every standard library (whose distributions differ between implementations).
//
// Cost: every draw is O(1) expected (rejection sampling wastes less than half
// a draw on average); distinctSorted is O(k log k).
#pragma once

#include <cstdint>
#include <vector>

namespace Experiment {

// One step of SplitMix64: advances `state` and returns the next output. Also a
// good 64-bit mixer for deriving seeds.
std::uint64_t splitmix64(std::uint64_t& state);

// xoshiro256** seeded through SplitMix64.
class Rng {
public:
    explicit Rng(std::uint64_t seed);

    std::uint64_t next();

    // Uniform integer in [lo, hi] (lo <= hi), unbiased.
    std::int64_t uniformInt(std::int64_t lo, std::int64_t hi);

    // True with probability ppm / 1,000,000 (ppm in [0, 1,000,000]).
    bool chancePpm(std::int64_t ppm);

    // k distinct integers drawn uniformly from [lo, hi], in ascending order
    // (Floyd's sampling; 0 <= k <= hi - lo + 1).
    std::vector<std::int64_t> distinctSorted(std::int64_t k, std::int64_t lo, std::int64_t hi);

    // A uniformly random order of `v` (Fisher-Yates).
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i) {
            std::size_t j = static_cast<std::size_t>(uniformInt(0, static_cast<std::int64_t>(i) - 1));
            std::swap(v[i - 1], v[j]);
        }
    }

private:
    std::uint64_t s_[4];
};

}  // namespace Experiment
