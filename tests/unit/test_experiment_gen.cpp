#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <map>
#include <set>

#include "check.h"
#include "delta_load.h"
#include "experiment/build_info.h"
#include "experiment/config.h"
#include "experiment/gen.h"
#include "experiment/generator.h"
#include "experiment/random.h"
#include "experiment/shapes.h"
#include "experiment_test_util.h"
#include "io/csv.h"
#include "io/error.h"
#include "io/files.h"
#include "job.h"

using namespace Experiment;
using IO::CsvTable;
using IO::joinPath;
using IO::readCsv;
using IO::readFile;

namespace {

std::uint64_t fnv1a(const std::string& s, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

ShapeParams shape(ShapeKind kind, int a, int b = 0, int c = 0, double p = 0) {
    ShapeParams s;
    s.kind = kind;
    switch (kind) {
    case ShapeKind::LAYERED: s.layers = a, s.width = b, s.arcs_per_job = c; break;
    case ShapeKind::RANDOM: s.jobs = a, s.arc_probability = p; break;
    case ShapeKind::FORKJOIN: s.stages = a, s.branches = b; break;
    case ShapeKind::CHOLESKY: s.tiles = a; break;
    case ShapeKind::GAUSS: s.size = a; break;
    case ShapeKind::FFT: s.points = a; break;
    case ShapeKind::CHAINS:
    case ShapeKind::WIDE: s.layers = a, s.width = b; break;
    case ShapeKind::FILE: break;  // a graph read from a file: see FileShapesKeepTheirGraph
    }
    return s;
}

// The config of the determinism checks: every shape, two points each.
const char* const SMALL_CONFIG = R"(
seed = 42
instances = 2
processors = [1, 2]
deltas = [1, 3]
window_delta = 3
utilisation = [0.4, 0.8]
hi_share = 0.5
hi_factor = 1.5
slack = 0.25
[[shape]]
kind = "layered"
layers = 3
width = 3
arcs_per_job = 2
[[shape]]
kind = "random"
jobs = 8
arc_probability = 0.3
[[shape]]
kind = "forkjoin"
stages = 2
branches = 2
[[shape]]
kind = "cholesky"
tiles = 3
[[shape]]
kind = "gauss"
size = 4
[[shape]]
kind = "fft"
points = 4
)";

// manifest.csv followed by every instance file, in manifest order.
std::string folderText(const std::string& dir, int instances) {
    std::string all = readFile(joinPath(dir, "manifest.csv"));
    for (int i = 0; i < instances; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "instances/%06d.txt", i);
        all += readFile(joinPath(dir, name));
    }
    return all;
}

}  // namespace

TEST(ExperimentRandom, DrawsStayInRangeAndRepeatPerSeed) {
    Rng a(5), b(5), c(6);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        std::int64_t x = a.uniformInt(-3, 4);
        EXPECT_GE(x, -3);
        EXPECT_LE(x, 4);
        EXPECT_EQ(b.uniformInt(-3, 4), x);
        differs |= c.uniformInt(-3, 4) != x;
    }
    EXPECT_TRUE(differs);
    // xoshiro256** seeded through SplitMix64: first outputs for seed 0.
    Rng zero(0);
    EXPECT_EQ(zero.next(), 0x99ec5f36cb75f2b4ULL);
    EXPECT_EQ(zero.next(), 0xbf6e1f784956452aULL);

    struct Case {
        std::int64_t k, lo, hi;
    } cases[] = {{0, 1, 0}, {1, 7, 7}, {5, 0, 4}, {3, 10, 1000}, {50, 1, 60}};
    for (const Case& cs : cases) {
        std::vector<std::int64_t> v = a.distinctSorted(cs.k, cs.lo, cs.hi);
        ASSERT_EQ(static_cast<std::int64_t>(v.size()), cs.k);
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_GE(v[i], cs.lo);
            EXPECT_LE(v[i], cs.hi);
            if (i > 0) {
                EXPECT_LT(v[i - 1], v[i]);
            }
        }
    }
}

TEST(ExperimentShapes, SizesAndArcDirection) {
    struct Case {
        ShapeParams p;
        int jobs, arcs;
    } cases[] = {
        {shape(ShapeKind::LAYERED, 3, 4, 2), 12, 16},
        {shape(ShapeKind::LAYERED, 1, 5, 3), 5, 0},
        {shape(ShapeKind::RANDOM, 10, 0, 0, 1.0), 10, 45},
        {shape(ShapeKind::RANDOM, 10, 0, 0, 0.0), 10, 0},
        {shape(ShapeKind::FORKJOIN, 2, 3), 9, 12},
        {shape(ShapeKind::CHOLESKY, 1), 1, 0},
        {shape(ShapeKind::CHOLESKY, 3), 10, 12},
        {shape(ShapeKind::CHOLESKY, 5), 35, -1},
        {shape(ShapeKind::GAUSS, 3), 5, 5},
        {shape(ShapeKind::GAUSS, 5), 14, -1},
        {shape(ShapeKind::FFT, 4), 15, 22},
        {shape(ShapeKind::FFT, 8), 39, -1},
        {shape(ShapeKind::CHAINS, 3, 4), 12, 8},
        {shape(ShapeKind::CHAINS, 5, 1), 5, 4},
        {shape(ShapeKind::WIDE, 3, 4), 12, 8},
        {shape(ShapeKind::WIDE, 1, 6), 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shapeName(c.p.kind) + " " + std::to_string(c.jobs));
        ASSERT_EQ(shapeProblem(c.p), "");
        Rng rng(1);
        Graph g = makeGraph(c.p, rng);
        EXPECT_EQ(g.jobs, c.jobs);
        EXPECT_EQ(shapeJobCount(c.p), c.jobs);
        if (c.arcs >= 0) {
            EXPECT_EQ(static_cast<int>(g.arcs.size()), c.arcs);
        }
        // The count the size limit is checked on, before drawing: exact but
        // for the two shapes whose repeated arcs merge.
        const long long counted = shapeArcCount(c.p);
        if (c.p.kind == ShapeKind::CHOLESKY || c.p.kind == ShapeKind::GAUSS) {
            EXPECT_LE(static_cast<long long>(g.arcs.size()), counted);
        } else {
            EXPECT_EQ(static_cast<long long>(g.arcs.size()), counted);
        }
        for (std::size_t i = 0; i < g.arcs.size(); ++i) {
            EXPECT_LT(g.arcs[i].first, g.arcs[i].second);
            EXPECT_LT(g.arcs[i].second, g.jobs);
            if (i > 0) {
                EXPECT_LT(g.arcs[i - 1], g.arcs[i]);
            }
        }
    }
    // Every butterfly of the FFT has its two inputs; every task after the
    // first Gaussian pivot has a predecessor.
    Rng rng(1);
    Graph fft = makeGraph(shape(ShapeKind::FFT, 8), rng);
    std::vector<int> in(fft.jobs, 0);
    for (auto& a : fft.arcs) ++in[a.second];
    for (int i = 15; i < fft.jobs; ++i) EXPECT_EQ(in[i], 2) << i;
    Graph gauss = makeGraph(shape(ShapeKind::GAUSS, 5), rng);
    std::vector<int> gin(gauss.jobs, 0);
    for (auto& a : gauss.arcs) ++gin[a.second];
    for (int i = 1; i < gauss.jobs; ++i) EXPECT_GE(gin[i], 1) << i;

    // A chain runs through the same column of every layer; in the wide shape
    // every job after the first layer has one predecessor in the layer before.
    Graph chains = makeGraph(shape(ShapeKind::CHAINS, 4, 3), rng);
    for (auto& a : chains.arcs) EXPECT_EQ(a.second - a.first, 3);
    Graph wide = makeGraph(shape(ShapeKind::WIDE, 3, 50), rng);
    std::vector<int> win(wide.jobs, 0);
    std::set<int> sources;
    for (auto& a : wide.arcs) {
        ++win[a.second];
        EXPECT_EQ(a.first / 50 + 1, a.second / 50);
        sources.insert(a.first);
    }
    for (int i = 50; i < wide.jobs; ++i) EXPECT_EQ(win[i], 1) << i;
    EXPECT_GT(sources.size(), 20u);  // drawn, not all from one job

    EXPECT_EQ(shapeProblem(shape(ShapeKind::LAYERED, 2, 3, 4)), "arcs_per_job must not exceed width");
    EXPECT_EQ(shapeProblem(shape(ShapeKind::WIDE, 2, 0)), "width must be at least 1");
    EXPECT_EQ(shapeProblem(shape(ShapeKind::FFT, 6)), "points must be a power of two, at least 2");
}

