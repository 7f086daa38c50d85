#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>

#include "check.h"
#include "delta_load.h"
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
    }
    return s;
}

// The config of the determinism checks: every shape, two points each.
const char* const SMALL_CONFIG = R"(
seed = 42
instances = 2
processors = [1, 2]
deltas = [1, 3]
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
// every listed engine time, whatever the shape and parameters.
TEST(ExperimentGenerator, InstancesAreValidAndMeetTheirParameters) {
    struct Case {
        ShapeParams shape;
        double utilisation, hi_share, hi_factor, slack;
        int horizon;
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
            long long lo = 0;
            for (JobIter j = ji.begin(); j != ji.end(); ++j) {
                lo += j->lo_wcet;
                EXPECT_GE(j->arrival, 0);
                EXPECT_LE(j->deadline, c.horizon);
                if (j->criticality == CRIT_HI) {
                    EXPECT_EQ(j->hi_wcet, std::max<long long>(j->lo_wcet, std::ceil(j->lo_wcet * c.hi_factor - 1e-9)));
                }
                if (c.slack == 1.0) {
                    EXPECT_EQ(j->arrival, 0);
                    EXPECT_EQ(j->deadline, c.horizon);
                }
            }
            EXPECT_NEAR(static_cast<double>(lo) / c.horizon, c.utilisation, 0.5 / c.horizon);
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
              "horizon=1000 max_job_utilisation=1)");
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
    EXPECT_EQ(fnv1a(text), 0x4b68475903f1405bULL) << std::hex << fnv1a(text);

    // Another base seed gives other instances but the same parameters.
    cfg.seed = 43;
    const std::string& c = tc.path();
    generateExperiment(cfg, c);
    EXPECT_NE(readFile(joinPath(c, "instances/000000.txt")), readFile(joinPath(a, "instances/000000.txt")));

    // A replica depends on its base seed, point and replica number only.
    EXPECT_EQ(instanceSeed(42, 3, 1), instanceSeed(42, 3, 1));
    std::set<std::uint64_t> seeds = {instanceSeed(42, 0, 0), instanceSeed(42, 0, 1), instanceSeed(42, 1, 0),
                                     instanceSeed(43, 0, 0)};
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
    EXPECT_EQ(readFile(joinPath(dir, "manifest.csv")).substr(manifestHeader().size() + 1, 62),
              "0,instances/000000.txt,layered,3,3,2,,,,,,,0.4,0.5,1.5,0.25,10");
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
    EXPECT_EQ(readFile(joinPath(dir, "provenance.txt")),
              "tool=mcexp " + toolVersion() + "\ncommand=mcexp gen small.toml --out 'my dir'\nconfig=config.toml\n"
              "seed=42\nmax_tries=50\n");
    EXPECT_FALSE(toolVersion().empty());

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
        {0, "layers = 3\nwidth = 3", "layers = 3\nwidth = 4", "the instance made again has"},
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
