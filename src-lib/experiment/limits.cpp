/*
 * Checks the processor counts and engine times of a run, first each list alone and then the number
 * of runs they give together. The first problem found is returned with its position, and an empty
 * problem, which converts to false, means the lists are fine.
 */
#include "experiment/limits.h"

#include <algorithm>
#include <utility>

namespace Experiment {

namespace {

RunListProblem listProblem(const std::vector<long long>& values, bool deltas) {
    const long long max = deltas ? MAX_DELTA : MAX_PROCESSORS;
    if (values.empty()) return {deltas, 0, "must list at least one value"};
    // The length is tested before the scan and the sorted copy, which bounds the work on an
    // overlong list.
    if (values.size() > MAX_LIST_VALUES)
        return {deltas, MAX_LIST_VALUES, "must list at most " + std::to_string(MAX_LIST_VALUES) + " values"};
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] < 1 || values[i] > max)
            return {deltas, i, outOfRange(deltas, std::to_string(values[i]))};
    // The first repeat in list order: sort (value, position) pairs and keep,
    // among equal values, the second position of each value.
    std::vector<std::pair<long long, std::size_t>> sorted;
    sorted.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) sorted.emplace_back(values[i], i);
    std::sort(sorted.begin(), sorted.end());
    // For 4;2;4;2 the sorted pairs are (2,1), (2,3), (4,0), (4,2); the repeats stand at 3 and 2,
    // so position 2 is reported.
    std::size_t repeat = values.size();
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].first == sorted[i - 1].first) repeat = std::min(repeat, sorted[i].second);
    if (repeat < values.size()) return {deltas, repeat, "lists " + std::to_string(values[repeat]) + " twice"};
    return {};
}

}  // namespace

std::string outOfRange(bool inDeltas, const std::string& text) {
    return "must lie in [1, " + std::to_string(inDeltas ? MAX_DELTA : MAX_PROCESSORS) + "], got " + text;
}

unsigned long long cappedProduct(unsigned long long a, unsigned long long b, unsigned long long cap) {
    if (a == 0 || b == 0) return 0;
    // Dividing avoids the overflow of a * b: with a = 4, b = 3 and cap = 10, 10 / 3 is 3 and 4 >
    // 3, so the cap is returned.
    if (a > cap / b) return cap;
    return std::min(a * b, cap);
}

RunListProblem runListProblem(const std::vector<long long>& processors, const std::vector<long long>& deltas) {
    if (RunListProblem p = listProblem(processors, false)) return p;
    if (RunListProblem p = listProblem(deltas, true)) return p;
    const unsigned long long runs = static_cast<unsigned long long>(processors.size()) * deltas.size();
    // Neither list is empty by now, so the division is defined. With 200 processor counts and 60
    // engine times, 12000 runs exceed 10000 and the reported index is 10000 / 200 = 50, the first
    // engine time beyond the limit.
    if (runs > static_cast<unsigned long long>(MAX_RUNS_PER_INSTANCE))
        return {true, static_cast<std::size_t>(MAX_RUNS_PER_INSTANCE) / processors.size(),
                "gives " + std::to_string(runs) + " runs per instance with " + std::to_string(processors.size()) +
                    " processor counts, more than " + std::to_string(MAX_RUNS_PER_INSTANCE)};
    return {};
}

}  // namespace Experiment
