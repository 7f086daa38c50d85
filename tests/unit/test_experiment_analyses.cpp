// Several analyses per run: the config's list and external commands, their
// way through the manifest, the long-form rows against the library's own
// drivers, external commands that no file name can change, and running
// failed rows again.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "delta_load.h"
#include "experiment/analyses.h"
#include "experiment/config.h"
#include "experiment/error.h"
#include "experiment/external_analysis.h"
#include "experiment/gen.h"
#include "experiment/load_bound.h"
#include "experiment/manifest.h"
#include "experiment/merge.h"
#include "experiment/results.h"
#include "experiment/runner.h"
#include "experiment/shard.h"
#include "experiment_test_util.h"
#include "fixtures.h"
#include "io/csv.h"
#include "io/files.h"
#include "job.h"
#include "sched_all.h"

using namespace Experiment;
using Fixtures::slurp;
using IO::CsvTable;
using IO::readCsv;

namespace {

const std::string RUN_LISTS = "processors = [1, 2]\ndeltas = [1]\nutilisation = 0.5\n";
const std::string SHAPE = "[[shape]]\nkind = \"random\"\njobs = 8\narc_probability = 0.3\n";

std::string configError(const std::string& text) {
    try {
        parseConfig(text, "/cfg/exp.toml");
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

std::pair<int, std::string> runCapturing(const RunOptions& o) {
    return runWithNotes(o, runExperiment, "mcexp run: ");
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t s = 0, e; (e = text.find('\n', s)) != std::string::npos; s = e + 1) lines.push_back(text.substr(s, e - s));
    return lines;
}

RunOptions options(const std::string& manifest, const std::string& out) {
    RunOptions o;
    o.manifest = manifest;
    o.out = out;
    o.jobs = 2;
    return o;
}

}  // namespace

TEST(ExperimentAnalyses, ConfigListsLibraryAndExternalAnalysesInItsOrder) {
    ExperimentConfig plain = parseConfig(RUN_LISTS + SHAPE, "exp.toml");
    ASSERT_EQ(plain.analyses.size(), 1u);
    EXPECT_EQ(plain.analyses[0].name, "tables");  // the engine-aware analysis is the default of a config

    ExperimentConfig cfg = parseConfig(RUN_LISTS +
                                           "analyses = [\"load_bound\", \"mine\", \"check\", \"other\"]\n"
                                           "[[analysis]]\nname = \"other\"\ncommand = [\"tool-in-path\", \"{m}\"]\n"
                                           "[[analysis]]\nname = \"mine\"\ncommand = [\"bin/tool\", \"{instance}\"]\n" +
                                           SHAPE,
                                       "/cfg/exp.toml");
    ASSERT_EQ(cfg.analyses.size(), 4u);
    EXPECT_EQ(cfg.analyses[0], (AnalysisEntry{"load_bound", {}}));
    // A relative path is the config's folder's; a bare name is left to PATH.
    EXPECT_EQ(cfg.analyses[1], (AnalysisEntry{"mine", {"/cfg/bin/tool", "{instance}"}}));
    EXPECT_EQ(cfg.analyses[2], (AnalysisEntry{"check", {}}));
    EXPECT_EQ(cfg.analyses[3], (AnalysisEntry{"other", {"tool-in-path", "{m}"}}));
}

TEST(ExperimentAnalyses, BadAnalysisListsAreNamedWithTheirPlace) {
    const std::string ext = "[[analysis]]\nname = \"ext\"\ncommand = [\"t\"]\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"analyses = [\"check\", \"nope\"]\n", "1:22: unknown analysis 'nope' (the library's: check, tables, load_bound,"},
        {"analyses = [\"edf\", \"edf\"]\n", "1:20: analysis 'edf' is listed twice"},
        {"analyses = []\n", "1:12: 'analyses' must be a non-empty list of analysis names"},
        {"analyses = \"check\"\n", "1:12: 'analyses' must be a non-empty list of analysis names"},
        {"analyses = [\"check\"]\n" + ext, "2:1: analysis 'ext' is not listed in 'analyses'"},
        {ext, "1:1: analysis 'ext' is not listed in 'analyses'"},
        {"analyses = [\"ext\"]\n" + ext + ext, "5:1: analysis 'ext' is defined twice"},
        {"analyses = [\"edf_ds\"]\n[[analysis]]\nname = \"edf_ds\"\ncommand = [\"t\"]\n",
         "3:8: 'edf_ds' is an analysis of the library; an external analysis needs another name"},
        {"analyses = [\"a b\"]\n[[analysis]]\nname = \"a b\"\ncommand = [\"t\"]\n",
         "3:8: analysis name 'a b' may hold only letters, digits, '_' and '-'"},
        {"analyses = [\"x\"]\n[[analysis]]\nname = \"x\"\ncommand = \"t {instance}\"\n",
         "4:11: 'command' must be a non-empty array of strings"},
        {"analyses = [\"x\"]\n[[analysis]]\nname = \"x\"\ncommand = [\"t\", \"\"]\n",
         "4:17: each argument of 'command' must be a non-empty string without NUL"},
        {"analyses = [\"x\"]\n[[analysis]]\nname = \"x\"\n", "2:1: [[analysis]] needs 'command'"},
        {"analyses = [\"x\"]\n[[analysis]]\ncommand = [\"t\"]\n", "2:1: [[analysis]] needs 'name'"},
        {"analyses = [\"x\"]\n[[analysis]]\nname = \"x\"\ncommand = [\"t\"]\nshell = true\n",
         "5:1: unknown key 'shell' in [[analysis]] (name, command)"},
    };
    for (const Case& c : cases) {
        std::string error = configError(RUN_LISTS + c.text + SHAPE);
        // The cases' lines count from their own first line.
        const int offset = 3;
        std::string want = c.error;
        size_t colon = want.find(':');
        want = "/cfg/exp.toml:" + std::to_string(std::stoi(want.substr(0, colon)) + offset) + want.substr(colon);
        EXPECT_EQ(error.substr(0, want.size()), want) << c.text;
    }
}

