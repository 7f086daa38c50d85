#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fixtures.h"
#include "job.h"

using Fixtures::FAILED;
using Fixtures::instance;

namespace {

// An archive file holding `content`, open for reading and writing at its
// start. The reader rewinds only a file other than the one it read last, and
// a file opened after that one was closed may get its address.
FILE* archive(const std::string& name, const std::string& content) {
    FILE* f = fopen(Fixtures::tempPath(name).c_str(), "w+");
    fputs(content.c_str(), f);
    fflush(f);
    rewind(f);
    return f;
}

// The name of the next entry matching `expr`, "-" for none.
std::string next(const std::string& expr, FILE* f, bool rewind = false) {
    std::string name = "junk";
    std::unique_ptr<JobInstance> ji(JobInstance::read_jobstar(expr, f, name, rewind));
    if (!ji) {
        EXPECT_EQ(name, "");
        return "-";
    }
    return name;
}

const char* const twoEntries =
    "------\na1:\n0 10 1 2 2\n0 20 2 3 4\n( J1 J2 )\n"
    "------\nb1:\n5 9 1 1 1\n";

}  // namespace

TEST(Archive, WritesEntriesAndReadsThemBack) {
    std::string path = Fixtures::tempPath("written_archive.txt");
    FILE* f = fopen(path.c_str(), "w+");
    JobInstance a = instance({Job(0, 10, CRIT_LO, 2, 2), Job(0, 20, CRIT_HI, 3, 4)}, {Arc(0, 1)});
    JobInstance b = instance({Job(5, 9, CRIT_LO, 1, 1)});
    a.write_jobstar("a1", f);
    b.write_jobstar("b1", f);
    fflush(f);
    EXPECT_EQ(Fixtures::slurp(path), twoEntries);

    std::string name;
    std::unique_ptr<JobInstance> first(JobInstance::read_jobstar(".*", f, name, false));
    ASSERT_TRUE(first);
    EXPECT_EQ(name, "a1");
    ASSERT_EQ(first->size(), 2);
    EXPECT_EQ(first->at(1)->toString(), "0 20 2 3 4");
    EXPECT_EQ(first->getSuccessors(0, CRIT_LO), Util::Set<int>({1}));
    // The entry without arcs ends at the next marker, which is left for the next call.
    std::unique_ptr<JobInstance> second(JobInstance::read_jobstar(".*", f, name, false));
    ASSERT_TRUE(second);
    EXPECT_EQ(name, "b1");
    ASSERT_EQ(second->size(), 1);
    EXPECT_EQ(second->at(0)->toString(), "5 9 1 1 1");
    EXPECT_EQ(next(".*", f), "-");
    EXPECT_EQ(next(".*", f), "a1");  // starts over after the end
    fclose(f);
}

TEST(Archive, NamesEndingWithAMatchAreSelected) {
    const std::string content = std::string(twoEntries) +
                                "------\ninst:\n0 5 1 1 1\n------\nmyinst:\n0 5 1 1 1\n"
                                "------\ninst7:\n0 5 1 1 1\n------\ninst_1:\n0 5 1 1 1\n";
    struct Case {
        const char* expr;
        std::vector<std::string> names;  // in file order, then "-"
    } cases[] = {
        {".*", {"a1", "b1", "inst", "myinst", "inst7", "inst_1", "-"}},
        {"1", {"a1", "b1", "inst_1", "-"}},
        {"a", {"-"}},
        {"a.*", {"a1", "-"}},
        {"inst", {"inst", "myinst", "-"}},
        {"inst.*", {"inst", "myinst", "inst7", "inst_1", "-"}},
        {"^inst_1", {"inst_1", "-"}},
        {"inst+", {"-"}},  // basic syntax: + is an ordinary character
    };
    int k = 0;
    for (const Case& c : cases) {
        FILE* f = archive("names" + std::to_string(k++) + ".txt", content);
        std::vector<std::string> got;
        do got.push_back(next(c.expr, f));
        while (got.back() != "-" && got.size() < 10);
        EXPECT_EQ(got, c.names) << c.expr;
        fclose(f);
    }
}

TEST(Archive, ChangedExpressionRewindsOnlyOnRequest) {
    FILE* f = archive("rewind.txt", std::string(twoEntries) + "------\na2:\n0 5 1 1 1\n");
    EXPECT_EQ(next("a.", f), "a1");
    EXPECT_EQ(next("b.", f, false), "b1");  // goes on after a1
    EXPECT_EQ(next("a.", f, true), "a1");   // starts again at the beginning
    EXPECT_EQ(next("a.", f, true), "a2");   // same expression: no rewind
    EXPECT_EQ(next("1", f, false), "-");    // nothing named ...1 after a2
    fclose(f);
}

// A body line is read whole: a marker text that begins at character 1024 of a
// long job line is part of that line, not a new entry.
TEST(Archive, LongBodyLineIsOneLine) {
    std::string jobLine = "0 10 1 2 2" + std::string(1023 - 10, ' ') + "------\n";
    FILE* f = archive("long.txt", "------\na1:\n" + jobLine + "5 9 1 1 1\n------\nb1:\n0 3 1 1 1\n");
    std::string name;
    std::unique_ptr<JobInstance> a1(JobInstance::read_jobstar(".*", f, name, false));
    ASSERT_TRUE(a1);
    ASSERT_EQ(a1->size(), 2);
    EXPECT_EQ(a1->at(0)->toString(), "0 10 1 2 2");
    EXPECT_EQ(a1->at(1)->toString(), "5 9 1 1 1");
    EXPECT_EQ(next(".*", f), "b1");
    fclose(f);
}

TEST(Archive, Checks) {
    std::string name;
    struct Case {
        const char* what;
        const char* content;
        const char* expr;
        const char* failure;
    } cases[] = {
        {"blank line between entries", "------\na1:\n0 10 1 2 2\n\n------\nb1:\n0 10 1 2 2\n", ".*",
         "read_jobstar.*: Assertion `success && \"Job instance read error!\"' failed"},
        {"marker as the last line", "------\na1:\n0 10 1 2 2\n------\n", "b",
         "read_jobstar.*: Assertion `__null!=fgets\\(linebuf, 1024, jobstarfile\\)' failed"},
        {"expression that does not compile", twoEntries, "a\\(",
         "read_jobstar.*: Assertion `rc==0 && \"jobsnameexpr error\"' failed"},
        {"invalid job in an entry", "------\na1:\n0 10 1 2 3\n", ".*", "Assertion `hi_wcet==lo_wcet' failed"},
    };
    int k = 0;
    for (const Case& c : cases) {
        FILE* f = archive("bad" + std::to_string(k++) + ".txt", c.content);
        EXPECT_EXIT(JobInstance::read_jobstar(c.expr, f, name, false), testing::ExitedWithCode(FAILED), c.failure)
            << c.what;
        fclose(f);
    }
    EXPECT_EXIT(JobInstance::read_jobstar(".*", nullptr, name, false), testing::ExitedWithCode(FAILED),
                "Assertion `jobstarfile' failed");
    JobInstance ji = instance({Job(0, 10, CRIT_LO, 2, 2)});
    EXPECT_EXIT(ji.write_jobstar("a", nullptr), testing::ExitedWithCode(FAILED),
                "write_jobstar.*Assertion `jobstarfile' failed");
}
