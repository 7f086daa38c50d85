#include "experiment/build_info.h"

namespace Experiment {

const BuildInfo& buildInfo() {
    static const BuildInfo info{std::string("mcexp ") + MCS_EXPERIMENT_VERSION, MCS_COMMIT, MCS_BUILD_TYPE,
                                MCS_COMPILER};
    return info;
}

std::string buildText(const BuildInfo& b) {
    return b.tool + " (commit " + b.commit + ", " + b.build_type + ", " + b.compiler + ")";
}

}  // namespace Experiment
