// The experiment runner and merge: rows against a fixed order whatever the
// number of workers, resuming after a real kill, shards and their merge, and
// the errors of bad inputs, bad result files and rows that fail.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "experiment/build_info.h"
#include "experiment/config.h"
#include "experiment/gen.h"
#include "experiment/manifest.h"
#include "experiment/merge.h"
#include "experiment/results.h"
#include "experiment/run_analysis.h"
#include "experiment/runner.h"
#include "experiment/shard.h"
#include "experiment_test_util.h"
#include "fixtures.h"
#include "io/csv.h"
#include "io/files.h"

using namespace Experiment;
using IO::CsvTable;
using IO::joinFields;
using IO::readCsv;
using IO::splitCsvLine;
using Fixtures::slurp;

namespace {

// A small generated experiment in a temporary folder of its own.
class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mcexp_run_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        unsetenv("SLURM_ARRAY_TASK_ID");
        unsetenv("SLURM_ARRAY_TASK_COUNT");
        unsetenv("SLURM_ARRAY_TASK_MIN");
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // `instances` instances per point of two shapes, on 1, 2 and 3 processors
    // with engine times 1 and 2; utilisations from easy to hopeless.
    std::string generate(int instances = 2) {
        std::string config = "seed = 3\ninstances = " + std::to_string(instances) +
                             "\nprocessors = [1, 3, 2]\ndeltas = [2, 1]\nwindow_delta = 2\nanalyses = [\"check\"]\n"
                             "utilisation = [0.5, 1.5, 3.0]\n"
                             "[[shape]]\nkind = \"layered\"\nlayers = 3\nwidth = 4\narcs_per_job = 2\n"
                             "[[shape]]\nkind = \"random\"\njobs = 12\narc_probability = 0.3\n";
        generateExperiment(parseConfig(config, "test.toml"), dir + "/exp");
        return dir + "/exp/manifest.csv";
    }

    // Appends an instance file and its manifest row, with its size (job
    // lines and arc lines) and the other columns copied from the first row.
    void addInstance(const std::string& manifest, const std::string& file, const char* content) {
        if (content != nullptr) std::ofstream(dir + "/exp/" + file) << content;
        CsvTable t = readCsv(manifest);
        std::vector<std::string> row = t.rows[0];
        row[t.column("index")] = std::to_string(t.rows.size());
        row[t.column("file")] = file;
        int jobs = 0, arcs = 0;
        for (const char* line = content; line != nullptr && *line != '\0'; line = std::strchr(line, '\n') + 1)
            ++(*line == '(' ? arcs : jobs);
        row[t.column("jobs")] = std::to_string(jobs);
        row[t.column("arcs")] = std::to_string(arcs);
        std::ofstream(manifest, std::ios::app) << joinFields(row) << "\n";
    }

    RunOptions options(const std::string& manifest, const std::string& out, int jobs = 2) {
        RunOptions o;
        o.manifest = manifest;
        o.out = dir + "/" + out;
        o.jobs = jobs;
        return o;
    }

    std::string dir;
};

// A results file without its timing columns, for byte comparisons.
std::string withoutTimings(const std::string& path) {
    std::string text = slurp(path);
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_FALSE(lines.empty()) << path;
    if (lines.empty()) return "";
    std::vector<std::string> header = splitCsvLine(lines[0]);
    std::string out;
    for (const std::string& line : lines) {
        std::vector<std::string> f = splitCsvLine(line);
        EXPECT_EQ(f.size(), header.size()) << line;
        std::vector<std::string> kept;
        for (size_t c = 0; c < f.size() && c < header.size(); ++c)
            if (header[c] != "cpu_s" && header[c] != "peak_kib") kept.push_back(f[c]);
        out += joinFields(kept) + "\n";
    }
    return out;
}

std::vector<std::vector<std::string>> rowsOf(const std::string& path) { return readCsv(path).rows; }

// Runs `mergeResults` or `runExperiment` and returns its status and messages.
std::pair<int, std::string> mergeCapturing(const MergeOptions& o) {
    return runWithNotes(o, mergeResults, "mcexp merge: ");
}

std::pair<int, std::string> runCapturing(const RunOptions& o) {
    return runWithNotes(o, runExperiment, "mcexp run: ");
}

}  // namespace

TEST_F(RunnerTest, RowsStandInTheFixedOrderWhateverTheNumberOfWorkers) {
    std::string manifest = generate();
    ASSERT_EQ(runExperiment(options(manifest, "one.csv", 1)), RUN_OK);
    ASSERT_EQ(runExperiment(options(manifest, "three.csv", 3)), RUN_OK);
    EXPECT_EQ(withoutTimings(dir + "/one.csv"), withoutTimings(dir + "/three.csv"));

    Manifest m = readManifest(manifest);
    std::vector<std::vector<std::string>> rows = rowsOf(dir + "/three.csv");
    ASSERT_EQ(static_cast<long long>(rows.size()), m.totalRuns());
    // index, then processors as listed (1, 3, 2), then engine times as listed (2, 1).
    CsvTable t = readCsv(dir + "/three.csv");
    const char* expected[][2] = {{"1", "2"}, {"1", "1"}, {"3", "2"}, {"3", "1"}, {"2", "2"}, {"2", "1"}};
    for (size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(t.rows[r][t.column("index")], std::to_string(r / 6));
        EXPECT_EQ(t.rows[r][t.column("m")], expected[r % 6][0]);
        EXPECT_EQ(t.rows[r][t.column("delta")], expected[r % 6][1]);
    }
    // The hopeless utilisation makes some rows unschedulable, named by their scenario.
    int schedulable = 0, unschedulable = 0;
    for (const auto& row : t.rows) {
        const std::string& sched = row[t.column("sched")];
        const std::string& deciding = row[t.column("deciding")];
        if (sched == "1") {
            ++schedulable;
            EXPECT_EQ(deciding, "");
            EXPECT_NE(row[t.column("lo_table")], "");
        } else {
            ++unschedulable;
            EXPECT_TRUE(deciding == "LO" || (deciding.size() > 1 && deciding[0] == 'J')) << deciding;
            EXPECT_EQ(row[t.column("lo_table")], "");
        }
    }
    EXPECT_GT(schedulable, 0);
    EXPECT_GT(unschedulable, 0);
}

