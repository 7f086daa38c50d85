// The files mcexp reads back: settings "@ config", "@ manifest" or "@ csv"
// (default: the config) select the reader. A reader's own error (an
// Experiment::Error naming the file) and a failed check are
// outcomes; a crash or a sanitizer report is a finding.
#include <string>

#include "experiment/config.h"
#include "experiment/error.h"
#include "experiment/manifest.h"
#include "io/csv.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    std::string kind = in.settings.empty() ? "config" : in.settings[0];
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        try {
            if (kind == "manifest") {
                try {
                    Experiment::readManifest(file.path());
                } catch (const Experiment::Error& e) {
                    if (std::string(e.what()).empty()) FuzzInput::finding("a manifest refused without a message");
                }
            } else if (kind == "csv") {
                IO::readCsv(file.path());
            } else {
                Experiment::parseConfig(in.content, "fuzz.toml");
            }
        } catch (const Experiment::Error&) {
        }
    });
    return 0;
}
