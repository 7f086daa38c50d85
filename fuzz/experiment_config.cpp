// The config reader (mcexp gen, regen, mcsched.generate) on any text: it
// accepts the config or refuses it with an Error naming the file; nothing
// else may happen. Deep nesting and long dotted keys, which would overflow
// the stack inside the TOML library, are refused before it sees them; a
// refusal of that kind must name a line and column, and a config within the
// bounds reaches the library (a stack overflow there is a finding).
#include <string>

#include "experiment/config.h"
#include "experiment/error.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    FuzzInput::allowFailedChecks([&] {
        try {
            // The graph folder does not exist: a file shape is refused, not read.
            Experiment::parseConfig(in.content, "exp.toml", "/nonexistent-fuzz-folder");
        } catch (const Experiment::Error& e) {
            const std::string what = e.what();
            if (what.compare(0, 8, "exp.toml") != 0) FuzzInput::finding("an error that does not name the file: " + what);
            if ((what.find("nested more than") != std::string::npos || what.find("dotted parts") != std::string::npos) &&
                what.compare(0, 9, "exp.toml:") != 0)
                FuzzInput::finding("a bound exceeded without its line: " + what);
        }
    });
    return 0;
}