TEST_F(RunnerTest, ResumeAfterAKillAtARandomPointGivesTheUninterruptedFile) {
    std::string manifest = generate(4);
    ASSERT_EQ(runExperiment(options(manifest, "whole.csv")), RUN_OK);
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string out = "killed" + std::to_string(attempt) + ".csv";
        RunOptions o = options(manifest, out);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            freopen("/dev/null", "w", stderr);
            _exit(runExperiment(o));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(rng)));
        kill(child, SIGKILL);
        int status;
        waitpid(child, &status, 0);
        std::string partial = slurp(dir + "/" + out);
        // Every line written so far is whole, except perhaps the last.
        o.resume = true;
        auto [resumed, messages] = runCapturing(o);
        ASSERT_EQ(resumed, RUN_OK) << messages << "\nafter killing with:\n" << partial;
        EXPECT_EQ(withoutTimings(dir + "/" + out), withoutTimings(dir + "/whole.csv")) << "attempt " << attempt;
        std::optional<ResultsMeta> meta = readMeta(dir + "/" + out);
        ASSERT_TRUE(meta.has_value());
        EXPECT_TRUE(meta->complete);
    }
}

TEST_F(RunnerTest, ResumeDropsAHalfWrittenLastRowAndKeepsTheWholeOnes) {
    std::string manifest = generate();
    ASSERT_EQ(runExperiment(options(manifest, "whole.csv")), RUN_OK);
    std::string whole = slurp(dir + "/whole.csv");
    // The header, five rows, and half of the sixth.
    size_t cut = 0;
    for (int lines = 0; lines < 6; ++lines) cut = whole.find('\n', cut) + 1;
    size_t sixth_end = whole.find('\n', cut);
    std::ofstream(dir + "/part.csv") << whole.substr(0, cut + (sixth_end - cut) / 2);
    RunOptions o = options(manifest, "part.csv");
    o.resume = true;
    auto [status, messages] = runCapturing(o);
    ASSERT_EQ(status, RUN_OK) << messages;
    EXPECT_NE(messages.find("part.csv:7: dropped a half-written last row"), std::string::npos) << messages;
    EXPECT_EQ(withoutTimings(dir + "/part.csv"), withoutTimings(dir + "/whole.csv"));
    // The five kept rows were not run again: their timings are those of the first run.
    EXPECT_EQ(slurp(dir + "/part.csv").substr(0, cut), whole.substr(0, cut));
}

TEST_F(RunnerTest, ResumeRefusesRowsOfAnotherManifestAndTheFileIsKept) {
    std::string manifest = generate();
    ASSERT_EQ(runExperiment(options(manifest, "r.csv")), RUN_OK);
    std::string before = slurp(dir + "/r.csv");
    // Another seed: the same columns, other instances.
    std::string config = "seed = 4\ninstances = 2\nprocessors = [1, 3, 2]\ndeltas = [2, 1]\nwindow_delta = 2\nanalyses = [\"check\"]\n"
                         "utilisation = [0.5, 1.5, 3.0]\n[[shape]]\nkind = \"layered\"\nlayers = 3\nwidth = 4\n"
                         "arcs_per_job = 2\n[[shape]]\nkind = \"random\"\njobs = 12\narc_probability = 0.3\n";
    generateExperiment(parseConfig(config, "other.toml"), dir + "/other");
    RunOptions o = options(dir + "/other/manifest.csv", "r.csv");
    o.resume = true;
    auto [status, messages] = runCapturing(o);
    EXPECT_EQ(status, RUN_FAILED);
    EXPECT_NE(messages.find("holds rows of another manifest"), std::string::npos) << messages;
    // Without the metadata the rows themselves are compared with the manifest.
    std::remove((dir + "/r.csv.meta").c_str());
    std::tie(status, messages) = runCapturing(o);
    EXPECT_EQ(status, RUN_FAILED);
    EXPECT_NE(messages.find("r.csv:2: column seed is"), std::string::npos) << messages;
    EXPECT_EQ(slurp(dir + "/r.csv"), before);
    // And a fresh run does not overwrite a results file by accident.
    std::tie(status, messages) = runCapturing(options(manifest, "r.csv"));
    EXPECT_EQ(status, RUN_FAILED);
    EXPECT_NE(messages.find("give --resume to continue it or --force to replace it"), std::string::npos);
}

