/*
 * Checks what VeskMapper keeps of a schedule and what it derives from it. Intervals go in through
 * record() as half-open times with processor -1 for the engine, and come back as printed text,
 * execution-time queries, bounds, a plotter map and chart rows. The engine order is a second list,
 * filled by addJobToEngine and independent of the intervals. Calls use ids from 0 while the
 * printed text adds 1, so the engine prints as p0 and job 0 as Job 1. Expected texts are compared
 * character by character.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ganttChart.h"
#include "vesk_mapper.h"

namespace {

struct Interval {
    int job, proc, start, end;
};

// The calls are made in list order, and that order matters: whether an interval is merged depends
// on what the job already holds.
void record(VeskMapper& m, const std::vector<Interval>& intervals) {
    for (const Interval& x : intervals) m.mapJobToProcessor(x.job, x.proc, x.start, x.end);
}

// gtest allows one stdout capture at a time, so this must not be called while another capture is
// open.
std::string mappingText(const VeskMapper& m) {
    testing::internal::CaptureStdout();
    m.printMapping();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// An interval starting where a stored one of the same job and processor ends extends it; one with
// the same start replaces its end. Merging does not cascade: after [0, 2) and [4, 6), adding [2,
// 4) gives [0, 4) and leaves [4, 6) separate, although the two now touch.
TEST(VeskMapper, RecordingMergesTouchingIntervals) {
    struct Case {
        const char* what;
        std::vector<Interval> calls;
        const char* mapping;
    } cases[] = {
        {"continued on the same processor", {{1, 0, 2, 5}, {1, 0, 5, 8}}, "Job 2: {p1 : [2 - 8) ; }\n"},
        {"then another processor", {{1, 0, 2, 5}, {1, 0, 5, 8}, {1, 1, 8, 9}}, "Job 2: {p1 : [2 - 8) ; p2 : [8 - 9) ; }\n"},
        {"same start replaces the end, also shorter", {{1, 0, 2, 5}, {1, 0, 2, 3}}, "Job 2: {p1 : [2 - 3) ; }\n"},
        {"engine then processor", {{1, -1, 0, 3}, {1, 0, 3, 7}}, "Job 2: {p0 : [0 - 3) ; p1 : [3 - 7) ; }\n"},
        {"gap on one processor", {{0, 0, 0, 2}, {0, 0, 4, 6}}, "Job 1: {p1 : [0 - 2) ; p1 : [4 - 6) ; }\n"},
        {"only the first match grows", {{0, 0, 0, 2}, {0, 0, 4, 6}, {0, 0, 2, 4}}, "Job 1: {p1 : [0 - 4) ; p1 : [4 - 6) ; }\n"},
        {"jobs print in ascending id",
         {{2, 1, 5, 6}, {0, -1, 0, 1}},
         "Job 1: {p0 : [0 - 1) ; }\nJob 3: {p2 : [5 - 6) ; }\n"},
        {"a negative id is recorded too, first", {{1, 0, 2, 5}, {-3, 0, 1, 2}, {-3, 0, 2, 4}},
         "Job -2: {p1 : [1 - 4) ; }\nJob 2: {p1 : [2 - 5) ; }\n"},
    };
    for (const Case& c : cases) {
        VeskMapper m;
        record(m, c.calls);
        EXPECT_EQ(mappingText(m), c.mapping) << c.what;
    }
    EXPECT_EQ(mappingText(VeskMapper()), "");
}

// getExeTime(job, t) counts processor time before t and leaves engine time out.
// getNextExeTime(job, t) gives the earliest instant from t on at which the job occupies a
// processor, so t itself while it runs, or -1 when nothing follows.
TEST(VeskMapper, Queries) {
    VeskMapper m;
    record(m, {
                  {0, -1, 0, 2}, {0, 1, 2, 6},  // engine access, then processor 1
                  {1, -1, 3, 5},                // engine only
                  {2, 0, 5, 8}, {2, 0, 1, 3},   // two slices, recorded out of time order
              });
    // Job 2 at time 6 has all of [1, 3) and one unit of [5, 8) behind it, hence 3, and is running,
    // hence 6. At 8 the interval is over, since its end is exclusive.
    struct Case {
        int job, t, exe, next;
    } cases[] = {
        {0, 0, 0, 2}, {0, 2, 0, 2}, {0, 4, 2, 4}, {0, 6, 4, -1}, {0, 9, 4, -1},
        {1, 0, 0, -1}, {1, 4, 0, -1}, {1, 9, 0, -1},
        {2, 0, 0, 1}, {2, 3, 2, 5}, {2, 6, 3, 6}, {2, 8, 5, -1},
        {7, 3, 0, -1},  // never mapped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.getExeTime(c.job, c.t), c.exe) << "job " << c.job << " t " << c.t;
        EXPECT_EQ(m.getNextExeTime(c.job, c.t), c.next) << "job " << c.job << " t " << c.t;
    }
    // The processor wins over the engine for job 0. A job seen in the engine alone gives -1, the
    // same answer as a job never mapped.
    EXPECT_EQ(m.getJobProcessor(0), 1);
    EXPECT_EQ(m.getJobProcessor(1), -1);
    EXPECT_EQ(m.getJobProcessor(2), 0);
    EXPECT_EQ(m.getJobProcessor(7), -1);
    // A negative id, never mapped and then mapped, like any other.
    EXPECT_EQ(m.getJobProcessor(-1), -1);
    EXPECT_EQ(m.getExeTime(-1, 9), 0);
    record(m, {{-1, 1, 4, 7}});
    EXPECT_EQ(m.getJobProcessor(-1), 1);
    EXPECT_EQ(m.getExeTime(-1, 9), 3);
    EXPECT_EQ(m.getNextExeTime(-1, 2), 4);
}

TEST(VeskMapper, LoTableOfTheTimeTriggeredExample) {
    // LO table: J1 engine [0, 1), processor 0 [1, 3); J2 engine [3, 4), processor 0 [4, 6).
    VeskMapper lo;
    lo.addJobToEngine(0);
    record(lo, {{0, -1, 0, 1}, {0, 0, 1, 3}});
    lo.addJobToEngine(1);
    record(lo, {{1, -1, 3, 4}, {1, 0, 4, 6}});
    EXPECT_EQ(lo.getEngineOrder(), (std::vector<int>{0, 1}));
    // At 0 neither executes: both are blocked until 1 and 4.
    EXPECT_EQ(lo.getExeTime(0, 0), 0);
    // Job 0 is in the engine from 0, but the answer is its processor start at 1.
    EXPECT_EQ(lo.getNextExeTime(0, 0), 1);
    EXPECT_EQ(lo.getNextExeTime(1, 0), 4);
    EXPECT_EQ(lo.getExeTime(1, 5), 1);
    EXPECT_EQ(lo.getJobProcessor(1), 0);
}

TEST(VeskMapper, EngineOrder) {
    VeskMapper m;
    EXPECT_TRUE(m.getEngineOrder().empty());
    testing::internal::CaptureStdout();
    m.printJobOrder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ ]\n");
    // The return value is the position taken in the order, from 0. Repeated ids are kept, so job 2
    // holds positions 1 and 2.
    EXPECT_EQ(m.addJobToEngine(0), 0);
    EXPECT_EQ(m.addJobToEngine(2), 1);
    EXPECT_EQ(m.addJobToEngine(2), 2);
    EXPECT_EQ(m.getEngineOrder(), (std::vector<int>{0, 2, 2}));
    testing::internal::CaptureStdout();
    m.printJobOrder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ J1 J3 J3 ]\n");
    // The engine order is separate from the intervals.
    EXPECT_EQ(mappingText(m), "");
}

TEST(VeskMapper, Bounds) {
    // Starting from -5 shows that both outputs are written even when nothing is mapped.
    int min = -5, max = -5;
    VeskMapper().getBounds(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);

    VeskMapper m;
    record(m, {{1, 0, 4, 6}, {0, -1, 3, 4}, {0, 1, 4, 12}});
    m.getBounds(min, max);
    EXPECT_EQ(min, 3);  // an engine access counts
    EXPECT_EQ(max, 12);
}

TEST(VeskMapper, PlotterMapGroupsByResourceThenJobId) {
    VeskMapper m;
    record(m, {{2, -1, 0, 1}, {2, 0, 1, 4}, {0, -1, 1, 2}, {0, 0, 6, 7}, {0, 0, 4, 5}});
    Plotter::ExeMap map = m.genPlotterMap();
    std::ostringstream text;
    for (const auto& r : map) {
        text << r.first << ":";
        for (const Plotter::JobExe& e : *r.second) text << " " << e.jobID << "[" << e.startT << "," << e.endT << ")";
        text << "\n";
    }
    // Job 0 first, in recording order (not by time), then job 2.
    EXPECT_EQ(text.str(), "-1: 0[1,2) 2[0,1)\n0: 0[6,7) 0[4,5) 2[1,4)\n");
    // The text is built before this call because releaseMap leaves the map empty.
    Plotter::releaseMap(map);
    EXPECT_TRUE(map.empty());
}

TEST(VeskMapper, ChartRows) {
    std::vector<Resource> rows;
    VeskMapper().genResourceMap(rows);
    EXPECT_TRUE(rows.empty());

    // Engine and processors 0 and 1; job 0 runs in two slices on processor 0.
    VeskMapper m;
    record(m, {{0, -1, 0, 1}, {0, 0, 1, 3}, {1, -1, 1, 2}, {1, 1, 2, 4}, {0, 0, 5, 6}});
    // A row already present must survive: genResourceMap appends to the vector.
    rows.emplace_back("kept", 9, 9, 1.0);
    m.genResourceMap(rows);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "kept");

    auto rowText = [](const Resource& r) {
        std::ostringstream os;
        os << r.name << " id " << r.id << " pos " << r.position << " h " << r.height << ":";
        for (const Resource::JobExe& e : r.jobs) os << " " << e.label << "/" << e.jobID << "[" << e.startT << "," << e.endT << ")";
        return os.str();
    };
    // The expected positions equal the number of rows added minus the id, so the engine is
    // topmost: 3 - 0 = 3 here, and 2 - 3 = -1 for p3 in the second part.
    EXPECT_EQ(rowText(rows[1]), "Engine id 0 pos 3 h 0.5: J1/0[0,1) J2/1[1,2)");
    EXPECT_EQ(rowText(rows[2]), "p1 id 1 pos 2 h 0.7: J1/0[1,3) J1/0[5,6)");
    EXPECT_EQ(rowText(rows[3]), "p2 id 2 pos 1 h 0.7: J2/1[2,4)");

    // Without the engine the processors start at 0 from below; an unused index leaves a gap.
    VeskMapper gaps;
    record(gaps, {{0, 2, 0, 1}, {1, 0, 0, 1}});
    std::vector<Resource> rows2;
    gaps.genResourceMap(rows2);
    ASSERT_EQ(rows2.size(), 2u);
    EXPECT_EQ(rowText(rows2[0]), "p1 id 1 pos 1 h 0.7: J2/1[0,1)");
    EXPECT_EQ(rowText(rows2[1]), "p3 id 3 pos -1 h 0.7: J1/0[0,1)");
}

TEST(VeskMapper, EngineTableDumpedAsChart) {
    // One processor, delta 2: A (J1) engine [0, 2), runs [2, 5); B (J2) engine [5, 7), runs [7, 8).
    VeskMapper m;
    m.addJobToEngine(0);
    record(m, {{0, -1, 0, 2}, {0, 0, 2, 5}});
    m.addJobToEngine(1);
    record(m, {{1, -1, 5, 7}, {1, 0, 7, 8}});
    GanttChart chart("LO Timetable with Engine Access", "Time", "Resources");
    // The rows go in by resource, but the dump regroups them by job, listing a job's engine access
    // before its processor interval.
    m.genResourceMap(chart.res);
    std::ostringstream dump;
    dump << chart;
    EXPECT_EQ(dump.str(),
              "LO Timetable with Engine Access\n\n"
              "J1: \nEngine: 0-->2  ....  p1: 2-->5\n\n"
              "J2: \nEngine: 5-->7  ....  p1: 7-->8\n\n");
}
