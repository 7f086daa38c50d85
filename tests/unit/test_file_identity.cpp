/*
 * Checks three things FileIdentity tells about paths: whether two names reach one file, where a
 * chain of symbolic links ends, and whether a path is a regular file. Each test first builds its
 * files, links and special nodes in its own TempDir, then runs a table of cases over them. The
 * setup calls that return a status are held by ASSERT, because a row means nothing when its link
 * or folder is absent, while EXPECT lets the remaining rows run after a failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "io/file_identity.h"
#include "temp_dir.h"

namespace {

// One file under several names is one file; distinct files, and names of
// nothing, are not.
TEST(FileIdentity, SameFileThroughSpellingsLinksAndHardLinks) {
    TempDir dir;
    std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    std::ofstream(a) << "a\n";
    // The same content as a.txt, so a comparison by content would wrongly call the two files one.
    std::ofstream(b) << "a\n";
    // The folder has to exist for the spelling sub/../a.txt to resolve, since the system walks
    // through it.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("a.txt", dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("link", dir.file("link2").c_str()), 0);
    ASSERT_EQ(link(a.c_str(), dir.file("hard").c_str()), 0);
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {a, true},
        {dir.path() + "/./a.txt", true},
        {dir.path() + "/sub/../a.txt", true},
        {dir.path() + "//a.txt", true},
        {dir.file("link"), true},
        {dir.file("link2"), true},
        {dir.file("hard"), true},
        {b, false},
        {dir.file("missing"), false},
        {dir.path(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(FileIdentity::sameFile(a, c.other), c.same);
        // Asked in both orders, because the answer must not depend on which name comes first.
        EXPECT_EQ(FileIdentity::sameFile(c.other, a), c.same);
    }
    // Equal strings are not enough: a path that reaches nothing is not even the same file as
    // itself.
    EXPECT_FALSE(FileIdentity::sameFile(dir.file("missing"), dir.file("missing")));
}

TEST(FileIdentity, FollowLinksToTheEndOfTheChain) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("sub/target.json", dir.file("out.json").c_str()), 0);        // relative, dangling
    ASSERT_EQ(symlink("../out.json", dir.file("sub/up.json").c_str()), 0);         // relative to its folder
    ASSERT_EQ(symlink(dir.file("sub/up.json").c_str(), dir.file("abs").c_str()), 0);  // absolute
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    struct Case {
        std::string path, target;
    };
    // Link targets are joined to the link's folder and not tidied. From sub/up.json, "../out.json"
    // gives sub/../out.json, and that link's "sub/target.json" gives sub/../sub/target.json. A
    // path that is no link comes back as it was, even when nothing exists there.
    const Case cases[] = {
        {dir.file("plain.json"), dir.file("plain.json")},
        {dir.file("out.json"), dir.file("sub/target.json")},
        {dir.file("sub/up.json"), dir.file("sub/../sub/target.json")},
        {dir.file("abs"), dir.file("sub/../sub/target.json")},
        {"-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string target, error;
        EXPECT_TRUE(FileIdentity::followLinks(c.path, target, error)) << error;
        EXPECT_EQ(target, c.target);
    }
    std::string target, error;
    EXPECT_FALSE(FileIdentity::followLinks(dir.file("loop"), target, error));
    EXPECT_EQ(error, dir.file("loop") + ": Too many levels of symbolic links");
}

TEST(FileIdentity, OnlyRegularFilesAreRegular) {
    TempDir dir;
    std::string file = dir.file("f.txt"), fifo = dir.file("fifo");
    std::ofstream(file) << "x\n";
    // Nothing writes to this FIFO, so a check that opened it with an ordinary blocking read would
    // hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("f.txt", dir.file("link").c_str()), 0);
    struct Case {
        std::string path;
        bool regular;
        const char* why;
    };
    // The link row is judged by the file it leads to, and a regular file must leave `why` empty.
    const Case cases[] = {
        {file, true, ""},
        {dir.file("link"), true, ""},
        {dir.path(), false, "Is a directory"},
        {fifo, false, "not a regular file (a FIFO)"},
        {"/dev/zero", false, "not a regular file (a character device)"},
        {dir.file("missing"), false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(FileIdentity::isRegularFile(c.path, why), c.regular);
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