TEST_F(RunnerTest, ShardsSplitByCostAndMergeIntoTheSingleRun) {
    std::string manifest = generate(3);
    ASSERT_EQ(runExperiment(options(manifest, "single.csv")), RUN_OK);
    Manifest m = readManifest(manifest);

    const int N = 4;
    std::vector<int> owner(m.rows.size(), -1);
    std::vector<double> cost(N, 0);
    double largest = 0;
    MergeOptions merge;
    for (int k = 0; k < N; ++k) {
        for (int i : shardInstances(m, Shard{k, N})) {
            EXPECT_EQ(owner[i], -1) << "instance " << i << " in two shards";
            owner[i] = k;
            cost[k] += expectedCost(m.rows[i]);
            largest = std::max(largest, expectedCost(m.rows[i]));
        }
        RunOptions o = options(manifest, "shard" + std::to_string(k) + ".csv", 1);
        // Shard 2 from the Slurm array's variables, as a job array task gets it.
        if (k == 2) {
            setenv("SLURM_ARRAY_TASK_ID", "3", 1);
            setenv("SLURM_ARRAY_TASK_MIN", "1", 1);
            setenv("SLURM_ARRAY_TASK_COUNT", "4", 1);
        } else {
            o.shard_given = true;
            o.shard = Shard{k, N};
        }
        ASSERT_EQ(runExperiment(o), RUN_OK);
        unsetenv("SLURM_ARRAY_TASK_ID");
        merge.inputs.push_back(o.out);
    }
    for (size_t i = 0; i < owner.size(); ++i) EXPECT_GE(owner[i], 0) << "instance " << i << " in no shard";
    for (int a = 0; a < N; ++a)
        for (int b = 0; b < N; ++b) EXPECT_LE(cost[a] - cost[b], largest) << a << " vs " << b;

    merge.out = dir + "/merged.csv";
    std::swap(merge.inputs[0], merge.inputs[3]);  // any order of files
    auto [status, messages] = mergeCapturing(merge);
    ASSERT_EQ(status, MERGE_OK) << messages;
    EXPECT_EQ(withoutTimings(dir + "/merged.csv"), withoutTimings(dir + "/single.csv"));
    merge.manifest = manifest;
    merge.out = dir + "/checked.csv";
    std::tie(status, messages) = mergeCapturing(merge);
    ASSERT_EQ(status, MERGE_OK) << messages;
    EXPECT_EQ(slurp(dir + "/checked.csv"), slurp(dir + "/merged.csv"));
}

