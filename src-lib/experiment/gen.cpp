/*
 * Turns an experiment config into a folder of instance files with their tables, estimates the size
 * of such a folder, and makes a single instance again from its manifest row. generateEach walks
 * the grid, derives a seed for each replica and hands the results to callbacks, through which
 * generateExperiment writes files and collects rows. planExperiment and regenerateInstance take
 * their seeds from the same instanceSeed, so they arrive at the same instances. Headers and rows
 * are built by separate functions that must agree on the column order.
 */
#include "experiment/gen.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "experiment/build_info.h"
#include "experiment/error.h"
#include "experiment/manifest.h"
#include "io/csv.h"
#include "io/files.h"

namespace Experiment {

namespace {

// The manifest's columns in file order. manifestRowStart and the counts added in
// generateExperiment write values in this same order, and the index constants below point into it,
// so a column added or moved here needs all of them changed. shapeColumns also looks parameters up
// by these names.
const char* const COLUMNS[] = {
    "index", "file", "shape", "layers", "width", "arcs_per_job", "arc_probability", "stages", "branches", "tiles",
    "size", "points", "graph", "graph_hash", "utilisation", "hi_share", "hi_factor", "slack", "horizon",
    "max_job_utilisation", "hi_utilisation", "budget_split", "point", "replica", "seed", "tries", "jobs", "arcs",
    "hi_jobs", "utilisation_actual", "planned", "point_redraws", "point_failures", "processors", "deltas", "analyses",
};

// The columns of shape parameters ("layers" to "graph_hash"); the random
// DAG's `jobs` is the "jobs" column of every instance.
const int FIRST_SHAPE_COLUMN = 3, LAST_SHAPE_COLUMN = 13;
// The last generation parameter's column ("budget_split").
const int LAST_GENERATION_COLUMN = 21;

// Sixteen digits with leading zeros, so 255 becomes 00000000000000ff. regenerateInstance compares
// this text with the graph_hash column, so a different format would make recorded hashes mismatch.
std::string hex(std::uint64_t x) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(x));
    return buf;
}

// A name as one CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
    // Text without special characters stays as it is. Otherwise the whole is quoted and inner
    // quotes are doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Semicolons keep the list within one CSV field: 1, 2 and 4 give 1;2;4, and an empty list gives an
// empty field.
std::string joinInts(const std::vector<int>& xs) {
    std::string s;
    for (int x : xs) s += (s.empty() ? "" : ";") + std::to_string(x);
    return s;
}

// The shape columns, empty for parameters of other shapes.
std::string shapeColumns(const ShapeParams& s) {
    // Writes the shape's name and then exactly eleven columns, 3 to 13, whatever the shape. The
    // comma comes before the lookup, so a parameter the shape does not have still leaves its empty
    // field and later columns keep their places.
    std::string text = shapeName(s.kind);
    for (int c = FIRST_SHAPE_COLUMN; c <= LAST_SHAPE_COLUMN; ++c) {
        text += ",";
        if (const ShapeParam* p = findShapeParam(s.kind, COLUMNS[c]))
            text += p->whole ? std::to_string(s.*p->whole) : formatNumber(s.*p->real);
        else if (s.kind == ShapeKind::FILE && s.file && COLUMNS[c] == std::string("graph"))
            text += csvField(s.file->name);
        else if (s.kind == ShapeKind::FILE && s.file && COLUMNS[c] == std::string("graph_hash"))
            text += hex(s.file->hash);
    }
    return text;
}

// The generation parameters' columns, "utilisation" to "budget_split".
std::string generationColumns(const PointParams& p) {
    // A positive hi_utilisation takes the place of hi_factor: one of the two columns is filled and
    // the other left empty, so a row shows which one was in force.
    const bool hiUtilisation = p.hi_utilisation > 0;
    return formatNumber(p.utilisation) + "," + formatNumber(p.hi_share) + "," +
           (hiUtilisation ? "" : formatNumber(p.hi_factor)) + "," + formatNumber(p.slack) + "," +
           std::to_string(p.horizon) + "," + formatNumber(p.max_job_utilisation) + "," +
           (hiUtilisation ? formatNumber(p.hi_utilisation) : "") + "," + budgetSplitName(p.budget_split);
}

std::string describePoint(std::size_t point, const PointParams& p) {
    return "point " + std::to_string(point) + " (" + pointDescription(p) + ")";
}

