// The reference executive at a coarse unit (5 ms): what it dispatches, the
// switch to the HI* table, drops and stops, checked on its record and by the
// independent run check. Timing is not asserted (a loaded machine is late);
// only order, exclusivity and the switch rules are.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "executive/executive.h"
#include "executive/run_file.h"
#include "io/files.h"
#include "temp_dir.h"
#include "timetable/export.h"
#include "timetable/run_check.h"
#include "timetable/table_json.h"

using Executive::JobStatus;

namespace {

// Five jobs on two processors, delta 1; J1 -> J3, J2 -> J3, J3 -> J4, J1 -> J5.
// export gives
//   LO:  J1 engine [0,1) p0 [1,4)    J2 engine [1,2) p1 [2,4)    J3 engine [4,5) p0 [5,9)
//        J5 engine [5,6) p1 [6,8)    J4 engine [9,10) p0 [10,13)
//   HI*: J1 engine [1,2) p0 [2,8)    J3 engine [8,9) p0 [9,16)   J5 engine [9,10) p1 [10,14)
const char* const MIXED =
    "0 30 2 3 6\n"
    "0 30 1 2 2\n"
    "2 40 2 4 7\n"
    "5 50 1 3 3\n"
    "0 60 2 2 4\n"
    "( J1 J3 )\n( J2 J3 )\n( J3 J4 )\n( J1 J5 )\n";

const std::int64_t UNIT = 5000000;  // 5 ms

struct Case {
    TempDir dir;
    std::string instance, table, run;

    Case(const std::string& text, int processors) {
        instance = dir.file("instance.txt");
        table = dir.file("table.json");
        run = dir.file("run.json");
        std::ofstream(instance) << text;
        Timetable::ExportResult r = Timetable::exportTables(instance, 1, processors, "test");
        EXPECT_EQ(r.status, Timetable::ExportStatus::EXPORTED);
        IO::writeFileAtomic(table, Timetable::toJson(r.tables));
    }

    Executive::RunResult execute(const std::vector<std::string>& overruns, int cycles = 1,
                                 const std::atomic<bool>* stop = nullptr) {
        Executive::Options o;
        o.unitNs = UNIT;
        o.cycles = cycles;
        o.realtime = false;  // the test machine is shared
        o.stop = stop;
        Executive::RunResult r = Executive::runFiles(instance, table, o, overruns, "test");
        EXPECT_EQ(r.status, Executive::RunStatus::RAN) << r.error;
        if (r.status == Executive::RunStatus::RAN) {
            std::string text;
            Executive::writeRunJson(r.file, r.tables, [&](const std::string& piece) { text += piece; });
            IO::writeFileAtomic(run, text);
        }
        return r;
    }