TEST_F(RunnerTest, MergeRefusesIncompleteOrMixedShardsNamingFileAndRow) {
    std::string manifest = generate();
    const int N = 3;
    std::vector<std::string> shard;
    for (int k = 0; k < N; ++k) {
        RunOptions o = options(manifest, "s" + std::to_string(k) + ".csv", 1);
        o.shard_given = true;
        o.shard = Shard{k, N};
        ASSERT_EQ(runExperiment(o), RUN_OK);
        shard.push_back(o.out);
    }
    std::string s1 = slurp(shard[1]);
    // A torn copy of shard 1 and a copy with one row less, each with its metadata.
    std::ofstream(dir + "/torn.csv") << s1.substr(0, s1.size() - 7);
    std::ofstream(dir + "/short.csv") << s1.substr(0, s1.rfind('\n', s1.size() - 2) + 1);
    std::ofstream(dir + "/nometa.csv") << s1;
    for (const char* copy : {"/torn.csv.meta", "/short.csv.meta"})
        std::ofstream(dir + copy) << slurp(shard[1] + ".meta");
    std::string meta0 = slurp(shard[0] + ".meta");
    std::string unfinished = meta0;
    unfinished.replace(unfinished.find("complete=1"), 10, "complete=0");
    std::ofstream(dir + "/unfinished.csv") << slurp(shard[0]);
    std::ofstream(dir + "/unfinished.csv.meta") << unfinished;
    std::string other = meta0;
    other.replace(other.find("manifest_hash=") + 14, 4, "ffff");
    std::ofstream(dir + "/other.csv") << slurp(shard[0]);
    std::ofstream(dir + "/other.csv.meta") << other;
    int lines1 = static_cast<int>(std::count(s1.begin(), s1.end(), '\n'));

    struct Case {
        std::vector<std::string> files;
        std::string manifest;
        std::string expected;
    } cases[] = {
        {{shard[0], shard[1]}, "", "shard 2/3 is missing: none of the files holds it"},
        {{shard[0], shard[1], shard[1], shard[2]}, "", "s1.csv are both shard 1/3"},
        {{shard[0], dir + "/torn.csv", shard[2]}, "",
         "torn.csv:" + std::to_string(lines1) + ": half-written row (no line end)"},
        {{shard[0], dir + "/short.csv", shard[2]}, "", "short.csv: " + std::to_string(lines1 - 2) + " rows, but shard 1/3 has"},
        {{dir + "/unfinished.csv", shard[1], shard[2]}, "", "unfinished.csv: the run that wrote it has not finished"},
        {{shard[0], shard[1], dir + "/other.csv"}, "", "other.csv: from another manifest"},
        {{shard[0], dir + "/nometa.csv", shard[2]}, "", "nometa.csv: no " + dir + "/nometa.csv.meta beside it"},
        // With the manifest the file without metadata is checked row by row,
        // and a duplicated row is named with both places.
        {{shard[0], dir + "/nometa.csv", shard[1], shard[2]}, manifest,
         "is also at " + dir + "/nometa.csv:2 (duplicated row)"},
    };
    for (const Case& c : cases) {
        MergeOptions o;
        o.inputs = c.files;
        o.manifest = c.manifest;
        o.out = dir + "/merged.csv";
        auto [status, messages] = mergeCapturing(o);
        EXPECT_EQ(status, MERGE_REFUSED) << c.expected;
        EXPECT_NE(messages.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << messages;
        EXPECT_NE(access(o.out.c_str(), F_OK), 0) << "nothing is written when refused: " << c.expected;
    }
    // The rows of the shards themselves merge.
    MergeOptions o;
    o.inputs = shard;
    o.out = dir + "/merged.csv";
    EXPECT_EQ(mergeCapturing(o).first, MERGE_OK);
}

// The metadata name what wrote the rows: the build and the run's options; a
// resumed run adds its values to those of the rows it keeps ("unknown" for a
// file written before they were recorded), one with nothing left to run adds
// none, and shards that differ only in them merge, their values joined.
TEST_F(RunnerTest, MetadataRecordTheBuildAndOptionsOfEveryRunThatWroteRows) {
    std::string manifest = generate();
    const BuildInfo& build = buildInfo();
    auto provenance = [&](const std::string& out) {
        std::optional<ResultsMeta> meta = readMeta(dir + "/" + out);
        EXPECT_TRUE(meta.has_value()) << out;
        return meta ? meta->provenance : std::map<std::string, std::string>();
    };
    RunOptions o = options(manifest, "r.csv", 1);
    o.timeout = 30;
    ASSERT_EQ(runExperiment(o), RUN_OK);
    const std::string threads = std::to_string(planWorkers(availableProcessors(), 1, 0).threads);
    EXPECT_EQ(provenance("r.csv"), (std::map<std::string, std::string>{{"tool", build.tool},
                                                                        {"commit", build.commit},
                                                                        {"build_type", build.build_type},
                                                                        {"compiler", build.compiler},
                                                                        {"analyses", "check"},
                                                                        {"timeout", "30"},
                                                                        {"workers", "1"},
                                                                        {"threads", threads}}));
    // Nothing left to run: the rows' provenance stays.
    o.resume = true;
    o.timeout = 5;
    ASSERT_EQ(runCapturing(o).first, RUN_OK);
    EXPECT_EQ(provenance("r.csv")["timeout"], "30");

    // A file of an earlier version, cut short and resumed: its rows' writer is unknown.
    std::string meta = slurp(dir + "/r.csv.meta");
    std::ofstream(dir + "/r.csv.meta") << meta.substr(0, meta.find("tool="));
    std::string rows = slurp(dir + "/r.csv");
    std::ofstream(dir + "/r.csv") << rows.substr(0, rows.find('\n', rows.find('\n') + 1) + 1);
    ASSERT_EQ(runCapturing(o).first, RUN_OK);
    EXPECT_EQ(provenance("r.csv")["timeout"], "unknown;5");
    EXPECT_EQ(provenance("r.csv")["commit"], "unknown;" + build.commit);

    // Shards run with other time limits, one of them by an earlier version.
    MergeOptions merge;
    for (int k = 0; k < 2; ++k) {
        RunOptions s = options(manifest, "s" + std::to_string(k) + ".csv", 1);
        s.shard_given = true;
        s.shard = Shard{k, 2};
        s.timeout = 10 * k;
        ASSERT_EQ(runExperiment(s), RUN_OK);
        merge.inputs.push_back(s.out);
    }
    merge.out = dir + "/merged.csv";
    auto [status, messages] = mergeCapturing(merge);
    ASSERT_EQ(status, MERGE_OK) << messages;
    EXPECT_EQ(provenance("merged.csv")["timeout"], "0;10");
    EXPECT_EQ(provenance("merged.csv")["commit"], build.commit);
    EXPECT_NE(messages.find("note: the files differ in timeout: 0 (" + merge.inputs[0] + "), 10 (" +
                            merge.inputs[1] + ")"),
              std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("differ in commit"), std::string::npos) << messages;
    meta = slurp(merge.inputs[1] + ".meta");
    std::ofstream(merge.inputs[1] + ".meta") << meta.substr(0, meta.find("tool="));
    merge.out = dir + "/merged2.csv";
    std::tie(status, messages) = mergeCapturing(merge);
    ASSERT_EQ(status, MERGE_OK) << messages;
    EXPECT_EQ(provenance("merged2.csv")["commit"], build.commit + ";unknown");
    EXPECT_EQ(slurp(dir + "/merged2.csv"), slurp(dir + "/merged.csv"));
}

TEST_F(RunnerTest, BadInstancesBecomeErrorRowsAndTheRunGoesOn) {
    std::string manifest = generate(1);
    addInstance(manifest, "cycle.txt", "0 10 1 3 3\n0 10 1 3 3\n( J1 J2 )\n( J2 J1 )\n");
    addInstance(manifest, "missing.txt", nullptr);
    addInstance(manifest, "toolong.txt", "0 3 1 2 2\n");  // engine time 2 does not fit before the budget
    auto [status, messages] = runCapturing(options(manifest, "r.csv"));
    EXPECT_EQ(status, RUN_ERROR_ROWS) << messages;
    CsvTable t = readCsv(dir + "/r.csv");
    size_t first_bad = t.rows.size() - 3 * 6;
    for (size_t r = 0; r < first_bad; ++r) EXPECT_EQ(t.rows[r][t.column("status")], "ok");
    auto at = [&](size_t instance, int combo, const std::string& column) {
        return t.rows[first_bad + instance * 6 + combo][t.column(column)];
    };
    for (int combo = 0; combo < 6; ++combo) {
        EXPECT_EQ(at(0, combo, "status"), "error");
        EXPECT_NE(at(0, combo, "message").find("cycle.txt: src-lib/job.cpp:"), std::string::npos);
        // The check's text, made a plain field.
        EXPECT_NE(at(0, combo, "message").find("'Cyclic path in task graph!''"), std::string::npos)
            << at(0, combo, "message");
        EXPECT_EQ(at(1, combo, "message"), "cannot open instance file 'missing.txt': No such file or directory");
        EXPECT_EQ(at(0, combo, "sched"), "");
        EXPECT_EQ(at(0, combo, "timed_out"), "0");
    }
    // Engine time 2 (listed first) does not fit before the budget: no schedule
    // with engine access exists, so the check rejects it (deciding "windows")
    // rather than failing; demandgauge's loads exist; engine time 1 fits.
    EXPECT_EQ(at(2, 0, "status"), "ok") << at(2, 0, "message");
    EXPECT_EQ(at(2, 0, "sched"), "0");
    EXPECT_EQ(at(2, 0, "deciding"), "windows");
    EXPECT_NE(at(2, 0, "load_lo"), "");
    EXPECT_EQ(at(2, 1, "status"), "ok");
    EXPECT_EQ(at(2, 1, "sched"), "1");
    // The missing instance is the last but one row of the manifest.
    EXPECT_NE(messages.find("manifest.csv:" + std::to_string(t.rows.size() / 6) +
                            ": m=1 delta=2 analysis=check: cannot open instance file 'missing.txt'"),
              std::string::npos)
        << messages;
}

TEST_F(RunnerTest, ARowOverItsTimeLimitIsRecordedAndTheRunGoesOn) {
    std::string manifest = generate(1);
    // A large instance that takes far longer than the limit: its deadlines
    // are 2 apart, too close for the HI work left after any overrun to prove
    // the scenario at its switch, so every scenario runs on to the last job.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "0 " + std::to_string(2 * i + 10) + " 2 1 2\n";
    addInstance(manifest, "big.txt", big.c_str());
    addInstance(manifest, "small.txt", "0 100 1 3 3\n");
    RunOptions o = options(manifest, "r.csv");
    o.timeout = 1.5;
    auto start = std::chrono::steady_clock::now();
    auto [status, messages] = runCapturing(o);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, RUN_OK) << messages;
    CsvTable t = readCsv(dir + "/r.csv");
    size_t big_rows = t.rows.size() - 12;
    for (int combo = 0; combo < 6; ++combo) {
        EXPECT_EQ(t.rows[big_rows + combo][t.column("status")], "timeout");
        EXPECT_EQ(t.rows[big_rows + combo][t.column("timed_out")], "1");
        EXPECT_EQ(t.rows[big_rows + combo][t.column("sched")], "");
        EXPECT_EQ(t.rows[big_rows + 6 + combo][t.column("status")], "ok");
    }
    EXPECT_LT(seconds, 60) << "timed-out rows must not hold up the run";
}