// The value of KEY in the provenance file of `folder`; empty when the file
// or the key is missing.
std::string provenanceValue(const std::string& folder, const std::string& key) {
    std::string text;
    try {
        text = IO::readFile(IO::joinPath(folder, PROVENANCE_FILE));
    } catch (const Error&) {
        // An unreadable file looks the same as a missing key. regenerateInstance relies on the
        // empty result to recognise folders that record no window.
        return "";
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return "";
}

// Six digits are a minimum, not a limit: 7 gives instances/000007.txt, and 1234567 is written in
// full. The path is relative to the output folder and goes into the manifest's file column as it
// stands.
std::string instanceName(long long index) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "instances/%06lld.txt", index);
    return buf;
}

// provenance.txt of a folder gen writes.
std::string provenanceText(const ExperimentConfig& cfg, const std::string& command) {
    const BuildInfo& build = buildInfo();
    std::string text = "tool=" + build.tool + "\ncommit=" + build.commit + "\nbuild_type=" + build.build_type +
                       "\ncompiler=" + build.compiler + "\n";
    // Left out when empty, as in a call that has no command line to record.
    if (!command.empty()) text += "command=" + command + "\n";
    text += std::string("config=") + CONFIG_COPY + "\nseed=" + std::to_string(cfg.seed) +
            "\nmax_tries=" + std::to_string(cfg.max_tries) + "\n" + WINDOW_DELTA_KEY + "=" +
            std::to_string(cfg.window_delta) + "\n";
    // Graph files stay where they are; regen reads them from there and
    // checks each against the hash its rows record.
    if (std::any_of(cfg.points.begin(), cfg.points.end(),
                    [](const PointParams& p) { return p.shape.kind == ShapeKind::FILE; }))
        text += std::string(GRAPH_FOLDER_KEY) + "=" + cfg.graph_folder + "\n";
    return text;
}

// The processors, deltas and analyses columns that end every manifest and
// points.csv row.
std::string listColumns(const ExperimentConfig& cfg) {
    // The three lists are the same for every row of one config, so callers build this text once
    // and reuse it.
    return joinInts(cfg.processors) + "," + joinInts(cfg.deltas) + "," + encodeAnalyses(cfg.analyses);
}

// A manifest row up to its point's counts (planned, point_redraws,
// point_failures) and the list columns.
std::string manifestRowStart(long long index, std::size_t pt, const PointParams& p, int replica, std::uint64_t seed,
                             const GeneratedInstance& inst) {
    // Ends with a comma, because the caller appends the point's counts directly.
    // utilisation_actual is the volume really generated over the horizon, next to the requested
    // utilisation earlier in the row; the cast keeps the division from dropping the fraction.
    return std::to_string(index) + "," + instanceName(index) + "," + shapeColumns(p.shape) + "," +
           generationColumns(p) + "," + std::to_string(pt) + "," + std::to_string(replica) + "," +
           std::to_string(seed) + "," + std::to_string(inst.tries) + "," + std::to_string(inst.jobs.size()) + "," +
           std::to_string(inst.arcs.size()) + "," + std::to_string(inst.hi_jobs) + "," +
           formatNumber(static_cast<double>(inst.lo_volume) / p.horizon) + ",";
}

// A points.csv row.
std::string pointsRow(std::size_t pt, const PointParams& p, const PointReport& report, const std::string& lists) {
    // Must follow the order in pointsHeader. The made column is planned less failures, so 10
    // planned with 2 lost gives 8. The reason is free text, so it goes through plainField to stay
    // one field on one line.
    return std::to_string(pt) + "," + shapeColumns(p.shape) + "," + generationColumns(p) + "," +
           std::to_string(shapeJobCount(p.shape)) + "," + std::to_string(report.planned) + "," +
           std::to_string(report.planned - report.failures) + "," + std::to_string(report.redraws) + "," +
           std::to_string(report.failures) + "," + IO::plainField(report.why) + "," + lists + "\n";
}

// The column `name` of a manifest row as a whole number of at most `max`.
std::uint64_t rowNumber(const Manifest& m, const ManifestRow& row, const std::string& name, std::uint64_t max) {
    auto at = std::find(m.copied_columns.begin(), m.copied_columns.end(), name);
    if (at == m.copied_columns.end()) throw Error(m.path, 1, "no column '" + name + "' (not a manifest of mcexp gen)");
    const std::string& text = row.copied[static_cast<std::size_t>(at - m.copied_columns.begin())];
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // The first character must be a digit because strtoull would skip blanks and accept a minus
    // sign, turning -1 into a huge number. The check on end refuses "12x", errno catches overflow,
    // and max keeps the value within what the caller casts it to.
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || v > max)
        throw Error(m.path, row.line, "column '" + name + "' must be a whole number up to " + std::to_string(max) +
                                          ", got '" + text + "'");
    return v;
}

}  // namespace

