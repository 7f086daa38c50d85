/*
 * Checks that AtomicFile::write replaces a file as a whole and cleans up when it fails. Both tests
 * work in a TempDir of their own and count its entries afterwards, so a leftover temporary file
 * shows as one entry too many.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "atomic_file.h"
#include "fixtures.h"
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

TEST(AtomicFile, ReplacesTheWholeFileWithPlainPermissions) {
    TempDir dir;
    std::string path = dir.file("out.json");
    std::string error;
    ASSERT_TRUE(AtomicFile::write(path, "first version, rather long\n", error)) << error;
    // Shorter than the first text, so remains of the old content would show in the comparison.
    ASSERT_TRUE(AtomicFile::write(path, "second\n", error)) << error;
    EXPECT_EQ(Fixtures::slurp(path), "second\n");
    EXPECT_EQ(entries(dir.path()), 1) << "a temporary file was left behind";
    // The mask can be read only by setting it, so it is put back at once; a mask of 022 makes the
    // expected mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, AFailedWriteLeavesNothingBehind) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(AtomicFile::write(dir.file("missing/out.json"), "x", error));
    EXPECT_EQ(error, dir.file("missing/out.json") + ": No such file or directory");

    // The temporary file is written, then the rename onto a directory fails:
    // the directory stays as it was and the temporary file is removed.
    std::string target = dir.file("taken");
    ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
    EXPECT_FALSE(AtomicFile::write(target, "x", error));
    EXPECT_EQ(error, target + ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(target));
    // The one entry is `taken`; the write into the missing folder created nothing either.
    EXPECT_EQ(entries(dir.path()), 1);
}

}  // namespace