TEST_F(RunnerTest, BadManifestsAreNamedWithFileAndLine) {
    std::string header = "index,file,jobs,arcs,processors,deltas\n";
    struct Case {
        std::string content, expected;
    } cases[] = {
        {"", "manifest.csv:1: empty file"},
        {"index,file,jobs,processors,deltas\n", "manifest.csv:1: no column 'arcs'"},
        {header + "0,a.txt,1,0,1,1\n1,b.txt,1,0,1\n", "manifest.csv:3: 5 fields, the header has 6"},
        {header + "0,a.txt,1,0,1,1\n2,b.txt,1,0,1,1\n", "manifest.csv:3: index 2, expected 1"},
        {header + "0,a.txt,x,0,1,1\n", "manifest.csv:2: jobs 'x' is not a count"},
        {header + "0,a.txt,1,0,1;0,1\n", "manifest.csv:2: processors '1;0'"},
        {header + "0,a.txt,1,0,2;2,1\n", "manifest.csv:2: processors '2;2'"},
        {header + "0,a.txt,1,0,1,\n", "manifest.csv:2: deltas ''"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir + "/manifest.csv") << c.content;
        auto [status, messages] = runCapturing(options(dir + "/manifest.csv", "r.csv"));
        EXPECT_EQ(status, RUN_FAILED);
        EXPECT_NE(messages.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << messages;
    }
    auto [status, messages] = runCapturing(options(dir + "/none.csv", "r.csv"));
    EXPECT_EQ(status, RUN_FAILED);
    EXPECT_NE(messages.find("none.csv"), std::string::npos) << messages;
}

TEST_F(RunnerTest, AnInterruptedRegenerationNeverLeavesAManifestThatRunTrusts) {
    std::string manifest = generate(1);
    const std::string old_manifest = slurp(manifest);
    // Larger instances of the same points, as a changed config gives them.
    std::string bigger = "seed = 3\ninstances = 1\nprocessors = [1, 3, 2]\ndeltas = [2, 1]\nwindow_delta = 2\nanalyses = [\"check\"]\n"
                         "utilisation = [0.5, 1.5, 3.0]\n[[shape]]\nkind = \"layered\"\nlayers = 6\nwidth = 4\n"
                         "arcs_per_job = 2\n[[shape]]\nkind = \"random\"\njobs = 20\narc_probability = 0.3\n";
    // A generation that stops half-way (here: an instance that cannot be
    // written) has removed the old manifest before replacing any instance.
    const std::string fourth = dir + "/exp/instances/000003.txt", fourth_text = slurp(fourth);
    std::remove(fourth.c_str());
    ASSERT_EQ(mkdir(fourth.c_str(), 0755), 0);  // a folder where the fourth instance goes
    EXPECT_THROW(generateExperiment(parseConfig(bigger, "bigger.toml"), dir + "/exp"), Error);
    EXPECT_NE(access(manifest.c_str(), F_OK), 0) << "the old manifest outlived its instances";
    ASSERT_EQ(rmdir(fourth.c_str()), 0);
    std::ofstream(fourth) << fourth_text;

    // Should an old manifest still stand beside new instances, every row of
    // an instance it does not describe is an error row naming both.
    std::ofstream(manifest) << old_manifest;
    auto [status, messages] = runCapturing(options(manifest, "r.csv"));
    EXPECT_EQ(status, RUN_ERROR_ROWS) << messages;
    CsvTable t = readCsv(dir + "/r.csv");
    const Manifest m = readManifest(manifest);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const ManifestRow& mrow = m.rows[std::stoi(t.rows[r][t.column("index")])];
        const std::string& message = t.rows[r][t.column("message")];
        if (mrow.index < 3) {  // replaced by the bigger generation
            EXPECT_EQ(t.rows[r][t.column("status")], "error");
            EXPECT_EQ(t.rows[r][t.column("sched")], "");
            EXPECT_EQ(message.find(manifest + ":" + std::to_string(mrow.line) + " says jobs=" +
                                   std::to_string(mrow.jobs) + " arcs=" + std::to_string(mrow.arcs) +
                                   " but the instance file '" + m.instancePath(mrow) + "' has "),
                      0u)
                << message;
        } else {
            EXPECT_EQ(t.rows[r][t.column("status")], "ok") << message;
        }
    }
}