// One size rule for every shape, checked on the parameters before anything
// is allocated: at most 100,000 jobs and 5,000,000 arcs (the random DAG's
// expected number); just within the limits a shape is accepted.
TEST(ExperimentShapes, SizeLimitsHoldForEveryShape) {
    struct Case {
        ShapeParams p;
        std::string problem;
    } cases[] = {
        {shape(ShapeKind::RANDOM, 20000, 0, 0, 1.0), "more than 5000000 arcs (199990000 expected)"},
        {shape(ShapeKind::RANDOM, 20000, 0, 0, 0.0251), "more than 5000000 arcs (5019749 expected)"},
        {shape(ShapeKind::RANDOM, 20000, 0, 0, 0.025), ""},
        {shape(ShapeKind::RANDOM, 20001, 0, 0, 0.001), "jobs must be at most 20000"},
        {shape(ShapeKind::LAYERED, 1000, 100, 100), "more than 5000000 arcs (9990000)"},
        {shape(ShapeKind::LAYERED, 501, 100, 100), ""},
        {shape(ShapeKind::LAYERED, 1001, 100, 1), "more than 100000 jobs"},
        {shape(ShapeKind::CHAINS, 100000, 2), "more than 100000 jobs"},
        {shape(ShapeKind::WIDE, 2, 50000), ""},
        {shape(ShapeKind::FORKJOIN, 50000, 1), "more than 100000 jobs"},
        {shape(ShapeKind::FORKJOIN, 1, 99998), ""},
        {shape(ShapeKind::CHOLESKY, 180), "more than 100000 jobs"},
        {shape(ShapeKind::GAUSS, 446), ""},
        {shape(ShapeKind::GAUSS, 447), "more than 100000 jobs"},
        {shape(ShapeKind::FFT, 8192), "more than 100000 jobs"},
        {shape(ShapeKind::FFT, 4096), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shapeName(c.p.kind) + " " + std::to_string(shapeJobCount(c.p)) + " jobs");
        EXPECT_EQ(shapeProblem(c.p), c.problem);
        if (c.problem.empty()) {
            EXPECT_LE(shapeJobCount(c.p), MAX_SHAPE_JOBS);
            EXPECT_LE(shapeArcCount(c.p), MAX_SHAPE_ARCS);
        }
    }
    // A shape beyond a limit is never drawn: the library refuses it as a failed check.
    Rng rng(1);
    Check::ThrowOnFailure throwing;
    EXPECT_THROW(makeGraph(shape(ShapeKind::RANDOM, 20000, 0, 0, 1.0), rng), Check::Failure);
}

// Every kind sized for the benchmarks makes a shape near the size asked for,
// and a light point of it generates at the first draw.
TEST(ExperimentShapes, SizedForBenchmarks) {
    for (ShapeKind kind : allShapeKinds()) {
        for (long long n : {1LL, 7LL, 1000LL, 20000LL}) {
            SCOPED_TRACE(shapeName(kind) + " " + std::to_string(n));
            ShapeParams p = shapeOfAbout(kind, n);
            ASSERT_EQ(p.kind, kind);
            ASSERT_EQ(shapeProblem(p), "");
            if (n >= 1000) {
                EXPECT_LE(shapeJobCount(p), n);
                EXPECT_GE(shapeJobCount(p), n / 2);
            }
            if (n > 1000) continue;
            GeneratedInstance g;
            ASSERT_EQ(generateInstance(lightPoint(p, 0.5, 3), 3, 1, 1, g), "");
            JobInstance ji = toJobInstance(g);
            EXPECT_EQ(ji.numJobs(), shapeJobCount(p));
            EXPECT_EQ(ji.getAllArcs().size(), g.arcs.size());
            EXPECT_EQ(ji.numJobs(CRIT_HI), g.hi_jobs);
        }
    }
    // The benchmarks' layered graph: 100 jobs a layer, 10 arcs a job.
    ShapeParams layered = shapeOfAbout(ShapeKind::LAYERED, 2000);
    EXPECT_EQ(layered.layers, 20);
    EXPECT_EQ(layered.width, 100);
    EXPECT_EQ(layered.arcs_per_job, 10);
}

