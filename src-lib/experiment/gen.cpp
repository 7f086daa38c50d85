#include "experiment/gen.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "experiment/error.h"
#include "experiment/manifest.h"
#include "io/files.h"

namespace Experiment {

namespace {

const char* const COLUMNS[] = {
    "index", "file", "shape", "layers", "width", "arcs_per_job", "arc_probability", "stages", "branches", "tiles",
    "size", "points", "utilisation", "hi_share", "hi_factor", "slack", "horizon", "max_job_utilisation", "point",
    "replica", "seed", "tries", "jobs", "arcs", "hi_jobs", "utilisation_actual", "processors", "deltas", "analyses",
};

// The columns of shape parameters ("layers" to "points"); the random DAG's
// `jobs` is the "jobs" column of every instance.
const int FIRST_SHAPE_COLUMN = 3, LAST_SHAPE_COLUMN = 11;

std::string joinInts(const std::vector<int>& xs) {
    std::string s;
    for (int x : xs) s += (s.empty() ? "" : ";") + std::to_string(x);
    return s;
}

// The shape columns, empty for parameters of other shapes.
std::string shapeColumns(const ShapeParams& s) {
    std::string text = shapeName(s.kind);
    for (int c = FIRST_SHAPE_COLUMN; c <= LAST_SHAPE_COLUMN; ++c) {
        text += ",";
        if (const ShapeParam* p = findShapeParam(s.kind, COLUMNS[c]))
            text += p->whole ? std::to_string(s.*p->whole) : formatNumber(s.*p->real);
    }
    return text;
}

std::string describePoint(std::size_t point, const PointParams& p) {
    // "shape=random jobs=5 arc_probability=1 ..." from the shape columns that are set.
    std::istringstream in(shapeColumns(p.shape));
    std::string field, out = "shape=" + shapeName(p.shape.kind);
    if (p.shape.kind == ShapeKind::RANDOM) out += " jobs=" + std::to_string(p.shape.jobs);
    std::getline(in, field, ',');
    for (int c = FIRST_SHAPE_COLUMN; std::getline(in, field, ','); ++c)
        if (!field.empty()) out += std::string(" ") + COLUMNS[c] + "=" + field;
    return "point " + std::to_string(point) + " (" + out + " utilisation=" + formatNumber(p.utilisation) +
           " hi_share=" + formatNumber(p.hi_share) + " hi_factor=" + formatNumber(p.hi_factor) +
           " slack=" + formatNumber(p.slack) + " horizon=" + std::to_string(p.horizon) +
           " max_job_utilisation=" + formatNumber(p.max_job_utilisation) + ")";
}

std::string instanceName(int index) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "instances/%06d.txt", index);
    return buf;
}

// The column `name` of a manifest row as a whole number of at most `max`.
std::uint64_t rowNumber(const Manifest& m, const ManifestRow& row, const std::string& name, std::uint64_t max) {
    auto at = std::find(m.copied_columns.begin(), m.copied_columns.end(), name);
    if (at == m.copied_columns.end()) throw Error(m.path, 1, "no column '" + name + "' (not a manifest of mcexp gen)");
    const std::string& text = row.copied[static_cast<std::size_t>(at - m.copied_columns.begin())];
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || v > max)
        throw Error(m.path, row.line, "column '" + name + "' must be a whole number up to " + std::to_string(max) +
                                          ", got '" + text + "'");
    return v;
}

}  // namespace

const char* const CONFIG_COPY = "config.toml";
const char* const PROVENANCE_FILE = "provenance.txt";

std::string toolVersion() { return MCS_EXPERIMENT_VERSION; }

std::string formatNumber(double x) {
    std::ostringstream os;
    os << x;
    return os.str();
}

std::string manifestHeader() {
    std::string h;
    for (const char* c : COLUMNS) h += (h.empty() ? "" : ",") + std::string(c);
    return h;
}

std::uint64_t instanceSeed(std::uint64_t baseSeed, std::size_t point, int replica) {
    std::uint64_t state = baseSeed;
    std::uint64_t a = splitmix64(state);
    state = a ^ (static_cast<std::uint64_t>(point) * 0xd1b54a32d192ed03ULL);
    std::uint64_t b = splitmix64(state);
    state = b ^ (static_cast<std::uint64_t>(replica) * 0x8cb92ba72f3d8dd7ULL);
    return splitmix64(state);
}

std::vector<std::string> generateEach(
    const ExperimentConfig& cfg,
    const std::function<void(std::size_t point, int replica, std::uint64_t seed, const GeneratedInstance& inst)>& emit) {
    const int maxDelta = *std::max_element(cfg.deltas.begin(), cfg.deltas.end());
    std::vector<std::string> failures;
    for (std::size_t pt = 0; pt < cfg.points.size(); ++pt) {
        const PointParams& p = cfg.points[pt];
        int failed = 0;
        std::string why;
        for (int r = 0; r < cfg.instances; ++r) {
            std::uint64_t seed = instanceSeed(cfg.seed, pt, r);
            GeneratedInstance inst;
            std::string problem = generateInstance(p, maxDelta, seed, cfg.max_tries, inst);
            if (!problem.empty()) {
                ++failed;
                why = problem;
                continue;
            }
            emit(pt, r, seed, inst);
        }
        if (failed > 0)
            failures.push_back(describePoint(pt, p) + ": " + std::to_string(failed) + " of " +
                               std::to_string(cfg.instances) + " instances not generated in " +
                               std::to_string(cfg.max_tries) + " tries: " + why);
    }
    return failures;
}

