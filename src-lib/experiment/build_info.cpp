#include "experiment/build_info.h"

#include "experiment/build_commit.h"  // generated at each build: MCS_COMMIT

namespace Experiment {

namespace {

// A value recorded as KEY=VALUE is never empty: an empty one reads as a fault.
std::string known(const std::string& value) { return value.empty() ? "unknown" : value; }

}  // namespace

const BuildInfo& buildInfo() {
    static const BuildInfo info{std::string("mcexp ") + MCS_EXPERIMENT_VERSION, known(MCS_COMMIT),
                                known(MCS_BUILD_TYPE), known(MCS_COMPILER)};
    return info;
}

std::string buildText(const BuildInfo& b) {
    return b.tool + " (commit " + b.commit + ", " + b.build_type + ", " + b.compiler + ")";
}

}  // namespace Experiment