    Timetable::RunCheckResult check() { return Timetable::checkRunFiles(instance, table, run); }
};

std::string violations(const Timetable::RunCheckResult& r) {
    std::string s;
    for (const Timetable::Violation& v : r.violations) s += Timetable::formatViolation(v) + "\n";
    return s;
}

// The jobs in the order they took the engine.
std::vector<int> engineOrder(const Executive::Cycle& c) {
    std::vector<const Executive::JobRecord*> ran;
    for (const auto& j : c.jobs)
        if (j.engine.ran) ran.push_back(&j);
    std::sort(ran.begin(), ran.end(), [](auto* a, auto* b) { return a->engine.start < b->engine.start; });
    std::vector<int> order;
    for (auto* j : ran) order.push_back(j->id);
    return order;
}

TEST(Executive, RunsTheLoTableInItsOrderAndTheRunChecks) {
    Case c(MIXED, 2);
    Executive::RunResult r = c.execute({}, 2);
    const Executive::Run& run = r.file.run;
    ASSERT_EQ(run.cycles.size(), 2u);
    EXPECT_FALSE(run.interrupted);
    EXPECT_EQ(run.horizon, 60);
    for (const Executive::Cycle& cy : run.cycles) {
        EXPECT_FALSE(cy.modeSwitch.taken);
        EXPECT_TRUE(cy.overlaps.empty());
        EXPECT_EQ(engineOrder(cy), (std::vector<int>{0, 1, 2, 4, 3}));
        for (const Executive::JobRecord& j : cy.jobs) {
            EXPECT_EQ(j.status, JobStatus::COMPLETED) << "J" << j.id + 1;
            EXPECT_EQ(j.table, Timetable::LO_TABLE);
            EXPECT_EQ(j.executed, r.tables.jobs[j.id].lo_budget);
            EXPECT_EQ(j.processor.thread, j.plannedProcessor.processor);
            // Never before the table, never on the processor before leaving the engine.
            EXPECT_GE(j.engine.start, j.plannedEngine.start * UNIT);
            EXPECT_GE(j.processor.start, j.engine.end);
        }
    }
    EXPECT_GE(run.cycles[1].start, 60 * UNIT);
    Timetable::RunCheckResult k = c.check();
    ASSERT_EQ(k.status, Timetable::RunCheckStatus::CHECKED) << k.error;
    EXPECT_TRUE(k.violations.empty()) << violations(k);
    EXPECT_EQ(k.completed, 10);
    EXPECT_EQ(k.lateness.count, 20u);
}

TEST(Executive, AnOverrunSwitchesToTheHiStarTable) {
    Case c(MIXED, 2);
    Executive::RunResult r = c.execute({"J1=3"});
    const Executive::Cycle& cy = r.file.run.cycles.at(0);
    ASSERT_TRUE(cy.modeSwitch.taken);
    EXPECT_EQ(cy.modeSwitch.job, 0);
    const auto& j = cy.jobs;
    // Detected once J1 has run its LO budget: after its start, before its end.
    EXPECT_GT(cy.modeSwitch.at, j[0].processor.start);
    EXPECT_LT(cy.modeSwitch.at, j[0].processor.end);
    EXPECT_EQ(j[0].executed, 6);
    EXPECT_EQ(j[0].table, Timetable::LO_TABLE);  // it entered the engine in LO behaviour
    // J2 (LO) ends in the plan when J1's overrun is found: on a late machine it may be dropped.
    EXPECT_TRUE(j[1].status == JobStatus::COMPLETED || j[1].status == JobStatus::DROPPED);
    EXPECT_EQ(j[3].status, JobStatus::DROPPED);    // J4 (LO) had not begun
    EXPECT_FALSE(j[3].engine.ran);
    for (int hi : {2, 4}) {  // J3 and J5 follow the HI* table
        EXPECT_EQ(j[hi].status, JobStatus::COMPLETED);
        EXPECT_EQ(j[hi].table, Timetable::HI_TABLE);
        EXPECT_EQ(j[hi].plannedEngine.start, hi == 2 ? 8 : 9);
        EXPECT_GE(j[hi].engine.start, j[hi].plannedEngine.start * UNIT);
        EXPECT_GE(j[hi].engine.start, cy.modeSwitch.at);
    }
    EXPECT_EQ(engineOrder(cy), (std::vector<int>{0, 1, 2, 4}));
    Timetable::RunCheckResult k = c.check();
    ASSERT_EQ(k.status, Timetable::RunCheckStatus::CHECKED) << k.error;
    EXPECT_TRUE(k.violations.empty()) << violations(k);
    EXPECT_EQ(k.switches, 1);
    EXPECT_EQ(k.dropped, j[1].status == JobStatus::DROPPED ? 2 : 1);
}

TEST(Executive, ALoJobRunningAtTheSwitchIsStopped) {
    // J1 (HI) p0 [1,7), J2 (LO, 12 units) p1 [2,14): J1's overrun is detected
    // at 7, with J2 running for 5 units (25 ms) by then, so that a loaded
    // machine still starts it before the switch.
    Case c("0 60 2 6 12\n0 60 1 12 12\n", 2);
    Executive::RunResult r = c.execute({"J1=4"});
    const Executive::Cycle& cy = r.file.run.cycles.at(0);
    ASSERT_TRUE(cy.modeSwitch.taken);
    const Executive::JobRecord& lo = cy.jobs[1];
    EXPECT_EQ(lo.status, JobStatus::DROPPED);
    EXPECT_TRUE(lo.processor.ran);
    EXPECT_LT(lo.executed, 12);
    EXPECT_GE(lo.processor.end, cy.modeSwitch.at);
    Timetable::RunCheckResult k = c.check();
    EXPECT_TRUE(k.violations.empty()) << violations(k);
}

TEST(Executive, AnEngineHoldRunsOnAnIdleProcessorWhenItsOwnIsBusy) {
    // J1 p0 [1,4); J2 arrives at 3: engine [3,4) while p0 still runs J1, then p0 [4,6).
    Case c("0 40 2 3 3\n3 40 2 2 2\n", 2);
    Executive::RunResult r = c.execute({});
    const Executive::JobRecord& j2 = r.file.run.cycles.at(0).jobs[1];
    EXPECT_EQ(j2.plannedProcessor.processor, 0);
    EXPECT_EQ(j2.engine.thread, 1);
    EXPECT_EQ(j2.processor.thread, 0);
    EXPECT_TRUE(c.check().violations.empty());
}

TEST(Executive, AStopEndsTheRunWithWhatWasRecorded) {
    Case c(MIXED, 2);
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop.store(true);
    });
    auto t0 = std::chrono::steady_clock::now();
    Executive::RunResult r = c.execute({}, 1000, &stop);  // 300 s if not stopped
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(r.file.run.interrupted);
    EXPECT_LT(r.file.run.cycles.size(), 1000u);
    Timetable::RunCheckResult k = c.check();
    ASSERT_EQ(k.status, Timetable::RunCheckStatus::CHECKED) << k.error;
    EXPECT_TRUE(k.interrupted);
    EXPECT_TRUE(k.violations.empty()) << violations(k);
}