TEST_F(RunnerTest, OneWriterPerResultsFileAndASecondIsRefusedAtOnce) {
    std::string manifest = generate(1);
    ASSERT_EQ(runExperiment(options(manifest, "r.csv")), RUN_OK);
    const std::string before = slurp(dir + "/r.csv"), meta_before = slurp(dir + "/r.csv.meta");
    {
        // Another process's run or merge holds the file (a forked child shares the lock).
        IO::ExclusiveLock held(dir + "/r.csv");
        RunOptions o = options(manifest, "r.csv");
        o.force = true;
        auto start = std::chrono::steady_clock::now();
        auto [status, messages] = runCapturing(o);
        EXPECT_EQ(status, RUN_BUSY) << messages;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5);
        EXPECT_EQ(messages, "mcexp run: " + dir + "/r.csv: in use by another process (" + dir +
                                "/r.csv.lock is locked); nothing done\n");
        o.force = false;
        o.resume = true;
        EXPECT_EQ(runCapturing(o).first, RUN_BUSY);
        MergeOptions merge;
        merge.inputs = {dir + "/other.csv"};
        merge.out = dir + "/r.csv";
        auto [merged, merge_messages] = mergeCapturing(merge);
        EXPECT_EQ(merged, MERGE_BUSY) << merge_messages;
        EXPECT_EQ(slurp(dir + "/r.csv"), before);
        EXPECT_EQ(slurp(dir + "/r.csv.meta"), meta_before);
    }
    // Let go, the lock file is gone and the next writer goes ahead.
    EXPECT_NE(access((dir + "/r.csv.lock").c_str(), F_OK), 0);
    RunOptions o = options(manifest, "r.csv");
    o.force = true;
    EXPECT_EQ(runExperiment(o), RUN_OK);
    EXPECT_NE(access((dir + "/r.csv.lock").c_str(), F_OK), 0);
    // A lock file left by a killed run holds no one up.
    std::ofstream(dir + "/r.csv.lock") << "";
    EXPECT_EQ(runExperiment(o), RUN_OK);
}

TEST_F(RunnerTest, TheFinishedFileMustHoldEveryRunOfItsShardOnce) {
    std::string manifest = generate(1);
    const Manifest m = readManifest(manifest);
    ASSERT_EQ(runExperiment(options(manifest, "r.csv")), RUN_OK);
    const std::string whole = slurp(dir + "/r.csv");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = whole.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(whole.substr(start, end - start));
    auto file = [&](const std::vector<size_t>& order) {
        std::string text;
        for (size_t i : order) text += lines[i] + "\n";
        return text;
    };
    // Rows 1.. in reverse, as a run with several workers may leave them.
    std::vector<size_t> reversed = {0};
    for (size_t i = lines.size() - 1; i > 0; --i) reversed.push_back(i);
    std::vector<size_t> one_missing(reversed.begin(), reversed.end() - 1);
    std::vector<size_t> duplicated = reversed;
    duplicated.back() = reversed[1];
    // A shard without the last instance, whose last row comes first in `reversed`.
    std::vector<int> first_half = shardInstances(m, Shard{0, 2});
    const int last = static_cast<int>(m.rows.size()) - 1;
    Shard other_shard{std::count(first_half.begin(), first_half.end(), last) ? 1 : 0, 2};
    struct Case {
        std::string content;
        Shard shard;
        std::string error;  // empty: put in order
    } cases[] = {
        {file(reversed), Shard{0, 1}, ""},
        {file(one_missing), Shard{0, 1},
         ": " + std::to_string(lines.size() - 2) + " rows, shard 0/1 of '" + manifest + "' has " +
             std::to_string(lines.size() - 1) + ": rows are missing"},
        {file(duplicated), Shard{0, 1}, ":" + std::to_string(lines.size()) + ": row index="},
        {file(reversed), other_shard, ":2: row index=" + std::to_string(last) + " m=2 delta=1 analysis=check is not in shard "},
    };
    for (const Case& c : cases) {
        std::ofstream(dir + "/r.csv") << c.content;
        try {
            putInFixedOrder(dir + "/r.csv", m, c.shard);
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(slurp(dir + "/r.csv"), whole);
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).find(dir + "/r.csv" + c.error), 0u) << e.what();
            EXPECT_NE(c.error, "") << e.what();
        }
    }
}