// Generated instances read back through the library and keep its rules for
// every listed engine time, whatever the shape and parameters; with
// hi_utilisation the HI jobs' HI budgets sum to it x horizon exactly, each at
// least its LO budget.
TEST(ExperimentGenerator, InstancesAreValidAndMeetTheirParameters) {
    struct Case {
        ShapeParams shape;
        double utilisation, hi_share, hi_factor, slack;
        int horizon;
        double hi_utilisation = 0;
        BudgetSplit split = BudgetSplit::UUNIFAST;
    } cases[] = {
        {shape(ShapeKind::LAYERED, 4, 5, 2), 1.0, 0.5, 2.0, 0.5, 1000},
        {shape(ShapeKind::LAYERED, 2, 10, 10), 3.0, 0.3, 1.5, 0.0, 2000},
        {shape(ShapeKind::RANDOM, 20, 0, 0, 0.15), 0.9, 0.25, 3.0, 1.0, 1000},
        {shape(ShapeKind::FORKJOIN, 3, 4), 0.6, 1.0, 1.25, 0.3, 500},
        {shape(ShapeKind::CHOLESKY, 4), 0.5, 0.5, 2.0, 0.0, 3000},
        {shape(ShapeKind::GAUSS, 5), 0.4, 0.0, 2.0, 0.7, 1000},
        {shape(ShapeKind::FFT, 8), 1.2, 0.6, 1.7, 0.1, 5000},
        {shape(ShapeKind::CHAINS, 6, 3), 0.8, 0.5, 2.0, 0.2, 1000},
        {shape(ShapeKind::WIDE, 3, 7), 1.5, 0.4, 2.0, 0.5, 1000},
        {shape(ShapeKind::LAYERED, 3, 4, 2), 0.6, 0.5, 2.0, 0.5, 1000, 0.7},
        {shape(ShapeKind::RANDOM, 9, 0, 0, 0.2), 1.0, 1.0, 2.0, 0.2, 1000, 1.8, BudgetSplit::RANDFIXEDSUM},
        {shape(ShapeKind::FORKJOIN, 1, 5), 0.5, 0.3, 2.0, 0.7, 1000, 0.5},
        {shape(ShapeKind::CHAINS, 3, 3), 0.9, 0.5, 2.0, 0.5, 1000, 0, BudgetSplit::RANDFIXEDSUM},
    };
    const std::vector<int> deltas = {1, 4};
    for (const Case& c : cases) {
        PointParams p;
        p.shape = c.shape;
        p.utilisation = c.utilisation;
        p.hi_share = c.hi_share;
        p.hi_factor = c.hi_factor;
        p.slack = c.slack;
        p.horizon = c.horizon;
        p.hi_utilisation = c.hi_utilisation;
        p.budget_split = c.split;
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(shapeName(c.shape.kind) + " seed " + std::to_string(seed));
            GeneratedInstance g;
            ASSERT_EQ(generateInstance(p, 4, seed, 200, g), "");
            TempFolder tmp;
            std::string path = tmp.write("instance.txt", instanceText(g));
            Check::ThrowOnFailure throwing;
            JobInstance ji;
            try {
                ASSERT_TRUE(ji.read(path.c_str()));
                for (int d : deltas) {
                    std::set<int> ids;
                    DeltaLoad::generateDeltaInstance(ji, d, ids);  // mcplan's rule
                    // The windows hold a schedule of every chain: loads are finite.
                    EXPECT_LT(DeltaLoad::getDeltaLoad(ji, CRIT_LO, false, 1, d, nullptr), DBL_MAX);
                    EXPECT_LT(DeltaLoad::getDeltaLoad(ji, CRIT_HI, false, 1, d, nullptr), DBL_MAX);
                }
            } catch (const Check::Failure& f) {
                FAIL() << f.what();
            }
            const int n = ji.numJobs();
            EXPECT_EQ(n, shapeJobCount(c.shape));
            EXPECT_EQ(ji.getAllArcs().size(), g.arcs.size());
            long long lo = 0, hi = 0;
            for (JobIter j = ji.begin(); j != ji.end(); ++j) {
                lo += j->lo_wcet;
                EXPECT_GE(j->arrival, 0);
                EXPECT_LE(j->deadline, c.horizon);
                EXPECT_GE(j->hi_wcet, j->lo_wcet);
                if (j->criticality == CRIT_HI) hi += j->hi_wcet;
                if (j->criticality == CRIT_HI && c.hi_utilisation == 0) {
                    EXPECT_EQ(j->hi_wcet, std::max<long long>(j->lo_wcet, std::ceil(j->lo_wcet * c.hi_factor - 1e-9)));
                }
                if (c.slack == 1.0) {
                    EXPECT_EQ(j->arrival, 0);
                    EXPECT_EQ(j->deadline, c.horizon);
                }
            }
            EXPECT_NEAR(static_cast<double>(lo) / c.horizon, c.utilisation, 0.5 / c.horizon);
            if (c.hi_utilisation > 0) {
                EXPECT_EQ(hi, std::llround(c.hi_utilisation * c.horizon));
            }
            EXPECT_EQ(static_cast<int>(ji.numJobs(CRIT_HI)), static_cast<int>(std::lround(c.hi_share * n)));
            EXPECT_EQ(g.hi_jobs, static_cast<int>(ji.numJobs(CRIT_HI)));
        }
    }
}

// The budget split is uniform over all splits: the share of one job of four
// has mean 1/4 and variance 3/80, as under UUniFast.
TEST(ExperimentGenerator, BudgetSplitHasTheUniformDistribution) {
    PointParams p;
    p.shape = shape(ShapeKind::RANDOM, 4, 0, 0, 0.0);
    p.utilisation = 1;
    p.horizon = 100000;
    p.hi_share = 0;
    p.slack = 1;
    double sum = 0, sq = 0;
    const int N = 4000;
    for (int s = 0; s < N; ++s) {
        GeneratedInstance g;
        ASSERT_EQ(generateInstance(p, 1, s, 10, g), "");
        double x = g.jobs[0].lo_wcet / 100000.0;
        sum += x;
        sq += x * x;
    }
    double mean = sum / N, var = sq / N - mean * mean;
    EXPECT_NEAR(mean, 0.25, 0.015);
    EXPECT_NEAR(var, 3.0 / 80, 0.006);
}