TEST(Executive, RefusesOverrunsThatCannotBeAndTablesThatDoNotVerify) {
    Case c(MIXED, 2);
    struct Bad {
        std::vector<std::string> overruns;
        const char* said;
    };
    const Bad bad[] = {
        {{"J2=1"}, "LO job"},          // only HI jobs overrun
        {{"J1=4"}, "1..3"},            // beyond the HI budget
        {{"J1=0"}, "1..3"},            // no overrun at all
        {{"J1=1", "1=2"}, "twice"},    // one job, two overruns
        {{"J9=1"}, "J1..J5"},          // not a job
        {{"J1"}, "JOB=EXTRA"},         // not the form
    };
    for (const Bad& b : bad) {
        Executive::Options o;
        Executive::RunResult r = Executive::runFiles(c.instance, c.table, o, b.overruns, "test");
        EXPECT_EQ(r.status, Executive::RunStatus::BAD_OVERRUN) << b.overruns[0];
        EXPECT_NE(r.error.find(b.said), std::string::npos) << r.error;
    }
    // An edited instance: the table no longer belongs to it, nothing runs.
    std::ofstream(c.instance, std::ios::app) << "( J2 J5 )\n";
    Executive::RunResult r = Executive::runFiles(c.instance, c.table, Executive::Options(), {}, "test");
    EXPECT_EQ(r.status, Executive::RunStatus::INVALID_TABLE);
    EXPECT_FALSE(r.violations.empty());
}