const char* const CONFIG_COPY = "config.toml";
const char* const PROVENANCE_FILE = "provenance.txt";
const char* const GRAPH_FOLDER_KEY = "graph_folder";
const char* const POINTS_FILE = "points.csv";
const char* const WINDOW_DELTA_KEY = "window_delta";

std::string toolVersion() { return MCS_EXPERIMENT_VERSION; }

// Uses the stream's default of six significant digits, so 0.1234567 is written as 0.123457. The
// tables can therefore hold rounded values, and regenerateInstance takes the parameters from the
// config copy instead.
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

// Starts one column before the shape parameters so that "shape" itself is included, and runs to
// "budget_split". The names after that are spelled out here and must match pointsRow.
std::string pointsHeader() {
    std::string h = "point";
    for (int c = FIRST_SHAPE_COLUMN - 1; c <= LAST_GENERATION_COLUMN; ++c) h += std::string(",") + COLUMNS[c];
    return h + ",jobs,planned,made,redraws,lost,why,processors,deltas,analyses";
}

// Mixes the base seed, the point's key and the replica number in turn, each step starting from the
// previous output. The point's position in the grid and the number of replicas are not inputs, so
// raising the replica count leaves the seeds of the earlier replicas alone. Points with equal keys
// get equal seeds. Any change to this mixing makes regenerateInstance refuse manifests written
// before it.
std::uint64_t instanceSeed(std::uint64_t baseSeed, const PointParams& point, int replica) {
    std::uint64_t state = baseSeed;
    std::uint64_t a = splitmix64(state);
    state = a ^ fnv1a(pointKey(point));
    std::uint64_t b = splitmix64(state);
    state = b ^ (static_cast<std::uint64_t>(replica) * 0x8cb92ba72f3d8dd7ULL);
    return splitmix64(state);
}

// For each point, emit is called once per instance made, in replica order, and then pointDone once
// with the totals, even when every instance was lost. emit must be callable, while pointDone may
// be empty. The result has one message for each point that lost instances and is empty when none
// did.
std::vector<std::string> generateEach(
    const ExperimentConfig& cfg,
    const std::function<void(std::size_t point, int replica, std::uint64_t seed, const GeneratedInstance& inst)>& emit,
    const std::function<void(std::size_t point, const PointReport& report)>& pointDone) {
    std::vector<std::string> failures;
    for (std::size_t pt = 0; pt < cfg.points.size(); ++pt) {
        const PointParams& p = cfg.points[pt];
        PointReport report;
        report.planned = cfg.instances;
        for (int r = 0; r < cfg.instances; ++r) {
            std::uint64_t seed = instanceSeed(cfg.seed, p, r);
            GeneratedInstance inst;
            std::string problem = generateInstance(p, cfg.window_delta, seed, cfg.max_tries, inst);
            // The first try is not a redraw, so 3 tries add 2. Tries spent on an instance that is
            // finally lost count too, and the max keeps a count of 0 from lowering the sum.
            report.redraws += std::max(0, inst.tries - 1);
            if (!problem.empty()) {
                ++report.failures;
                // Overwritten by each failure, so the report gives the reason of the last one.
                report.why = problem;
                continue;
            }
            emit(pt, r, seed, inst);
        }
        if (report.failures > 0)
            failures.push_back(describePoint(pt, p) + ": " + std::to_string(report.failures) + " of " +
                               std::to_string(cfg.instances) + " instances not generated in " +
                               std::to_string(cfg.max_tries) + " tries (" + std::to_string(report.redraws) +
                               " redraws): " + report.why);
        if (pointDone) pointDone(pt, report);
    }
    return failures;
}