TEST(ExperimentGenerator, ImpossiblePointsStopAfterBoundedTries) {
    PointParams chain;  // a random DAG with every arc is a chain: its path is the whole work
    chain.shape = shape(ShapeKind::RANDOM, 10, 0, 0, 1.0);
    chain.utilisation = 1.5;
    GeneratedInstance g;
    std::string why = generateInstance(chain, 1, 1, 25, g);
    EXPECT_NE(why.find("critical path"), std::string::npos) << why;
    EXPECT_TRUE(g.jobs.empty());

    PointParams tiny;  // 0.005 x 1000 = 5 time units for 10 jobs
    tiny.shape = shape(ShapeKind::RANDOM, 10, 0, 0, 0.0);
    tiny.utilisation = 0.005;
    EXPECT_NE(generateInstance(tiny, 1, 1, 25, g).find("fewer than one per job"), std::string::npos);

    PointParams capped = tiny;  // three jobs cannot carry 0.9 with at most 0.2 each
    capped.shape = shape(ShapeKind::RANDOM, 3, 0, 0, 0.0);
    capped.utilisation = 0.9;
    capped.max_job_utilisation = 0.2;
    EXPECT_NE(generateInstance(capped, 1, 1, 25, g).find("max_job_utilisation"), std::string::npos);

    // In a folder: the point is named, the other point's instances are written.
    ExperimentConfig cfg = parseConfig(
        "instances = 3\nprocessors = 1\ndeltas = 1\nutilisation = [0.5, 1.5]\nhi_share = 0\n"
        "[[shape]]\nkind = \"random\"\njobs = 6\narc_probability = 1\n",
        "chain.toml");
    cfg.max_tries = 7;
    TempFolder tmp;
    const std::string& dir = tmp.path();
    GenResult r = generateExperiment(cfg, dir);
    EXPECT_EQ(r.instances, 3);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].substr(0, r.failures[0].find(':')),
              "point 1 (shape=random jobs=6 arc_probability=1 utilisation=1.5 hi_share=0 hi_factor=2 slack=0.5 "
              "horizon=1000 max_job_utilisation=1 budget_split=uunifast)");
    EXPECT_NE(r.failures[0].find("3 of 3 instances not generated in 7 tries"), std::string::npos) << r.failures[0];
    CsvTable m = readCsv(joinPath(dir, "manifest.csv"));
    EXPECT_EQ(m.rows.size(), 3u);
}

TEST(ExperimentGenerator, SameConfigGivesIdenticalFiles) {
    ExperimentConfig cfg = parseConfig(SMALL_CONFIG, "small.toml");
    ASSERT_EQ(cfg.points.size(), 12u);
    TempFolder ta, tb, tc;
    const std::string &a = ta.path(), &b = tb.path();
    ASSERT_EQ(generateExperiment(cfg, a).instances, 24);
    ASSERT_EQ(generateExperiment(cfg, b).instances, 24);
    const std::string text = folderText(a, 24);
    EXPECT_EQ(text, folderText(b, 24));
    // Golden hash of the whole output: a change here means other machines or
    // earlier builds generate different instances from the same config.
    // (The instances are those of the hash before windows had their own key,
    // window_delta = 3 being the largest engine time; the manifest's
    // analyses column now names the default `tables`.)
    EXPECT_EQ(fnv1a(text), 0x87b53cfef360681cULL) << std::hex << fnv1a(text);

    // Another base seed gives other instances but the same parameters.
    cfg.seed = 43;
    const std::string& c = tc.path();
    generateExperiment(cfg, c);
    EXPECT_NE(readFile(joinPath(c, "instances/000000.txt")), readFile(joinPath(a, "instances/000000.txt")));

    // A replica depends on its base seed, its point's values and replica number only.
    PointParams same = cfg.points[3];
    EXPECT_EQ(instanceSeed(42, same, 1), instanceSeed(42, cfg.points[3], 1));
    std::set<std::uint64_t> seeds = {instanceSeed(42, cfg.points[0], 0), instanceSeed(42, cfg.points[0], 1),
                                     instanceSeed(42, cfg.points[1], 0), instanceSeed(43, cfg.points[0], 0)};
    EXPECT_EQ(seeds.size(), 4u);
}

TEST(ExperimentGenerator, ManifestRowsFollowTheHeader) {
    ExperimentConfig cfg = parseConfig(SMALL_CONFIG, "small.toml");
    TempFolder tmp;
    const std::string& dir = tmp.path();
    generateExperiment(cfg, dir);
    CsvTable m = readCsv(joinPath(dir, "manifest.csv"));
    ASSERT_EQ(m.rows.size(), 24u);
    for (std::size_t r = 0; r < m.rows.size(); ++r) {
        const auto& row = m.rows[r];
        EXPECT_EQ(row[m.column("index")], std::to_string(r));
        EXPECT_EQ(row[m.column("processors")], "1;2");
        EXPECT_EQ(row[m.column("deltas")], "1;3");
        JobInstance ji;
        ASSERT_TRUE(ji.read(joinPath(dir, row[m.column("file")]).c_str()));
        EXPECT_EQ(row[m.column("jobs")], std::to_string(ji.numJobs()));
        EXPECT_EQ(row[m.column("arcs")], std::to_string(ji.getAllArcs().size()));
        EXPECT_EQ(row[m.column("hi_jobs")], std::to_string(ji.numJobs(CRIT_HI)));
    }
    // Row 0: the first layered point; shape columns of other shapes stay empty.
    const std::string row0 = "0,instances/000000.txt,layered,3,3,2,,,,,,,,,0.4,0.5,1.5,0.25,1000,1,,uunifast,0,0,";
    EXPECT_EQ(readFile(joinPath(dir, "manifest.csv")).substr(manifestHeader().size() + 1, row0.size()), row0);
}