TEST(ExperimentAnalyses, TheManifestFieldCarriesAnyArgumentAndRefusesWhatIsNoList) {
    std::vector<AnalysisEntry> list = {
        {"check", {}},
        {"ext-1", {"/opt/my tool/run", "--m={m}", "a;b,c\"d'e", "100%", "line\nend", "$(rm -rf x)", "caf\xc3\xa9"}},
        {"edf_ds_md_2t", {}},
    };
    std::string field = encodeAnalyses(list);
    EXPECT_EQ(field.find_first_of(",\"\n "), field.find(' ')) << "only blanks between arguments: " << field;
    std::vector<AnalysisEntry> back;
    ASSERT_EQ(decodeAnalyses(field, &back), "");
    EXPECT_EQ(back, list);
    EXPECT_EQ(IO::splitCsvLine(field).size(), 1u);

    struct Case {
        const char* field;
        const char* error;
    } cases[] = {
        {"check;nope", "'nope' is no analysis of the library and has no command"},
        {"check;check", "analysis 'check' is listed twice"},
        {"edf=tool", "'edf' is an analysis of the library; an external analysis needs another name"},
        {"x=tool %4", "the command of 'x' is not a list of encoded arguments"},
        {"x=tool %00", "the command of 'x' is not a list of encoded arguments"},
        {"x=tool  two", "the command of 'x' is not a list of encoded arguments"},
        {"x=", "the command of 'x' is not a list of encoded arguments"},
        {"", "analysis name '' must be 1 to 64 characters long"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAnalyses(c.field, &back), c.error) << c.field;
}

TEST(ExperimentAnalyses, PlaceholdersAreFilledInsideArgumentsOnly) {
    std::vector<std::string> args = fillCommand({"tool", "--m={m}", "{instance}", "-d{delta}:{delta}", "{threads}"},
                                                "/x/{m} dir/$(a).txt", 4, 2, 3);
    EXPECT_EQ(args, (std::vector<std::string>{"tool", "--m=4", "/x/{m} dir/$(a).txt", "-d2:2", "3"}));
}

// A generated experiment run with several analyses: one row per instance,
// processor count, engine time and analysis in the listed order; every row
// of an instance shows the same loads; the check's rows are those of a run
// with the check alone; each edf and load-bound verdict is what the library
// gives directly.
TEST(ExperimentAnalyses, LongFormRowsAgreeWithTheLibraryDrivers) {
    TempFolder tmp;
    const std::string lists = "seed = 5\ninstances = 3\nprocessors = [2, 1]\ndeltas = [1, 3]\n"
                              "utilisation = [0.6, 1.6]\nhi_share = 0.6\n";
    const std::string analyses =
        "analyses = [\"edf_ds_md_2t\", \"check\", \"load_bound\", \"edf\", \"edf_md_allhi\", \"edf_ds\"]\n";
    generateExperiment(parseConfig(lists + "analyses = [\"check\"]\n" + SHAPE, "a.toml"), tmp.file("one"));
    generateExperiment(parseConfig(lists + analyses + SHAPE, "b.toml"), tmp.file("many"));
    ASSERT_EQ(runCapturing(options(tmp.file("one/manifest.csv"), tmp.file("one.csv"))).first, RUN_OK);
    ASSERT_EQ(runCapturing(options(tmp.file("many/manifest.csv"), tmp.file("many.csv"))).first, RUN_OK);

    CsvTable one = readCsv(tmp.file("one.csv")), many = readCsv(tmp.file("many.csv"));
    const char* names[] = {"edf_ds_md_2t", "check", "load_bound", "edf", "edf_md_allhi", "edf_ds"};
    ASSERT_EQ(many.rows.size(), one.rows.size() * 6);
    auto col = [&](const CsvTable& t, size_t r, const char* name) { return t.rows[r][t.column(name)]; };
    std::map<std::string, int> accepted;
    for (size_t r = 0; r < many.rows.size(); ++r) {
        const size_t run = r / 6;  // the row of the same instance, m and delta in the run of the check alone
        const std::string analysis = col(many, r, "analysis");
        EXPECT_EQ(analysis, names[r % 6]) << r;
        for (const char* key : {"index", "m", "delta", "n_jobs", "load_engine", "load_lo", "load_hi", "load_mix"})
            EXPECT_EQ(col(many, r, key), col(one, run, key)) << r << " " << key;
        EXPECT_EQ(col(many, r, "status"), "ok") << col(many, r, "message");
        accepted[analysis] += col(many, r, "sched") == "1";
        if (analysis == "check") {
            for (const char* key : {"sched", "deciding", "lo_table", "hi_table"})
                EXPECT_EQ(col(many, r, key), col(one, run, key)) << r << " " << key;
            continue;
        }
        EXPECT_EQ(col(many, r, "lo_table") + col(many, r, "hi_table"), "") << r;
        const int m = std::stoi(col(many, r, "m"));
        JobInstance jobs;
        ASSERT_TRUE(jobs.read(tmp.file("many/" + col(many, r, "file")).c_str()));
        if (analysis == "load_bound") {
            const bool processors = DeltaLoad::processorLoad(jobs, std::stoi(col(many, r, "delta")), m) <= m;
            EXPECT_EQ(col(many, r, "sched"),
                      loadBoundAccepts(col(many, r, "load_engine"), col(many, r, "load_lo"), m) && processors ? "1"
                                                                                                           : "0");
            continue;
        }
        bool direct;
        if (analysis == "edf_md_allhi") {
            direct = Sched::EDF::run(&jobs, nullptr, m, false, nullptr, true);
            EXPECT_EQ(col(many, r, "deciding"), "");
        } else {
            const bool ds = analysis.find("_ds") != std::string::npos, md = analysis.find("_md") != std::string::npos,
                       two = analysis.find("_2t") != std::string::npos;
            direct = Sched::EDF::run_Drop(&jobs, nullptr, m, ds, nullptr, md, two);
            EXPECT_EQ(col(many, r, "deciding").empty(), direct) << r;
        }
        EXPECT_EQ(col(many, r, "sched"), direct ? "1" : "0") << r << " " << analysis;
    }
    // The grid holds easy and hopeless points, so each analysis both accepts and rejects.
    for (const char* name : names) {
        EXPECT_GT(accepted[name], 0) << name;
        EXPECT_LT(accepted[name], static_cast<int>(one.rows.size())) << name;
    }
}

// The load bound is necessary for what the engine-aware analysis accepts:
// over a grid of shapes and utilisations with engine times 1, 8 and 25 no
// `tables` row is accepted where the bound rejects, while the engine-blind
// `check` is (its verdict ignores the engine), and `tables` accepts fewer
// rows as the engine time grows.
TEST(ExperimentAnalyses, NoEngineAwareVerdictAcceptsWhatTheLoadBoundRejects) {
    TempFolder tmp;
    const std::string config =
        "seed = 8\ninstances = 3\nprocessors = [2, 4]\ndeltas = [1, 8, 25]\nwindow_delta = 25\n"
        "utilisation = [1, 2, 3]\nhi_share = 0.5\nhi_factor = 1.5\nslack = 0.5\nmax_tries = 1000\n"
        "analyses = [\"tables\", \"check\", \"load_bound\", \"edf_ds\"]\n"
        "[[shape]]\nkind = \"layered\"\nlayers = 4\nwidth = 8\narcs_per_job = 2\n"
        "[[shape]]\nkind = \"forkjoin\"\nstages = 1\nbranches = 12\n";
    generateExperiment(parseConfig(config, "bound.toml"), tmp.file("exp"));
    ASSERT_EQ(runCapturing(options(tmp.file("exp/manifest.csv"), tmp.file("r.csv"))).first, RUN_OK);
    CsvTable t = readCsv(tmp.file("r.csv"));
    auto col = [&](size_t r, const char* name) { return t.rows[r][t.column(name)]; };
    // The verdicts of each (index, m, delta) by analysis.
    std::map<std::string, std::map<std::string, bool>> runs;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        ASSERT_EQ(col(r, "status"), "ok") << col(r, "message");
        runs[col(r, "index") + "/" + col(r, "m") + "/" + col(r, "delta")][col(r, "analysis")] = col(r, "sched") == "1";
    }
    std::map<std::string, int> beyondBound, tablesAccepted;  // by engine time
    int runsRejectedByBound = 0;
    for (const auto& [run, verdicts] : runs) {
        const std::string delta = run.substr(run.rfind('/') + 1);
        ASSERT_EQ(verdicts.size(), 4u) << run;
        runsRejectedByBound += !verdicts.at("load_bound");
        EXPECT_FALSE(verdicts.at("tables") && !verdicts.at("load_bound")) << run;
        EXPECT_FALSE(verdicts.at("tables") && !verdicts.at("check")) << run;
        beyondBound[delta] += verdicts.at("check") && !verdicts.at("load_bound");
        tablesAccepted[delta] += verdicts.at("tables");
    }
    std::cout << "[bound grid] " << runs.size() << " runs, " << runsRejectedByBound
              << " rejected by the bound; tables accepts at engine time 1/8/25: " << tablesAccepted["1"] << "/"
              << tablesAccepted["8"] << "/" << tablesAccepted["25"] << "; check accepts beyond the bound: "
              << beyondBound["1"] << "/" << beyondBound["8"] << "/" << beyondBound["25"] << "\n";
    EXPECT_GT(runsRejectedByBound, 0);
    EXPECT_GT(tablesAccepted["1"], tablesAccepted["25"]);
    EXPECT_GT(tablesAccepted["25"], 0);
}

