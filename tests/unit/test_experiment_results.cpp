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

// Each test gets a new folder with a small manifest that yields three runs: row 0 lists processors
// 1 and 2 with one delta, so it has runs 0 and 1, and row 1 has run 0 only. Rows built from this
// manifest match `header`, which is what lets the tests damage one detail at a time.
class ResultsFileTest : public testing::Test {
protected:
    void SetUp() override {
        // "1;2" is a list inside one field, and each of its values becomes a run of its own. The
        // index column equals the position in the file, which row() relies on when it indexes
        // manifest.rows.
        write("m.csv", "index,file,jobs,arcs,processors,deltas\n0,a.txt,1,0,1;2,1\n1,b.txt,1,0,1,1\n");
        manifest = readManifest(dir.file("m.csv"));
        header = resultsHeader(manifest);
    }
    // Binary mode keeps the line ends and raw bytes as given. The temporary stream is closed at
    // the end of its statement, so the content is on disk before the path is returned.
    std::string write(const std::string& name, const std::string& content) {
        std::ofstream(dir.file(name), std::ios::binary) << content;
        return dir.file(name);
    }
    // The results line of run `combo` of manifest row `index`.
    std::string row(int index, int combo, const std::string& status = "ok") {
        // Apart from the status the record keeps its defaults, so two calls with the same
        // arguments give identical lines. The tests use this to compare text and to make
        // duplicates.
        RunRecord r;
        r.status = status;
        return formatRow(manifest.rows[index], combo, r);
    }
    // Returns the message of the error, or an empty string if the file loads. A null manifest asks
    // for the checks that need no manifest.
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
    // Combination 1 of manifest row 0 is the second processor count, so m is 2 while delta stays
    // 1.
    EXPECT_EQ(f.rows[1].m, 2);
    EXPECT_EQ(f.rows[1].delta, 1);
    EXPECT_EQ(f.rows[1].combo, 1);
    EXPECT_TRUE(f.torn);
    EXPECT_EQ(f.torn_line, 4);
    // Counts the bytes up to and including the last line end, that is, the length of the part made
    // of whole lines. The position can be taken from the uncut text because the bytes cut off come
    // after that line end.
    EXPECT_EQ(f.complete_bytes, text.rfind('\n') + 1);
    // Without a manifest the rows are read, but no run is matched.
    ResultsFile plain = ResultsFile::load(path, nullptr);
    ASSERT_EQ(plain.rows.size(), 2u);
    // -1 marks a row that was not matched to a run, which keeps it apart from the valid
    // combination 0.
    EXPECT_EQ(plain.rows[1].combo, -1);
    // A file without a whole line has no header and no rows; that is the caller's to judge.
    ResultsFile empty = ResultsFile::load(write("e.csv", "index,fi"), &manifest);
    EXPECT_EQ(empty.header, "");
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_TRUE(empty.torn);
}

// Each case breaks one thing in a valid file and expects the whole message. Cases loaded without
// the manifest show which faults are found from the file alone: missing columns, wrong field
// counts, values that are not numbers and duplicates.
TEST_F(ResultsFileTest, EveryFaultIsNamedWithFileAndLine) {
    const std::string m = dir.file("m.csv");
    std::string good = row(0, 0);
    // `from` must occur in the valid row, or replace throws. Longer pieces such as "a.txt,1,0,1,1"
    // are used because a lone "1" would match an earlier field: here the last two values are m and
    // delta.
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
        {header + "\n" + good + "\n" + good.substr(0, good.rfind(',')) + "\n", false, "3: 22 fields, the header has 23"},
        {header + "\n" + with("0,a.txt", "x,a.txt") + "\n", false, "2: index, m or delta is not a number"},
        {header + "\n" + with("a.txt,1,0,1,1", "a.txt,1,0,two,1") + "\n", false, "2: index, m or delta is not a number"},
        {header + "\n" + with("a.txt,1,0,1,1", "a.txt,1,0,1,1.5") + "\n", true, "2: index, m or delta is not a number"},
        {header + "\n" + with("0,a.txt", "7,a.txt") + "\n", true, "2: index 7 is not in '" + m + "'"},
        {header + "\n" + with("a.txt,1,0,1,1", "a.txt,1,0,3,1") + "\n", true,
         "2: m=3 delta=1 analysis=check is not a run of " + m + ":2"},
        {header + "\n" + with("a.txt", "b.txt") + "\n", true,
         "2: column file is 'b.txt', " + m + ":2 has 'a.txt': the row comes from another manifest"},
        {header + "\n" + good + "\n" + row(0, 1) + "\n" + good + "\n", false,
         "4: row index=0 m=1 delta=1 analysis=check is also at " + dir.file("r.csv") + ":2 (duplicated row)"},
    };
    for (const Case& c : cases) {
        std::string path = write("r.csv", c.content);
        EXPECT_EQ(loadError(path, c.with_manifest ? &manifest : nullptr), path + ":" + c.error) << c.content;
    }
    // A file that cannot be opened has no line to name, so the message gives the reason from the
    // system instead.
    EXPECT_EQ(loadError(dir.file("none.csv"), &manifest),
              "cannot read " + dir.file("none.csv") + ": No such file or directory");
}

