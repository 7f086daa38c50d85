// What built the experiment tools, as their provenance records it: the
// version, the source's commit (found again at every build), the build type
// and the compiler (fixed when the project is configured); see this folder's
// CMakeLists.txt.
#pragma once

#include <string>

namespace Experiment {

struct BuildInfo {
    std::string tool;        // "mcexp" and the version, e.g. "mcexp 1.0.0"
    std::string commit;      // `git describe --always --dirty` of the source, "unknown" outside a git checkout
    std::string build_type;  // e.g. "Release", "Debug+sanitize"
    std::string compiler;    // e.g. "GNU 12.2.0"
};

const BuildInfo& buildInfo();

// "mcexp 1.0.0 (commit 1a2b3c4, Release, GNU 12.2.0)".
std::string buildText(const BuildInfo& b);

}  // namespace Experiment