// A file name built to break out of a command line: the external analysis
// gets it as one argument, nothing else runs, and its exit status is the
// verdict. Other statuses, a missing program and a command over the time
// limit are error and timeout rows, and the command is gone afterwards.
class ExternalAnalysisTest : public testing::Test {
protected:
    void SetUp() override {
        tool = tmp.file("tool.sh");
        // Records its arguments one per line; schedulable on 2 processors.
        writeScript(tool, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.$1\"\n"
                          "[ \"$1\" = --m=2 ] && exit 0\nexit 1\n");
        writeScript(tmp.file("odd.sh"), "echo \"no verdict here\"\necho second line\nexit 3\n");
        // A child of its own that outlives the script unless its group is killed.
        writeScript(tmp.file("slow.sh"), "sleep 60 &\necho $! > \"$(dirname \"$0\")/slow.pid\"\nwait\n");
    }

    // A manifest with one instance under a hostile name and the analyses given.
    std::string manifest(const std::string& analyses) {
        IO::makeDirs(tmp.file("exp"));
        std::ofstream(tmp.file("exp/" + hostile)) << "0 20 1 4 4\n0 40 2 5 9\n( J1 J2 )\n";
        std::string path = tmp.file("exp/manifest.csv");
        std::ofstream(path) << "index,file,jobs,arcs,processors,deltas,analyses\n"
                            << IO::joinFields({"0", hostile, "2", "1", "1;2", "1", analyses}) << "\n";
        return path;
    }