// The folder records what made it, and every instance of every shape is made
// again byte for byte from the config copy and its manifest row.
TEST(ExperimentGenerator, ProvenanceAndRegenerationOfEveryInstance) {
    const std::string config = "max_tries = 50" + std::string(SMALL_CONFIG) +
                               "[[shape]]\nkind = \"chains\"\nlayers = 3\nwidth = 2\n"
                               "[[shape]]\nkind = \"wide\"\nlayers = 2\nwidth = 4\n";
    ExperimentConfig cfg = parseConfig(config, "small.toml");
    TempFolder tmp;
    const std::string& dir = tmp.path();
    GenResult r = generateExperiment(cfg, dir, "mcexp gen small.toml --out 'my dir'");
    ASSERT_EQ(r.instances, 32);
    EXPECT_EQ(readFile(joinPath(dir, "config.toml")), config);
    const BuildInfo& build = buildInfo();
    EXPECT_EQ(readFile(joinPath(dir, "provenance.txt")),
              "tool=mcexp " + toolVersion() + "\ncommit=" + build.commit + "\nbuild_type=" + build.build_type +
                  "\ncompiler=" + build.compiler +
                  "\ncommand=mcexp gen small.toml --out 'my dir'\nconfig=config.toml\n"
                  "seed=42\nmax_tries=50\nwindow_delta=3\n");
    EXPECT_EQ(build.tool, "mcexp " + toolVersion());
    for (const std::string* value : {&build.commit, &build.build_type, &build.compiler}) {
        EXPECT_FALSE(value->empty());
        EXPECT_EQ(value->find_first_of("\n;"), std::string::npos) << *value;
    }

    const std::string manifest = joinPath(dir, "manifest.csv");
    CsvTable m = readCsv(manifest);
    std::set<std::string> shapes;
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
        shapes.insert(m.rows[i][m.column("shape")]);
        EXPECT_EQ(regenerateInstance(manifest, static_cast<long long>(i)),
                  readFile(joinPath(dir, m.rows[i][m.column("file")])))
            << "instance " << i;
    }
    EXPECT_EQ(shapes.size(), 8u);  // every shape

    // No such row, and a config that is not the one that made the manifest.
    struct Bad {
        long long index;
        const char* from;
        const char* to;
        const char* says;
    } bad[] = {
        {32, "", "", "no instance 32 (the manifest has 32)"},
        {-1, "", "", "no instance -1"},
        {5, "seed = 42", "seed = 41", "is not that of point"},
        {31, "[[shape]]\nkind = \"wide\"\nlayers = 2\nwidth = 4\n", "", "but the config has 14 points"},
        {0, "layers = 3\nwidth = 3", "layers = 3\nwidth = 4", "is not that of point 0"},
    };
    for (const Bad& b : bad) {
        std::string changed = config;
        if (*b.from) changed.replace(changed.find(b.from), std::string(b.from).size(), b.to);
        IO::writeFileAtomic(joinPath(dir, "config.toml"), changed);
        try {
            regenerateInstance(manifest, b.index);
            ADD_FAILURE() << "no error for " << b.says;
        } catch (const IO::Error& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

// The chains and wide shapes fill the layers and width columns, nothing else.
TEST(ExperimentGenerator, ManifestColumnsOfChainsAndWide) {
    ExperimentConfig cfg = parseConfig("processors = 1\ndeltas = 1\nutilisation = 0.5\n"
                                       "[[shape]]\nkind = \"chains\"\nlayers = 4\nwidth = 2\n"
                                       "[[shape]]\nkind = \"wide\"\nlayers = 2\nwidth = 5\n",
                                       "small.toml");
    TempFolder tmp;
    generateExperiment(cfg, tmp.path());
    CsvTable m = readCsv(joinPath(tmp.path(), "manifest.csv"));
    ASSERT_EQ(m.rows.size(), 2u);
    std::string cols;
    for (const auto& row : m.rows) {
        for (std::size_t c = m.column("shape"); c <= m.column("points"); ++c) cols += row[c] + ",";
        cols += row[m.column("jobs")] + "/" + row[m.column("arcs")] + " ";
    }
    EXPECT_EQ(cols, "chains,4,2,,,,,,,,8/6 wide,2,5,,,,,,,,10/5 ");
}

// The bundled example (the demo's experiment) generates every instance it asks for.
TEST(ExperimentGenerator, ExampleConfigIsComplete) {
    ExperimentConfig cfg = readConfig(std::string(MCS_SOURCE_DIR) + "/examples/experiment.toml");
    TempFolder tmp;
    GenResult r = generateExperiment(cfg, tmp.path());
    EXPECT_EQ(r.failures, std::vector<std::string>());
    EXPECT_EQ(r.instances, static_cast<int>(cfg.points.size()) * cfg.instances);
}

// Seeds follow the values of a point, not its place in the grid: a value
// added in front of a list, and a shape added in front, leave every instance
// of the points both configs share byte for byte as it was.
TEST(ExperimentGenerator, AddedGridValuesLeaveOtherInstancesAlone) {
    const std::string tail = "[[shape]]\nkind = \"random\"\njobs = 8\narc_probability = 0.3\n"
                             "[[shape]]\nkind = \"forkjoin\"\nstages = 1\nbranches = 4\n";
    const std::string before = "seed = 3\ninstances = 3\nprocessors = 1\ndeltas = 1\nutilisation = [0.5, 1.0]\n" + tail;
    const std::string after = "seed = 3\ninstances = 3\nprocessors = 1\ndeltas = 1\nutilisation = [0.25, 0.5, 1.0]\n"
                              "[[shape]]\nkind = \"gauss\"\nsize = 3\n" + tail;
    TempFolder ta, tb;
    ASSERT_EQ(generateExperiment(parseConfig(before, "before.toml"), ta.path()).instances, 12);
    ASSERT_EQ(generateExperiment(parseConfig(after, "after.toml"), tb.path()).instances, 27);
    // The instance text of every (shape, utilisation, replica) of a folder.
    auto byPoint = [](const std::string& dir) {
        std::map<std::string, std::string> texts;
        CsvTable m = readCsv(joinPath(dir, "manifest.csv"));
        for (const auto& row : m.rows)
            texts[row[m.column("shape")] + "/" + row[m.column("utilisation")] + "/" + row[m.column("replica")]] =
                row[m.column("seed")] + "\n" + readFile(joinPath(dir, row[m.column("file")]));
        return texts;
    };
    const std::map<std::string, std::string> a = byPoint(ta.path()), b = byPoint(tb.path());
    ASSERT_EQ(a.size(), 12u);
    for (const auto& kv : a) {
        ASSERT_TRUE(b.count(kv.first)) << kv.first;
        EXPECT_EQ(b.at(kv.first), kv.second) << kv.first;
    }
    // The point numbers moved, and regen still makes every instance of both.
    for (const std::string& dir : {ta.path(), tb.path()}) {
        CsvTable m = readCsv(joinPath(dir, "manifest.csv"));
        for (std::size_t i = 0; i < m.rows.size(); ++i)
            EXPECT_EQ(regenerateInstance(joinPath(dir, "manifest.csv"), static_cast<long long>(i)),
                      readFile(joinPath(dir, m.rows[i][m.column("file")])));
    }
}

// Windows are sized for window_delta, not for the lists: adding a value to
// any list, a larger engine time included, leaves every instance there was
// byte for byte as it was.
TEST(ExperimentGenerator, AddedListValuesLeaveEveryInstanceAlone) {
    auto config = [](const std::map<std::string, std::string>& lists) {
        std::string text = "seed = 5\ninstances = 2\n";
        for (const auto& [key, value] : lists)
            if (key != "layers") text += key + " = " + value + "\n";
        return text + "[[shape]]\nkind = \"layered\"\nlayers = " + lists.at("layers") +
               "\nwidth = 3\narcs_per_job = 2\n";
    };
    const std::map<std::string, std::string> base = {
        {"processors", "[1, 2]"}, {"deltas", "[1, 2]"},      {"analyses", "[\"edf\"]"},
        {"utilisation", "[0.4, 0.8]"}, {"hi_share", "[0.5]"}, {"hi_factor", "[1.5]"},
        {"slack", "[0.25]"},           {"horizon", "[1000]"}, {"max_job_utilisation", "[1.0]"},
        {"layers", "[2, 3]"}};
    const std::map<std::string, std::string> added = {
        {"processors", "[1, 2, 8]"}, {"deltas", "[1, 2, 40]"}, {"analyses", "[\"edf\", \"check\"]"},
        {"utilisation", "[0.4, 0.6, 0.8]"}, {"hi_share", "[0.5, 0.25]"}, {"hi_factor", "[1.5, 3]"},
        {"slack", "[0.25, 1]"}, {"horizon", "[1000, 700]"}, {"max_job_utilisation", "[1.0, 0.5]"},
        {"layers", "[2, 3, 5]"}};
    // The seed and text of every instance by its point's values and replica.
    auto byPoint = [](const std::string& dir) {
        std::map<std::string, std::string> texts;
        CsvTable m = readCsv(joinPath(dir, "manifest.csv"));
        for (const auto& row : m.rows) {
            std::string key;
            for (std::size_t c = m.column("shape"); c <= m.column("budget_split"); ++c) key += row[c] + "/";
            texts[key + row[m.column("replica")]] =
                row[m.column("seed")] + "\n" + readFile(joinPath(dir, row[m.column("file")]));
        }
        return texts;
    };
    TempFolder before;
    generateExperiment(parseConfig(config(base), "base.toml"), before.path());
    const std::map<std::string, std::string> a = byPoint(before.path());
    ASSERT_EQ(a.size(), 8u);
    for (const auto& [key, values] : added) {
        std::map<std::string, std::string> lists = base;
        lists[key] = values;
        TempFolder after;
        generateExperiment(parseConfig(config(lists), key + ".toml"), after.path());
        const std::map<std::string, std::string> b = byPoint(after.path());
        EXPECT_GE(b.size(), a.size()) << key;
        for (const auto& kv : a) {
            ASSERT_TRUE(b.count(kv.first)) << key << ": " << kv.first;
            EXPECT_EQ(b.at(kv.first), kv.second) << key << ": " << kv.first;
        }
    }
    // window_delta is the one key that sizes the windows: each holds the
    // job's own budget plus it, and regen makes them again from provenance.
    TempFolder wide;
    generateExperiment(parseConfig("window_delta = 30\n" + config(base), "wide.toml"), wide.path());
    EXPECT_NE(byPoint(wide.path()), a);
    CsvTable m = readCsv(joinPath(wide.path(), "manifest.csv"));
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
        const std::string file = joinPath(wide.path(), m.rows[i][m.column("file")]);
        JobInstance ji;
        ASSERT_TRUE(ji.read(file.c_str()));
        for (JobIter it = ji.begin(); it != ji.end(); ++it)
            EXPECT_GE(it->deadline - it->arrival, it->getWCET(it->criticality) + 30) << file;
        EXPECT_EQ(regenerateInstance(joinPath(wide.path(), "manifest.csv"), static_cast<long long>(i)), readFile(file));
    }
    EXPECT_NE(readFile(joinPath(wide.path(), PROVENANCE_FILE)).find("\nwindow_delta=30\n"), std::string::npos);
    // A folder from before the key (its provenance names none) had windows
    // sized for the largest engine time: regen makes those.
    TempFolder old;
    generateExperiment(parseConfig("window_delta = 2\n" + config(base), "old.toml"), old.path());
    IO::writeFileAtomic(joinPath(old.path(), CONFIG_COPY), config(base));
    std::string provenance = readFile(joinPath(old.path(), PROVENANCE_FILE));
    provenance.erase(provenance.find("window_delta=2\n"), 15);
    IO::writeFileAtomic(joinPath(old.path(), PROVENANCE_FILE), provenance);
    CsvTable om = readCsv(joinPath(old.path(), "manifest.csv"));
    for (std::size_t i = 0; i < om.rows.size(); ++i)
        EXPECT_EQ(regenerateInstance(joinPath(old.path(), "manifest.csv"), static_cast<long long>(i)),
                  readFile(joinPath(old.path(), om.rows[i][om.column("file")])));
}

// Each point's counts in the manifest and in the result: instances planned,
// budget redraws, instances lost; a point that needed redraws is named.
TEST(ExperimentGenerator, PointsReportRedrawsAndFailures) {
    // A 6-job chain (arc probability 1) of HI jobs at factor 1.5: its path is
    // 6 engine units plus its HI work, 1.5 x 662 plus 1/2 per odd LO budget
    // at U = 0.662, so a split fits the horizon of 1000 only with at most two
    // odd budgets: some draws fit, some do not.
    ExperimentConfig cfg = parseConfig(
        "instances = 20\nmax_tries = 3\nprocessors = 1\ndeltas = 1\nutilisation = [0.3, 0.662, 0.9]\nhi_share = 1\n"
        "hi_factor = 1.5\n[[shape]]\nkind = \"random\"\njobs = 6\narc_probability = 1\n",
        "chain.toml");
    TempFolder tmp;
    GenResult r = generateExperiment(cfg, tmp.path());
    CsvTable m = readCsv(joinPath(tmp.path(), "manifest.csv"));
    struct Point {
        int rows = 0;
        long long tries = 0;
        std::set<std::string> counts;  // planned/point_redraws/point_failures as the rows give them
    };
    std::map<std::string, Point> points;
    for (const auto& row : m.rows) {
        Point& p = points[row[m.column("point")]];
        ++p.rows;
        p.tries += std::stoll(row[m.column("tries")]) - 1;
        p.counts.insert(row[m.column("planned")] + "/" + row[m.column("point_redraws")] + "/" +
                        row[m.column("point_failures")]);
    }
    // U = 0.3 always fits; U = 0.9 never (1.35 x 1000 of HI work in a chain).
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points["0"].counts, std::set<std::string>({"20/0/0"}));
    const Point& mid = points["1"];
    ASSERT_EQ(mid.counts.size(), 1u);
    int planned = 0, failures = 0;
    long long redraws = 0;
    ASSERT_EQ(std::sscanf(mid.counts.begin()->c_str(), "%d/%lld/%d", &planned, &redraws, &failures), 3);
    EXPECT_EQ(planned, 20);
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, 20);
    EXPECT_EQ(mid.rows, planned - failures);
    EXPECT_EQ(redraws, mid.tries + 2LL * failures);  // a lost instance took all 3 draws
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_NE(r.failures[0].find("point 1 (shape=random"), std::string::npos) << r.failures[0];
    EXPECT_NE(r.failures[0].find(std::to_string(failures) + " of 20 instances not generated in 3 tries (" +
                                 std::to_string(redraws) + " redraws)"),
              std::string::npos)
        << r.failures[0];
    EXPECT_NE(r.failures[1].find("20 of 20 instances not generated in 3 tries (40 redraws)"), std::string::npos)
        << r.failures[1];
    EXPECT_TRUE(r.notes.empty());
    // points.csv beside the manifest accounts for every point, the one with
    // no instance made included, with the manifest's parameter columns.
    CsvTable pts = readCsv(joinPath(tmp.path(), POINTS_FILE));
    ASSERT_EQ(pts.rows.size(), 3u);
    auto cell = [&](std::size_t r, const char* column) { return pts.rows[r][pts.column(column)]; };
    const std::string expected[3][6] = {{"0", "0.3", "20", "20", "0", "0"},
                                        {"1", "0.662", "20", std::to_string(20 - failures), std::to_string(redraws),
                                         std::to_string(failures)},
                                        {"2", "0.9", "20", "0", "40", "20"}};
    for (std::size_t r = 0; r < 3; ++r) {
        const char* columns[6] = {"point", "utilisation", "planned", "made", "redraws", "lost"};
        for (int c = 0; c < 6; ++c) EXPECT_EQ(cell(r, columns[c]), expected[r][c]) << r << " " << columns[c];
        EXPECT_EQ(cell(r, "shape"), "random");
        EXPECT_EQ(cell(r, "jobs"), "6");
        EXPECT_EQ(cell(r, "deltas"), "1");
    }
    EXPECT_EQ(cell(0, "why"), "");
    EXPECT_NE(cell(2, "why").find("critical path"), std::string::npos) << cell(2, "why");

    // A point with redraws and nothing lost is a note, not a failure.
    cfg.max_tries = 1000;
    cfg.points.resize(2);
    TempFolder tmp2;
    r = generateExperiment(cfg, tmp2.path());
    EXPECT_TRUE(r.failures.empty());
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].substr(0, 22), "point 1 (shape=random ");
    EXPECT_NE(r.notes[0].find(" redraws for 20 instances"), std::string::npos) << r.notes[0];
}

