// The fast paths against the plain ones on random instances of every shape
// of the experiment generator: closures built in bulk, kept by single insertions and
// computed by brute force; arcs inserted as a batch or one by one (also when
// a check fails); the delta instance and its loads; the deciding scenario of
// the mixed-criticality check with shared scenarios (and their shared ends)
// on one and on several threads against the sequential scenarios, also when a
// check fails inside HI scenarios; the same on the benchmarks' stress
// families (releases in periods, loaded, tight windows, mostly HI, long
// chains, overlapping windows, the generator's shapes at high utilisation).
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "delta_load.h"
#include "families.h"
#include "fixtures.h"
#include "generated_instances.h"
#include "overrun_scenario.h"
#include "sched_all.h"

namespace {

using Experiment::ShapeKind;

const std::vector<ShapeKind>& SHAPES = Experiment::allShapeKinds();

// Small instances of a shape: a few hundred jobs at most.
JobInstance small(ShapeKind shape, unsigned seed) {
    return lightInstance(shape, shape == ShapeKind::LAYERED ? 300 : 120, seed);
}

JobInstance jobsOnly(JobInstance& ji) {
    JobInstance copy;
    for (JobIter it = ji.begin(); it != ji.end(); ++it) copy.insert(*it);
    return copy;
}

// Reachability by a walk from every job over the arcs of a level.
std::vector<Util::Set<int>> reachable(JobInstance& ji, int crit) {
    int n = ji.size();
    std::vector<Util::Set<int>> reach(n);
    for (int i = 0; i < n; ++i) {
        std::vector<int> stack(ji.getSuccessors(i, crit).begin(), ji.getSuccessors(i, crit).end());
        while (!stack.empty()) {
            int v = stack.back();
            stack.pop_back();
            if (!reach[i].insert(v).second) continue;
            for (int s : ji.getSuccessors(v, crit)) stack.push_back(s);
        }
    }
    return reach;
}

void expectSameGraph(JobInstance& expected, JobInstance& actual, const std::string& what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (int lvl = CRIT_LO; lvl <= CRIT_HI; ++lvl) {
        std::vector<Util::Set<int>> reach = reachable(expected, lvl);
        const JobInstance::IdLists& flat = actual.successorLists(lvl);
        const JobInstance::IdLists& flatPred = actual.predecessorLists(lvl);
        for (int i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(expected.getSuccessors(i, lvl), actual.getSuccessors(i, lvl)) << what << " job " << i;
            ASSERT_EQ(expected.getPredecessors(i, lvl), actual.getPredecessors(i, lvl)) << what << " job " << i;
            ASSERT_EQ(Util::Set<int>(flat.begin(i), flat.end(i)), actual.getSuccessors(i, lvl)) << what;
            ASSERT_EQ(Util::Set<int>(flatPred.begin(i), flatPred.end(i)), actual.getPredecessors(i, lvl)) << what;
            ASSERT_EQ(actual.getTransitiveSuccessors(i, lvl), reach[i]) << what << " job " << i << " level " << lvl;
            for (int s : reach[i])
                ASSERT_TRUE(actual.getTransitivePredecessors(s, lvl).contains(i)) << what << " " << i << "->" << s;
        }
        std::size_t predMembers = 0, succMembers = 0;
        for (int i = 0; i < expected.size(); ++i) {
            predMembers += actual.getTransitivePredecessors(i, lvl).size();
            succMembers += reach[i].size();
        }
        ASSERT_EQ(predMembers, succMembers) << what;
    }
}

}  // namespace