// Removes the old manifest, writes the config copy and provenance, then the instances, then
// points.csv and the manifest. Lost instances do not stop the run; they come back in the result's
// failures. Input and output problems throw and leave the folder without a new manifest.
GenResult generateExperiment(const ExperimentConfig& cfg, const std::string& outDir, const std::string& command) {
    IO::makeDirs(IO::joinPath(outDir, "instances"));
    // A manifest of an earlier generation goes before the first instance is
    // replaced: a generation stopped half-way then leaves no manifest, never
    // an old one that describes other files. The new one is written last.
    const std::string manifestPath = IO::joinPath(outDir, "manifest.csv");
    // A missing manifest is the normal case for a new folder. Any other failure stops the run
    // before an instance is touched.
    if (unlink(IO::writeTarget(manifestPath).c_str()) != 0 && errno != ENOENT)
        throw Error::system("cannot remove the old manifest", manifestPath, errno);
    // What makes every instance again, before the instances.
    IO::writeFileAtomic(IO::joinPath(outDir, CONFIG_COPY), cfg.source);
    IO::writeFileAtomic(IO::joinPath(outDir, PROVENANCE_FILE), provenanceText(cfg, command));
    const std::string tail = listColumns(cfg);
    GenResult result;
    std::string manifest = manifestHeader() + "\n";
    std::string points = pointsHeader() + "\n";
    // The rows of the point being generated; its counts end each of them.
    std::vector<std::string> pointRows;
    result.failures = generateEach(
        cfg,
        [&](std::size_t pt, int r, std::uint64_t seed, const GeneratedInstance& inst) {
            // Numbers only the instances that were made, across all points, so there are no gaps.
            // If the first point plans 3 and loses 1, the second starts at 2. regenerateInstance
            // depends on this, as it uses the index as a row position.
            const int index = result.instances++;
            IO::writeFileAtomic(IO::joinPath(outDir, instanceName(index)), instanceText(inst));
            // Held back because the row ends with the point's redraws and failures, which are
            // known only after its last replica.
            pointRows.push_back(manifestRowStart(index, pt, cfg.points[pt], r, seed, inst));
        },
        [&](std::size_t pt, const PointReport& report) {
            const std::string counts = std::to_string(report.planned) + "," + std::to_string(report.redraws) + "," +
                                       std::to_string(report.failures) + "," + tail + "\n";
            for (const std::string& row : pointRows) manifest += row + counts;
            // Without this the next point would write these rows again with its own counts.
            pointRows.clear();
            points += pointsRow(pt, cfg.points[pt], report, tail);
            // Points with failures are left out because their redraws are already in the failure
            // message.
            if (report.redraws > 0 && report.failures == 0)
                result.notes.push_back(describePoint(pt, cfg.points[pt]) + ": " + std::to_string(report.redraws) +
                                       " redraws for " + std::to_string(report.planned) + " instances");
        });
    // Every grid point, those whose instances were all lost included; before
    // the manifest, which is written last.
    IO::writeFileAtomic(IO::joinPath(outDir, POINTS_FILE), points, IO::Sync::YES);
    IO::writeFileAtomic(manifestPath, manifest, IO::Sync::YES);
    return result;
}

// The points planExperiment makes a first instance of, at most.
const std::size_t MAX_SAMPLED_POINTS = 10000;

// Estimates without writing anything. The counts assume that no instance is lost, and the byte
// total adds sampled sizes to the exact sizes of the config, provenance and headers.
GenPlan planExperiment(const ExperimentConfig& cfg, const std::string& command) {
    GenPlan plan;
    plan.points = static_cast<long long>(cfg.points.size());
    plan.instances = plan.points * cfg.instances;
    plan.files = plan.instances + 4;  // manifest.csv, points.csv, config.toml, provenance.txt
    const std::string lists = listColumns(cfg);
    // The 2 stands for the line ends after the two headers.
    long long bytes = static_cast<long long>(cfg.source.size() + provenanceText(cfg, command).size() +
                                             manifestHeader().size() + pointsHeader().size() + 2);
    // A point's first instance stands for all of the point's: its file and
    // its manifest row (numbered as the point's first). Every point is
    // sampled so, or, in a grid of more than MAX_SAMPLED_POINTS, points spread
    // evenly over it; every instance counts as the mean of the samples made.
    const std::size_t stride = (cfg.points.size() + MAX_SAMPLED_POINTS - 1) / MAX_SAMPLED_POINTS;
    long long sampledBytes = 0;
    for (std::size_t pt = 0; pt < cfg.points.size(); ++pt) {
        const PointParams& p = cfg.points[pt];
        PointReport report;
        report.planned = cfg.instances;
        // Added for every point, before sampling skips some. The report has no redraws, failures
        // or reason yet, so the real row can be longer.
        bytes += static_cast<long long>(pointsRow(pt, p, report, lists).size());
        // The stride is the point count over the limit, rounded up: 10000 points give 1, and 25000
        // give 3, so points 0, 3, 6 and so on are sampled. With no points it is 0, but the loop
        // body then never runs.
        if (pt % stride != 0) continue;
        const std::uint64_t seed = instanceSeed(cfg.seed, p, 0);
        GeneratedInstance inst;
        // A point whose first instance cannot be made adds no sample, so the mean rests on the
        // others.
        if (!generateInstance(p, cfg.window_delta, seed, cfg.max_tries, inst).empty()) continue;
        const std::string counts = std::to_string(report.planned) + "," + std::to_string(inst.tries - 1) + ",0," +
                                   lists + "\n";
        const long long first = static_cast<long long>(pt) * cfg.instances;
        sampledBytes += static_cast<long long>(instanceText(inst).size() +
                                               manifestRowStart(first, pt, p, 0, seed, inst).size() + counts.size());
        ++plan.sampled;
    }
    // Three samples of 3000 bytes together, 10 points and 5 replicas give 1000 * 10 * 5 = 50000
    // bytes. With no sample the instances' share is left out, which also avoids a division by
    // zero.
    if (plan.sampled > 0)
        bytes += static_cast<long long>(static_cast<double>(sampledBytes) / plan.sampled * plan.points *
                                        cfg.instances);
    plan.bytes = bytes;
    return plan;
}