    TempFolder tmp;
    std::string tool;
    const std::string hostile = "a b;'q\"$(touch PWNED)`touch PWNED2`.txt";
};

TEST_F(ExternalAnalysisTest, AHostileFileNameIsOneArgumentAndTheExitStatusIsTheVerdict) {
    std::string field = encodeAnalyses({{"ext", {tool, "--m={m}", "{instance}", "{delta}"}}, {"check", {}}});
    RunOptions o = options(manifest(field), tmp.file("r.csv"));
    std::string cwd = tmp.path();
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);  // where a substituted `touch` would write
    auto [status, messages] = runCapturing(o);
    ASSERT_EQ(chdir(old), 0);
    ASSERT_EQ(status, RUN_OK) << messages;
    for (const char* m : {"1", "2"})
        EXPECT_EQ(slurp(tmp.file(std::string("args.--m=") + m)),
                  std::string("--m=") + m + "\n" + tmp.file("exp/" + hostile) + "\n1\n");
    for (const char* name : {"PWNED", "PWNED2", "exp/PWNED", "exp/PWNED2"})
        EXPECT_NE(access(tmp.file(name).c_str(), F_OK), 0) << name;
    CsvTable t = readCsv(tmp.file("r.csv"));
    ASSERT_EQ(t.rows.size(), 4u);
    const char* expected[][3] = {{"1", "ext", "0"}, {"1", "check", "1"}, {"2", "ext", "1"}, {"2", "check", "1"}};
    for (size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(t.rows[r][t.column("m")], expected[r][0]);
        EXPECT_EQ(t.rows[r][t.column("analysis")], expected[r][1]);
        EXPECT_EQ(t.rows[r][t.column("sched")], expected[r][2]) << r;
        EXPECT_EQ(t.rows[r][t.column("status")], "ok");
        EXPECT_EQ(t.rows[r][t.column("load_lo")], t.rows[0][t.column("load_lo")]);
    }
}