// Three ways to the same graph: a batch, then closures in bulk; closures
// first, then single insertions in random order keeping them; single
// insertions before the closures are asked for. Copies share the graph until
// one of them changes, and then differ.
TEST(FastPaths, ClosuresOfEveryShape) {
    for (ShapeKind shape : SHAPES) {
        for (unsigned seed = 1; seed <= 2; ++seed) {
            JobInstance bulk = small(shape, seed);
            std::vector<Arc> arcs = bulk.getAllArcs();
            std::shuffle(arcs.begin(), arcs.end(), std::mt19937(seed));

            JobInstance kept = jobsOnly(bulk);
            kept.getTransitiveSuccessors(0, CRIT_LO);
            kept.getTransitiveSuccessors(0, CRIT_HI);
            for (const Arc& a : arcs) kept.insert(a);

            JobInstance single = jobsOnly(bulk);
            for (const Arc& a : arcs) single.insert(a);

            std::string what = Experiment::shapeName(shape) + " seed " + std::to_string(seed);
            expectSameGraph(bulk, bulk, what + " bulk");
            expectSameGraph(bulk, kept, what + " kept");
            expectSameGraph(bulk, single, what + " single");

            JobInstance copy(single);
            // Two unordered jobs: an arc between them closes no cycle.
            int from = single.size() - 1, target = 0;
            auto ordered = [&](int a, int b) {
                return a == b || single.getTransitiveSuccessors(a, CRIT_LO).contains(b) ||
                       single.getTransitiveSuccessors(b, CRIT_LO).contains(a);
            };
            while (from > 0 && ordered(from, target))
                if (++target == from) {
                    --from;
                    target = 0;
                }
            ASSERT_GT(from, 0) << what;
            single.insert(Arc(from, target));
            EXPECT_TRUE(single.getTransitiveSuccessors(from, CRIT_LO).contains(target)) << what;
            EXPECT_FALSE(copy.getTransitiveSuccessors(from, CRIT_LO).contains(target)) << what;
            EXPECT_FALSE(copy.getPredecessors(target, CRIT_LO).contains(from)) << what;
        }
    }
}

// The ordered sets are made on their first request and kept in step with the
// arcs after it: asked for before any arc, then a shuffled batch holding
// repeated arcs, then single insertions (asked for again after a copy took
// the graph); the copy keeps the arcs it was made with.
TEST(FastPaths, OrderedSetsAskedForEarlyStayInStep) {
    for (ShapeKind shape : SHAPES) {
        JobInstance bulk = small(shape, 4);
        std::vector<Arc> arcs = bulk.getAllArcs();
        std::shuffle(arcs.begin(), arcs.end(), std::mt19937(4));
        std::size_t half = arcs.size() / 2;
        std::vector<Arc> firstHalf(arcs.begin(), arcs.begin() + half);
        std::vector<Arc> batch = firstHalf;
        batch.insert(batch.end(), arcs.begin(), arcs.begin() + half / 3);

        auto askForSets = [](JobInstance& ji) {
            for (int lvl : {CRIT_LO, CRIT_HI}) {
                ji.getSuccessors(0, lvl);
                ji.getPredecessors(0, lvl);
            }
        };
        JobInstance early = jobsOnly(bulk);
        askForSets(early);
        early.insertArcs(batch);
        JobInstance halfway(early);
        early.insert(arcs[half]);
        askForSets(early);
        for (std::size_t k = half + 1; k < arcs.size(); ++k) early.insert(arcs[k]);

        std::string what = Experiment::shapeName(shape);
        expectSameGraph(bulk, early, what + " early");
        JobInstance expectedHalf = jobsOnly(bulk);
        expectedHalf.insertArcs(firstHalf);
        expectSameGraph(expectedHalf, halfway, what + " copy");
    }
}

