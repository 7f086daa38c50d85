/*
 * Checks the conversions between two forms of a priority table, along with their text and file
 * forms. A PP vector is indexed by job id and holds a number, the smallest going first; a PT
 * vector lists the job ids in that order. Valid input is compared with hand-worked vectors. Bad
 * input has to end the process with a given assertion text, so those calls run in child processes
 * through EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fix_prio.h"
#include "sim_test_util.h"

using namespace SimTest;
using std::vector;

TEST(PriorityTables, FPMTables) {
    vector<int> lo{2, 0, 1};
    vector<int> hi{1, 2, 0};
    FixPrio::FPM single(&lo);
    // With a single table there is no switch, and both levels return that same table.
    EXPECT_FALSE(single.prioritySwitch());
    EXPECT_EQ(single.getPT(CRIT_LO), lo);
    EXPECT_EQ(single.getPT(CRIT_HI), lo);
    FixPrio::FPM two(&lo, &hi);
    EXPECT_TRUE(two.prioritySwitch());
    EXPECT_EQ(two.getPT(CRIT_LO), lo);
    EXPECT_EQ(two.getPT(CRIT_HI), hi);
    lo.clear();  // the map keeps its own copies
    EXPECT_EQ(two.getPT(CRIT_LO), vector<int>({2, 0, 1}));
    // The values 0 and 3 lie just outside the two levels, one on each side.
    for (int crit : {0, 3})
        EXPECT_EXIT(two.getPT(crit), testing::ExitedWithCode(FAILED),
                    "^unit_tests: src-lib/fix_prio\\.h:[0-9]+: std::vector<int>& FixPrio::FPM::getPT\\(int\\): "
                    "Assertion `criticality==CRIT_LO \\|\\| criticality==CRIT_HI' failed\\.\n$");
}

TEST(PriorityTables, Conversions) {
    // Job 1 has the smallest number, 10, then job 2 with 20 and job 0 with 30, hence 1, 2, 0. The
    // way back yields positions counted from 0, not the former numbers: job 0 stands at position
    // 2.
    vector<int> PP{30, 10, 20};
    vector<int> PT = FixPrio::PTfromPP(&PP);
    EXPECT_EQ(PT, vector<int>({1, 2, 0}));
    EXPECT_EQ(FixPrio::PPfromPT(&PT), vector<int>({2, 0, 1}));

    vector<int> PP2{5, 1, 3};
    Util::Set<int> subset{0, 2};
    // The four old entries must be gone afterwards: the result holds just the two ids taken, job 2
    // with 3 before job 0 with 5.
    vector<int> partial{7, 7, 7, 7};
    FixPrio::PTfromPP(&partial, &subset, &PP2);
    EXPECT_EQ(partial, vector<int>({2, 0}));

    // Equal values only matter among the ids taken.
    vector<int> PP3{4, 4, 1};
    Util::Set<int> apart{0, 2};
    FixPrio::PTfromPP(&partial, &apart, &PP3);
    EXPECT_EQ(partial, vector<int>({2, 0}));
    // Without a subset, jobs 0 and 1 both count, and their equal value 4 leaves the order
    // undefined.
    EXPECT_EXIT(FixPrio::PTfromPP(&PP3), testing::ExitedWithCode(FAILED),
                failedCheck("src-lib/fix_prio.cpp", "(id1==id2 || (*mPP)[id1]!=(*mPP)[id2]) && \"To compute PT we "
                                                    "need PP with unique priorities!\""));

    vector<int> two{2};
    // The listed job 2 gets 1, and the unlisted jobs 0, 1 and 3 follow in id order with 2, 3 and
    // 4. Numbers start at 1 here, while PPfromPT starts at 0.
    EXPECT_EQ(FixPrio::fixedSizePPfromPT(&two, 4), vector<int>({2, 3, 1, 4}));
}

TEST(PriorityTables, ConversionFailures) {
    vector<int> empty;
    // For three entries the valid ids are 0 to 2, so 3 is the first one out of range.
    vector<int> outOfRange{0, 3, 1};
    vector<int> twice{0, 1, 1};
    struct Case {
        const char* what;
        // Wrapped in a function so that the failing call runs inside the death test and not while
        // the table is built.
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"PPfromPT empty", [&] { FixPrio::PPfromPT(&empty); }, "jobcount>0"},
        {"PPfromPT range", [&] { FixPrio::PPfromPT(&outOfRange); }, "id>=0 && id<jobcount"},
        {"PPfromPT twice", [&] { FixPrio::PPfromPT(&twice); }, "!jobids.contains(id) && \"The same id twice!\""},
        {"fixed size 0", [&] { FixPrio::fixedSizePPfromPT(&empty, 0); }, "jobcount>0"},
        {"fixed size range", [&] { FixPrio::fixedSizePPfromPT(&outOfRange, 3); }, "id>=0 && id<jobcount"},
        {"fixed size twice", [&] { FixPrio::fixedSizePPfromPT(&twice, 3); },
         "!jobids.contains(id) && \"The same id twice!\""},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(FAILED), failedCheck("src-lib/fix_prio.cpp", c.text)) << c.what;
}

TEST(PriorityTables, EDFAndArrivalOrder) {
    // Deadlines 10, 5, 10; at deadline 10 the job whose HI budget exceeds its
    // LO budget goes first.
    JobInstance ji = makeInstance({Job(0, 10, CRIT_LO, 2, 2), Job(0, 5, CRIT_LO, 1, 1), Job(0, 10, CRIT_HI, 2, 4)});
    // Job 1 with deadline 5 gets 1, the HI job 2 gets 2 and job 0 gets 3.
    EXPECT_EQ(FixPrio::prioritiesByEDF(&ji), vector<int>({3, 1, 2}));

    JobInstance arr = makeInstance({Job(4, 10, CRIT_LO, 1, 1), Job(2, 10, CRIT_LO, 1, 1), Job(2, 10, CRIT_LO, 1, 1),
                                    Job(0, 10, CRIT_LO, 1, 1)});
    // Jobs 1 and 2 arrive together at 2, and the smaller id wins; exactly one direction may be
    // true, as sorting needs a strict order.
    FixPrio::CompareArrival cmp(&arr);
    EXPECT_TRUE(cmp(1, 2));
    EXPECT_FALSE(cmp(2, 1));
    // Job 3 arrives first of all but is not in the set, so it must not appear in the result.
    Util::Set<int> some{0, 1, 2};
    EXPECT_EQ(FixPrio::sortJobsByArrival(&arr, &some), std::list<int>({1, 2, 0}));
}

TEST(PriorityTables, TextForms) {
    JobInstance ji = makeInstance(vector<Job>(3, Job(0, 10, CRIT_LO, 1, 1)));
    vector<int> PT{2, 0, 1};
    // Names count from 1 while ids count from 0, and each name is followed by a blank, the last
    // one included.
    EXPECT_EQ(FixPrio::PTtoString(&PT, &ji), "J3 J1 J2 ");
    vector<int> none;
    EXPECT_EQ(FixPrio::PTtoString(&none, &ji), "");

    vector<int> PP{4, 7, 9};
    Util::Set<int> ids{0, 2};
    testing::internal::CaptureStdout();
    // A null set prints the whole vector; the second call prints the chosen ids with their
    // original indices.
    FixPrio::print_priorities(&PP, nullptr);
    FixPrio::print_priorities(&PP, &ids);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PP[0]=4 PP[1]=7 PP[2]=9 PP[0]=4 PP[2]=9 ");
}

TEST(PriorityTables, TableFile) {
    struct Case {
        const char* what;
        const char* content;
        int jobcount;
        vector<int> expected;  // when `failure` is null
        const char* failure;
    } cases[] = {
        {"blank separated", "J2 J1\n", 2, {1, 0}, nullptr},
        {"commas, tabs, no line end", "J3,\tJ1 J2", 3, {2, 0, 1}, nullptr},
        {"empty second line", "J3, J1 J2\n\n", 3, {2, 0, 1}, nullptr},
        {"separators on the second line", "J1\n ,\t\n", 1, {0}, nullptr},
        {"same name twice", "J1 J1\n", 2, {}, "!jobids.contains(id) && \"The same index twice!\""},
        {"not all jobs", "J1\n", 2, {}, "PT.size()==(unsigned) jobcount && \"Not all jobs are listed in PT file!\""},
        {"more names than jobs", "J1 J2\n", 1, {}, "id<jobcount && \"Too large job index!\""},
        {"empty file", "", 2, {}, "PT.size()!=0 && \"empty PT file!\""},
        {"name on the second line", "J1\nJ2\n", 2, {},
         "linecnt==1 && \"PT text must be in the first line of the file!\""},
        {"three lines", "J1 J2\n\n\n", 2, {}, "linecnt <= 2 && \"More than two lines in PT file!\""},
        {"not a name", "J1 X2\n", 2, {}, "success_cnt==1 && \"Not a job name!\""},
    };
    for (const Case& c : cases) {
        // The file is written before the death test starts, so the child process finds it.
        std::string path = writeTemp("pt.txt", c.content);
        if (c.failure == nullptr) {
            EXPECT_EQ(FixPrio::PTfromFile(path.c_str(), c.jobcount), c.expected) << c.what;
        } else {
            // The check for a malformed name reports from the job source, the other checks from
            // the priority source.
            std::string file = std::string(c.failure).find("Not a job name") != std::string::npos
                                   ? "src-lib/job.cpp"
                                   : "src-lib/fix_prio.cpp";
            EXPECT_EXIT(FixPrio::PTfromFile(path.c_str(), c.jobcount), testing::ExitedWithCode(FAILED),
                        failedCheck(file, c.failure))
                << c.what;
        }
    }
    EXPECT_EXIT(FixPrio::PTfromFile(tempPath("no-such-table.txt").c_str(), 2), testing::ExitedWithCode(FAILED),
                failedCheck("src-lib/fix_prio.cpp", "file!=__null && \"Priority table file not found!\""));
    // The job count must be refused before the path matters, or the message would be about the
    // file.
    EXPECT_EXIT(FixPrio::PTfromFile("unused", 0), testing::ExitedWithCode(FAILED),
                failedCheck("src-lib/fix_prio.cpp", "jobcount>0"));
}
