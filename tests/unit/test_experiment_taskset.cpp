// The task-set generator: utilisations split as asked, periods following the
// automotive shares or the log-uniform law, the hyperperiod within its cap,
// constrained deadlines within their range, and the unrolled instance
// holding every copy of every task.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "experiment/taskset_gen.h"
#include "taskset/set_file.h"

namespace {

using Experiment::GeneratedTaskSet;
using Experiment::PeriodLaw;
using Experiment::TaskSetShape;

Experiment::PointParams point(double utilisation) {
    Experiment::PointParams p;
    p.utilisation = utilisation;
    p.hi_share = 0.5;
    p.slack = 1;
    return p;
}

// Tasks of `layers` jobs in a chain.
TaskSetShape chains(int tasks, PeriodLaw law, int layers = 1) {
    TaskSetShape s;
    s.tasks = tasks;
    s.task_shape.kind = Experiment::ShapeKind::CHAINS;
    s.task_shape.layers = layers;
    s.task_shape.width = 1;
    s.periods = law;
    return s;
}

TEST(TaskSetGenerator, AutomotivePeriodsFollowTheirShares) {
    TaskSetShape s = chains(10, PeriodLaw::AUTOMOTIVE);
    std::map<long long, int> seen;
    const int sets = 200;
    for (int i = 0; i < sets; ++i) {
        GeneratedTaskSet g;
        ASSERT_EQ(Experiment::generateTaskSet(s, point(0.5), 1, 1000 + i, 50, g), "") << "seed " << 1000 + i;
        for (long long t : g.periods) ++seen[t / s.period_unit];
        EXPECT_LE(g.hyperperiod, 1000 * s.period_unit);
        EXPECT_EQ(g.deadlines, g.periods);  // implicit deadlines
    }
    // 2,000 draws: each share within 4 standard deviations of its expectation.
    const double n = 10.0 * sets;
    for (const auto& ps : Experiment::automotivePeriods()) {
        double q = ps.second / 85.0;
        double sd = std::sqrt(n * q * (1 - q));
        EXPECT_NEAR(seen[ps.first], n * q, 4 * sd) << "period " << ps.first;
    }
    EXPECT_EQ(seen.size(), Experiment::automotivePeriods().size());
}

TEST(TaskSetGenerator, UtilisationsSumToThePointsAndRespectTheCap) {
    for (auto split : {Experiment::BudgetSplit::UUNIFAST, Experiment::BudgetSplit::RANDFIXEDSUM}) {
        TaskSetShape s = chains(8, PeriodLaw::AUTOMOTIVE);
        Experiment::PointParams p = point(2.0);
        p.budget_split = split;
        p.max_job_utilisation = 0.4;
        double meanFirst = 0;
        const int sets = 150;
        for (int i = 0; i < sets; ++i) {
            GeneratedTaskSet g;
            ASSERT_EQ(Experiment::generateTaskSet(s, p, 1, 7 + i, 1000, g), "");
            double sum = 0;
            for (std::size_t k = 0; k < g.work.size(); ++k) {
                double ui = static_cast<double>(g.work[k]) / static_cast<double>(g.periods[k]);
                EXPECT_LE(ui, 0.4 + 1.0 / g.periods[k]);
                sum += ui;
            }
            // Each task's work is its utilisation x period rounded: off by at most half a unit per task.
            EXPECT_NEAR(sum, 2.0, 8 * 0.5 / 1000.0);
            meanFirst += static_cast<double>(g.work[0]) / static_cast<double>(g.periods[0]);
            // The unrolled instance holds each task's work once per copy.
            long long lo = 0;
            for (std::size_t k = 0; k < g.work.size(); ++k) lo += g.work[k] * (g.hyperperiod / g.periods[k]);
            EXPECT_EQ(g.instance.lo_volume, lo);
        }
        // Exchangeable splits: every task's mean is U / n.
        EXPECT_NEAR(meanFirst / sets, 2.0 / 8, 0.03) << Experiment::budgetSplitName(split);
    }
}

TEST(TaskSetGenerator, LogUniformPeriodsWithinTheirRangeBaseAndCap) {
    TaskSetShape s = chains(4, PeriodLaw::LOG_UNIFORM);
    s.period_unit = 10;
    s.period_min = 10;
    s.period_max = 1000;
    s.period_base = 10;
    s.hyperperiod_cap = 20000;
    s.deadline_min = 0.5;
    Experiment::PointParams p = point(0.4);
    p.hi_share = 0;  // LO jobs only: a task's work always fits half its period
    for (int i = 0; i < 100; ++i) {
        GeneratedTaskSet g;
        ASSERT_EQ(Experiment::generateTaskSet(s, p, 1, 99 + i, 1000, g), "");
        EXPECT_LE(g.hyperperiod, s.hyperperiod_cap * s.period_unit);
        for (std::size_t k = 0; k < g.periods.size(); ++k) {
            long long t = g.periods[k] / s.period_unit;
            EXPECT_EQ(t % 10, 0);
            EXPECT_GE(t, 10);
            EXPECT_LE(t, 1000);
            EXPECT_GE(g.deadlines[k] * 2, g.periods[k]);
            EXPECT_LE(g.deadlines[k], g.periods[k]);
        }
    }
    // The law itself, where the cap does not bind (one task): k x 10 with
    // weight 1 / k, so P(period < 100) = H(9) / H(100) = 0.545 (a uniform
    // law would give 0.09).
    s.tasks = 1;
    s.hyperperiod_cap = 1000;
    double harmonic9 = 0, harmonic100 = 0;
    for (int k = 1; k <= 100; ++k) (k <= 9 ? harmonic9 : harmonic100) += 1.0 / k;
    const double q = harmonic9 / (harmonic9 + harmonic100);
    const int sets = 1500;
    int below = 0;
    for (int i = 0; i < sets; ++i) {
        GeneratedTaskSet g;
        ASSERT_EQ(Experiment::generateTaskSet(s, p, 1, 5000 + i, 1000, g), "");
        below += g.periods[0] / s.period_unit < 100;
    }
    EXPECT_NEAR(below, sets * q, 4 * std::sqrt(sets * q * (1 - q)));
}

TEST(TaskSetGenerator, SameSeedSameSetAndEveryCopyUnrolled) {
    TaskSetShape s = chains(3, PeriodLaw::AUTOMOTIVE, 2);
    s.period_unit = 100;
    GeneratedTaskSet a, b;
    ASSERT_EQ(Experiment::generateTaskSet(s, point(0.6), 2, 5, 100, a), "");
    ASSERT_EQ(Experiment::generateTaskSet(s, point(0.6), 2, 5, 100, b), "");
    EXPECT_EQ(Experiment::instanceText(a.instance), Experiment::instanceText(b.instance));
    std::size_t jobs = 0;
    for (long long t : a.periods) jobs += static_cast<std::size_t>(a.hyperperiod / t) * 2;  // 2 jobs per chain
    EXPECT_EQ(a.instance.jobs.size(), jobs);
    for (const Job& j : a.instance.jobs) EXPECT_LE(j.deadline, a.hyperperiod);
    // The set file written beside it unrolls to the same instance.
    TaskSet::Set set = TaskSet::parseSet(a.setFile, "generated.toml", ".");
    EXPECT_EQ(TaskSet::unroll(set).instance.text(), Experiment::instanceText(a.instance));
}

TEST(TaskSetGenerator, RefusesWhatCannotBeMade) {
    TaskSetShape s = chains(2, PeriodLaw::LOG_UNIFORM);
    s.period_min = 7;
    s.period_max = 9;
    s.period_base = 10;
    GeneratedTaskSet g;
    EXPECT_NE(Experiment::generateTaskSet(s, point(0.5), 1, 1, 10, g).find("no multiple of period_base"),
              std::string::npos);
    s = chains(2, PeriodLaw::LOG_UNIFORM);
    s.period_min = 20;
    s.hyperperiod_cap = 10;
    EXPECT_NE(Experiment::generateTaskSet(s, point(0.5), 1, 1, 10, g).find("hyperperiod_cap must be at least"),
              std::string::npos);
    // Two jobs per task and periods of 1 time unit: no task can hold its work.
    s = chains(2, PeriodLaw::AUTOMOTIVE, 2);
    s.period_unit = 1;
    Experiment::PointParams p = point(0.002);
    EXPECT_NE(Experiment::generateTaskSet(s, p, 1, 1, 10, g).find("less LO work than one time unit per job"),
              std::string::npos);
}

}  // namespace