// A batch fails where single insertions fail: the same report for the same
// first bad arc, whether it closes a cycle (also one made of several arcs of
// the batch) or names a job out of range, and whichever comes first.
TEST(FastPaths, BatchFailsAtTheSameArc) {
    struct Case {
        const char* what;
        std::vector<Arc> arcs;
        const char* condition;  // nullptr: no failure
    } cases[] = {
        {"acyclic", {Arc(0, 1), Arc(1, 2), Arc(0, 2), Arc(3, 4)}, nullptr},
        {"two-arc cycle", {Arc(0, 1), Arc(1, 0), Arc(2, 3)}, "Cyclic path in task graph!"},
        {"long cycle, then a bad id", {Arc(0, 1), Arc(1, 2), Arc(2, 3), Arc(3, 0), Arc(0, 9)}, "Cyclic path"},
        {"bad id before the cycle", {Arc(0, 1), Arc(1, 7), Arc(1, 0)}, "to_id >=0 && to_id < numJobs()"},
        {"self-loop", {Arc(2, 2)}, "Cyclic path"},
        {"negative source", {Arc(0, 1), Arc(-1, 2)}, "from_id >=0 && from_id < numJobs()"},
    };
    std::vector<Job> jobs(5, Job(0, 100, CRIT_HI, 1, 2));
    for (const Case& c : cases) {
        std::string single, batch;
        JobInstance one = Fixtures::instance(jobs);
        JobInstance all = Fixtures::instance(jobs);
        {
            Check::ThrowOnFailure throwing;
            try {
                for (const Arc& a : c.arcs) one.insert(a);
            } catch (const Check::Failure& f) {
                single = f.what();
            }
            try {
                all.insertArcs(c.arcs);
            } catch (const Check::Failure& f) {
                batch = f.what();
            }
        }
        EXPECT_EQ(batch, single) << c.what;
        if (c.condition) {
            EXPECT_NE(single.find(c.condition), std::string::npos) << c.what << ": " << single;
            EXPECT_NE(single.find("JobInstance::insert(Arc)"), std::string::npos) << single;
        } else {
            EXPECT_TRUE(single.empty()) << single;
            expectSameGraph(one, all, c.what);
        }
    }
}

// The delta instance goes in as one batch; it equals the one built arc by arc
// in the order of the plain construction, and so do its loads.
TEST(FastPaths, DeltaInstanceAndLoads) {
    for (ShapeKind shape : SHAPES) {
        JobInstance ji = small(shape, 3);
        for (int delta : {1, 2}) {
            std::set<int> ids;
            JobInstance fast = DeltaLoad::generateDeltaInstance(ji, delta, ids, DeltaLoad::ENGINE_DEADLINE_WIDENED);

            int n = ji.size();
            JobInstance plain;
            for (int i = 0; i < n; ++i) plain.insert(*ji.at(i));
            std::set<int> plainIds;
            for (int i = 0; i < n; ++i) {
                Job* job = ji.at(i);
                int latest = job->deadline - job->getWCET(job->criticality);
                plain.insert(Job(job->arrival, std::max(latest, job->arrival + delta), job->criticality, delta, delta));
                plainIds.insert(n + i);
                plain.insert(Arc(n + i, i));
            }
            for (const Arc& a : ji.getAllArcs()) plain.insert(Arc(a.from_id, a.to_id + n));

            std::string what = Experiment::shapeName(shape) + " delta " + std::to_string(delta);
            ASSERT_EQ(ids, plainIds) << what;
            expectSameGraph(plain, fast, what);
            double engineFast = 0;
            for (int crit : {CRIT_LO, CRIT_HI}) {
                EXPECT_EQ(DeltaLoad::getDeltaInstanceLoad(fast, ids, crit, false, 1, &engineFast),
                          plain.getStress(crit, false, 1, nullptr))
                    << what;
                EXPECT_EQ(engineFast, plain.getStress(crit, false, 1, &plainIds)) << what;
            }
            EXPECT_EQ(DeltaLoad::getDeltaLoad(ji, CRIT_LO, true, 2, delta, &engineFast),
                      plain.getStress(CRIT_LO, true, 2, nullptr))
                << what;
            EXPECT_EQ(engineFast, plain.getStress(CRIT_LO, true, 1, &plainIds)) << what;
        }
    }
}

