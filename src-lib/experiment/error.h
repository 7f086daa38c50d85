// The experiment module reports input and output problems as the I/O module
// does: by throwing an Error whose message names the file (and the line,
// where there is one). The commands print it and exit non-zero.
#pragma once

#include "../io/error.h"

namespace Experiment {

using Error = IO::Error;

}  // namespace Experiment
