#include <gtest/gtest.h>

#include <cfloat>

#include "delta_load.h"
#include "fixtures.h"
#include "job.h"

using DeltaLoad::ENGINE_DEADLINE_PLAIN;
using DeltaLoad::ENGINE_DEADLINE_WIDENED;
using Fixtures::FAILED;
using Fixtures::instance;

namespace {

// The instance in its file form, lines separated by "|".
std::string text(JobInstance& ji) {
    std::string s;
    for (JobIter it = ji.begin(); it != ji.end(); ++it) s += it->toString() + "|";
    for (Arc& a : ji.getAllArcs()) s += a.toString() + "|";
    return s;
}

}  // namespace

TEST(DeltaInstance, EngineJobsAndDeadlineRules) {
    const Job lo3(0, 10, CRIT_LO, 3, 3);
    const Job hi25(0, 20, CRIT_HI, 2, 5);
    struct Case {
        Job job;
        int delta;
        DeltaLoad::EngineDeadlineRule rule;
        const char* expected;
    } cases[] = {
        {lo3, 2, ENGINE_DEADLINE_PLAIN, "0 10 1 3 3|0 7 1 2 2|( J2 J1 )|"},
        {lo3, 2, ENGINE_DEADLINE_WIDENED, "0 10 1 3 3|0 7 1 2 2|( J2 J1 )|"},
        {lo3, 8, ENGINE_DEADLINE_WIDENED, "0 10 1 3 3|0 8 1 8 8|( J2 J1 )|"},
        // The HI budget sets a HI job's engine deadline; the engine job is HI with delta as both budgets.
        {hi25, 1, ENGINE_DEADLINE_PLAIN, "0 20 2 2 5|0 15 2 1 1|( J2 J1 )|"},
        {hi25, 15, ENGINE_DEADLINE_PLAIN, "0 20 2 2 5|0 15 2 15 15|( J2 J1 )|"},
        {hi25, 15, ENGINE_DEADLINE_WIDENED, "0 20 2 2 5|0 15 2 15 15|( J2 J1 )|"},
        {Job(4, 20, CRIT_HI, 2, 5), 13, ENGINE_DEADLINE_WIDENED, "4 20 2 2 5|4 17 2 13 13|( J2 J1 )|"},
    };
    for (const Case& c : cases) {
        std::set<int> ids;
        JobInstance d = DeltaLoad::generateDeltaInstance(instance({c.job}), c.delta, ids, c.rule);
        EXPECT_EQ(text(d), c.expected) << c.delta;
        EXPECT_EQ(ids, std::set<int>({1}));
    }
    std::set<int> ids;
    EXPECT_EXIT(DeltaLoad::generateDeltaInstance(instance({lo3}), 8, ids), testing::ExitedWithCode(FAILED),
                "Assertion `density_lo <=1' failed");
    DeltaLoad::generateDeltaInstance(instance({lo3}), 7, ids);  // the engine job fills its window exactly
    EXPECT_EXIT(DeltaLoad::generateDeltaInstance(instance({Job(0, 10, CRIT_LO, 10, 10)}), 1, ids),
                testing::ExitedWithCode(FAILED), "Assertion `deadline>arrival' failed");
    EXPECT_EXIT(DeltaLoad::generateDeltaInstance(instance({lo3}), 0, ids, ENGINE_DEADLINE_WIDENED),
                testing::ExitedWithCode(FAILED), "Assertion `lo_wcet>0' failed");
    // An engine time beyond the int range past the arrival cannot fit its window.
    EXPECT_EXIT(DeltaLoad::generateDeltaInstance(instance({Job(1, 10, CRIT_LO, 3, 3)}), 2147483647, ids,
                                                 ENGINE_DEADLINE_WIDENED),
                testing::ExitedWithCode(FAILED), "Assertion `density_lo <=1' failed");
}

TEST(DeltaInstance, ArcsLeadIntoEngineJobs) {
    // J1 HI -> J2 HI -> J3 LO.
    JobInstance ji = instance({Job(0, 30, CRIT_HI, 2, 4), Job(0, 30, CRIT_HI, 2, 4), Job(0, 30, CRIT_LO, 2, 2)},
                              {Arc(1, 2), Arc(0, 1)});
    std::set<int> ids{7};
    JobInstance d = DeltaLoad::generateDeltaInstance(ji, 1, ids);
    EXPECT_EQ(ids, std::set<int>({3, 4, 5, 7}));  // what the set held stays
    std::string arcs;
    for (Arc& a : d.getAllArcs()) arcs += a.toString();
    EXPECT_EQ(arcs, "( J1 J5 )( J2 J6 )( J4 J1 )( J5 J2 )( J6 J3 )");
    EXPECT_EQ(d.getTransitiveSuccessors(0, CRIT_LO), Util::Set<int>({1, 2, 4, 5}));
    // HI level: the engine arcs of HI jobs and the arc between two HI jobs.
    EXPECT_EQ(d.getTransitiveSuccessors(0, CRIT_HI), Util::Set<int>({1, 4}));
    EXPECT_TRUE(d.getPredecessors(5, CRIT_HI).empty());
    EXPECT_EQ(text(ji), "0 30 2 2 4|0 30 2 2 4|0 30 1 2 2|( J1 J2 )|( J2 J3 )|");

    std::set<int> kept{2};
    JobInstance empty = DeltaLoad::generateDeltaInstance(JobInstance(), 3, kept);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(kept, std::set<int>({2}));
}

TEST(DeltaLoad, Loads) {
    JobInstance one = instance({Job(0, 10, CRIT_LO, 3, 3)});
    struct Case {
        int crit;
        bool mixed;
        int delta;
        double total;
        double engine;
    } cases[] = {
        {CRIT_LO, false, 2, 0.5, 2.0 / 7},
        {CRIT_HI, false, 2, 0, 0},
        {CRIT_LO, true, 2, 0.5, 2.0 / 7},
        // Widened engine window 0..8: the job is left too little room.
        {CRIT_LO, false, 8, DBL_MAX, DBL_MAX},
        {CRIT_HI, false, 8, 0, 0},
    };
    for (const Case& c : cases) {
        double engine = -1;
        EXPECT_EQ(DeltaLoad::getDeltaLoad(one, c.crit, c.mixed, 1, c.delta, &engine), c.total) << c.delta;
        EXPECT_EQ(engine, c.engine) << c.delta;
        EXPECT_EQ(DeltaLoad::getDeltaLoad(one, c.crit, c.mixed, 1, c.delta, nullptr), c.total) << c.delta;
    }
    // Two processors: the window 0..7 holds the engine job alone, (2 x 2) / (7 x 1).
    EXPECT_EQ(DeltaLoad::getDeltaLoad(one, CRIT_LO, false, 2, 2, nullptr), 4.0 / 7);
    // The plain rule is available to the measure as well.
    EXPECT_EXIT(DeltaLoad::getDeltaLoad(one, CRIT_LO, false, 1, 8, nullptr, ENGINE_DEADLINE_PLAIN),
                testing::ExitedWithCode(FAILED), "density_lo <=1");
}