// The dry run's counts are those gen writes, and its byte estimate (each
// point's instances as large as its first) is near the bytes written; a point
// whose first instance cannot be made is left out of the estimate and counted.
TEST(ExperimentGenerator, PlanCountsWhatGenWrites) {
    std::string config = SMALL_CONFIG;
    config.replace(config.find("instances = 2"), 13, "instances = 10");
    ExperimentConfig cfg = parseConfig(config, "small.toml");
    const GenPlan plan = planExperiment(cfg, "mcexp gen small.toml --out x");
    TempFolder tmp;
    const GenResult r = generateExperiment(cfg, tmp.path(), "mcexp gen small.toml --out x");
    long long files = 0, bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.path()))
        if (entry.is_regular_file()) {
            ++files;
            bytes += static_cast<long long>(entry.file_size());
        }
    EXPECT_EQ(plan.points, 12);
    EXPECT_EQ(plan.instances, 120);
    EXPECT_EQ(plan.instances, r.instances);
    EXPECT_EQ(plan.files, files);
    EXPECT_EQ(plan.sampled, 12);
    EXPECT_NEAR(static_cast<double>(plan.bytes), static_cast<double>(bytes), 0.05 * static_cast<double>(bytes));

    // U = 0.9 makes no instance of this chain (PointsReportRedrawsAndFailures).
    cfg = parseConfig("instances = 20\nmax_tries = 3\nprocessors = 1\ndeltas = 1\nutilisation = [0.3, 0.9]\n"
                      "hi_share = 1\nhi_factor = 1.5\n[[shape]]\nkind = \"random\"\njobs = 6\narc_probability = 1\n",
                      "chain.toml");
    const GenPlan lost = planExperiment(cfg);
    EXPECT_EQ(lost.instances, 40);
    EXPECT_EQ(lost.files, 44);
    EXPECT_EQ(lost.sampled, 1);
    // The lost point counts as large as the one made: the files of that point
    // alone, with its instances' bytes twice.
    TempFolder one;
    cfg.points.resize(1);
    generateExperiment(cfg, one.path());
    long long fixed = static_cast<long long>(manifestHeader().size() + 1), total = 0;
    for (const char* name : {"config.toml", "provenance.txt", "points.csv"})
        fixed += static_cast<long long>(readFile(joinPath(one.path(), name)).size());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(one.path()))
        if (entry.is_regular_file()) total += static_cast<long long>(entry.file_size());
    const long long point = total - fixed;  // the point's instance files and manifest rows
    EXPECT_NEAR(static_cast<double>(lost.bytes), static_cast<double>(fixed + 2 * point), 0.05 * lost.bytes);
}