// Returns the instance's text and writes no file. The parameters come from the config copy beside
// the manifest; the row supplies point, replica and seed, which are checked against that config
// before anything is generated, so a mismatch ends in an Error instead of a different instance.
std::string regenerateInstance(const std::string& manifestPath, long long index) {
    const Manifest m = readManifest(manifestPath);
    if (index < 0 || index >= static_cast<long long>(m.rows.size()))
        throw Error(manifestPath, 0, "no instance " + std::to_string(index) + " (the manifest has " +
                                         std::to_string(m.rows.size()) + ")");
    const ManifestRow& row = m.rows[static_cast<std::size_t>(index)];
    const std::string configPath = IO::joinPath(m.folder, CONFIG_COPY);
    const ExperimentConfig cfg = readConfig(configPath, provenanceValue(m.folder, GRAPH_FOLDER_KEY));
    // Bounded only by the type here; the comparison with the config's point count follows. The
    // replica is held to INT_MAX so that the cast to int keeps its value.
    const std::size_t point = rowNumber(m, row, "point", UINT64_MAX);
    const int replica = static_cast<int>(rowNumber(m, row, "replica", INT_MAX));
    const std::uint64_t seed = rowNumber(m, row, "seed", UINT64_MAX);
    const std::string notItsConfig = "; " + configPath + " is not the config that made " + manifestPath;
    if (point >= cfg.points.size())
        throw Error(manifestPath, row.line, "point " + std::to_string(point) + " but the config has " +
                                                std::to_string(cfg.points.size()) + " points" + notItsConfig);
    // Deriving the seed again shows whether base seed, point and replica still belong together,
    // for instance after the config copy was edited.
    if (instanceSeed(cfg.seed, cfg.points[point], replica) != seed)
        throw Error(manifestPath, row.line, "seed " + std::to_string(seed) + " is not that of point " +
                                                std::to_string(point) + ", replica " + std::to_string(replica) +
                                                " from base seed " + std::to_string(cfg.seed) + notItsConfig);
    // A graph file read again must be the one gen read.
    if (const FileGraph* graph = cfg.points[point].shape.file.get()) {
        // A manifest without this column gives an empty text, which never equals the sixteen
        // digits of a hash, so such a row is refused as well.
        auto at = std::find(m.copied_columns.begin(), m.copied_columns.end(), "graph_hash");
        const std::string recorded = at == m.copied_columns.end()
                                         ? std::string()
                                         : row.copied[static_cast<std::size_t>(at - m.copied_columns.begin())];
        if (recorded != hex(graph->hash))
            throw Error(manifestPath, row.line, "the graph file " + graph->path + " has changed since gen (hash " +
                                                    hex(graph->hash) + ", the row has '" + recorded + "')");
    }
    // A folder made before windows had a key of their own records none: its
    // windows were sized for the largest engine time listed.
    const int window = provenanceValue(m.folder, WINDOW_DELTA_KEY).empty() && cfg.window_delta == 1
                           ? *std::max_element(cfg.deltas.begin(), cfg.deltas.end())
                           : cfg.window_delta;
    GeneratedInstance inst;
    std::string problem = generateInstance(cfg.points[point], window, seed, cfg.max_tries, inst);
    if (!problem.empty()) throw Error(manifestPath, row.line, "the instance cannot be made again: " + problem);
    // The seed does not depend on the window or on max_tries, so a change in either passes the
    // seed check. Comparing the job and arc counts can still reveal that the result differs from
    // what the row describes.
    if (static_cast<long long>(inst.jobs.size()) != row.jobs || static_cast<long long>(inst.arcs.size()) != row.arcs)
        throw Error(manifestPath, row.line, "the instance made again has " + std::to_string(inst.jobs.size()) +
                                                " jobs and " + std::to_string(inst.arcs.size()) + " arcs, the row " +
                                                std::to_string(row.jobs) + " and " + std::to_string(row.arcs) +
                                                notItsConfig);
    return instanceText(inst);
}

}  // namespace Experiment