namespace {

// The deciding scenario of the sequential evaluation and of the shared one on
// 1 and 3 threads, for 1, 2 and 4 processors; a failed check must be the same
// failure. Counts the outcomes of the sequential evaluation.
struct Outcomes {
    int lo = 0, hi = 0, pass = 0, failed = 0;
};

std::string decide(JobInstance& ji, FixPrio::FPM* fpm, int np, Sched::ScenarioEvaluation how, unsigned threads) {
    Util::Set<int> all = ji.getAllJobIds();
    try {
        Check::ThrowOnFailure throwing;
        return std::to_string(Sched::firstFailingScenario(&ji, fpm, &all, &all, nullptr, np, how, threads));
    } catch (const Check::Failure& f) {
        return std::string("failed check: ") + f.what();
    }
}

void expectSameDecisions(JobInstance& ji, FixPrio::FPM* fpm, const std::string& what, Outcomes* outcomes) {
    for (int np : {1, 2, 4}) {
        std::string sequential = decide(ji, fpm, np, Sched::SCENARIOS_SEQUENTIAL, 1);
        for (unsigned threads : {1u, 3u})
            ASSERT_EQ(decide(ji, fpm, np, Sched::SCENARIOS_SHARED, threads), sequential)
                << what << " np " << np << " threads " << threads;
        if (sequential.rfind("failed check", 0) == 0)
            ++outcomes->failed;
        else if (std::stoi(sequential) == Sched::LO_SCENARIO)
            ++outcomes->lo;
        else if (std::stoi(sequential) == Sched::ALL_SCENARIOS_PASS)
            ++outcomes->pass;
        else
            ++outcomes->hi;
    }
}

}  // namespace

// Shared scenarios decide as the sequential ones, on one thread and on
// several: the same first failing scenario (LO, or which HI job), for the
// shapes' own windows (mostly schedulable, with idle time between levels, so
// that scenarios share their ends), for windows tightened at random so that
// some instances fail in LO behaviour, and for large HI budgets so that some
// fail in a HI scenario.
TEST(FastPaths, SharedScenariosDecideAsTheSequentialOnes) {
    Outcomes outcomes;
    unsigned long sharedBefore = FixPrio::sharedScenarioEnds();
    unsigned long provedBefore = FixPrio::provedScenarioEnds();
    for (ShapeKind shape : SHAPES) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            JobInstance ji = small(shape, seed);
            std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
            expectSameDecisions(ji, fpm.get(), Experiment::shapeName(shape) + " seed " + std::to_string(seed), &outcomes);

            std::mt19937 rng(seed * 7 + 1);
            double tighten = 0.02 + 0.05 * (rng() % 6);
            for (JobIter it = ji.begin(); it != ji.end(); ++it) {
                int window = std::max(it->hi_wcet, static_cast<int>((it->deadline - it->arrival) * tighten));
                it->deadline = it->arrival + window;
            }
            fpm.reset(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
            expectSameDecisions(ji, fpm.get(), Experiment::shapeName(shape) + " tightened seed " + std::to_string(seed),
                                &outcomes);

            // Large HI budgets in the shape's own windows: the LO run passes
            // and some overrun scenarios fail.
            JobInstance heavy = small(shape, seed);
            int percent = 5 + static_cast<int>(rng() % 40);
            for (JobIter it = heavy.begin(); it != heavy.end(); ++it)
                if (it->criticality == CRIT_HI && it->id % 4 == 1)
                    it->hi_wcet += (it->deadline - it->arrival - it->hi_wcet) * percent / 100;
            fpm.reset(Sched::EDF::sortPT_EDF_DS_HI(&heavy, true, true));
            expectSameDecisions(heavy, fpm.get(), Experiment::shapeName(shape) + " heavy seed " + std::to_string(seed),
                                &outcomes);

            // HI windows cut to about where the HI work left after a switch
            // ends: the bound that decides a scenario without simulating it
            // holds for some switches and not for others, and some scenarios
            // it does not decide miss a deadline.
            JobInstance near = small(shape, seed);
            double cut = 0.06 + 0.04 * (rng() % 5);
            for (JobIter it = near.begin(); it != near.end(); ++it)
                if (it->criticality == CRIT_HI)
                    it->deadline = it->arrival + std::max(it->hi_wcet, static_cast<int>((it->deadline - it->arrival) * cut));
            fpm.reset(Sched::EDF::sortPT_EDF_DS_HI(&near, true, true));
            expectSameDecisions(near, fpm.get(), Experiment::shapeName(shape) + " near seed " + std::to_string(seed),
                                &outcomes);
        }
    }
    // The cases must reach every kind of decision, and the sharing, to mean anything.
    EXPECT_GT(outcomes.lo, 0);
    EXPECT_GT(outcomes.hi, 0);
    EXPECT_GT(outcomes.pass, 0);
    EXPECT_GT(FixPrio::sharedScenarioEnds(), sharedBefore);
    EXPECT_GT(FixPrio::provedScenarioEnds(), provedBefore);
    std::cout << "decisions: " << outcomes.lo << " LO, " << outcomes.hi << " HI, " << outcomes.pass << " pass; "
              << FixPrio::sharedScenarioEnds() - sharedBefore << " shared ends, "
              << FixPrio::provedScenarioEnds() - provedBefore << " proved\n";
}