TEST_F(ExternalAnalysisTest, FailuresAreErrorRowsAndACommandOverTheLimitIsKilled) {
    std::string field = encodeAnalyses({{"odd", {tmp.file("odd.sh")}},
                                        {"absent", {tmp.file("no-such-tool")}},
                                        {"slow", {tmp.file("slow.sh"), "{instance}"}},
                                        {"load_bound", {}}});
    RunOptions o = options(manifest(field), tmp.file("r.csv"));
    o.timeout = 1;
    auto [status, messages] = runCapturing(o);
    EXPECT_EQ(status, RUN_ERROR_ROWS) << messages;
    CsvTable t = readCsv(tmp.file("r.csv"));
    ASSERT_EQ(t.rows.size(), 8u);
    auto cell = [&](size_t r, const char* c) { return t.rows[r][t.column(c)]; };
    EXPECT_EQ(cell(0, "status"), "error");
    EXPECT_EQ(cell(0, "message"), "odd: '" + tmp.file("odd.sh") +
                                      "' exited with status 3 (not a verdict: 0 schedulable or 1 not schedulable): no verdict here");
    EXPECT_EQ(cell(1, "status"), "error");
    EXPECT_EQ(cell(1, "message"), "absent: cannot run '" + tmp.file("no-such-tool") + "': No such file or directory");
    EXPECT_EQ(cell(2, "status"), "timeout");
    EXPECT_EQ(cell(2, "timed_out"), "1");
    EXPECT_EQ(cell(3, "status"), "ok");  // the analyses after a timeout still run
    EXPECT_EQ(cell(7, "status"), "ok");
    for (size_t r = 0; r < 8; ++r) EXPECT_EQ(cell(r, "sched").empty(), cell(r, "status") != "ok") << r;
    // The worker's group went with it: the command's own child is no more.
    std::string pid = slurp(tmp.file("slow.pid"));
    ASSERT_FALSE(pid.empty());
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        gone = kill(std::stoi(pid), 0) != 0;
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(gone) << "the command of a timed-out row still runs, pid " << pid;
}