TEST_F(ResultsFileTest, MetadataValuesAreCheckedBeforeUseAndNamedWithFileAndLine) {
    // The seven lines are in a fixed order because the cases expect line numbers, and the values
    // fit each other: two manifest rows, three runs, one shard that holds them all.
    const std::string good =
        "manifest=m.csv\nmanifest_hash=04fdcee02f5ba046\nmanifest_rows=2\ntotal_runs=3\nshard=0/1\nshard_runs=3\n"
        "complete=1\n";
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Some limits come from values read earlier: total_runs may not be below manifest_rows, here
    // 2, and shard_runs may not exceed total_runs, here 3. That is why 1 and 4 are refused
    // although both are whole numbers.
    struct Case {
        std::string content;
        std::string error;  // after "PATH"; empty: read
    } cases[] = {
        {good, ""},
        {with("manifest_rows=2", "manifest_rows=-1"), ":3: manifest_rows '-1' is not a whole number from 0 to 2147483647"},
        {with("manifest_rows=2", "manifest_rows=99999999999999"), ":3: manifest_rows '99999999999999' is not"},
        {with("manifest_rows=2", "manifest_rows=2x"), ":3: manifest_rows '2x' is not"},
        {with("total_runs=3", "total_runs=1"), ":4: total_runs '1' is not a whole number from 2 to"},
        {with("shard_runs=3", "shard_runs=4"), ":6: shard_runs '4' is not a whole number from 0 to 3"},
        {with("shard=0/1", "shard=1/1"), ":5: shard '1/1' is not K/N with 0 <= K < N"},
        {with("shard=0/1", "shard=0"), ":5: shard '0' is not K/N"},
        {with("complete=1", "complete=yes"), ":7: complete 'yes' is not 0 or 1"},
        {with("manifest_hash=04fdcee02f5ba046", "manifest_hash=zz"), ":2: manifest_hash 'zz' is not 16 hexadecimal"},
        {good + "complete=0\n", ":8: 'complete' is also given at line 7"},
        {good + "garbage\n", ":8: expected KEY=VALUE, got 'garbage'"},
        {with("shard_runs=3\n", ""), ": no line 'shard_runs='"},
        {good.substr(0, good.size() - 1), ":7: incomplete last line (no line end)"},
        {good + "commit=\n", ":8: commit '' is empty"},
        // Keys of a later version are ignored.
        {good + "tool=mcexp 9\nsomething_new=1\n", ""},
    };
    for (const Case& c : cases) {
        // Only the metadata file is written. readMeta takes the path of the results file and adds
        // .meta itself, and it does not need the results file to exist.
        write("r.csv.meta", c.content);
        std::string error;
        try {
            std::optional<ResultsMeta> meta = readMeta(dir.file("r.csv"));
            EXPECT_TRUE(meta.has_value());
            EXPECT_EQ(meta->total_runs, 3);
        } catch (const Error& e) {
            error = e.what();
        }
        // The expected text is only a prefix, so cases can stop before the part that repeats. An
        // empty expectation needs its own branch, because the path would otherwise be searched for
        // in an empty message.
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.content;
        else
            EXPECT_EQ(error.find(dir.file("r.csv.meta") + c.error), 0u) << error;
    }
    // None beside the file is no metadata, not an error.
    EXPECT_FALSE(readMeta(dir.file("none.csv")).has_value());
}

