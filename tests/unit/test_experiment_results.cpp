// The one reader of results files: typed rows from a well-formed file (also
// one cut short), every fault named with file and line, and the worker's
// message carrying a record unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "experiment/manifest.h"
#include "experiment/results.h"
#include "temp_dir.h"

using namespace Experiment;

namespace {

class ResultsFileTest : public testing::Test {
protected:
    void SetUp() override {
        write("m.csv", "index,file,jobs,arcs,processors,deltas\n0,a.txt,1,0,1;2,1\n1,b.txt,1,0,1,1\n");
        manifest = readManifest(dir.file("m.csv"));
        header = resultsHeader(manifest);
    }
    std::string write(const std::string& name, const std::string& content) {
        std::ofstream(dir.file(name), std::ios::binary) << content;
        return dir.file(name);
    }
    // The results line of run `combo` of manifest row `index`.
    std::string row(int index, int combo, const std::string& status = "ok") {
        RunRecord r;
        r.status = status;
        return formatRow(manifest.rows[index], combo, r);
    }
    std::string loadError(const std::string& path, const Manifest* m) {
        try {
            ResultsFile::load(path, m);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    TempDir dir;
    Manifest manifest;
    std::string header;
};

}  // namespace

TEST_F(ResultsFileTest, RowsComeTypedWithTheirRunAndACutShortLineApart) {
    std::string text = header + "\n" + row(1, 0, "error") + "\n" + row(0, 1) + "\n" + row(0, 0);
    std::string path = write("r.csv", text.substr(0, text.size() - 5));
    ResultsFile f = ResultsFile::load(path, &manifest);
    EXPECT_EQ(f.header, header);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.rows[0].line, 2);
    EXPECT_EQ(f.rows[0].index, 1);
    EXPECT_EQ(f.rows[0].combo, 0);
    EXPECT_EQ(f.rows[0].status, "error");
    EXPECT_EQ(f.rows[0].text, row(1, 0, "error"));
    EXPECT_EQ(f.rows[1].m, 2);
    EXPECT_EQ(f.rows[1].delta, 1);
    EXPECT_EQ(f.rows[1].combo, 1);
    EXPECT_TRUE(f.torn);
    EXPECT_EQ(f.torn_line, 4);
    EXPECT_EQ(f.complete_bytes, text.rfind('\n') + 1);
    // Without a manifest the rows are read, but no run is matched.
    ResultsFile plain = ResultsFile::load(path, nullptr);
    ASSERT_EQ(plain.rows.size(), 2u);
    EXPECT_EQ(plain.rows[1].combo, -1);
    // A file without a whole line has no header and no rows; that is the caller's to judge.
    ResultsFile empty = ResultsFile::load(write("e.csv", "index,fi"), &manifest);
    EXPECT_EQ(empty.header, "");
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_TRUE(empty.torn);
}

TEST_F(ResultsFileTest, EveryFaultIsNamedWithFileAndLine) {
    const std::string m = dir.file("m.csv");
    std::string good = row(0, 0);
    auto with = [&](const std::string& from, const std::string& to) {
        std::string r = good;
        r.replace(r.find(from), from.size(), to);
        return r;
    };
    struct Case {
        std::string content;
        bool with_manifest;
        std::string error;  // after "PATH:"
    } cases[] = {
        {"index,m,delta\n", false, "1: the header lacks one of the columns index, m, delta, status"},
        {"extra," + header + "\n", true,
         "1: the header is not the one for '" + m +
             "' (column 1 is 'extra' there, 'index' here): it was written for another manifest"},
        {header + "\n" + good + "\n" + good.substr(0, good.rfind(',')) + "\n", false, "3: 21 fields, the header has 22"},
        {header + "\n" + with("0,a.txt", "x,a.txt") + "\n", false, "2: index, m or delta is not a number"},
        {header + "\n" + with("0,a.txt", "7,a.txt") + "\n", true, "2: index 7 is not in '" + m + "'"},
        {header + "\n" + with("a.txt,1,0,1,1", "a.txt,1,0,3,1") + "\n", true,
         "2: m=3 delta=1 is not a run of " + m + ":2"},
        {header + "\n" + with("a.txt", "b.txt") + "\n", true,
         "2: column file is 'b.txt', " + m + ":2 has 'a.txt': the row comes from another manifest"},
        {header + "\n" + good + "\n" + row(0, 1) + "\n" + good + "\n", false,
         "4: row index=0 m=1 delta=1 is also at " + dir.file("r.csv") + ":2 (duplicated row)"},
    };
    for (const Case& c : cases) {
        std::string path = write("r.csv", c.content);
        EXPECT_EQ(loadError(path, c.with_manifest ? &manifest : nullptr), path + ":" + c.error) << c.content;
    }
    EXPECT_EQ(loadError(dir.file("none.csv"), &manifest),
              "cannot read " + dir.file("none.csv") + ": No such file or directory");
}

TEST(RunMessage, CarriesARecordUnchangedAndRefusesCutShortBytes) {
    RunMessage m;
    m.combo = 5;
    m.record.n_jobs = "12";
    m.record.load_mix = "1.33333";
    m.record.deciding = "J7";
    m.record.status = "error";
    m.record.message = "a, b\n\"c\"";  // kept as sent: the runner makes it a plain field when it writes the row
    m.record.cpu_s = 0.1234567891;
    m.record.peak_kib = 1L << 40;
    m.record.timed_out = true;
    std::string bytes = m.encode();
    RunMessage back = RunMessage::decode(bytes);
    EXPECT_EQ(back.combo, 5);
    EXPECT_EQ(back.record.n_jobs, "12");
    EXPECT_EQ(back.record.load_mix, "1.33333");
    EXPECT_EQ(back.record.deciding, "J7");
    EXPECT_EQ(back.record.n_arcs, "");
    EXPECT_EQ(back.record.status, "error");
    EXPECT_EQ(back.record.message, m.record.message);
    EXPECT_EQ(back.record.cpu_s, m.record.cpu_s);
    EXPECT_EQ(back.record.peak_kib, m.record.peak_kib);
    EXPECT_TRUE(back.record.timed_out);
    EXPECT_THROW(RunMessage::decode(bytes.substr(0, bytes.size() - 1)), Error);
    EXPECT_THROW(RunMessage::decode(bytes + "x"), Error);
}
