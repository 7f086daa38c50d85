/*
 * Checks the path from a results table in CSV text to the chart files gnuplot draws from it. The
 * tests vary one seven-row table and its metadata by small text edits, write them to a scratch
 * folder and compare the error text, data files or chart list that comes back. The load bound is
 * tested first on bare load texts, because the expected chart data depends on its decisions.
 * Metadata is looked up beside the table as results.csv.meta, so a test that wants it writes it
 * before calling plotResults. Drawing needs a real gnuplot on PATH, and the last test changes PATH
 * while it runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "delta_load.h"
#include "experiment/load_bound.h"
#include "experiment/plot.h"
#include "experiment_test_util.h"
#include "fixtures.h"
#include "io/csv.h"
#include "io/files.h"

using namespace Experiment;
using IO::CsvTable;
using IO::readCsv;
using IO::readFile;

namespace {

// The 25 columns here are counted in an expected message below, so adding a column changes that
// text too. There is no analysis column, which is why the data and messages below call these rows
// "check".
const std::string HEADER =
    "index,file,shape,utilisation,seed,jobs,arcs,m,delta,n_jobs,n_arcs,load_engine,load_lo,load_hi,"
    "load_engine_mix,load_mix,sched,deciding,lo_table,hi_table,status,message,cpu_s,peak_kib,timed_out\n";

// Two instances at utilisation 1 and one at 3, each on 1 and 2 processors
// with engine time 1, and the first on engine time 2 as well. The second
// instance's LO load on one processor is above the bound, the third's
// windows cannot hold its jobs, and its last row ended in an error.
const std::string RESULTS = HEADER +
    "0,instances/000000.txt,gauss,1,11,5,5,1,1,5,5,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n"
    "0,instances/000000.txt,gauss,1,11,5,5,1,2,5,5,0.2,1.2,0.5,0.2,1.3,0,LO,,,ok,,0.003,3000,0\n"
    "0,instances/000000.txt,gauss,1,11,5,5,2,1,5,5,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n"
    "1,instances/000001.txt,gauss,1,12,5,5,1,1,5,5,0.1,2.5,0.5,0.1,0.95,0,J2,,,ok,,0.004,3000,0\n"
    "1,instances/000001.txt,gauss,1,12,5,5,2,1,5,5,0.1,1.1,0.5,0.1,0.95,1,,1,0,ok,,0.006,3000,0\n"
    "2,instances/000002.txt,gauss,3,13,9,12,1,1,9,12,1.79769e+308,3.2,2.5,0.4,3.5,0,LO,,,ok,,0.01,3000,0\n"
    "2,instances/000002.txt,gauss,3,13,9,12,2,1,,,,,,,,,,,,error,Assertion failed,,,0\n";

// The metadata of a finished run that wrote RESULTS.
const std::string META =
    "manifest=m.csv\nmanifest_hash=00000000000000aa\nmanifest_rows=3\ntotal_runs=7\nshard=0/1\nshard_runs=7\n"
    "complete=1\n";

// Replaces the first occurrence only. The text `from` must be present: otherwise find gives npos
// and replace throws std::out_of_range, so an edit that no longer matches fails the test instead
// of leaving the text unchanged.
std::string with(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Runs only the reading and aggregating steps, without metadata or gnuplot. The scratch path
// differs from run to run, so it is cut from the front of the message and "FILE" put there; this
// relies on the message starting with the path.
std::string tableError(const std::string& text) {
    TempFolder tmp;
    std::string path = tmp.write("results.csv", text);
    try {
        CsvTable t = readCsv(path);
        aggregate(t, {});
    } catch (const Error& e) {
        std::string what = e.what();
        return what.replace(0, path.size(), "FILE");
    }
    return "(no error)";
}

}  // namespace

// A row is accepted when the engine load is at most 1 and the LO load minus the engine load is at
// most m. For loads 0.5 and 2.6 the rest is 2.1, too much for m=2; for 0.5 and 3.5 it is 3, which
// fits m=3 exactly. Loads that are empty or not numbers are rejected rather than reported.
TEST(ExperimentPlot, LoadBound) {
    struct Case {
        const char *engine, *lo;
        int m;
        bool accepted;
    } cases[] = {
        {"1", "2", 1, true},                // both conditions met exactly
        {"1.01", "0.5", 4, false},          // the one engine is overloaded
        {"0.5", "2.6", 2, false},           // 2.1 processors' work on 2
        {"0.5", "3.5", 3, true},
        {"0.5", "3.5", 2, false},           // fits 2 processors plus the engine, yet not 2 processors
        {"1.79769e+308", "1.79769e+308", 8, false},  // the windows cannot hold the jobs
        {"", "", 1, false},                 // no loads (error row)
        {"0.5", "x", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadBoundAccepts(c.engine, c.lo, c.m), c.accepted) << c.engine << " " << c.lo << " " << c.m;
}

// Instances at the edge of each condition, with the loads as a run writes
// them: k independent LO jobs, each with window [0, D], budget W and engine
// time 1, so the engine load is k / (D - W) and the LO load the larger of it
// and k (W + 1) / D.
TEST(ExperimentPlot, LoadBoundAtTheEdgeOfEachCondition) {
    // The cases fix how much slack the comparison may have: an excess of 0.000003 from rounded
    // text must pass, while the closest true excess, 22/17 - 2/7 = 1.0084 against 1, must not. A
    // tolerance changed in the code has to stay between the two.
    struct Case {
        int k, deadline, budget, m;
        bool accepted;
        const char* why;
    } cases[] = {
        {10, 11, 1, 1, true, "engine load exactly 1"},
        {11, 11, 1, 8, false, "engine load 11/10"},
        {2, 12, 8, 1, true, "LO 3/2 minus engine 1/2: exactly 1 processor"},
        {2, 17, 10, 1, false, "LO 22/17 minus engine 2/7: 1.008 processors"},
        {3, 30, 24, 2, true, "LO 5/2 minus engine 1/2: exactly 2 processors"},
        {3, 31, 25, 2, false, "LO 78/31 minus engine 1/2: 2.016 processors"},
        // Thirds are rounded in the text: 1.66667 - 0.666667 = 1.000003.
        {2, 12, 9, 1, true, "LO 5/3 minus engine 2/3: exactly 1 processor"},
        {3, 36, 27, 2, true, "LO 7/3 minus engine 1/3: exactly 2 processors"},
    };
    for (const Case& c : cases) {
        // The k jobs are identical, so the formulas above apply directly. With k=2, D=12 and W=8
        // the engine load is 2/4 and the LO load is 2*9/12 = 3/2, which leaves exactly 1.
        std::vector<Job> jobs(c.k, Job(0, c.deadline, CRIT_LO, c.budget, c.budget));
        DeltaLoad::SplitLoads loads = DeltaLoad::splitLoads(Fixtures::instance(jobs), 1);
        // Both loads go through loadText first, so the bound sees the rounded decimals a table
        // would hold and not the exact values.
        EXPECT_EQ(loadBoundAccepts(loadText(loads.engine), loadText(loads.lo), c.m), c.accepted)
            << c.why << ": load_engine " << loadText(loads.engine) << ", load_lo " << loadText(loads.lo);
    }
}


TEST(ExperimentPlot, BadTablesNameFileAndLine) {
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "FILE: empty file, expected a header line"},
        {HEADER + "0,a,b\n", "FILE:2: 3 fields, the header has 25"},
        {RESULTS + "3,instances/000003.txt,gauss,1,1", "FILE:9: incomplete last line (no line end)"},
        {"index,shape,utilisation,m,delta\n0,gauss,1,1,1\n", "FILE: no column 'status'"},
        {HEADER + "0,f,gauss,1,11,5,5,0,1,5,5,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n",
         "FILE:2: column 'm' must be at least 1, got '0'"},
        {HEADER + "0,f,gauss,x,11,5,5,1,1,5,5,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n",
         "FILE:2: column 'utilisation' must be a finite number, got 'x'"},
        {HEADER + "0,f,gauss,1,11,5,5,1,1,5,5,0.1,0.9,0.5,0.1,0.95,yes,,1,1,ok,,0.002,3000,0\n",
         "FILE:2: column 'sched' must be 1 or 0 in a row with status ok, got 'yes'"},
        // Numbers that are not finite never reach gnuplot.
        {HEADER + "0,f,gauss,nan,11,5,5,1,1,5,5,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n",
         "FILE:2: column 'utilisation' must be a finite number, got 'nan'"},
        {HEADER + "0,f,gauss,1e999,11,5,5,1,1,5,5,0.1,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n",
         "FILE:2: column 'utilisation' must be a finite number, got '1e999'"},
        {HEADER + "0,f,gauss,1,11,5,5,1,1,5,5,-inf,0.9,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n",
         "FILE:2: column 'load_engine' must be empty or a finite number, got '-inf'"},
        {HEADER + "0,f,gauss,1,11,5,5,1,1,5,5,0.1,NaN,0.5,0.1,0.95,1,,1,1,ok,,0.002,3000,0\n",
         "FILE:2: column 'load_lo' must be empty or a finite number, got 'NaN'"},
    };
    for (const Case& c : cases) EXPECT_EQ(tableError(c.text), c.error) << c.text;
}

// The expected points follow from x = utilisation / m: utilisation 1 gives x=1 on one processor
// and 0.5 on two, utilisation 3 gives 3 and 1.5. At m=1, x=1 the check accepts one of two
// instances, hence ratio 0.5. The load bound also gives 0.5 there, since 0.9 - 0.1 fits one
// processor and 2.5 - 0.1 does not. In the last column the check is moved slightly left and the
// load bound right, so that their markers do not cover each other.
TEST(ExperimentPlot, ChartsAreDrawnInEveryFormatWithTheirScriptsAndData) {
    TempFolder tmp;
    std::string results = tmp.write("results.csv", RESULTS);
    tmp.write("results.csv.meta", META);
    std::string dir = tmp.file("charts");  // created by the plot
    const PlotOutput out = plotResults(results, dir);
    std::vector<std::string> expected;
    // The order matters, as the whole list is compared: chart by chart, and pdf, svg, png within
    // each. No failures_delta2 is expected because the single row with delta 2 has status ok.
    for (const char* name : {"acceptance_delta1", "failures_delta1", "acceptance_delta2", "analysis_time"})
        for (const char* format : {".pdf", ".svg", ".png"}) expected.push_back(dir + "/" + name + format);
    EXPECT_EQ(out.files, expected);
    // A table whose manifest has no points' record beside it: the charts say
    // that points with every instance lost cannot be shown.
    ASSERT_EQ(out.notes.size(), 1u);
    // The ASSERT above leaves the test when the count is wrong, so notes[0] exists here.
    EXPECT_NE(out.notes[0].find("no points.csv"), std::string::npos) << out.notes[0];
    for (const std::string& file : out.files) {
        // Eight bytes are the length of the PNG signature, which is compared whole; a PDF is
        // recognised by its first five.
        const std::string head = readFile(file).substr(0, 8);
        const std::string format = file.substr(file.size() - 3);
        if (format == "pdf") {
            EXPECT_EQ(head.substr(0, 5), "%PDF-") << file;
        } else if (format == "png") {
            EXPECT_EQ(head, "\x89PNG\r\n\x1a\n") << file;
        } else {
            // An SVG may open with an XML declaration or a comment, so the tag is searched for in
            // the whole file and not at its start.
            EXPECT_NE(readFile(file).find("<svg"), std::string::npos) << file;
        }
    }
    for (const char* name : {"acceptance_delta1", "failures_delta1", "acceptance_delta2", "analysis_time"}) {
        // Next to the images, each chart must leave its script, and no file with .part before the
        // extension may remain once plotting has succeeded.
        EXPECT_EQ(access((dir + "/" + name + ".gp").c_str(), F_OK), 0) << name;
        for (const char* format : {".pdf", ".svg", ".png"})
            EXPECT_NE(access((dir + "/" + name + ".part" + format).c_str(), F_OK), 0) << name << format;
    }
    // A table without an analysis column is the check, with the load bound
    // derived beside it; the instance that failed on 2 processors is no
    // rejection: no ratio at 1.5, and its count stands apart (in red).
    EXPECT_EQ(readFile(dir + "/acceptance_delta1.dat"),
              "# shape=gauss, m=1: check: x, ratio, wilson_low, wilson_high, x as drawn\n"
              "1 0.5 0.0945312 0.905469 0.982\n"
              "3 0 0 0.793451 2.982\n\n\n"
              "# shape=gauss, m=1: load_bound: x, ratio, wilson_low, wilson_high, x as drawn\n"
              "1 0.5 0.0945312 0.905469 1.018\n"
              "3 0 0 0.793451 3.018\n\n\n"
              "# shape=gauss, m=1: instances per x\n"
              "1 2\n3 1\n\n\n"
              "# shape=gauss, m=2: check: x, ratio, wilson_low, wilson_high, x as drawn\n"
              "0.5 1 0.34238 1 0.491\n\n\n"
              "# shape=gauss, m=2: load_bound: x, ratio, wilson_low, wilson_high, x as drawn\n"
              "0.5 1 0.34238 1 0.509\n\n\n"
              "# shape=gauss, m=2: instances per x\n"
              "0.5 2\n\n\n"
              "# shape=gauss, m=2: instances per x\n"
              "1.5 1\n");
    const std::string gp = readFile(dir + "/acceptance_delta1.gp");
    // gnuplot counts blocks separated by two blank lines from 0, so index 1 is the load bound at
    // m=1. Column 5 is the shifted x, followed by the ratio and its interval. The W value agrees
    // with accepted over total utilisation of the three instances: 1 / (1 + 1 + 3) = 0.200.
    EXPECT_NE(gp.find("index 1 using 5:2:3:4 with yerrorlines lw 1.5 pt 7 ps 0.5 lc rgb \"#d62728\" dt 2 title "
                      "\"load_bound [necessary condition] (W 0.200)\""),
              std::string::npos)
        << gp;
    // Index 6 is the seventh and last block, the lost instance at x=1.5. Adding or removing a
    // block in the data file shifts this number, so script and data have to change together.
    EXPECT_NE(gp.find("index 6 using 1:(-0.07):2 with labels font \",7\" tc rgb \"#c0392b\" notitle"), std::string::npos)
        << gp;
    // Unlike the acceptance data, the instance counts here include the lost one: at m=2, x=1.5
    // there is one instance and one error. The error row counts against the check and the load
    // bound alike, as it has no loads either.
    EXPECT_EQ(readFile(dir + "/failures_delta1.dat"),
              "# shape=gauss, m=1: x, instances\n1 2\n3 1\n\n\n"
              "# shape=gauss, m=1: check: x, errors\n1 0\n3 0\n\n\n"
              "# shape=gauss, m=1: load_bound: x, errors\n1 0\n3 0\n\n\n"
              "# shape=gauss, m=2: x, instances\n0.5 2\n1.5 1\n\n\n"
              "# shape=gauss, m=2: check: x, errors\n0.5 0\n1.5 1\n\n\n"
              "# shape=gauss, m=2: load_bound: x, errors\n0.5 0\n1.5 1\n");
    // The points keep the order of the table and leave out the error row. For 5 jobs the sorted
    // times are 0.002, 0.002, 0.003, 0.004 and 0.006, so the median is 0.003.
    EXPECT_EQ(readFile(dir + "/analysis_time.dat"),
              "# check: n_jobs cpu_s, one line per row with status ok\n"
              "5 0.002\n5 0.003\n5 0.002\n5 0.004\n5 0.006\n9 0.01\n\n\n"
              "# check: n_jobs, median cpu_s\n"
              "5 0.003\n9 0.01\n");
    // Each script draws its charts again on its own, in its folder.
    for (const char* format : {".pdf", ".svg", ".png"}) std::remove((dir + "/acceptance_delta2" + format).c_str());
    // The images were removed just above, so finding them afterwards proves that the script drew
    // them again. A child process is used so that the change of directory does not reach the test
    // program.
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) == 0) execlp("gnuplot", "gnuplot", "acceptance_delta2.gp", static_cast<char*>(nullptr));
        // Reached only if chdir or execlp failed. _exit ends the child without running the exit
        // handlers or flushing the output buffers copied from the test program, and 127 makes the
        // check in the parent fail.
        _exit(127);
    }
    // The starting value does not read as a normal exit, so the check below also fails if waitpid
    // never fills it in.
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* format : {".pdf", ".svg", ".png"})
        EXPECT_EQ(access((dir + "/acceptance_delta2" + format).c_str(), F_OK), 0) << format;
}

// Neither table has metadata beside it, yet the expected messages are about the missing rows. The
// check for rows must therefore come before the one for metadata.
TEST(ExperimentPlot, TablesWithoutRowsAreRefused) {
    TempFolder tmp;
    for (const std::string& text : {std::string(""), HEADER}) {
        const std::string path = tmp.write("results.csv", text);
        try {
            plotResults(path, tmp.file("charts"));
            ADD_FAILURE() << "charted: '" << text << "'";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      path + (text.empty() ? ": empty file, expected a header line" : ": no rows to chart"));
        }
    }
}

TEST(ExperimentPlot, OnlyTablesKnownToBeCompleteAreChartedUnlessPartial) {
    // This is the only row with an error, and its exact text serves twice: removed to leave the
    // table one row short, and appended to make a duplicate.
    const std::string rowOf2 = "2,instances/000002.txt,gauss,3,13,9,12,2,1,,,,,,,,,,,,error,Assertion failed,,,0\n";
    const std::string missingRow = with(RESULTS, rowOf2, "");
    struct Case {
        std::string table, meta;  // meta "": none
        std::string refusal;      // after "FILE: "; empty: charted whole
        std::string partialTitle;  // what --partial adds to the titles; empty: refused also then
    } cases[] = {
        {RESULTS, META, "", ""},
        {RESULTS, "", "no FILE.meta beside it (mcexp run and merge write one), so whether every row is there is unknown",
         " (partial: 7 of an unknown number of runs)"},
        {RESULTS, with(META, "complete=1", "complete=0"), "the run that writes it has not finished (FILE.meta)",
         " (partial: 7 of 7 runs)"},
        {RESULTS, with(with(META, "shard=0/1", "shard=1/2"), "total_runs=7", "total_runs=12"),
         "it holds shard 1/2 of the runs only (FILE.meta); merge the shards first", " (partial: 7 of 12 runs)"},
        {missingRow, META, "6 rows, but the run wrote 7 (FILE.meta)", " (partial: 6 of 7 runs)"},
        // A run twice would count twice: refused even in a partial chart.
        {RESULTS + rowOf2, META, ":9: row index=2 m=2 delta=1 analysis=check is also at FILE:8 (duplicated row)", ""},
    };
    for (const Case& c : cases) {
        // Each table is tried both ways. A complete table must chart the same with and without the
        // partial option, and its titles then gain nothing.
        for (bool partial : {false, true}) {
            // A fresh folder for each round, so charts drawn in one round cannot satisfy or break
            // the checks of the next.
            TempFolder tmp;
            const std::string results = tmp.write("results.csv", c.table);
            if (!c.meta.empty()) tmp.write("results.csv.meta", c.meta);
            std::string error;
            PlotOptions options;
            options.partial = partial;
            try {
                plotResults(results, tmp.file("charts"), options);
            } catch (const Error& e) {
                error = e.what();
                // A message may name the path more than once, as with the table and its .meta
                // file, so each occurrence is replaced. The loop ends because "FILE" does not
                // contain the path.
                for (size_t at; (at = error.find(results)) != std::string::npos;) error.replace(at, results.size(), "FILE");
            }
            // An empty refusal means the table is charted either way. With a refusal, the partial
            // option helps only if a title addition is given; the duplicated row has none and
            // stays refused.
            const bool refused = !c.refusal.empty() && (!partial || c.partialTitle.empty());
            if (!refused) {
                EXPECT_EQ(error, "") << c.refusal;
                const std::string note = c.refusal.empty() ? std::string() : c.partialTitle;
                const std::string gp = readFile(tmp.file("charts/acceptance_delta1.gp"));
                // The words about lost instances are expected even for the table whose only error
                // row was removed, so they do not depend on an error being present.
                EXPECT_NE(gp.find("title \"Acceptance ratio, engine time 1" + note + ", lost instances excluded\""), std::string::npos) << gp;
                EXPECT_NE(readFile(tmp.file("charts/analysis_time.gp")).find("title \"Analysis time per run" + note + "\""),
                          std::string::npos);
                continue;
            }
            // A refusal tied to a line starts with ":9:" directly after the path, while the others
            // follow the path with a colon and a space.
            const std::string sep = c.refusal[0] == ':' ? "" : ": ";
            // Position 0 makes this a prefix check, so the message may go on, for example with the
            // advice checked below.
            EXPECT_EQ(error.find("FILE" + sep + c.refusal), 0u) << error;
            // The duplicated row gets no advice to use --partial, since that would not help, so
            // the remaining checks do not apply to it.
            if (c.partialTitle.empty()) continue;
            EXPECT_NE(error.find("; give --partial to use it anyway"), std::string::npos) << error;
            EXPECT_NE(access(tmp.file("charts").c_str(), F_OK), 0) << "nothing is drawn when refused";
        }
    }
    // A time that is not finite is refused before gnuplot runs.
    TempFolder tmp;
    const std::string results = tmp.write("results.csv", with(RESULTS, ",0.004,", ",inf,"));
    tmp.write("results.csv.meta", META);
    try {
        plotResults(results, tmp.file("charts"));
        ADD_FAILURE() << "an infinite cpu_s was charted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), results + ":5: column 'cpu_s' must be a finite number, got 'inf'");
    }
    EXPECT_NE(access(tmp.file("charts").c_str(), F_OK), 0) << "nothing is drawn";
}

// A gnuplot without one of the terminals draws the other formats and the
// plot names the one it skipped.
TEST(ExperimentPlot, AFormatWithoutItsTerminalIsSkippedAndNamed) {
    TempFolder tmp;
    const std::string results = tmp.write("results.csv", RESULTS);
    tmp.write("results.csv.meta", META);
    // Copied into a string because the setenv call below may invalidate the pointer getenv
    // returned, and the old value is needed afterwards to restore PATH.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string gnuplot;
    // Walks the PATH entries up to the first that holds an executable gnuplot. For "/a:/b" the
    // entries start at 0 and 3; the next start would be 6, past the size of 5, which ends the
    // loop.
    for (std::size_t start = 0; gnuplot.empty() && start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/gnuplot";
        if (access(candidate.c_str(), X_OK) == 0) gnuplot = candidate;
        start = end + 1;
    }
    ASSERT_FALSE(gnuplot.empty()) << "no gnuplot on PATH";
    // A gnuplot on PATH that has the PDF and SVG terminals only.
    IO::makeDirs(tmp.file("bin"));
    // The wrapper calls the real program by the path found above; by name it would find itself, as
    // its folder comes first on PATH. The -e command runs before the script passed in "$@", so the
    // variable `terminals` is already set when that script starts.
    const std::string wrapper =
        tmp.write("bin/gnuplot", "#!/bin/sh\nexec '" + gnuplot + "' -e 'terminals=\"pdfcairo svg\"' \"$@\"\n");
    ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
    // The old entries stay behind the new folder, so other programs are still found.
    setenv("PATH", (tmp.file("bin") + ":" + path).c_str(), 1);
    PlotOutput out;
    // An exception is caught here and recorded as a failure, so that PATH is restored below;
    // otherwise later tests in this process would run with the wrapper.
    try {
        out = plotResults(results, tmp.file("charts"));
    } catch (const Error& e) {
        ADD_FAILURE() << e.what();
    }
    setenv("PATH", path.c_str(), 1);
    const std::string dir = tmp.file("charts");
    // The notes are compared in order too: first the one on the missing points record, then one
    // for each chart in drawing order.
    std::vector<std::string> files,
        notes = {"no points.csv beside the manifest (or --points): points whose instances were all lost are not shown"};
    for (const char* name : {"acceptance_delta1", "failures_delta1", "acceptance_delta2", "analysis_time"}) {
        files.push_back(dir + "/" + name + ".pdf");
        files.push_back(dir + "/" + name + ".svg");
        notes.push_back("gnuplot has no pngcairo terminal: " + dir + "/" + name + ".png not drawn");
        EXPECT_NE(access((dir + "/" + name + ".png").c_str(), F_OK), 0) << name;
    }
    EXPECT_EQ(out.files, files);
    EXPECT_EQ(out.notes, notes);
}