GenResult generateExperiment(const ExperimentConfig& cfg, const std::string& outDir, const std::string& command) {
    IO::makeDirs(IO::joinPath(outDir, "instances"));
    // A manifest of an earlier generation goes before the first instance is
    // replaced: a generation stopped half-way then leaves no manifest, never
    // an old one that describes other files. The new one is written last.
    const std::string manifestPath = IO::joinPath(outDir, "manifest.csv");
    if (unlink(IO::writeTarget(manifestPath).c_str()) != 0 && errno != ENOENT)
        throw Error::system("cannot remove the old manifest", manifestPath, errno);
    // What makes every instance again, before the instances.
    IO::writeFileAtomic(IO::joinPath(outDir, CONFIG_COPY), cfg.source);
    std::string provenance = "tool=mcexp " + toolVersion() + "\n";
    if (!command.empty()) provenance += "command=" + command + "\n";
    provenance += std::string("config=") + CONFIG_COPY + "\nseed=" + std::to_string(cfg.seed) +
                  "\nmax_tries=" + std::to_string(cfg.max_tries) + "\n";
    IO::writeFileAtomic(IO::joinPath(outDir, PROVENANCE_FILE), provenance);
    const std::string tail = joinInts(cfg.processors) + "," + joinInts(cfg.deltas) + "," + encodeAnalyses(cfg.analyses);
    GenResult result;
    std::string manifest = manifestHeader() + "\n";
    result.failures = generateEach(cfg, [&](std::size_t pt, int r, std::uint64_t seed, const GeneratedInstance& inst) {
        const PointParams& p = cfg.points[pt];
        const int index = result.instances++;
        const std::string file = instanceName(index);
        IO::writeFileAtomic(IO::joinPath(outDir, file), instanceText(inst));
        manifest += std::to_string(index) + "," + file + "," + shapeColumns(p.shape) + "," +
                    formatNumber(p.utilisation) + "," + formatNumber(p.hi_share) + "," + formatNumber(p.hi_factor) +
                    "," + formatNumber(p.slack) + "," + std::to_string(p.horizon) + "," +
                    formatNumber(p.max_job_utilisation) + "," + std::to_string(pt) + "," + std::to_string(r) + "," +
                    std::to_string(seed) + "," + std::to_string(inst.tries) + "," + std::to_string(inst.jobs.size()) +
                    "," + std::to_string(inst.arcs.size()) + "," + std::to_string(inst.hi_jobs) + "," +
                    formatNumber(static_cast<double>(inst.lo_volume) / p.horizon) + "," + tail + "\n";
    });
    IO::writeFileAtomic(manifestPath, manifest, IO::Sync::YES);
    return result;
}

std::string regenerateInstance(const std::string& manifestPath, long long index) {
    const Manifest m = readManifest(manifestPath);
    if (index < 0 || index >= static_cast<long long>(m.rows.size()))
        throw Error(manifestPath, 0, "no instance " + std::to_string(index) + " (the manifest has " +
                                         std::to_string(m.rows.size()) + ")");
    const ManifestRow& row = m.rows[static_cast<std::size_t>(index)];
    const std::string configPath = IO::joinPath(m.folder, CONFIG_COPY);
    const ExperimentConfig cfg = readConfig(configPath);
    const std::size_t point = rowNumber(m, row, "point", UINT64_MAX);
    const int replica = static_cast<int>(rowNumber(m, row, "replica", INT_MAX));
    const std::uint64_t seed = rowNumber(m, row, "seed", UINT64_MAX);
    const std::string notItsConfig = "; " + configPath + " is not the config that made " + manifestPath;
    if (point >= cfg.points.size())
        throw Error(manifestPath, row.line, "point " + std::to_string(point) + " but the config has " +
                                                std::to_string(cfg.points.size()) + " points" + notItsConfig);
    if (instanceSeed(cfg.seed, point, replica) != seed)
        throw Error(manifestPath, row.line, "seed " + std::to_string(seed) + " is not that of point " +
                                                std::to_string(point) + ", replica " + std::to_string(replica) +
                                                " from base seed " + std::to_string(cfg.seed) + notItsConfig);
    const int maxDelta = *std::max_element(cfg.deltas.begin(), cfg.deltas.end());
    GeneratedInstance inst;
    std::string problem = generateInstance(cfg.points[point], maxDelta, seed, cfg.max_tries, inst);
    if (!problem.empty()) throw Error(manifestPath, row.line, "the instance cannot be made again: " + problem);
    if (static_cast<long long>(inst.jobs.size()) != row.jobs || static_cast<long long>(inst.arcs.size()) != row.arcs)
        throw Error(manifestPath, row.line, "the instance made again has " + std::to_string(inst.jobs.size()) +
                                                " jobs and " + std::to_string(inst.arcs.size()) + " arcs, the row " +
                                                std::to_string(row.jobs) + " and " + std::to_string(row.arcs) +
                                                notItsConfig);
    return instanceText(inst);
}

}  // namespace Experiment