TEST_F(RunnerTest, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    std::string manifest = generate(1);
    RunOptions shard0 = options(manifest, "s0.csv"), shard1 = options(manifest, "s1.csv");
    shard0.shard_given = shard1.shard_given = true;
    shard0.shard = Shard{0, 2};
    shard1.shard = Shard{1, 2};
    ASSERT_EQ(runExperiment(shard0), RUN_OK);
    ASSERT_EQ(runExperiment(shard1), RUN_OK);
    ASSERT_EQ(symlink("s1.csv", (dir + "/link.csv").c_str()), 0);
    ASSERT_EQ(symlink("exp/manifest.csv", (dir + "/manifest-link.csv").c_str()), 0);
    const std::vector<std::string> inputs = {manifest, dir + "/exp/instances/000002.txt", dir + "/s0.csv",
                                             dir + "/s1.csv"};
    std::vector<std::string> before;
    for (const std::string& f : inputs) before.push_back(slurp(f));

    struct Case {
        std::string out;  // relative to dir
        bool merge;
        std::string error;
    } cases[] = {
        {"exp/manifest.csv", false, "is the manifest"},
        {"manifest-link.csv", false, "is the manifest"},
        {"exp/./instances/000002.txt", false, "is the instance file of " + manifest + ":4"},
        {"exp/manifest.csv", true, "is the manifest"},
        {"s0.csv", true, "is an input ('" + dir + "/s0.csv')"},
        {"link.csv", true, "is an input ('" + dir + "/s1.csv')"},
        {"./s0.csv", true, "is an input ('" + dir + "/s0.csv')"},
    };
    for (const Case& c : cases) {
        int status;
        std::string messages;
        if (c.merge) {
            MergeOptions merge;
            merge.inputs = {dir + "/s0.csv", dir + "/s1.csv"};
            merge.manifest = manifest;
            merge.out = dir + "/" + c.out;
            std::tie(status, messages) = mergeCapturing(merge);
            EXPECT_EQ(status, MERGE_REFUSED) << c.out;
        } else {
            RunOptions o = options(manifest, c.out);
            o.force = true;
            std::tie(status, messages) = runCapturing(o);
            EXPECT_EQ(status, RUN_FAILED) << c.out;
        }
        EXPECT_NE(messages.find("--out '" + dir + "/" + c.out + "' "), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.error), std::string::npos) << "expected: " << c.error << "\ngot: " << messages;
        for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(slurp(inputs[i]), before[i]) << c.out;
    }
}