// What wrote the rows goes to the metadata and back; a file written before
// those keys existed reads with none, and rows of several writers (resume,
// merge) record every value once, in the order met, "unknown" for a writer
// that recorded none.
TEST_F(ResultsFileTest, MetadataRecordWhatWroteTheRows) {
    ResultsMeta meta;
    meta.manifest = "m.csv";
    meta.manifest_rows = 2;
    meta.total_runs = 3;
    meta.shard_runs = 3;
    meta.provenance = {{"tool", "mcexp 1.0.0"},  {"commit", "1a2b3c4-dirty"}, {"build_type", "Release"},
                       {"compiler", "GNU 12.2.0"}, {"analyses", "tables,edf_ds"}, {"timeout", "2.5"},
                       {"workers", "2"},           {"threads", "1"}};
    writeMeta(dir.file("r.csv"), meta);
    std::ifstream in(dir.file("r.csv.meta"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // `complete` was not set above, so it is written as 0, and the provenance lines follow it in a
    // fixed order that is not alphabetical.
    EXPECT_NE(text.find("complete=0\ntool=mcexp 1.0.0\ncommit=1a2b3c4-dirty\nbuild_type=Release\n"
                        "compiler=GNU 12.2.0\nanalyses=tables,edf_ds\ntimeout=2.5\nworkers=2\nthreads=1\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(readMeta(dir.file("r.csv"))->provenance, meta.provenance);

    // Metadata with the required keys alone must still load. The provenance stays empty at this
    // point; "unknown" appears only when writers are joined.
    write("old.csv.meta", "manifest=m.csv\nmanifest_hash=04fdcee02f5ba046\nmanifest_rows=2\ntotal_runs=3\n"
                          "shard=0/1\nshard_runs=3\ncomplete=1\n");
    const ResultsMeta old = *readMeta(dir.file("old.csv"));
    EXPECT_TRUE(old.provenance.empty());
    EXPECT_TRUE(old.complete);

    // Differs from `meta` in commit and timeout and lacks threads, so joining the two shows a
    // changed, an equal and a missing value at once.
    ResultsMeta later;
    later.provenance = meta.provenance;
    later.provenance["commit"] = "5d6e7f8";
    later.provenance["timeout"] = "60";
    later.provenance.erase("threads");
    struct Case {
        std::vector<const ResultsMeta*> writers;  // nullptr: no metadata
        std::string commit, timeout, threads;
    } cases[] = {
        {{&meta}, "1a2b3c4-dirty", "2.5", "1"},
        {{&meta, &meta}, "1a2b3c4-dirty", "2.5", "1"},
        {{&meta, &later, &meta}, "1a2b3c4-dirty;5d6e7f8", "2.5;60", "1;unknown"},
        {{&old, &meta}, "unknown;1a2b3c4-dirty", "unknown;2.5", "unknown;1"},
        {{nullptr, &later}, "unknown;5d6e7f8", "unknown;60", "unknown"},
    };
    for (const Case& c : cases) {
        ResultsMeta joined;
        // Writers are added one at a time, as in a resume or merge. For meta, later, meta the
        // commit grows to "1a2b3c4-dirty;5d6e7f8" and the third call adds nothing, since its value
        // is already there. Two writers without a value still give a single "unknown".
        for (const ResultsMeta* w : c.writers) addProvenance(&joined, w);
        EXPECT_EQ(joined.provenance["commit"], c.commit);
        EXPECT_EQ(joined.provenance["timeout"], c.timeout);
        EXPECT_EQ(joined.provenance["threads"], c.threads);
        // A joined record holds all provenance keys, including those no writer recorded. The
        // lookups above could themselves insert the three keys they ask for, but the others must
        // come from addProvenance.
        EXPECT_EQ(joined.provenance.size(), provenanceKeys().size());
    }
}

// A message with raw bytes keeps valid UTF-8 and escapes the rest, so the
// results file reads in any UTF-8 reader.
TEST(ResultsRows, MessagesEscapeControlAndInvalidBytes) {
    // Valid sequences of two to four bytes pass unchanged, while each byte of a bad one is escaped
    // by itself. C0 AF is refused as a two-byte form of "/", and ED A0 80 because it encodes a
    // surrogate. The case with a NUL gives its length, 24, since a string built from the literal
    // alone would end at that byte.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text: 12 J3", "plain text: 12 J3"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // 2, 3, 4 bytes
        {"bad \xFF\xFE end", "bad \\xFF\\xFE end"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},                 // a sequence cut short
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {std::string("nul \0 bell \x07 esc \x1B del \x7F", 24), "nul \\x00 bell \\x07 esc \\x1B del \\x7F"},
        {"back\\slash", "back\\x5Cslash"},  // so an escape in the text cannot pass for one
    };
    for (const auto& [raw, written] : cases) EXPECT_EQ(escapedBytes(raw), written) << raw;
}

// The values are chosen to break a careless encoding: the message contains a comma, a line end and
// quotes, peak_kib does not fit in 32 bits, and cpu_s has more digits than short decimal text
// would keep, yet must compare equal.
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
    // n_arcs was never set, so an empty field must arrive empty and not shift the fields after it.
    EXPECT_EQ(back.record.n_arcs, "");
    EXPECT_EQ(back.record.status, "error");
    EXPECT_EQ(back.record.message, m.record.message);
    EXPECT_EQ(back.record.cpu_s, m.record.cpu_s);
    EXPECT_EQ(back.record.peak_kib, m.record.peak_kib);
    EXPECT_TRUE(back.record.timed_out);
    // The length has to match exactly: one byte too few and one byte too many are both refused, so
    // neither a cut message nor two run together can pass for a record.
    EXPECT_THROW(RunMessage::decode(bytes.substr(0, bytes.size() - 1)), Error);
    EXPECT_THROW(RunMessage::decode(bytes + "x"), Error);
}
