// mcexp gen on a config made from the input's bytes, into a temporary
// folder: shapes and parameters of every kind (kept small, so a run stays
// fast), both budget splits, HI factors and HI totals, parameter lists,
// processor and engine-time lists with values at and beyond their limits.
// A config refused with its reader's error is an outcome. A config accepted
// must give a manifest that the manifest reader (mcexp run) accepts, with one
// row per generated instance, and every instance file must read as an
// instance of the row's size whose windows hold each job's budget plus the
// largest engine time.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "experiment/config.h"
#include "experiment/error.h"
#include "experiment/gen.h"
#include "experiment/manifest.h"
#include "fuzz_input.h"
#include "io/files.h"
#include "job.h"

namespace {

// The input as a stream of choices; zeros once it is used up.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    unsigned byte() {
        if (mSize == 0) return 0;
        --mSize;
        return *mData++;
    }
    int between(int lo, int hi) { return lo + static_cast<int>(byte() % static_cast<unsigned>(hi - lo + 1)); }
    template <class T>
    T pick(const std::vector<T>& values) {
        return values[byte() % values.size()];
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
};

std::string list(Choices& c, const std::vector<std::string>& values, int maxLength) {
    int n = c.between(1, maxLength);
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += (i ? ", " : "") + c.pick(values);
    return text + "]";
}

std::string shapeTable(Choices& c) {
    auto n = [&](int lo, int hi) { return std::to_string(c.between(lo, hi)); };
    std::string t = "[[shape]]\n";
    switch (c.byte() % 8) {
    case 0: {
        int width = c.between(1, 8);
        t += "kind = \"layered\"\nlayers = " + n(1, 6) + "\nwidth = " + std::to_string(width) +
             "\narcs_per_job = " + std::to_string(c.between(0, width)) + "\n";
        break;
    }
    case 1:
        t += "kind = \"random\"\njobs = " + n(1, 40) + "\narc_probability = " + std::to_string(c.byte() / 255.0) + "\n";
        break;
    case 2: t += "kind = \"forkjoin\"\nstages = " + n(1, 4) + "\nbranches = " + n(1, 8) + "\n"; break;
    case 3: t += "kind = \"cholesky\"\ntiles = " + n(1, 5) + "\n"; break;
    case 4: t += "kind = \"gauss\"\nsize = " + n(2, 8) + "\n"; break;
    case 5: t += "kind = \"fft\"\npoints = " + std::to_string(1 << c.between(1, 4)) + "\n"; break;
    case 6: t += "kind = \"chains\"\nlayers = " + n(1, 6) + "\nwidth = " + n(1, 8) + "\n"; break;
    default: t += "kind = \"wide\"\nlayers = " + n(1, 6) + "\nwidth = " + n(1, 8) + "\n"; break;
    }
    if (c.byte() % 4 == 0) t += "utilisation = " + list(c, {"0.05", "0.3", "1", "2.5"}, 2) + "\n";
    return t;
}