TEST_F(RunnerTest, ASymlinkedResultsFileIsWrittenThroughToItsTarget) {
    std::string manifest = generate(2);
    ASSERT_EQ(runExperiment(options(manifest, "whole.csv", 1)), RUN_OK);
    ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
    ASSERT_EQ(symlink("data/r.csv", (dir + "/r.csv").c_str()), 0);  // dangling until the run
    ASSERT_EQ(runExperiment(options(manifest, "r.csv", 3)), RUN_OK);
    struct stat st;
    ASSERT_EQ(lstat((dir + "/r.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    // The rows, in the fixed order, and the metadata are the target's.
    EXPECT_EQ(withoutTimings(dir + "/data/r.csv"), withoutTimings(dir + "/whole.csv"));
    std::optional<ResultsMeta> meta = readMeta(dir + "/data/r.csv");
    ASSERT_TRUE(meta.has_value());
    EXPECT_TRUE(meta->complete);
    EXPECT_NE(access((dir + "/r.csv.meta").c_str(), F_OK), 0);
    // Through the link a resume finds the finished file, and a merge reads it.
    RunOptions o = options(manifest, "r.csv");
    o.resume = true;
    EXPECT_EQ(runExperiment(o), RUN_OK);
    MergeOptions merge;
    merge.inputs = {dir + "/r.csv"};
    merge.out = dir + "/merged.csv";
    auto [status, messages] = mergeCapturing(merge);
    EXPECT_EQ(status, MERGE_OK) << messages;
    EXPECT_EQ(slurp(dir + "/merged.csv"), slurp(dir + "/data/r.csv"));
}

TEST_F(RunnerTest, ATimeLimitOutsideItsRangeIsRefused) {
    std::string manifest = generate(1);
    for (double timeout : {-1.0, std::nan(""), MAX_TIMEOUT_S * 2, HUGE_VAL}) {
        RunOptions o = options(manifest, "r.csv");
        o.timeout = timeout;
        auto [status, messages] = runCapturing(o);
        EXPECT_EQ(status, RUN_FAILED) << timeout;
        EXPECT_NE(messages.find("the time limit per row must be from 0 (none) to 10000000 seconds"),
                  std::string::npos)
            << messages;
        EXPECT_NE(access((dir + "/r.csv").c_str(), F_OK), 0);
    }
    // The value is echoed as given, not rounded to a shorter form.
    RunOptions o = options(manifest, "r.csv");
    o.timeout = MAX_TIMEOUT_S + 1;
    const std::string messages = runCapturing(o).second;
    EXPECT_NE(messages.find("--timeout 10000001: the time limit"), std::string::npos) << messages;
}

TEST_F(RunnerTest, RowsDoNotDependOnTheAnalysisThreads) {
    // Large HI budgets: many verdicts are decided by an overrun scenario.
    generateExperiment(parseConfig("seed = 7\ninstances = 4\nprocessors = [1, 2]\ndeltas = [1]\n"
                                   "utilisation = [0.6, 1.0, 1.4]\nhi_factor = 3\n"
                                   "[[shape]]\nkind = \"random\"\njobs = 12\narc_probability = 0.2\n",
                                   "overruns.toml"),
                       dir + "/exp");
    Manifest m = readManifest(dir + "/exp/manifest.csv");
    auto analyse = [&](unsigned threads) {
        std::string text;
        for (const ManifestRow& row : m.rows) {
            std::vector<int> combos(row.comboCount());
            std::iota(combos.begin(), combos.end(), 0);
            analyseRuns(m, row, combos, threads, [&](int combo, RunRecord record) {
                record.cpu_s = 0;  // timings differ from run to run
                record.peak_kib = 0;
                text += formatRow(row, combo, record) + "\n";
            });
        }
        return text;
    };
    const std::string one = analyse(1);
    // Schedulable rows and rows decided by an overrun scenario, so that the
    // scenarios shared among threads decide some verdicts.
    EXPECT_NE(one.find(",1,,"), std::string::npos) << one;
    EXPECT_NE(one.find(",0,J"), std::string::npos) << one;
    for (unsigned threads : {2u, 5u}) EXPECT_EQ(analyse(threads), one) << threads << " threads";
}

TEST(WorkerPlan, WorkersTimesThreadsFitTheAllowedProcessors) {
    struct Case {
        int allowed, jobs, threads;
        int workers, threadsEach;
    } cases[] = {
        {8, 0, 0, 8, 1},   // by default a worker per processor
        {8, 2, 0, 2, 4},   // fewer workers share the processors
        {8, 3, 0, 3, 2},   // the share rounded down
        {8, 2, 3, 2, 3},   // fewer threads asked for
        {8, 2, 16, 2, 4},  // more threads lowered to the share
        {1, 2, 4, 2, 1},   // more workers than processors: one thread each
        {1, 0, 0, 1, 1},
        {0, 0, 0, 1, 1},   // nothing known: one of each
    };
    for (const Case& c : cases) {
        WorkerPlan plan = planWorkers(c.allowed, c.jobs, c.threads);
        EXPECT_EQ(plan.workers, c.workers) << c.allowed << " " << c.jobs << " " << c.threads;
        EXPECT_EQ(plan.threads, c.threadsEach) << c.allowed << " " << c.jobs << " " << c.threads;
    }
}

TEST(WorkerPlan, SlurmsCpusPerTaskLowersTheAllowedProcessors) {
    const char* before = std::getenv("SLURM_CPUS_PER_TASK");
    const std::string saved = before ? before : "";
    unsetenv("SLURM_CPUS_PER_TASK");
    const int mask = availableProcessors();
    ASSERT_GE(mask, 1);
    struct Case {
        std::string value;
        int allowed;
    } cases[] = {
        {"1", 1},
        {std::to_string(mask), mask},
        {std::to_string(mask + 1), mask},  // never above the affinity mask
        {"0", mask}, {"-2", mask}, {"two", mask}, {"1x", mask}, {"", mask},
    };
    for (const Case& c : cases) {
        setenv("SLURM_CPUS_PER_TASK", c.value.c_str(), 1);
        EXPECT_EQ(availableProcessors(), c.allowed) << "'" << c.value << "'";
    }
    if (before) setenv("SLURM_CPUS_PER_TASK", saved.c_str(), 1);
    else unsetenv("SLURM_CPUS_PER_TASK");
}

TEST(ShardSpec, ParsesKOfNAndTheSlurmArrayVariables) {
    Shard s;
    std::string error;
    EXPECT_TRUE(parseShard("3/4", &s, &error));
    EXPECT_EQ(s.k, 3);
    EXPECT_EQ(s.n, 4);
    for (const char* bad : {"4/4", "-1/4", "1/0", "1", "a/b", "1/4x"}) EXPECT_FALSE(parseShard(bad, &s, &error)) << bad;

    bool found = true;
    unsetenv("SLURM_ARRAY_TASK_ID");
    unsetenv("SLURM_ARRAY_TASK_MIN");
    setenv("SLURM_ARRAY_TASK_COUNT", "4", 1);
    EXPECT_TRUE(shardFromEnvironment(&s, &found, &error));
    EXPECT_FALSE(found);
    setenv("SLURM_ARRAY_TASK_ID", "2", 1);
    EXPECT_TRUE(shardFromEnvironment(&s, &found, &error));
    EXPECT_TRUE(found);
    EXPECT_EQ(s.k, 2);
    EXPECT_EQ(s.n, 4);
    setenv("SLURM_ARRAY_TASK_ID", "4", 1);  // --array=0-6:2 style ids do not give a shard
    EXPECT_FALSE(shardFromEnvironment(&s, &found, &error));
    EXPECT_NE(error.find("--array=0-3"), std::string::npos) << error;
    unsetenv("SLURM_ARRAY_TASK_ID");
    unsetenv("SLURM_ARRAY_TASK_COUNT");
}
