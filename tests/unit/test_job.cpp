/*
 * Checks jobs, arcs and job instances, from the parsing of one line up to whole instance files and
 * the successor and predecessor sets kept for the two criticality levels. A failed check is
 * expected to print an assertion to standard error and end the process with the code FAILED, so
 * such cases run in a child process through EXPECT_EXIT and leave the objects of the test itself
 * unchanged. One test turns failures into exceptions instead, to compare two ways of reading the
 * same line. Ids count from 0 and names from 1, so Arc(0, 1) is spelt ( J1 J2 ). Failure texts
 * given to EXPECT_EXIT are regular expressions, hence the escaped brackets and bars.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "check.h"
#include "fixtures.h"
#include "job.h"

using namespace Fixtures;

TEST(Job, FailedCheckReportLine) {
    // Deadline equal to arrival is the nearest miss of the strict comparison: 5>5 is false.
    Job j(5, 5, CRIT_LO, 1, 1);
    // The anchors make the report the whole of standard error, so an extra line before or after it
    // fails the test. The source line number is left open, so edits to job.cpp do not matter, but
    // the path, signature and condition text do.
    EXPECT_EXIT(j.sanity_check(), testing::ExitedWithCode(FAILED),
                "^unit_tests: src-lib/job\\.cpp:[0-9]+: void Job::sanity_check\\(\\): "
                "Assertion `deadline>arrival' failed\\.\n$");
}

TEST(Job, FailedCheckKeepsBufferedOutput) {
    // Standard output is a file here (fully buffered): what was printed before
    // the failed check must still reach it.
    std::string out = tempPath("flush.txt");
    // The redirection happens in the child only, so the test's own standard output stays as it
    // was. The child has to leave by an exit that flushes stdio; ending without a flush would lose
    // the buffered line and leave the file empty.
    EXPECT_EXIT(
        {
            freopen(out.c_str(), "w", stdout);
            printf("before the check\n");
            Job::idFromName("K1");
        },
        testing::ExitedWithCode(FAILED), "Not a job name");
    EXPECT_EQ(slurp(out), "before the check\n");
}

// The limits themselves are valid: 10 units of work with arrival 0 and deadline 10 pass, and 11
// fail density_lo. The last row passes the low check with 2 and fails only the high one with 12. A
// CRIT_LO job needs both times equal, while a CRIT_HI job needs the second to be no smaller than
// the first.
TEST(Job, ValidityRules) {
    struct Case {
        Job job;
        const char* failure;  // nullptr: valid
    } cases[] = {
        {Job(0, 10, CRIT_LO, 10, 10), nullptr},
        {Job(0, 10, CRIT_HI, 2, 3), nullptr},
        {Job(0, 10, CRIT_HI, 10, 10), nullptr},
        {Job(-1, 10, CRIT_LO, 1, 1), "arrival>=0"},
        {Job(3, 3, CRIT_LO, 5, 5), "deadline>arrival"},
        {Job(0, 10, 3, 1, 1), "criticality==CRIT_LO \\|\\| criticality == CRIT_HI"},
        {Job(0, 10, CRIT_LO, 0, 0), "lo_wcet>0"},
        {Job(0, 10, CRIT_HI, 3, 2), "hi_wcet>=lo_wcet"},
        {Job(0, 10, CRIT_LO, 2, 3), "hi_wcet==lo_wcet"},
        {Job(0, 10, CRIT_LO, 11, 11), "density_lo <=1"},
        {Job(0, 10, CRIT_HI, 2, 12), "density_hi <=1"},
    };
    for (Case& c : cases) {
        if (c.failure == nullptr) {
            // Valid jobs are checked in the test process itself, so a check that wrongly fails
            // here ends the whole test program rather than one expectation.
            c.job.sanity_check();
        } else {
            EXPECT_EXIT(c.job.sanity_check(), testing::ExitedWithCode(FAILED),
                        std::string("Assertion `") + c.failure + "' failed")
                << c.job.toString();
        }
    }
}

TEST(Job, TextForms) {
    Job j(0, 10, CRIT_LO, 2, 2);
    // The constructor is given no id, and print() shows both the id and the name made from it, so
    // it is set by hand.
    j.id = 0;
    EXPECT_EQ(j.toString(), "0 10 1 2 2");
    testing::internal::CaptureStdout();
    j.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "J1 : id=0 (0, 10, 1, (2, 2))\n");
    EXPECT_EQ(Job::critStr(CRIT_LO), "LO");
    EXPECT_EQ(Job::critStr(CRIT_HI), "HI");
    // An unknown level gives a text here, whereas getWCET below stops on one.
    for (int c : {0, -1, 3}) EXPECT_EQ(Job::critStr(c), "BUG");
    EXPECT_EQ(Job::nameFromId(0), "J1");
    EXPECT_EQ(Job::nameFromId(9), "J10");
    // nameFromId does not check its range: -1 gives J0, a name that idFromName refuses. The two
    // are inverse only for ids from 0 up.
    EXPECT_EQ(Job::nameFromId(-1), "J0");
    EXPECT_EQ(Job::idFromName("J1"), 0);
    // Reading stops after the number, so trailing text is ignored: J12x gives 12, and 12 - 1 = 11.
    EXPECT_EQ(Job::idFromName("J12x"), 11);
    EXPECT_EQ(j.getWCET(CRIT_HI), 2);
    EXPECT_EXIT(j.getWCET(0), testing::ExitedWithCode(FAILED), "criticality==CRIT_LO");
}

// Two checks guard a name. Text that does not start with J and a number fails success_cnt==1, and
// a leading space is enough for that; a number that reads but is zero or negative fails
// name_index>0.
TEST(Job, BadNamesStop) {
    struct Case {
        const char* name;
        const char* failure;
    } cases[] = {
        {"J0", "name_index>0 && \"Name must have a strictly positive index!\""},
        {"J-3", "name_index>0"},
        {"K1", "success_cnt==1 && \"Not a job name!\""},
        {" J1", "success_cnt==1"},
        {"", "success_cnt==1"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(Job::idFromName(c.name), testing::ExitedWithCode(FAILED),
                    "int Job::idFromName\\(const string&\\)|Assertion")
            << c.name;
    EXPECT_EXIT(Job::idFromName("J0"), testing::ExitedWithCode(FAILED),
                "Assertion `name_index>0 && \"Name must have a strictly positive index!\"' failed");
    EXPECT_EXIT(Job::idFromName("K1"), testing::ExitedWithCode(FAILED),
                "Assertion `success_cnt==1 && \"Not a job name!\"' failed");
}

TEST(Job, InitializeFromString) {
    Job j;
    // Fields are stored as they are read, so a line that ends early returns false but leaves its
    // first numbers in the job. A caller must not use the job after false.
    EXPECT_FALSE(j.initializeFromString("1 2 3"));
    EXPECT_EQ(j.arrival, 1);
    EXPECT_EQ(j.lo_wcet, NO_TIME);
    // Only five numbers are taken; the 99 and the newline are ignored.
    EXPECT_TRUE(j.initializeFromString("1 20 2 3 4 99\n"));
    EXPECT_EQ(j.toString(), "1 20 2 3 4");
    // Reading a line gives the job no id.
    EXPECT_EQ(j.id, NO_JOB_ID);
    EXPECT_FALSE(j.initializeFromString(""));
}

// A number outside the int range is not read (scanf would wrap it): the job
// line fails at that field and the name is no name; the edges still read.
TEST(Job, NumbersOutsideIntRangeAreNotRead) {
    struct Case {
        const char* text;
        bool ok;
        // Reading stops at the first bad number, and the fields from there on show their unset
        // values, -2147483648 for times and -1 for criticality. The second row reads that same
        // value as a real arrival, so only the return value tells the two apart. It also shows
        // that reading does not apply the validity rules, as a negative arrival is accepted.
        const char* fields;  // arrival deadline criticality lo hi after the call
    } cases[] = {
        {"2147483646 2147483647 2 1 1", true, "2147483646 2147483647 2 1 1"},
        {"-2147483648 1 1 1 1", true, "-2147483648 1 1 1 1"},
        {"4294967296 10 1 2 2", false, "-2147483648 -2147483648 -1 -2147483648 -2147483648"},
        {"-4294967295 10 1 2 2", false, "-2147483648 -2147483648 -1 -2147483648 -2147483648"},
        {"0 2147483648 1 2 2", false, "0 -2147483648 -1 -2147483648 -2147483648"},
        {"0 10 1 2 99999999999999999999999", false, "0 10 1 2 -2147483648"},
    };
    for (const Case& c : cases) {
        // A new job for each row, so that nothing read from the row before can show up in the
        // expected fields.
        Job j;
        EXPECT_EQ(j.initializeFromString(c.text), c.ok) << c.text;
        EXPECT_EQ(j.toString(), c.fields) << c.text;
    }
    // The largest index that fits an int still works, as the id is one less than it.
    EXPECT_EQ(Job::idFromName("J2147483647"), 2147483646);
    // Wrapped to 32 bits, 4294967297 and -4294967295 would both become 1 and pass for J1;
    // 2147483648 is the first value past the range.
    for (const char* name : {"J4294967297", "J2147483648", "J-4294967295"})
        EXPECT_EXIT(Job::idFromName(name), testing::ExitedWithCode(FAILED),
                    "Assertion `success_cnt==1 && \"Not a job name!\"' failed")
            << name;
}

// Spaces inside the brackets are optional, a comma may part the names and one newline may follow.
// Other text after the closing bracket, a carriage return included, makes the line no arc.
TEST(Arc, Parsing) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"( J1 J2 )", true},  {"(J1 J2)", true},   {"(J1,J2)", true},     {"( J1 J2)", true},
        {"(J1 J2 )\n", true}, {"( J1 J2 ) x", false}, {"J1 J2", false}, {"", false},
        {"   \n", false},     {"( J1 J2", false},  {"( J1 J2 )\r\n", false},
    };
    for (const Case& c : cases) {
        Arc a;
        EXPECT_EQ(a.initializeFromString(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a.from_id, 0);
            EXPECT_EQ(a.to_id, 1);
        }
    }
    Arc a(0, 2);
    EXPECT_EQ(a.toString(), "( J1 J3 )");
    // A missing second name is not reported by returning false as in the rows above: the name
    // check stops the program. Callers cannot count on false for every malformed line.
    EXPECT_EXIT(a.initializeFromString("( J1 )"), testing::ExitedWithCode(FAILED), "Not a job name!");
}


// With Arc(1, 2) first, adding Arc(0, 1) must hand job 0 the successors job 1 already has; in the
// other order, job 2 must reach back past job 1. The direct sets must not grow with the closure,
// and jobs that are all CRIT_LO have no arcs at the high level.
TEST(JobInstance, ChainClosureIndependentOfArcOrder) {
    std::vector<Job> jobs(3, Job(0, 30, CRIT_LO, 5, 5));
    for (auto arcs : {std::vector<Arc>{Arc(0, 1), Arc(1, 2)}, std::vector<Arc>{Arc(1, 2), Arc(0, 1)}}) {
        JobInstance ji = makeInstance(jobs, arcs);
        EXPECT_EQ(ji.getTransitiveSuccessors(0, CRIT_LO), Util::Set<int>({1, 2}));
        EXPECT_EQ(ji.getTransitivePredecessors(2, CRIT_LO), Util::Set<int>({0, 1}));
        EXPECT_EQ(ji.getSuccessors(0, CRIT_LO), Util::Set<int>({1}));
        EXPECT_TRUE(ji.getTransitiveSuccessors(0, CRIT_HI).empty());
    }
}

TEST(JobInstance, LevelsFollowCriticalities) {
    // J1 LO, J2 HI, J3 HI: J1->J2 only at LO, J2->J3 at both levels.
    JobInstance ji = makeInstance({Job(0, 30, CRIT_LO, 1, 1), Job(0, 30, CRIT_HI, 1, 2), Job(0, 30, CRIT_HI, 1, 2)},
                                  {Arc(0, 1), Arc(1, 2)});
    EXPECT_EQ(ji.getPredecessors(1, CRIT_LO), Util::Set<int>({0}));
    // An arc counts at the high level only if both its ends are CRIT_HI, and J1 is not.
    EXPECT_TRUE(ji.getPredecessors(1, CRIT_HI).empty());
    EXPECT_EQ(ji.getSuccessors(1, CRIT_HI), Util::Set<int>({2}));
    EXPECT_EQ(ji.getTransitivePredecessors(2, CRIT_HI), Util::Set<int>({1}));
    EXPECT_EQ(ji.getTransitivePredecessors(2, CRIT_LO), Util::Set<int>({0, 1}));
    EXPECT_EQ(ji.numJobs(CRIT_HI), 2u);
    // Job ids are grouped by the job's own criticality, so the low group holds J1 alone, although
    // the arcs at the low level join all three jobs.
    EXPECT_EQ(ji.getJobIds(CRIT_LO), Util::Set<int>({0}));
    EXPECT_EQ(ji.getAllJobIds(), Util::Set<int>({0, 1, 2}));
}

// The closures kept on every insertion must equal a closure computed from
// scratch, at both levels, for arcs inserted in random order, and held set
// references must follow later insertions.
TEST(JobInstance, ClosuresMatchBruteForce) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    const int n = 90;
    for (int round = 0; round < 3; ++round) {
        JobInstance ji;
        for (int i = 0; i < n; ++i) ji.insert(Job(0, 100, (rng() % 2) ? CRIT_HI : CRIT_LO, 1, 1));
        std::vector<Arc> arcs;
        // Arcs run only from a lower to a higher id, so the graph has no cycle and the shuffled
        // insertions cannot trip the cycle check. With 4005 pairs and a chance of 1 in 25, about
        // 160 arcs are expected.
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (rng() % 25 == 0) arcs.push_back(Arc(a, b));
        std::shuffle(arcs.begin(), arcs.end(), rng);
        // Taken before any arc exists and compared after the last one: the set must be updated in
        // place, and its storage must not move while arcs are inserted.
        Util::Set<int>& held = ji.getTransitiveSuccessors(0, CRIT_LO);
        for (const Arc& a : arcs) ji.insert(a);
        // Copied once the arcs are in, to show that a copy carries the closures too.
        JobInstance copy(ji);
        for (int lvl = CRIT_LO; lvl <= CRIT_HI; ++lvl) {
            std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
            for (const Arc& a : arcs)
                if (lvl == CRIT_LO || (ji.at(a.from_id)->criticality == CRIT_HI && ji.at(a.to_id)->criticality == CRIT_HI))
                    reach[a.from_id][a.to_id] = true;
            // The intermediate job k has to be the outermost loop. Then, after step k, reach holds
            // every path whose inner jobs are at most k; with another loop order some longer paths
            // would be missed.
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < n; ++i)
                    if (reach[i][k])
                        for (int j = 0; j < n; ++j)
                            if (reach[k][j]) reach[i][j] = true;
            for (int i = 0; i < n; ++i) {
                Util::Set<int> succ, pred;
                for (int j = 0; j < n; ++j) {
                    if (reach[i][j]) succ.insert(j);
                    if (reach[j][i]) pred.insert(j);
                }
                ASSERT_EQ(ji.getTransitiveSuccessors(i, lvl), succ) << "job " << i << " level " << lvl;
                ASSERT_EQ(ji.getTransitivePredecessors(i, lvl), pred) << "job " << i << " level " << lvl;
                ASSERT_EQ(copy.getTransitiveSuccessors(i, lvl), succ);
            }
        }
        EXPECT_EQ(held, ji.getTransitiveSuccessors(0, CRIT_LO));
    }
}

// An arc is refused when its target is already a transitive predecessor of its source. After 0->1
// and 1->2 the predecessors of 2 are {0, 1}, so 2->0 closes a cycle. The self arc needs the
// separate from_id!=to_id part, as a job is not in its own predecessor set.
TEST(JobInstance, ArcChecks) {
    std::vector<Job> jobs(3, Job(0, 30, CRIT_LO, 1, 1));
    struct Case {
        std::vector<Arc> arcs;
        const char* failure;
    } cases[] = {
        {{Arc(0, 0)}, "Cyclic path in task graph!"},
        {{Arc(0, 1), Arc(1, 0)}, "Cyclic path in task graph!"},
        {{Arc(0, 1), Arc(1, 2), Arc(2, 0)}, "Cyclic path in task graph!"},
        {{Arc(0, 4)}, "Assertion `to_id >=0 && to_id < numJobs\\(\\)' failed"},
        {{Arc(-1, 1)}, "Assertion `from_id >=0 && from_id < numJobs\\(\\)' failed"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(makeInstance(jobs, c.arcs), testing::ExitedWithCode(FAILED), c.failure);
    // Looking at CRIT_LO alone is enough, because the arcs of the high level are a subset of those
    // at the low level.
    EXPECT_EXIT(makeInstance(jobs, {Arc(0, 0)}), testing::ExitedWithCode(FAILED),
                "void JobInstance::insert\\(Arc\\): Assertion `from_id!=to_id && getTransitivePredecessors\\(from_id, "
                "CRIT_LO\\).contains\\(to_id\\)==false && \"Cyclic path in task graph!\"' failed");
    // Four insertions leave three arcs: the repeated Arc(0, 1) is accepted and counted once, while
    // Arc(0, 2) is kept as an arc of its own although the chain already implies it.
    JobInstance ji = makeInstance(jobs, {Arc(0, 1), Arc(0, 1), Arc(1, 2), Arc(0, 2)});
    EXPECT_EQ(ji.getAllArcs().size(), 3u);
    // Three jobs have the ids 0 to 2, so 3 is the first one out of range.
    EXPECT_EXIT(ji.at(3), testing::ExitedWithCode(FAILED), "Job\\* JobInstance::at\\(int\\): Assertion `id>=0");
    EXPECT_EXIT(ji.job_at(-1), testing::ExitedWithCode(FAILED), "Job\\* JobInstance::job_at\\(int\\)");
}

TEST(JobInstance, WriteSortsArcsAndReadsBack) {
    // The arcs go in as the exact reverse of the order expected in the file, by source and then by
    // target.
    JobInstance ji = makeInstance({Job(0, 20, CRIT_LO, 4, 4), Job(0, 40, CRIT_HI, 5, 9), Job(3, 50, CRIT_HI, 2, 2)},
                                  {Arc(1, 2), Arc(0, 2), Arc(0, 1)});
    std::string path = tempPath("written.txt");
    ji.write(path.c_str());
    EXPECT_EQ(slurp(path), "0 20 1 4 4\n0 40 2 5 9\n3 50 2 2 2\n( J1 J2 )\n( J1 J3 )\n( J2 J3 )\n");
    JobInstance back;
    // Asserted, since at() below would end the test program if jobs were missing.
    ASSERT_TRUE(back.read(path.c_str()));
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.at(i)->toString(), ji.at(i)->toString());
    EXPECT_EQ(back.getTransitiveSuccessors(0, CRIT_LO), ji.getTransitiveSuccessors(0, CRIT_LO));
    EXPECT_EQ(back.getSuccessors(1, CRIT_HI), Util::Set<int>({2}));
}

// One instance is reused for all reads, so each result also shows that nothing is left over from
// the read before.
TEST(JobInstance, ReadEdgeCases) {
    JobInstance ji;
    EXPECT_TRUE(ji.read(writeTemp("empty.txt", "").c_str()));
    EXPECT_EQ(ji.size(), 0);
    // The last line may lack its newline.
    EXPECT_TRUE(ji.read(writeTemp("jobsonly.txt", "0 10 1 2 2\n0 10 2 2 3").c_str()));
    EXPECT_EQ(ji.size(), 2);
    EXPECT_TRUE(ji.getAllArcs().empty());
    EXPECT_FALSE(ji.read(tempPath("no-such-file.txt").c_str()));
    // A failed open also drops the two jobs read before, so false never comes with old contents.
    EXPECT_EQ(ji.size(), 0);
    // A directory opens but cannot be read: no empty instance either.
    ASSERT_TRUE(ji.read(writeTemp("one.txt", "0 10 1 2 2\n").c_str()));
    EXPECT_FALSE(ji.read(testing::TempDir().c_str()));
    // Has to directly follow the read, as later library calls may overwrite errno.
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(ji.size(), 0);
    // Arcs against id order (a chain J4 -> J3 -> J2 -> J1).
    ASSERT_TRUE(ji.read(
        writeTemp("reversed.txt", "0 10 1 1 1\n0 10 1 1 1\n0 10 1 1 1\n0 10 1 1 1\n( J2 J1 )\n( J4 J3 )\n( J3 J2 )\n")
            .c_str()));
    EXPECT_EQ(ji.getTransitiveSuccessors(3, CRIT_LO), Util::Set<int>({0, 1, 2}));
    EXPECT_EQ(ji.getPredecessors(1, CRIT_LO), Util::Set<int>({2}));
    // Six numbers: the id is taken as the arrival.
    EXPECT_TRUE(ji.read(writeTemp("six.txt", "0 2 1 1 1 2\n").c_str()));
    EXPECT_EQ(ji.at(0)->toString(), "0 2 1 1 1");

    // Where a file has several faults, the first bad line decides which check is reported, so the
    // order of lines in these rows matters. A blank line ends the jobs and is not a valid arc,
    // even as the last line. In the final row the leading 0 shifts the fields, giving arrival 0
    // and deadline 0.
    struct Case {
        const char* content;
        const char* failure;
    } cases[] = {
        {"0 10 1 2 2\n\n", "Assertion `success && \"Job instance read error!\"' failed"},
        {"0 10 1 2 2\n0 10 1 2 2\n\n( J1 J2 )\n", "Job instance read error!"},
        {"0 10 1 2 2\n( J1 J5 )\n", "to_id >=0 && to_id < numJobs"},
        {"0 10 1 2 2\n0 10 1 2 2\n( J1 J2 )\n( J2 J1 )\n", "Cyclic path"},
        // The arcs go in as one batch; it fails at the first bad line all the same.
        {"0 10 1 2 2\n0 10 1 2 2\n( J2 J1 )\n( J1 J2 )\n( J1 J7 )\nx\n", "Cyclic path"},
        {"0 10 1 2 2\n0 10 1 2 2\n( J2 J1 )\nx\n( J1 J2 )\n", "Job instance read error!"},
        {"0 10 1 2 2\n0 10 1 2 2\n( J2 J7 )\n( J2 J1 )\n( J1 J2 )\n", "to_id >=0 && to_id < numJobs"},
        {"0 10 1 2 2\n0 5 1 9 9\n", "density_lo <=1"},
        {"0 10 1 2 2\n( J1 J0 )\n", "strictly positive"},
        {"0 0 10 1 2 2\n", "deadline>arrival"},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string path = writeTemp("bad" + std::to_string(k++) + ".txt", c.content);
        EXPECT_EXIT(ji.read(path.c_str()), testing::ExitedWithCode(FAILED), c.failure) << c.content;
    }
}

// Arc lines spelt as write() spells them, or nearly: the file reader gives
// the arc, or the failed check, that Arc::initializeFromString and
// insert(Arc) give for the same line.
TEST(JobInstance, ArcLinesNearTheWrittenSpelling) {
    const char* lines[] = {"( J1 J2 )\n",  "( J1 J2 )",     "( J2 J1 )\n",          "(J1 J2)\n",
                           "( J1  J2 )\n", "( J01 J2 )\n", "( J+1 J2 )\n",         "( J1 J2 )\r\n",
                           "( J1 J2 )x\n", "( J1 J2 ) )\n", "( J0 J1 )\n",          "( J1 J3 )\n",
                           "( J 1 J2 )\n", "( J1 J-2 )\n", "( J2147483648 J1 )\n", "( J1 J2147483647 )\n",
                           "( J2 J2 )\n"};
    // Must describe the same two jobs as the instance built in the loop, or the two sides would be
    // compared on different grounds.
    const std::string jobs = "0 10 1 2 2\n0 10 2 2 3\n";
    int k = 0;
    for (const char* line : lines) {
        JobInstance plain = makeInstance({Job(0, 10, CRIT_LO, 2, 2), Job(0, 10, CRIT_HI, 2, 3)}, {});
        JobInstance read;
        std::string plainFailure = "none", readFailure = "none";
        {
            // While this object lives, a failed check throws Check::Failure instead of ending the
            // process, which lets both sides run here and be compared by their condition text.
            Check::ThrowOnFailure throwing;
            try {
                Arc arc;
                // A false return is given the condition text the file reader fails with, so that
                // both sides can be compared as plain strings.
                if (arc.initializeFromString(line))
                    plain.insert(arc);
                else
                    plainFailure = "success && \"Job instance read error!\"";
            } catch (const Check::Failure& f) {
                plainFailure = f.condition();
            }
            try {
                ASSERT_TRUE(read.read(writeTemp("arcline" + std::to_string(k++) + ".txt", jobs + line).c_str()));
            } catch (const Check::Failure& f) {
                readFailure = f.condition();
            }
        }
        ASSERT_EQ(readFailure, plainFailure) << line;
        // When both sides failed alike there is no arc to compare.
        if (plainFailure != "none") continue;
        std::vector<Arc> want = plain.getAllArcs(), got = read.getAllArcs();
        ASSERT_EQ(got.size(), 1u) << line;
        EXPECT_EQ(got[0].toString(), want[0].toString()) << line;
    }
}

// Out-of-range numbers and lines of 1024 characters or more in instance files.
TEST(JobInstance, ReadsWholeLinesAndRefusesWrappedNumbers) {
    const std::string pad(2000, ' ');
    const std::string upTo1023(1023 - 10, ' ');  // a job line of 10 characters padded to 1023
    struct Case {
        std::string content;
        const char* jobs;  // expected jobs, one toString() per line; nullptr: a failed check
        const char* failure;
    } cases[] = {
        // A padded job line is one job, whatever follows its fifth number.
        {"0 10 1 2 2" + pad + "\n", "0 10 1 2 2\n", nullptr},
        {"0 10 1 2 2" + upTo1023 + "5 9 1 1 1\n", "0 10 1 2 2\n", nullptr},
        {"0 10 1 2 2" + pad + "5 9 1 1 1\n( J1 J2 )\n", nullptr, "to_id >=0 && to_id < numJobs"},
        {"0 10 1 2 2\n0 10 1 2 2\n" + pad + "( J1 J2 )" + pad + "\n", "0 10 1 2 2\n0 10 1 2 2\n", nullptr},
        {"0 10 1 2 2\n" + pad + "x\n", nullptr, "success && \"Job instance read error!\""},
        {"4294967296 10 1 2 2\n", nullptr, "success && \"Job instance read error!\""},
        {"0 10 1 2 2\n-4294967295 10 1 2 2\n", nullptr, "Job instance read error!"},
        {"0 10 1 2 2\n0 10 1 2 2\n( J4294967297 J2 )\n", nullptr, "success_cnt==1 && \"Not a job name!\""},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string path = writeTemp("limits" + std::to_string(k++) + ".txt", c.content);
        JobInstance ji;
        if (c.jobs == nullptr) {
            EXPECT_EXIT(ji.read(path.c_str()), testing::ExitedWithCode(FAILED), c.failure) << k;
            continue;
        }
        ASSERT_TRUE(ji.read(path.c_str())) << k;
        std::string jobs;
        for (JobIter it = ji.begin(); it != ji.end(); ++it) jobs += it->toString() + "\n";
        EXPECT_EQ(jobs, c.jobs) << k;
        // The one readable row with two jobs also has an arc, which must survive the padding on
        // both sides of it.
        if (ji.size() == 2) {
            EXPECT_EQ(ji.getSuccessors(0, CRIT_LO), Util::Set<int>({1})) << k;
        }
    }
}

TEST(JobInstance, PrintAndDump) {
    JobInstance ji = makeInstance({Job(0, 10, CRIT_LO, 2, 2), Job(0, 20, CRIT_HI, 2, 4), Job(0, 20, CRIT_LO, 1, 1)},
                                  {Arc(0, 1)});
    testing::internal::CaptureStdout();
    ji.print_jobs();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "J1 : id=0 (0, 10, 1, (2, 2))\nJ2 : id=1 (0, 20, 2, (2, 4))\nJ3 : id=2 (0, 20, 1, (1, 1))\n( J1 J2 )\n");
    testing::internal::CaptureStdout();
    // The high section appears for J2 alone, the only CRIT_HI job. It says not connected because
    // the arc from J1 exists at the low level only.
    ji.dumpDependencies();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Job: J1\n"
              "\tSuccessors [LO ] :J2 \n\tTrans Successors [LO ] :J2 \n\tPredecessors [LO ] :\n"
              "\tTrans Predecessors [LO ] :\n\n"
              "Job: J2\n"
              "\tSuccessors [LO ] :\n\tTrans Successors [LO ] :\n\tPredecessors [LO ] :J1 \n"
              "\tTrans Predecessors [LO ] :J1 \n\n"
              "\t[HI]: not connected \n\n"
              "Job: J3\n"
              "\t[LO]: not connected \n\n");
}

TEST(JobInstance, RemoveAndAppend) {
    JobInstance a = makeInstance({Job(0, 10, CRIT_LO, 1, 1), Job(1, 10, CRIT_LO, 1, 1), Job(2, 10, CRIT_LO, 1, 1)}, {});
    // Removal closes the gap and renumbers: the job that arrives at 1 moves from id 1 to 0, and
    // the last one from 2 to 1. Ids held from before the call then mean other jobs.
    a.remove(a.begin());
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a.at(0)->arrival, 1);
    EXPECT_EQ(a.at(1)->id, 1);
    JobInstance b = makeInstance({Job(5, 10, CRIT_HI, 1, 2)}, {});
    // The added job goes to the end, at the next free id, 2.
    a.append(&b);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a.at(2)->arrival, 5);
    // Arcs refer to jobs by id, and both calls refuse an instance that has them. For append it is
    // the argument's arc that counts here, as the receiving instance has none.
    JobInstance withArc = makeInstance({Job(0, 10, CRIT_LO, 1, 1), Job(0, 10, CRIT_LO, 1, 1)}, {Arc(0, 1)});
    EXPECT_EXIT(withArc.remove(withArc.begin()), testing::ExitedWithCode(FAILED),
                "Function remove does not support arcs yet!");
    EXPECT_EXIT(a.append(&withArc), testing::ExitedWithCode(FAILED), "Function append does not support arcs yet!");
}