// hi_utilisation at its edge: every job HI at the LO total gives HI budgets
// equal to the LO ones; below it no draw can succeed.
TEST(ExperimentGenerator, HiUtilisationAtTheLoTotal) {
    PointParams all;
    all.shape = shape(ShapeKind::RANDOM, 5, 0, 0, 0.0);
    all.utilisation = 0.5;
    all.hi_share = 1;
    all.hi_utilisation = 0.5;
    GeneratedInstance g;
    ASSERT_EQ(generateInstance(all, 1, 9, 1, g), "");
    for (const Job& j : g.jobs) EXPECT_EQ(j.hi_wcet, j.lo_wcet);
    all.hi_utilisation = 0.4;
    EXPECT_EQ(generateInstance(all, 1, 9, 4, g),
              "the HI jobs' LO budgets (500) are more than hi_utilisation x horizon (400)");
    EXPECT_EQ(g.tries, 4);
}

// The file shape: graphs read through the graph readers, their structure kept
// in every instance, budgets and windows drawn per point; the manifest names
// the file as the config does and pins its content by hash.
TEST(ExperimentGenerator, FileShapesKeepTheirGraph) {
    TempFolder tmp;
    // Tasks declared out of order, one arc written twice, no costs.
    tmp.write("pipeline.dot",
              "digraph pipeline {\n  sink;\n  filter -> sink;\n  source -> filter;\n  source -> filter;\n"
              "  source -> log;\n}\n");
    // Standard Task Graph layout: a dummy entry (0) and exit (4) of cost 0
    // around a fork of three tasks.
    IO::makeDirs(tmp.file("sub"));
    tmp.write("sub/fork.stg", "3\n0 0 0\n1 4 1 0\n2 2 1 1\n3 5 1 1\n4 0 2 2 3\n");
    const std::string config = "seed = 4\ninstances = 3\nprocessors = [1, 2]\ndeltas = 1\nutilisation = [0.3, 0.6]\n"
                               "[[shape]]\nkind = \"file\"\ngraphs = [\"pipeline.dot\", \"sub/fork.stg\"]\n"
                               "budget_split = \"randfixedsum\"\nmax_job_utilisation = 0.3\n";
    const std::string configPath = tmp.write("exp.toml", config);
    ExperimentConfig cfg = readConfig(configPath);
    ASSERT_EQ(cfg.points.size(), 4u);
    TempFolder out;
    GenResult r = generateExperiment(cfg, out.path());
    ASSERT_EQ(r.instances, 12);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_NE(readFile(joinPath(out.path(), "provenance.txt")).find("\ngraph_folder=" + cfg.graph_folder + "\n"),
              std::string::npos);

    const std::string manifest = joinPath(out.path(), "manifest.csv");
    CsvTable m = readCsv(manifest);
    std::map<std::string, std::set<std::string>> arcsOf;  // graph -> the arc lists of its instances
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
        const auto& row = m.rows[i];
        const std::string graph = row[m.column("graph")];
        EXPECT_EQ(row[m.column("shape")], "file");
        EXPECT_EQ(row[m.column("graph_hash")].size(), 16u);
        EXPECT_EQ(row[m.column("budget_split")], "randfixedsum");
        JobInstance ji;
        ASSERT_TRUE(ji.read(joinPath(out.path(), row[m.column("file")]).c_str()));
        std::string arcs;
        for (const Arc& a : ji.getAllArcs()) {
            EXPECT_LT(a.from_id, a.to_id);
            arcs += std::to_string(a.from_id) + ">" + std::to_string(a.to_id) + " ";
        }
        arcsOf[graph].insert(std::to_string(ji.numJobs()) + ": " + arcs);
        for (JobIter j = ji.begin(); j != ji.end(); ++j) EXPECT_LE(j->lo_wcet, 300);
        EXPECT_EQ(regenerateInstance(manifest, static_cast<long long>(i)),
                  readFile(joinPath(out.path(), row[m.column("file")])));
    }
    // One graph per file in every instance: 4 tasks and 3 arcs (source first),
    // and the fork without its dummies.
    ASSERT_EQ(arcsOf.size(), 2u);
    EXPECT_EQ(arcsOf["pipeline.dot"].size(), 1u);
    EXPECT_EQ(arcsOf["pipeline.dot"].begin()->substr(0, 3), "4: ");
    EXPECT_EQ(std::count(arcsOf["pipeline.dot"].begin()->begin(), arcsOf["pipeline.dot"].begin()->end(), '>'), 3);
    EXPECT_EQ(arcsOf["sub/fork.stg"], std::set<std::string>({"3: 0>1 0>2 "}));

    // A graph changed after gen: regen refuses it rather than make another instance.
    tmp.write("sub/fork.stg", "3\n0 0 0\n1 4 1 0\n2 2 1 1\n3 5 1 2\n4 0 1 3\n");
    long long forkRow = -1;
    for (std::size_t i = 0; i < m.rows.size() && forkRow < 0; ++i)
        if (m.rows[i][m.column("graph")] == "sub/fork.stg") forkRow = static_cast<long long>(i);
    try {
        regenerateInstance(manifest, forkRow);
        ADD_FAILURE() << "a changed graph was accepted";
    } catch (const IO::Error& e) {
        EXPECT_NE(std::string(e.what()).find("fork.stg has changed since gen"), std::string::npos) << e.what();
    }
}

