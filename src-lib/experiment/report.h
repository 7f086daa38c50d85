// Where the experiment layer's messages go. The library never prints: each
// message is one line without a program prefix, handed to the sink its caller
// gives (mcexp prints it after "mcexp run: "); an empty sink drops it.
#pragma once

#include <functional>
#include <string>

namespace Experiment {

using NoteSink = std::function<void(const std::string& message)>;

// The rows of a run done so far out of `total`; called once before the first
// row (with the rows a resumed file already holds), after each batch of rows,
// and once at the end with `final` set.
using ProgressSink = std::function<void(long long done, long long total, bool final)>;

}  // namespace Experiment
