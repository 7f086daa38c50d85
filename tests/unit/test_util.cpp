/*
 * Checks the small helpers of the Util namespace and the Check failure reporting that they rely
 * on. Text helpers are compared with exact strings, including odd spacing. A broken interval bound
 * is observed in two ways: by default it ends the process, which needs gtest's death tests, and
 * within the scope of a ThrowOnFailure object it becomes an exception.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util.h"

TEST(UtilSet, TextForm) {
    // Elements print in ascending order whatever order they were given in.
    EXPECT_EQ(Util::Set<int>({2, 1}).toString(), " { 1 2  } ");
    EXPECT_EQ(Util::Set<int>().toString(), " {  } ");
    Util::Set<int> s{5};
    EXPECT_TRUE(s.contains(5));
    EXPECT_FALSE(s.contains(4));
}

TEST(UtilInterval, TextAndInvariant) {
    Util::IInterval iv;
    EXPECT_EQ(iv.toString(), " [ 0, 0 ]");
    // Equal bounds are allowed; only a minimum above the maximum breaks the invariant.
    iv.set(2, 2);
    EXPECT_EQ(iv.toString(), " [ 2, 2 ]");
    iv.set(3, 7);
    EXPECT_EQ(iv.toString(), " [ 3, 7 ]");
    // EXPECT_EXIT runs the statement in a child process, so iv is still [3, 7] here afterwards,
    // and setMax(2) fails on the next line because 2 is below 3.
    EXPECT_EXIT(iv.set(5, 4), testing::ExitedWithCode(Check::FAILED_CHECK_STATUS), "Assertion `mMin<=mMax' failed\\.");
    EXPECT_EXIT(iv.setMax(2), testing::ExitedWithCode(Check::FAILED_CHECK_STATUS), "mMin<=mMax");
}

TEST(UtilText, ToStringAndSpaces) {
    EXPECT_EQ(Util::to_string(-12), "-12");
    EXPECT_EQ(Util::to_string(0), "0");
    EXPECT_EQ(Util::spaces(3), "   ");
    EXPECT_EQ(Util::spaces(0), "");
    EXPECT_EQ(Util::spaces(-1), "");
    EXPECT_EQ(Util::minimum(3, 2), 2);
    EXPECT_EQ(Util::minimum(2, 3), 2);
}

TEST(UtilRandom, SeededSequenceRepeats) {
    Util::seedRand(42);
    int a[5];
    for (int& x : a) x = Util::random();
    // The same seed must restart the sequence, so the next five numbers equal those stored in the
    // array.
    Util::seedRand(42);
    for (int x : a) EXPECT_EQ(Util::random(), x);
    EXPECT_EQ(Util::randmax(), 2147483647);
    EXPECT_TRUE(Util::randTrue(1.0));
    EXPECT_TRUE(Util::seed_initialized);
}

TEST(UtilUsage, SourceFilenamePart) {
    struct Case {
        const char* path;
        // The result runs from the last separator, which is kept, up to a dot after it. A dot in a
        // directory name, as in "a.b/tool", cuts nothing.
        const char* expected;
    } cases[] = {
        {"src-tools/timestretch", "/timestretch"},
        {"src-tools/timestretch.cpp", "/timestretch"},
        {"a.b/tool", "/tool"},
        {"tool.cpp", "tool"},
        {"dir\\tool.x", "\\tool"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char buf[256] = {0};
        FILE* f = fmemopen(buf, sizeof buf, "w");
        Util::fprintf_sourceFilename(f, c.path);
        // Output to a memory stream is buffered, so the stream must be closed before buf is
        // compared.
        fclose(f);
        EXPECT_STREQ(buf, c.expected) << c.path;
    }
}

TEST(UtilUsage, BlockOnStandardError) {
    // Capturing has to begin before the call and lasts until GetCapturedStderr, which also ends
    // it.
    testing::internal::CaptureStderr();
    Util::print_tool_usage("src-tools/demo", "demo args");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n-------------------\n/demo\n-------------------\n\nUsage: \ndemo args\n\n");
}

TEST(CheckThrowOnFailure, ThrowsTheReportWhileInScopeAndEndsTheRunOutside) {
    Util::IInterval iv;
    iv.set(1, 3);
    {
        // Failures throw only while this object lives, so the braces around it decide where the
        // behaviour changes.
        Check::ThrowOnFailure guard;
        try {
            iv.set(5, 4);
            FAIL() << "no exception";
        } catch (const Check::Failure& f) {
            EXPECT_EQ(f.condition(), "mMin<=mMax");
            EXPECT_THAT(f.what(), testing::StartsWith("src-lib/util.h:"));
            EXPECT_THAT(f.what(), testing::EndsWith(": Assertion `mMin<=mMax' failed."));
        }
        {
            Check::ThrowOnFailure nested;
        }
        // Leaving a nested scope keeps the outer one in force.
        EXPECT_THROW(iv.setMax(0), Check::Failure);
    }
    // Outside the scope the same kind of failure ends the process again with the failure status.
    EXPECT_EXIT(iv.setMax(0), testing::ExitedWithCode(Check::FAILED_CHECK_STATUS), "Assertion `mMin<=mMax' failed\\.");
}

// The report names the source file from the project root however the build
// wrote the path into __FILE__.
TEST(CheckReport, NamesTheSourceFromTheProjectRoot) {
    // Covers a relative path, an absolute one, one that climbs out of a build directory and one
    // with a leading dot. All must shorten to the part starting at src-lib.
    const char* const forms[] = {"src-lib/job.cpp", "/home/u/mcsched/src-lib/job.cpp", "../../../src-lib/job.cpp",
                                 "./src-lib/job.cpp"};
    for (const char* file : forms)
        EXPECT_EQ(Check::report(Check::Site{file, 7, "void f()"}, "x>0"),
                  "src-lib/job.cpp:7: void f(): Assertion `x>0' failed.")
            << file;
}
