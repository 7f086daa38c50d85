// The I/O module: whole-file writes that never leave a partial file, and the
// CSV reader's faults named with file and line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "fixtures.h"
#include "io/csv.h"
#include "io/files.h"
#include "temp_dir.h"

namespace {

int entries(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

void spit(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// The message of the IO::Error that `action` throws; empty when it throws none.
template <typename F>
std::string errorOf(F action) {
    try {
        action();
    } catch (const IO::Error& e) {
        return e.what();
    }
    return "";
}

TEST(AtomicFile, ReplacesTheWholeFileWithPlainPermissions) {
    TempDir dir;
    std::string path = dir.file("out.json");
    IO::writeFileAtomic(path, "first version, rather long\n", IO::Sync::YES);
    IO::writeFileAtomic(path, "second\n");
    EXPECT_EQ(Fixtures::slurp(path), "second\n");
    EXPECT_EQ(entries(dir.path()), 1) << "a temporary file was left behind";
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, AFailedWriteLeavesNothingBehind) {
    TempDir dir;
    std::string missing = dir.file("missing/out.json");
    try {
        IO::writeFileAtomic(missing, "x");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const IO::Error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + missing + ": No such file or directory");
        EXPECT_EQ(e.path(), missing);
        EXPECT_EQ(e.code(), ENOENT);
    }

    // The temporary file is written, then the rename onto a directory fails:
    // the directory stays as it was and the temporary file is removed.
    std::string target = dir.file("taken");
    ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
    EXPECT_EQ(errorOf([&] { IO::writeFileAtomic(target, "x"); }), "cannot write " + target + ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(entries(dir.path()), 1);
}

// A file written in pieces replaces its target only when committed: before,
// readers see the old content; a writer given up (an exception while the
// content was produced) leaves the old content and no temporary file.
TEST(AtomicFile, PiecesReplaceTheTargetOnlyAtTheCommit) {
    TempDir dir;
    std::string path = dir.file("tables.json");
    spit(path, "old\n");
    {
        IO::OutputFile f(path, IO::Sync::NO);
        f.write("piece one, ");
        EXPECT_EQ(Fixtures::slurp(path), "old\n");
        EXPECT_EQ(entries(dir.path()), 2);
    }
    EXPECT_EQ(Fixtures::slurp(path), "old\n");
    EXPECT_EQ(entries(dir.path()), 1) << "a given-up write left its temporary file";

    IO::OutputFile f(path, IO::Sync::YES);
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        std::string piece = std::string(997, char('a' + i % 26)) + "\n";
        f.write(piece);
        expected += piece;
    }
    f.commit();
    EXPECT_EQ(Fixtures::slurp(path), expected);
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(AtomicFile, ALinkIsWrittenThroughToTheEndOfItsChain) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
    spit(dir.file("data/target.txt"), "old");
    ASSERT_EQ(symlink("data/target.txt", dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("link", dir.file("link2").c_str()), 0);
    ASSERT_EQ(symlink("data/new.txt", dir.file("dangling").c_str()), 0);
    IO::writeFileAtomic(dir.file("link2"), "new");
    IO::writeOutput(dir.file("dangling"), "made");
    EXPECT_EQ(Fixtures::slurp(dir.file("data/target.txt")), "new");
    EXPECT_EQ(Fixtures::slurp(dir.file("data/new.txt")), "made");
    for (const char* link : {"link", "link2", "dangling"}) {
        struct stat st;
        ASSERT_EQ(lstat(dir.file(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " was replaced";
    }
    EXPECT_EQ(entries(dir.path()), 4) << "no temporary file is left";
    EXPECT_EQ(entries(dir.file("data")), 2);
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    EXPECT_EQ(errorOf([&] { IO::writeFileAtomic(dir.file("loop"), "x"); }),
              "cannot write " + dir.file("loop") + ": Too many levels of symbolic links");
}

// The one rule for outputs: a target that is no regular file is written in
// place as a stream and stays what it is; a directory is refused.
TEST(AtomicFile, ATargetThatIsNoRegularFileIsWrittenInPlace) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = std::string(std::istreambuf_iterator<char>(std::ifstream(fifo).rdbuf()), {}); });
    {
        IO::OutputFile out(fifo, IO::Sync::YES);
        out.write("first ");
        out.write("second\n");
        out.commit();
    }
    reader.join();
    EXPECT_EQ(got, "first second\n");
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(entries(dir.path()), 1) << "no temporary file is left";

    // A private device like /dev/null, where the system lets us make one.
    const std::string null = dir.file("null");
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        IO::writeFileAtomic(null, "gone");
        ASSERT_EQ(stat(null.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
        EXPECT_EQ(entries(dir.path()), 2);
    }
    // A FIFO reached through a link is still written in place.
    ASSERT_EQ(symlink("fifo", dir.file("link").c_str()), 0);
    reader = std::thread([&] { got = std::string(std::istreambuf_iterator<char>(std::ifstream(fifo).rdbuf()), {}); });
    IO::writeFileAtomic(dir.file("link"), "through the link");
    reader.join();
    EXPECT_EQ(got, "through the link");

    EXPECT_EQ(errorOf([&] { IO::writeFileAtomic(dir.path(), "x"); }), "cannot write " + dir.path() + ": Is a directory");
}

// The one rule for inputs read whole: a regular file (through links) of at
// most the size asked; a FIFO (even one with no writer), a directory or a
// larger file is refused before anything is read.
TEST(Files, ReadFileTakesRegularFilesWithinTheirLimit) {
    TempDir dir;
    spit(dir.file("data"), "12345");
    ASSERT_EQ(symlink("data", dir.file("link").c_str()), 0);
    EXPECT_EQ(IO::readFile(dir.file("link")), "12345");
    EXPECT_EQ(IO::readFile(dir.file("data"), 5), "12345");
    EXPECT_EQ(errorOf([&] { IO::readFile(dir.file("data"), 4); }),
              "cannot read " + dir.file("data") + ": larger than 4 bytes");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { IO::readFile(dir.file("fifo")); }),
              "cannot read " + dir.file("fifo") + ": not a regular file (a FIFO)");
    EXPECT_EQ(errorOf([&] { IO::readFile(dir.path()); }), "cannot read " + dir.path() + ": Is a directory");
    EXPECT_EQ(errorOf([&] { IO::readFile(dir.file("none")); }),
              "cannot read " + dir.file("none") + ": No such file or directory");
}

TEST(ExclusiveLock, OneHolderAtATimeAndNothingLeftWhenLetGo) {
    TempDir dir;
    const std::string path = dir.file("results.csv");
    {
        IO::ExclusiveLock first(path);
        EXPECT_EQ(access((path + ".lock").c_str(), F_OK), 0);
        // A second open file is a second holder, also within one process.
        try {
            IO::ExclusiveLock second(path);
            ADD_FAILURE() << "the lock was taken twice";
        } catch (const IO::Error& e) {
            EXPECT_EQ(e.code(), EWOULDBLOCK);
            EXPECT_EQ(std::string(e.what()),
                      path + ": in use by another process (" + path + ".lock is locked)");
        }
    }
    EXPECT_NE(access((path + ".lock").c_str(), F_OK), 0);
    { IO::ExclusiveLock again(path); }
    // The file is held by its identity: a hard link to it under another name
    // (in another folder even) is refused while the lock is held, and a file
    // made after the lock was taken is held once followed.
    spit(path, "rows\n");
    ASSERT_EQ(mkdir(dir.file("other").c_str(), 0700), 0);
    const std::string hard = dir.file("other/hard.csv");
    ASSERT_EQ(link(path.c_str(), hard.c_str()), 0);
    for (bool madeLater : {false, true}) {
        if (madeLater) {
            ASSERT_EQ(unlink(path.c_str()), 0);
        }
        IO::ExclusiveLock first(path);
        if (madeLater) {
            spit(path, "new rows\n");
            ASSERT_EQ(unlink(hard.c_str()), 0);
            ASSERT_EQ(link(path.c_str(), hard.c_str()), 0);
            first.follow();
        }
        try {
            IO::ExclusiveLock second(hard);
            ADD_FAILURE() << "the file was locked twice under two names" << (madeLater ? " (made later)" : "");
        } catch (const IO::Error& e) {
            EXPECT_EQ(e.code(), EWOULDBLOCK);
            EXPECT_EQ(std::string(e.what()),
                      hard + ": in use by another process (the file is locked under another of its names)");
        }
        EXPECT_NE(access((hard + ".lock").c_str(), F_OK), 0) << "the refused holder left its lock file";
    }
    { IO::ExclusiveLock byLink(hard); }
    // A folder that cannot hold the lock file is a system error, not "in use".
    std::string error = errorOf([&] { IO::ExclusiveLock none(dir.file("no/such/results.csv")); });
    EXPECT_EQ(error, "cannot create lock file " + dir.file("no/such/results.csv.lock") + ": No such file or directory");
}

TEST(Csv, MalformedTablesAreNamedWithFileAndLine) {
    TempDir dir;
    std::string path = dir.file("t.csv");
    struct Case {
        std::string content, error;
    } cases[] = {
        {"", path + ": empty file, expected a header line"},
        {"a,b", path + ":1: incomplete last line (no line end)"},
        {"a,b\n1,2\n3\n", path + ":3: 1 fields, the header has 2"},
        // A row with too many fields before a torn last line: the first fault counts.
        {"a,b\n1,2,3\n4,", path + ":2: 3 fields, the header has 2"},
        {"a,b\n1,2\n3,4", path + ":3: incomplete last line (no line end)"},
    };
    for (const Case& c : cases) {
        spit(path, c.content);
        EXPECT_EQ(errorOf([&] { IO::readCsv(path); }), c.error) << c.content;
    }
    EXPECT_EQ(errorOf([&] { IO::readCsv(dir.file("none.csv")); }),
              "cannot read " + dir.file("none.csv") + ": No such file or directory");

    spit(path, "a,b\r\n1,\r\n,2\n");
    IO::CsvTable t = IO::readCsv(path);
    EXPECT_EQ(t.header, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t.rows, (std::vector<std::vector<std::string>>{{"1", ""}, {"", "2"}}));
    EXPECT_EQ(t.lines, (std::vector<int>{2, 3}));
    EXPECT_EQ(t.column("b"), 1u);
    EXPECT_EQ(errorOf([&] { t.column("c"); }), path + ": no column 'c'");
}

TEST(Csv, LinesKeepACutShortLastLineApart) {
    TempDir dir;
    std::string path = dir.file("r.csv");
    spit(path, "h\nrow 1\nro");
    IO::TextLines text = IO::readLines(path);
    EXPECT_EQ(text.lines, (std::vector<std::string>{"h", "row 1"}));
    EXPECT_TRUE(text.torn);
    EXPECT_EQ(text.torn_text, "ro");
    EXPECT_EQ(text.complete_bytes, 8u);
}

TEST(Csv, FieldsAndIntegers) {
    EXPECT_EQ(IO::splitCsvLine(",a,,b,"), (std::vector<std::string>{"", "a", "", "b", ""}));
    EXPECT_EQ(IO::joinFields({"", "a", "b"}), ",a,b");
    EXPECT_EQ(IO::plainField("x,\"y\"\n\tz"), "x;'y'  z");
    EXPECT_EQ(IO::parseInt("-12"), -12);
    EXPECT_EQ(IO::parseLong("9000000000"), 9000000000LL);
    for (const char* bad : {"", " 1", "1 ", "1x", "2147483648", "0x10"}) EXPECT_FALSE(IO::parseInt(bad)) << bad;
    EXPECT_EQ(IO::headerDifference("a,b,c", "a,x"), "column 2 is 'x' there, 'b' here");
    EXPECT_EQ(IO::headerDifference("a,b", "a,b,c"), "column 3 is 'c' there, '(none)' here");
    EXPECT_EQ(IO::headerDifference("a,b", "a,b"), "");
}

TEST(Files, FolderOfAPath) {
    EXPECT_EQ(IO::folderOf("m.csv"), ".");
    EXPECT_EQ(IO::folderOf("/m.csv"), "/");
    EXPECT_EQ(IO::folderOf("exp/sub/m.csv"), "exp/sub");
    EXPECT_EQ(IO::joinPath("exp/", "m.csv"), "exp/m.csv");
    EXPECT_EQ(IO::joinPath("", "m.csv"), "m.csv");
}

}  // namespace