// The same on the stress families at a few hundred jobs: as generated (idle
// time only between releases, or hardly any), and with the HI windows cut so
// that some scenarios miss. Scenarios there switch in LO states that differ
// in many places (jobs arrived, running, LO jobs to drop), so their shared
// runs must start from exactly the state the sequential ones reach.
TEST(FastPaths, SharedScenariosOnStressFamilies) {
    std::vector<std::pair<std::string, JobInstance>> instances;
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
        for (const std::string& name : Families::names()) {
            JobInstance ji;
            ASSERT_TRUE(Families::byName(name, 300, seed, &ji)) << name;
            instances.emplace_back(name + " seed " + std::to_string(seed), ji);
        }
        for (ShapeKind shape : {ShapeKind::LAYERED, ShapeKind::CHAINS, ShapeKind::CHOLESKY, ShapeKind::WIDE})
            instances.emplace_back("high " + Experiment::shapeName(shape) + " seed " + std::to_string(seed),
                                   generatedInstance(Families::highPoint(shape, 300), seed));
    }
    Outcomes outcomes;
    unsigned long sharedBefore = FixPrio::sharedScenarioEnds();
    for (auto& named : instances) {
        JobInstance& ji = named.second;
        std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
        expectSameDecisions(ji, fpm.get(), named.first, &outcomes);
        for (JobIter it = ji.begin(); it != ji.end(); ++it)
            if (it->criticality == CRIT_HI && it->id % 5 == 2)
                it->deadline = it->arrival + std::max(it->hi_wcet, (it->deadline - it->arrival) / 8);
        fpm.reset(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
        expectSameDecisions(ji, fpm.get(), named.first + " cut", &outcomes);
    }
    EXPECT_GT(outcomes.lo, 0);
    EXPECT_GT(outcomes.hi, 0);
    EXPECT_GT(outcomes.pass, 0);
    EXPECT_GT(FixPrio::sharedScenarioEnds(), sharedBefore);
}