// The run check finds each fault put into a sound run's record.
TEST(RunCheck, FindsFaultsInARunRecord) {
    Case c(MIXED, 2);
    c.execute({"J1=3"});
    std::string sound;
    {
        std::ifstream in(c.run);
        sound.assign(std::istreambuf_iterator<char>(in), {});
    }
    using Json = nlohmann::json;
    struct Fault {
        const char* what;
        std::function<void(Json&)> put;
        const char* rule;
    };
    auto job = [](Json& d, int id) -> Json& { return d["cycles"][0]["jobs"][id]; };
    const Fault faults[] = {
        {"two engine holds at once",
         [&](Json& d) {
             Json& j3 = job(d, 2)["engine"];
             j3["start_ns"] = job(d, 0)["engine"]["start_ns"];
         },
         "engine-overlap"},
        {"J3 before its predecessor J1 finished",
         [&](Json& d) {
             std::int64_t end = job(d, 0)["processor"]["end_ns"];
             job(d, 2)["engine"]["start_ns"] = end - 2;
             job(d, 2)["engine"]["end_ns"] = end - 1;
         },
         "precedence"},
        {"J2 on its processor before its table start",
         [&](Json& d) { job(d, 1)["processor"]["start_ns"] = 0; }, "table"},
        {"J5 on the wrong processor", [&](Json& d) { job(d, 4)["processor"]["processor"] = 0; }, "table"},
        {"the claim met another holder",
         [&](Json& d) { d["cycles"][0]["overlaps"].push_back({{"job", 2}, {"holder", 0}, {"at_ns", 1}}); }, "claim"},
        {"no switch though J1 overran", [&](Json& d) { d["cycles"][0]["switch"] = nullptr; }, "switch"},
        {"the switch at a job without an overrun",
         [&](Json& d) { d["cycles"][0]["switch"]["job"] = 4; }, "switch"},
        {"J5 executed less than its demand", [&](Json& d) { job(d, 4)["executed"] = 1; }, "budget"},
        {"an overrun beyond the HI budget", [&](Json& d) { d["overruns"][0]["extra"] = 9; }, "budget"},
        {"J4 (LO) runs after the switch",
         [&](Json& d) {
             std::int64_t at = d["cycles"][0]["switch"]["at_ns"];
             job(d, 3)["status"] = "completed";
             job(d, 3)["executed"] = 3;
             job(d, 3)["engine"] = {{"thread", 0}, {"cpu", 0}, {"slept", true}, {"wake_ns", at + 1}, {"start_ns", at + 1},
                                    {"end_ns", at + 2}};
         },
         "hi-rules"},
        {"a HI job dropped", [&](Json& d) { job(d, 4)["status"] = "dropped"; }, "hi-rules"},
        {"J3 never ran in a run not interrupted",
         [&](Json& d) {
             job(d, 2)["status"] = "not-run";
             job(d, 2)["engine"] = nullptr;
             job(d, 2)["processor"] = nullptr;
         },
         "complete"},
        {"another instance", [&](Json& d) { d["instance"]["hash"] = "fnv1a64:0000000000000000"; }, "run-file"},
    };
    ASSERT_TRUE(c.check().violations.empty()) << violations(c.check());
    for (const Fault& f : faults) {
        Json d = Json::parse(sound);
        f.put(d);
        IO::writeFileAtomic(c.run, d.dump());
        Timetable::RunCheckResult k = c.check();
        ASSERT_EQ(k.status, Timetable::RunCheckStatus::CHECKED) << f.what << ": " << k.error;
        bool found = std::any_of(k.violations.begin(), k.violations.end(),
                                 [&](const Timetable::Violation& v) { return v.rule == f.rule; });
        EXPECT_TRUE(found) << f.what << ": expected rule " << f.rule << ", found:\n" << violations(k);
    }
    // A record that is not one: named by its field.
    Json d = Json::parse(sound);
    d["cycles"][0]["jobs"][1].erase("executed");
    IO::writeFileAtomic(c.run, d.dump());
    Timetable::RunCheckResult k = c.check();
    EXPECT_EQ(k.status, Timetable::RunCheckStatus::MALFORMED_RUN);
    EXPECT_NE(k.error.find("/cycles/0/jobs/1"), std::string::npos) << k.error;
}

TEST(RunCheck, FiguresAreMedianNearestRankPercentileAndMaximum) {
    std::vector<std::int64_t> v;
    for (int i = 1; i <= 200; ++i) v.push_back(i);
    Timetable::Figures f = Timetable::figuresOf(v);
    EXPECT_EQ(f.count, 200u);
    EXPECT_DOUBLE_EQ(f.median, 100.5);
    EXPECT_DOUBLE_EQ(f.p99, 198);
    EXPECT_DOUBLE_EQ(f.max, 200);
    EXPECT_EQ(Timetable::figuresOf({}).count, 0u);
}

}  // namespace