std::string configText(Choices& c) {
    // Run-list values at and beyond the limits; repeats are likely.
    const std::vector<std::string> runValues = {"1", "2", "3", "4", "7", "1000000", "1000001", "0"};
    std::string t = "seed = " + std::to_string(c.byte() * 257 + c.byte()) + "\n";
    t += "instances = " + std::to_string(c.between(1, 2)) + "\n";
    t += "max_tries = " + std::to_string(c.between(1, 4)) + "\n";
    t += "processors = " + list(c, runValues, 3) + "\n";
    t += "deltas = " + list(c, runValues, 3) + "\n";
    t += "utilisation = " + list(c, {"0.01", "0.1", "0.5", "1", "1.5", "4"}, 2) + "\n";
    t += "hi_share = " + c.pick<std::string>({"0", "0.3", "0.5", "1"}) + "\n";
    t += "hi_factor = " + c.pick<std::string>({"1", "1.5", "2", "4"}) + "\n";
    t += "slack = " + c.pick<std::string>({"0", "0.2", "0.5", "1"}) + "\n";
    t += "horizon = " + c.pick<std::string>({"1", "50", "400", "2000", "100000"}) + "\n";
    t += "max_job_utilisation = " + c.pick<std::string>({"0.05", "0.3", "1"}) + "\n";
    int shapes = c.between(1, 2);
    for (int s = 0; s < shapes; ++s) t += shapeTable(c);
    // Keys of the last shape's own: the budget split, and a HI total in place
    // of the factor.
    t += "budget_split = " + c.pick<std::string>({"\"uunifast\"", "\"randfixedsum\""}) + "\n";
    if (c.byte() % 2 == 0) t += "hi_utilisation = " + c.pick<std::string>({"0.05", "0.6", "1.2", "5"}) + "\n";
    return t;
}

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fuzz_gen_XXXXXX";
        if (mkdtemp(&tmpl[0]) == nullptr) std::abort();
        mPath = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    const std::string text = configText(choices);
    Experiment::ExperimentConfig cfg;
    try {
        cfg = Experiment::parseConfig(text, "fuzz.toml");
    } catch (const Experiment::Error&) {
        return 0;
    }
    TempFolder out;
    Experiment::GenResult result;
    Experiment::Manifest manifest;
    // Inside the library every check must hold for an accepted config.
    Check::ThrowOnFailure throwing;
    try {
        result = Experiment::generateExperiment(cfg, out.path());
        manifest = Experiment::readManifest(out.path() + "/manifest.csv");
    } catch (const Experiment::Error& e) {
        FuzzInput::finding(std::string("gen or the manifest reader refused an accepted config: ") + e.what() + "\n" +
                           text);
    } catch (const Check::Failure& f) {
        FuzzInput::finding(std::string("a failed check in gen: ") + f.what() + "\n" + text);
    }
    if (static_cast<int>(manifest.rows.size()) != result.instances)
        FuzzInput::finding("the manifest lists " + std::to_string(manifest.rows.size()) + " instances, gen made " +
                           std::to_string(result.instances));
    if (result.instances > static_cast<int>(cfg.points.size()) * cfg.instances)
        FuzzInput::finding("more instances than the grid asks for");
    const int window = cfg.window_delta;
    for (const Experiment::ManifestRow& row : manifest.rows) {
        const std::string where = "manifest line " + std::to_string(row.line) + ": ";
        if (row.processors != cfg.processors || row.deltas != cfg.deltas)
            FuzzInput::finding(where + "lists other processors or engine times than the config");
        JobInstance ji;
        try {
            if (!ji.read(manifest.instancePath(row).c_str())) FuzzInput::finding(where + "instance file missing");
        } catch (const Check::Failure& f) {
            FuzzInput::finding(where + "the instance reader refuses the file: " + f.what());
        }
        if (ji.numJobs() != row.jobs || static_cast<long long>(ji.getAllArcs().size()) != row.arcs)
            FuzzInput::finding(where + "the file has " + std::to_string(ji.numJobs()) + " jobs and " +
                               std::to_string(ji.getAllArcs().size()) + " arcs, the row " + std::to_string(row.jobs) +
                               " and " + std::to_string(row.arcs));
        for (JobIter it = ji.begin(); it != ji.end(); ++it)
            if (it->deadline - it->arrival < it->getWCET(it->criticality) + window)
                FuzzInput::finding(where + "job " + Job::nameFromId(it->id) +
                                   "'s window does not hold its budget and window_delta");
    }
    // The first and the last instance are made again byte for byte from the
    // config copy beside the manifest.
    for (std::size_t i : {std::size_t(0), manifest.rows.size() - 1}) {
        if (manifest.rows.empty()) break;
        const Experiment::ManifestRow& row = manifest.rows[i];
        try {
            if (Experiment::regenerateInstance(manifest.path, row.index) != IO::readFile(manifest.instancePath(row)))
                FuzzInput::finding("regen of instance " + std::to_string(row.index) + " differs from the file gen wrote");
        } catch (const Experiment::Error& e) {
            FuzzInput::finding("regen of instance " + std::to_string(row.index) + " refused: " + e.what() + "\n" + text);
        }
    }
    return 0;
}
