/*
 * Expands one 64-bit seed into a repeatable stream of words and derives bounded integers, yes/no
 * draws and samples from it. The derived draws go through uniformInt, which may use up several
 * words, so adding or reordering draws changes the results after them.
 */
#include "experiment/random.h"

#include <algorithm>
#include <set>

#include "check.h"

namespace Experiment {

namespace {

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

Rng::Rng(std::uint64_t seed) {
    std::uint64_t st = seed;
    for (std::uint64_t& w : s_) w = splitmix64(st);
}

std::uint64_t Rng::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

std::int64_t Rng::uniformInt(std::int64_t lo, std::int64_t hi) {
    MCS_CHECK(lo <= hi, "lo<=hi");
    const std::uint64_t range = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    // Over the full 64-bit range, range + 1 would wrap to 0 and the remainders below would divide
    // by zero; a raw word is already uniform there.
    if (range == UINT64_MAX) return static_cast<std::int64_t>(next());
    const std::uint64_t span = range + 1;
    // Accept only draws below the largest multiple of span, so every residue is
    // equally likely.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span + 1) % span;
    std::uint64_t x;
    do x = next();
    while (x > limit);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + x % span);
}

bool Rng::chancePpm(std::int64_t ppm) { return uniformInt(0, 999999) < ppm; }

std::vector<std::int64_t> Rng::distinctSorted(std::int64_t k, std::int64_t lo, std::int64_t hi) {
    MCS_CHECK(k >= 0 && k <= hi - lo + 1, "k>=0 && k<=hi-lo+1");
    std::set<std::int64_t> chosen;
    // With k=2 on [1, 5], j takes 4 and 5. If both draws give 3, the second insert fails and 5
    // goes in, which is still free since earlier picks were at most 4.
    for (std::int64_t j = hi - k + 1; j <= hi; ++j) {
        std::int64_t t = uniformInt(lo, j);
        if (!chosen.insert(t).second) chosen.insert(j);
    }
    return std::vector<std::int64_t>(chosen.begin(), chosen.end());
}

}  // namespace Experiment