// The verdict is taken when the command exits: a child it left running
// (holding its output open) is killed with the command's process group,
// instead of the runner waiting for it, and the command's status still counts.
TEST_F(ExternalAnalysisTest, ACommandsLeftoverChildrenEndWithIt) {
    writeScript(tmp.file("leaves.sh"), "sleep 60 &\necho $! > \"$(dirname \"$0\")/left.pid\"\nexit 1\n");
    const auto start = std::chrono::steady_clock::now();
    ExternalVerdict v = runExternalAnalysis("leaves", {tmp.file("leaves.sh")});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(v.kind, ExternalVerdict::NOT_SCHEDULABLE) << v.message;
    EXPECT_LT(seconds, 30) << "the runner waited for the command's child";
    std::string pid = slurp(tmp.file("left.pid"));
    ASSERT_FALSE(pid.empty());
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        gone = kill(std::stoi(pid), 0) != 0;
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(gone) << "the command's child still runs, pid " << pid;
    // A command that cannot start, and one ended by a signal, as before.
    v = runExternalAnalysis("absent", {tmp.file("no-such-tool")});
    EXPECT_EQ(v.message, "absent: cannot run '" + tmp.file("no-such-tool") + "': No such file or directory");
    writeScript(tmp.file("killed.sh"), "kill -9 $$\n");
    v = runExternalAnalysis("killed", {tmp.file("killed.sh")});
    EXPECT_EQ(v.message, "killed: '" + tmp.file("killed.sh") + "' ended by signal 9 (Killed)");
}

// Rows that timed out or failed run again with --retry-failed: each in its
// place, with a larger limit; the other rows stay byte for byte.
TEST_F(ExternalAnalysisTest, RetryFailedRunsOnlyTheFailedRowsAgainInTheirPlaces) {
    // Slow (2 s) on one processor only; on two at once.
    writeScript(tmp.file("sometimes.sh"), "[ \"$1\" = 1 ] && sleep 2\n[ -e \"$(dirname \"$0\")/fixed\" ] || exit 4\n"
                                          "exit 0\n");
    std::string field =
        encodeAnalyses({{"check", {}}, {"some", {tmp.file("sometimes.sh"), "{m}"}}, {"edf_ds", {}}});
    std::string path = manifest(field);
    {
        std::ofstream(tmp.file("fixed"));
        RunOptions o = options(path, tmp.file("r.csv"));
        o.timeout = 0.5;
        auto [status, messages] = runCapturing(o);
        ASSERT_EQ(status, RUN_OK) << messages;
    }
    CsvTable first = readCsv(tmp.file("r.csv"));
    ASSERT_EQ(first.rows.size(), 6u);
    EXPECT_EQ(first.rows[1][first.column("status")], "timeout");
    EXPECT_EQ(first.rows[4][first.column("status")], "ok");
    const std::string before = slurp(tmp.file("r.csv"));

    // The same limit: a timeout again. Without the marker the command then
    // fails: with a larger limit the timeout becomes an error row, and with
    // the marker back an ok row.
    unlink(tmp.file("fixed").c_str());
    RunOptions o = options(path, tmp.file("r.csv"));
    o.retry_failed = true;
    o.timeout = 0.5;
    auto [status, messages] = runCapturing(o);
    EXPECT_EQ(status, RUN_OK) << messages;
    EXPECT_NE(messages.find("running again 0 error rows and 1 timeout of"), std::string::npos) << messages;
    EXPECT_EQ(readCsv(tmp.file("r.csv")).rows[1][first.column("status")], "timeout");

    o.timeout = 30;
    std::tie(status, messages) = runCapturing(o);
    EXPECT_EQ(status, RUN_ERROR_ROWS) << messages;
    CsvTable second = readCsv(tmp.file("r.csv"));
    ASSERT_EQ(second.rows.size(), 6u);
    EXPECT_EQ(second.rows[1][second.column("status")], "error");
    EXPECT_EQ(second.rows[1][second.column("message")].find("some: '"), 0u);

    std::ofstream(tmp.file("fixed"));
    std::tie(status, messages) = runCapturing(o);
    EXPECT_EQ(status, RUN_OK) << messages;
    EXPECT_NE(messages.find("running again 1 error row and 0 timeouts of"), std::string::npos) << messages;
    const std::string after = slurp(tmp.file("r.csv"));
    CsvTable third = readCsv(tmp.file("r.csv"));
    ASSERT_EQ(third.rows.size(), 6u);
    EXPECT_EQ(third.rows[1][third.column("analysis")], "some");
    EXPECT_EQ(third.rows[1][third.column("status")], "ok");
    EXPECT_EQ(third.rows[1][third.column("sched")], "1");
    // Every other line is the first run's, byte for byte.
    std::vector<std::string> a = linesOf(before), b = linesOf(after);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (i != 2) {
            EXPECT_EQ(a[i], b[i]) << "line " << i + 1;
        }
    std::optional<ResultsMeta> meta = readMeta(tmp.file("r.csv"));
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->complete);

    // Nothing to retry from, or a contradiction.
    RunOptions none = options(path, tmp.file("none.csv"));
    none.retry_failed = true;
    EXPECT_EQ(runCapturing(none).first, RUN_FAILED);
    o.force = true;
    EXPECT_EQ(runCapturing(o).first, RUN_FAILED);
    EXPECT_EQ(slurp(tmp.file("r.csv")), after);
}