// The bound that decides a scenario without simulating it, at its edge: on
// one processor J1 -> J2 (both HI, budgets 2 and 4, arriving at 0). When J1
// overruns at 2, J2 ends at 8; when J2 overruns at 4, it ends at 6. J2's
// deadline 8 is met exactly and both scenarios are proved; at 7 the first
// scenario is not proved, and its run misses.
TEST(FastPaths, ProvedScenariosAtTheEdgeOfTheBound) {
    struct Case {
        int deadline;
        int decision;
        unsigned long proved;
    } cases[] = {{7, 0, 1}, {8, Sched::ALL_SCENARIOS_PASS, 2}, {9, Sched::ALL_SCENARIOS_PASS, 2}};
    for (const Case& c : cases) {
        JobInstance ji = Fixtures::instance({Job(0, 20, CRIT_HI, 2, 4), Job(0, c.deadline, CRIT_HI, 2, 4)}, {Arc(0, 1)});
        std::vector<int> table{0, 1};
        FixPrio::FPM fpm(&table, &table);
        EXPECT_EQ(decide(ji, &fpm, 1, Sched::SCENARIOS_SEQUENTIAL, 1), std::to_string(c.decision)) << c.deadline;
        unsigned long before = FixPrio::provedScenarioEnds();
        EXPECT_EQ(decide(ji, &fpm, 1, Sched::SCENARIOS_SHARED, 1), std::to_string(c.decision)) << c.deadline;
        EXPECT_EQ(FixPrio::provedScenarioEnds() - before, c.proved) << c.deadline;
    }
}

// A failed check inside HI scenarios: the HI table names a job the instance
// does not have, after all real ones, so the LO run passes and every HI
// scenario stops where its walk of the table first reaches it. Both
// evaluations report the same failure, the one ProgressOfJobs::at reports.
TEST(FastPaths, FailedCheckInsideHIScenarios) {
    std::vector<Job> jobs;
    std::vector<Arc> arcs;
    for (int i = 0; i < 12; ++i) {
        bool hi = i % 3 != 2;
        jobs.push_back(Job(10 * i, 10 * i + 40, hi ? CRIT_HI : CRIT_LO, 2, hi ? 4 : 2));
        if (i > 0) arcs.push_back(Arc(i - 1, i));
    }
    JobInstance ji = Fixtures::instance(jobs, arcs);
    std::vector<int> lo;
    for (int i = 0; i < 12; ++i) lo.push_back(i);
    std::vector<int> hi = lo;
    hi.push_back(ji.numJobs() + 3);
    FixPrio::FPM fpm(&lo, &hi);
    Outcomes outcomes;
    expectSameDecisions(ji, &fpm, "bad HI table", &outcomes);
    EXPECT_EQ(outcomes.failed, 3);
    std::string report = decide(ji, &fpm, 1, Sched::SCENARIOS_SHARED, 1);
    EXPECT_NE(report.find("src-lib/fix_prio.h:"), std::string::npos) << report;
    EXPECT_NE(report.find("id>=0 && (unsigned) id < size()"), std::string::npos) << report;
}

// A failed check handed on after a shared point: HI jobs arrive 20 apart,
// the job with the highest id first, with idle time between them; the HI
// table leaves out J6, which arrives last, so every HI scenario ends with J6
// never run and the final check failing. The first scenario to switch (J5's)
// goes through every idle point before it fails and records the failure
// there; each later one meets such a point and takes the failure over. The
// deciding scenario, J1's, is one of those, and reports what the sequential
// scenarios report.
TEST(FastPaths, FailureHandedOnAfterASharedPoint) {
    std::vector<Job> jobs;
    for (int i = 0; i < 5; ++i) jobs.push_back(Job(20 * (4 - i), 20 * (4 - i) + 15, CRIT_HI, 2, 4));
    jobs.push_back(Job(200, 260, CRIT_HI, 2, 4));
    JobInstance ji = Fixtures::instance(jobs);
    std::vector<int> lo{0, 1, 2, 3, 4, 5};
    std::vector<int> hi{0, 1, 2, 3, 4};
    FixPrio::FPM fpm(&lo, &hi);
    unsigned long sharedBefore = FixPrio::sharedScenarioEnds();
    Outcomes outcomes;
    expectSameDecisions(ji, &fpm, "HI table without J6", &outcomes);
    EXPECT_EQ(outcomes.failed, 3);
    EXPECT_GT(FixPrio::sharedScenarioEnds(), sharedBefore);
    std::string report = decide(ji, &fpm, 1, Sched::SCENARIOS_SHARED, 1);
    EXPECT_NE(report.find("checked job must be either dropped or terminated!"), std::string::npos) << report;
}