// A graph file that cannot be used is named with the config's line and
// column, then the graph file's own place and reason.
TEST(ExperimentGenerator, FileShapeErrorsNameBothFiles) {
    TempFolder tmp;
    tmp.write("cycle.dot", "digraph g {\n  a -> b;\n  b -> c;\n  c -> a;\n}\n");
    tmp.write("empty.stg", "0\n0 0 0\n1 0 1 0\n");  // a dummy entry and exit only
    tmp.write("first.dot", "digraph g {\n  a -> b;\n}\n");
    tmp.write("same.dot", "digraph g {\n  a -> b;\n}\n");
    struct Case {
        std::string graphs, says;
    } cases[] = {
        {"\"missing.dot\"", "exp.toml:7:10: graph 'missing.dot': cannot read " + tmp.file("missing.dot")},
        {"[\"first.dot\", \"cycle.dot\"]", "exp.toml:7:24: graph 'cycle.dot': " + tmp.file("cycle.dot") + ":3: cycle b -> c -> a -> b"},
        {"\"empty.stg\"", "exp.toml:7:10: graph 'empty.stg': " + tmp.file("empty.stg") + ": the graph has no task"},
        {"[\"first.dot\", \"./first.dot\"]", "exp.toml:7:24: graph './first.dot' is the file 'first.dot' again"},
        {"[\"first.dot\", \"first.dot\"]", "is listed twice"},
    };
    for (const Case& c : cases) {
        const std::string path = tmp.write("exp.toml", "processors = 1\ndeltas = 1\nutilisation = 0.5\n\n[[shape]]\n"
                                                       "kind = \"file\"\ngraphs = " + c.graphs + "\n");
        try {
            readConfig(path);
            ADD_FAILURE() << "no error for " << c.graphs;
        } catch (const IO::Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}