namespace {

// The rows of a results file without their timing columns.
std::vector<std::vector<std::string>> untimed(const std::string& path) {
    CsvTable t = readCsv(path);
    std::vector<std::vector<std::string>> rows;
    for (std::vector<std::string> row : t.rows) {
        row[t.column("cpu_s")].clear();
        row[t.column("peak_kib")].clear();
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// The key (index, m, delta, analysis) through shards, merge and resume: two
// shards merged, and a run resumed from half its rows, give the single run.
TEST(ExperimentAnalyses, ShardsMergeAndResumeKeepEveryAnalysisRow) {
    TempFolder tmp;
    generateExperiment(parseConfig("seed = 9\ninstances = 3\nprocessors = [1, 2]\ndeltas = [2, 1]\n"
                                   "utilisation = [0.5, 1.5]\nanalyses = [\"load_bound\", \"check\", \"edf_ds\"]\n" +
                                       SHAPE,
                                   "exp.toml"),
                       tmp.file("exp"));
    const std::string manifest = tmp.file("exp/manifest.csv");
    ASSERT_EQ(runCapturing(options(manifest, tmp.file("single.csv"))).first, RUN_OK);
    const auto single = untimed(tmp.file("single.csv"));
    ASSERT_EQ(single.size(), 6u * 2u * 2u * 3u);  // instances x m x delta x analyses

    MergeOptions merge;
    for (int k = 0; k < 2; ++k) {
        RunOptions o = options(manifest, tmp.file("shard" + std::to_string(k) + ".csv"));
        o.shard_given = true;
        o.shard = Shard{k, 2};
        ASSERT_EQ(runCapturing(o).first, RUN_OK);
        merge.inputs.push_back(o.out);
    }
    merge.out = tmp.file("merged.csv");
    auto [merged, messages] = runWithNotes(merge, mergeResults, "mcexp merge: ");
    ASSERT_EQ(merged, MERGE_OK) << messages;
    EXPECT_EQ(untimed(tmp.file("merged.csv")), single);

    // Half the rows, taken from the end of the fixed order, so whole
    // instances and single analyses of an instance are missing.
    std::vector<std::string> lines = linesOf(slurp(tmp.file("single.csv")));
    std::string half = lines[0] + "\n";
    for (size_t i = 1; i <= single.size() / 2 + 1; ++i) half += lines[i] + "\n";
    std::ofstream(tmp.file("resumed.csv")) << half;
    RunOptions o = options(manifest, tmp.file("resumed.csv"));
    o.resume = true;
    ASSERT_EQ(runCapturing(o).first, RUN_OK);
    EXPECT_EQ(untimed(tmp.file("resumed.csv")), single);
}