// Threads for the scenarios: the CPUs of the affinity mask, lowered (never
// raised) by a valid MCS_THREADS.
TEST(FastPaths, ScenarioThreadsFollowTheAffinityMask) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    unsigned cpus = static_cast<unsigned>(CPU_COUNT(&set));
    const char* saved = std::getenv("MCS_THREADS");
    std::string keep = saved ? saved : "";
    struct Case {
        const char* value;  // nullptr: unset
        unsigned expected;
    };
    const Case cases[] = {{nullptr, cpus}, {"1", 1}, {"0", cpus}, {"-2", cpus}, {"2x", cpus}, {"", cpus},
                          {"100000", cpus}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("MCS_THREADS", c.value, 1);
        else
            unsetenv("MCS_THREADS");
        EXPECT_EQ(Sched::scenarioThreads(), c.expected) << (c.value ? c.value : "(unset)");
    }
    if (saved)
        setenv("MCS_THREADS", keep.c_str(), 1);
    else
        unsetenv("MCS_THREADS");
}

// An interrupt test stops the check between scenarios, sequential or shared,
// on one thread or several, and leaves nothing behind: the same check without
// one decides as before. The innermost test holds, and one asked at a long
// interval is asked once.
TEST(FastPaths, InterruptTestStopsTheCheckBetweenScenarios) {
    JobInstance ji;
    std::string reference;
    for (std::uint64_t seed = 1; seed <= 20 && reference.empty(); ++seed) {
        ji = lightInstance(ShapeKind::LAYERED, 200, seed);
        std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
        std::string d = decide(ji, fpm.get(), 2, Sched::SCENARIOS_SEQUENTIAL, 1);
        if (d == std::to_string(Sched::ALL_SCENARIOS_PASS)) reference = d;
    }
    ASSERT_FALSE(reference.empty()) << "no instance passes every scenario";
    ASSERT_GT(ji.getJobIds(CRIT_HI).size(), 2u);
    std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
    Util::Set<int> all = ji.getAllJobIds();
    auto run = [&](Sched::ScenarioEvaluation how, unsigned threads) {
        return Sched::firstFailingScenario(&ji, fpm.get(), &all, &all, nullptr, 2, how, threads);
    };
    struct Way {
        Sched::ScenarioEvaluation how;
        unsigned threads;
    } ways[] = {{Sched::SCENARIOS_SEQUENTIAL, 1}, {Sched::SCENARIOS_SHARED, 1}, {Sched::SCENARIOS_SHARED, 3}};
    for (const Way& w : ways) {
        SCOPED_TRACE(std::to_string(w.how) + " on " + std::to_string(w.threads) + " threads");
        int asked = 0;
        {
            Sched::InterruptTest test([&] { return ++asked == 2; }, 0);
            EXPECT_THROW(run(w.how, w.threads), Sched::Interrupted);
        }
        EXPECT_EQ(asked, 2);  // asked again after a no, never after the yes
        EXPECT_EQ(std::to_string(run(w.how, w.threads)), reference);
        {
            Sched::InterruptTest outer([] { return true; }, 0);
            int inner_asked = 0;
            Sched::InterruptTest inner([&] { return ++inner_asked, false; }, 0);
            EXPECT_EQ(std::to_string(run(w.how, w.threads)), reference);
            EXPECT_GT(inner_asked, 0);
        }
        int rare = 0;
        {
            Sched::InterruptTest test([&] { return ++rare, false; }, 1000000);
            EXPECT_EQ(std::to_string(run(w.how, w.threads)), reference);
        }
        EXPECT_EQ(rare, 1);
    }
}
