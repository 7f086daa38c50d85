/*
 * Pins down the gnuplot scripts, text dumps and error messages of GanttChart and the older
 * Plotter. A test fills a chart's rows with executions, adds deadlines if it needs them, and calls
 * writeScript or plot; the script lands in Chart::SCRIPT_FILE, from where the helpers read it back
 * whole or by line prefix. That name is relative and shared by both classes, so the tests that
 * write files run in a fixture that moves into a fresh directory. Deadlines have to be set before
 * the first script is written, because that call fixes the ranges.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "ganttChart.h"
#include "plotter.h"

namespace fs = std::filesystem;
using Fixtures::slurp;

namespace {

// Line ends are dropped and a final one adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The script line starting with `prefix`, or "" when there is none.
std::string scriptLine(const std::string& prefix) {
    // The first match wins, so a command that occurs twice, such as the quoted `set output`, is
    // checked at its first place only.
    for (const std::string& l : lines(slurp(Chart::SCRIPT_FILE)))
        if (l.compare(0, prefix.size(), prefix) == 0) return l;
    return "";
}

// A missing file reads as empty text and fails the header test. The path is put between single
// quotes for the shell: blanks and double quotes pass, but it must hold no single quote. Without
// pdfinfo installed the answer is false.
bool isRealPdf(const std::string& path) {
    if (slurp(path).compare(0, 5, "%PDF-") != 0) return false;
    std::string cmd = "pdfinfo '" + path + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Each test runs in a fresh working directory, as the charts write there.
class InTempDir : public testing::Test {
protected:
    // The working directory belongs to the whole process, so the previous one is kept for TearDown
    // to restore.
    void SetUp() override {
        std::string pattern = testing::TempDir() + "charts_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        previous = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leave the directory before removing it; otherwise the process would stand in a folder
        // that no longer exists, and relative paths of later tests would fail.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path dir, previous;
};

// The three names only sort the tests into suites; the behaviour is all in InTempDir.
class ChartScript : public InTempDir {};
class ChartFiles : public InTempDir {};
class PlotterScript : public InTempDir {};

// Exposes the colour lookup.
class ColourChart : public GanttChart {
public:
    ColourChart() : GanttChart("t", "x", "y") {}
    using GanttChart::getColor;
};

// The second argument is the deadline, and labels count from 1 in insertion order: J1 and J2 share
// 10, J3 has 4. The chart thus gets one shared tick and one single tick.
JobInstance threeJobs() {
    JobInstance jobs;
    jobs.insert(Job(0, 10, CRIT_HI, 1, 2));
    jobs.insert(Job(0, 10, CRIT_LO, 2, 2));
    jobs.insert(Job(0, 4, CRIT_LO, 1, 1));
    return jobs;
}

// Engine at 4, p1 at 3, p2 at 2 and p3 (unused) at 1.
GanttChart fourRowChart() {
    GanttChart c("LO Timetable with Engine Access", "Time", "Resources");
    // The last two arguments are the row's centre and the height of its boxes: the engine at 4
    // with 0.5 is drawn from 3.75 to 4.25, p1 at 3 with 0.7 from 2.65 to 3.35.
    c.res.emplace_back("Engine", 0, 4, 0.5);
    c.res.emplace_back("p1", 1, 3, 0.7);
    c.res.emplace_back("p2", 2, 2, 0.7);
    c.res.emplace_back("p3", 3, 1, 0.7);
    // An execution is job id, label, start and end; the id picks the colour and the label is only
    // text.
    c.res[0].jobs = {{0, "J1", 0, 1}, {1, "J2", 1, 2}};
    c.res[1].jobs = {{0, "J1", 1, 3}};
    c.res[2].jobs = {{1, "J2", 2, 5}};
    return c;
}

}  // namespace

TEST_F(ChartScript, WholeScript) {
    GanttChart c = fourRowChart();
    JobInstance jobs = threeJobs();
    c.setDeadlines(jobs);
    testing::internal::CaptureStdout();
    // The argument is the name of the PDF without folder or extension; the script itself goes to
    // Chart::SCRIPT_FILE whatever the name.
    ASSERT_TRUE(c.writeScript("run7_LO"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\n\n");  // one per row, also the empty p3
    // The y range reaches one full box height beyond the outer rows: 1 - 0.7 = 0.3 and 4 + 0.5 =
    // 4.5. A label stands at the middle of its box, so J1 on p1, from 1 to 3, has it at 2. The
    // objects are only drawn by a plot command, and `plot -1` supplies one whose own line lies
    // below the y range and stays invisible.
    EXPECT_EQ(slurp(Chart::SCRIPT_FILE),
              "set terminal pdfcairo size 7in, 4in\n"
              "set output \"./run7_LO.pdf\"\n"
              "unset key\n"
              "set x2tics textcolor rgb 'red'\n"
              "set xrange [0: 10.25]\n"  // pulled out to the latest deadline, plus a fortieth
              "set yrange [0.3: 4.5]\n"
              "set xtics scale 1\n"
              "set xlabel \"Time\"\n"
              "set ylabel \"Resources\"\n"
              "set title \"LO Timetable with Engine Access\" \n"
              "set ytics (\"Engine\" 4, \"p1\" 3, \"p2\" 2, \"p3\" 1)\n"
              "set x2tics (\"J3\" 4, \"J1 J2\" 10)\n"
              "set style line 13 lc rgb 'red' lt 1 lw 1\n"
              "set grid x2tics ls 13\n"
              "set key outside width +2\n"
              "set palette model RGB\n"
              "unset colorbox\n"
              "set object 1 rectangle from 0.000000, 3.75 to 1.000000, 4.25 fillcolor rgb \"#0066ff\" fillstyle solid 0.8\n"
              "set label 1 at 0.5 , 4 rotate by 90 left \"J1\" front center\n"
              "set object 2 rectangle from 1.000000, 3.75 to 2.000000, 4.25 fillcolor rgb \"#00cc00\" fillstyle solid 0.8\n"
              "set label 2 at 1.5 , 4 rotate by 90 left \"J2\" front center\n"
              "set object 3 rectangle from 1.000000, 2.65 to 3.000000, 3.35 fillcolor rgb \"#0066ff\" fillstyle solid 0.8\n"
              "set label 3 at 2 , 3 rotate by 90 left \"J1\" front center\n"
              "set object 4 rectangle from 2.000000, 1.65 to 5.000000, 2.35 fillcolor rgb \"#00cc00\" fillstyle solid 0.8\n"
              "set label 4 at 3.5 , 2 rotate by 90 left \"J2\" front center\n"
              "set output\n"
              "set terminal pdfcairo size 7in, 4in\n"
              "set output \"./run7_LO.pdf\"\n"
              "unset key\n"
              "plot -1\n"
              "set output\n");

    // A second script reuses the ranges computed by the first.
    testing::internal::CaptureStdout();
    // Adding the margin a second time would move the end from 10.25 to about 10.51.
    ASSERT_TRUE(c.writeScript("again"));
    // The text is not needed here, but the call also ends the capture; googletest allows only one
    // capture of standard output at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scriptLine("set xrange"), "set xrange [0: 10.25]");
    EXPECT_EQ(scriptLine("set yrange"), "set yrange [0.3: 4.5]");
}

TEST_F(ChartScript, RangesAndNumberFormats) {
    struct Case {
        const char* what;
        std::vector<Resource> rows;
        std::vector<Job> deadlineJobs;
        std::vector<std::string> expected;  // lines that must be present
        // Prefixes no line may start with. The parenthesis in `set x2tics (` matters, since the
        // script also has a `set x2tics textcolor` line.
        std::vector<std::string> absentPrefixes;
    };
    // One row at 1 with height 0.7 gives the y range 0.3 to 1.7. The execution spans 42 - 2 = 40,
    // a fortieth of that is 1, so the x range ends at 43.
    Resource one("p1", 1, 1, 0.7);
    one.jobs = {{0, "J1", 2, 42}};
    Resource big("p1", 1, 1, 0.7);
    // The values lie around one million, where six significant digits stop being enough: the first
    // label's middle, 999998 / 2 = 499999, is still written in full, while the second, 1499999.5,
    // becomes 1.5e+06. The box edges keep all their digits.
    big.jobs = {{0, "J1", 0, 999998}, {0, "J1", 999999, 2000000}};
    // In the last case nothing narrows the ranges, which still run from the largest int down to
    // the smallest. The x margin is a fortieth of that negative span, about -1.07e+08, and takes
    // the end from -2.14748e+09 to -2.25486e+09; the y range has no such margin and keeps both
    // marks.
    Case cases[] = {
        {"no deadlines: only the execution span plus a fortieth",
         {one},
         {},
         {"set xrange [2: 43]", "set yrange [0.3: 1.7]", "set ytics (\"p1\" 1)"},
         {"set x2tics (", "set style line 13", "set grid x2tics"}},
        {"a deadline before the executions' end does not shrink the range",
         {one},
         {Job(0, 30, CRIT_LO, 1, 1)},
         {"set xrange [2: 43]", "set x2tics (\"J1\" 30)"},
         {}},
        {"large values in exponent form, execution times in full",
         {big},
         {},
         {"set xrange [0: 2.05e+06]",
          "set object 2 rectangle from 999999.000000, 0.65 to 2000000.000000, 1.35 fillcolor rgb \"#0066ff\" "
          "fillstyle solid 0.8",
          "set label 1 at 499999 , 1 rotate by 90 left \"J1\" front center",
          "set label 2 at 1.5e+06 , 1 rotate by 90 left \"J1\" front center"},
         {}},
        {"no rows and no deadlines: the unset marks stay",
         {},
         {},
         {"set xrange [2.14748e+09: -2.25486e+09]", "set yrange [2.14748e+09: -2.14748e+09]", "set ytics ()"},
         {"set object", "set label", "set x2tics ("}},
    };
    for (const Case& c : cases) {
        GanttChart chart("T", "x", "y");
        chart.res = c.rows;
        JobInstance jobs;
        for (const Job& j : c.deadlineJobs) jobs.insert(j);
        // With no jobs this adds no deadlines, and the script then leaves out the tick list, its
        // line style and its grid.
        chart.setDeadlines(jobs);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(chart.writeScript("c")) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.rows.size(), '\n')) << c.what;
        // The whole expected line serves as the prefix, so a script line that merely begins with
        // it is returned in full and fails the comparison.
        for (const std::string& l : c.expected) EXPECT_EQ(scriptLine(l), l) << c.what;
        for (const std::string& p : c.absentPrefixes) EXPECT_EQ(scriptLine(p), "") << c.what;
    }

    // An x range of one million, set before drawing, is kept and written in exponent form.
    GanttChart preset("T", "x", "y");
    // Both ends must survive as given: the executions span only 2 to 42, and a margin would turn
    // the end into 1.025e+06.
    preset.xRangeS = 0;
    preset.xRangeF = 1000000;
    preset.res = {one};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(preset.writeScript("c"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scriptLine("set xrange"), "set xrange [0: 1e+06]");
}

TEST_F(ChartScript, ColoursFollowTheJobId) {
    ColourChart c;
    EXPECT_EQ(c.getColor(0), "#0066ff");
    // There are 14 colours, so id 14 is back at the first and id 13 has the last.
    EXPECT_EQ(c.getColor(14), "#0066ff");
    EXPECT_EQ(c.getColor(13), "#cb01cb");
    EXPECT_EQ(c.getColor(6), "#E6CCCC");
    // The id is taken as unsigned first; a signed -1 % 14 would be -1, an index before the first
    // colour.
    EXPECT_EQ(c.getColor(-1), "#666699");  // 4294967295 % 14 = 3

    // The 15th execution, of job id 1, takes job 1's colour, not the counter's.
    c.res.emplace_back("p1", 1, 1, 0.7);
    // Fourteen executions of job id 0 come first, so the next one has the zero-based position 14.
    // Colouring by that position would give 14 % 14 = 0 and #0066ff instead of the #00cc00 of id
    // 1.
    for (int i = 0; i < 14; ++i) c.res[0].jobs.emplace_back(0, "J1", i, i + 1);
    c.res[0].jobs.emplace_back(1, "J2", 14, 15);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.writeScript("c"));
    testing::internal::GetCapturedStdout();
    // The blank after the number ends it, so that object 150, for example, would not match.
    EXPECT_EQ(scriptLine("set object 15 "),
              "set object 15 rectangle from 14.000000, 0.65 to 15.000000, 1.35 fillcolor rgb \"#00cc00\" fillstyle "
              "solid 0.8");
}

TEST_F(ChartScript, QuotedValuesCannotEndTheirString) {
    // Each text holds something that could end or split a double-quoted gnuplot string: a quote, a
    // last backslash that would escape the closing quote, and a line feed.
    GanttChart c("say \"hi\"", "x\\", "two\nlines");
    c.res.emplace_back("p\"1", 1, 1, 0.7);
    // Backslash, quote and carriage return side by side: each has to be escaped by itself, so the
    // script shows two backslashes, then a backslash and the quote, then \r.
    c.res[0].jobs.emplace_back(0, "J\\\"1\r", 0, 2);
    // Written straight into the map, because names made by setDeadlines contain no quote.
    c.deadlines[5] = "J1\"";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.writeScript("out\"put"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scriptLine("set output \""), "set output \"./out\\\"put.pdf\"");
    EXPECT_EQ(scriptLine("set title"), "set title \"say \\\"hi\\\"\" ");
    EXPECT_EQ(scriptLine("set xlabel"), "set xlabel \"x\\\\\"");
    EXPECT_EQ(scriptLine("set ylabel"), "set ylabel \"two\\nlines\"");
    EXPECT_EQ(scriptLine("set ytics"), "set ytics (\"p\\\"1\" 1)");
    EXPECT_EQ(scriptLine("set x2tics ("), "set x2tics (\"J1\\\"\" 5)");
    EXPECT_EQ(scriptLine("set label 1 "), "set label 1 at 1 , 1 rotate by 90 left \"J\\\\\\\"1\\r\" front center");
    // With deadlines present a script has 23 lines besides the executions, and each execution adds
    // a box and a label: 23 + 2 = 25. A raw line feed in the y label would make it 26.
    EXPECT_EQ(lines(slurp(Chart::SCRIPT_FILE)).size(), 25u);  // no value broke a line
}

TEST(ChartDeadlines, NamesShareTheirDeadline) {
    JobInstance jobs;
    jobs.insert(Job(0, 10, CRIT_LO, 1, 1));
    jobs.insert(Job(0, 7, CRIT_LO, 1, 1));
    jobs.insert(Job(0, 12, CRIT_LO, 1, 1));
    jobs.insert(Job(0, 10, CRIT_HI, 1, 2));
    GanttChart c("t", "x", "y");
    c.setDeadlines(jobs);
    // Keys are the deadlines in ascending order; J1 and J4 share 10 and are joined by a blank in
    // the order they were inserted.
    EXPECT_EQ(c.deadlines, (std::map<int, std::string>{{7, "J2"}, {10, "J1 J4"}, {12, "J3"}}));
    c.setDeadlines(jobs);  // earlier entries stay and are appended to
    EXPECT_EQ(c.deadlines.at(10), "J1 J4 J1 J4");
    EXPECT_EQ(c.deadlines.at(7), "J2 J2");
}

TEST(ChartDump, GroupedByJob) {
    GanttChart example("T", "x", "y");
    example.res.emplace_back("p1", 1, 2, 0.7);
    example.res.emplace_back("Engine", 0, 3, 0.5);
    example.res[0].jobs.emplace_back(0, "J1", 0, 3);
    example.res[1].jobs.emplace_back(0, "J1", 3, 4);
    std::ostringstream os;
    // Job 0 moves from p1 to the engine, and both stretches end up on one line under its label.
    os << example;
    EXPECT_EQ(os.str(), "T\n\nJ1: \np1: 0-->3  ....  Engine: 3-->4\n\n");

    // Jobs ascending by id, entries by start time; the first label met names
    // the job; a second entry with the same start replaces the first.
    GanttChart c("Title", "x", "y");
    c.res.emplace_back("Engine", 0, 3, 0.5);
    c.res.emplace_back("p1", 1, 2, 0.7);
    c.res.emplace_back("p2", 2, 1, 0.7);
    // Rows are read from top to bottom. Job 4 is first met here as J5, so the label `other` on p1
    // is never printed, and its p1 entries are sorted to 1-->3 before 6-->8. Job 1 starts at 2 on
    // both p1 and p2, so the p2 entry takes the place of 2-->3.
    c.res[0].jobs = {{4, "J5", 0, 1}, {1, "J2", 1, 2}};
    c.res[1].jobs = {{4, "other", 6, 8}, {4, "J5", 1, 3}, {1, "J2", 2, 3}};
    c.res[2].jobs = {{1, "J2", 2, 9}};
    std::ostringstream dump;
    dump << c;
    EXPECT_EQ(dump.str(),
              "Title\n\n"
              "J2: \nEngine: 1-->2  ....  p2: 2-->9\n\n"
              "J5: \nEngine: 0-->1  ....  p1: 1-->3  ....  p1: 6-->8\n\n");

    // Without rows only the title and the blank line after it are left.
    std::ostringstream empty;
    empty << GanttChart("Nothing", "x", "y");
    EXPECT_EQ(empty.str(), "Nothing\n\n");
}

TEST_F(ChartFiles, TextDumpFile) {
    GanttChart c = fourRowChart();
    // The name is given without its extension; writeToFile adds .txt.
    ASSERT_TRUE(c.writeToFile("dump"));
    std::ostringstream expected;
    // Compared with the stream operator's own output, so this test covers only the way into the
    // file; the format is pinned down in ChartDump.
    expected << c;
    EXPECT_EQ(slurp("dump.txt"), expected.str());
}

// Charts of large tables pass through the writer's buffer many times over:
// every byte arrives in order, and a failure on a later pass is reported
// once, at the close, with what follows it dropped.
TEST_F(ChartFiles, TextLargerThanTheWriteBufferArrivesWhole) {
    std::string expected;
    {
        Chart::FileWriter out("big.txt");
        // Each line has at least 25 characters, so the loop produces no less than 7.5 million
        // bytes. The running number makes a lost, repeated or swapped block visible.
        for (int i = 0; i < 300000; ++i) {
            std::string line = "set object " + std::to_string(i) + " at " + std::to_string(i * 0.5) + "\n";
            out << line;
            expected += line;
        }
        // A single character takes its own call and must still land behind everything streamed
        // before it.
        out.put('!');
        expected += '!';
        // Close before reading the file back: its result covers all earlier writes, and text still
        // in the buffer would be missing from the file.
        ASSERT_TRUE(out.close());
    }
    // Guards the test itself: below 3 MiB (3145728 bytes) the text might no longer fill the buffer
    // many times over.
    ASSERT_GT(expected.size(), std::size_t(3) << 20);
    EXPECT_EQ(slurp("big.txt"), expected);

    // On Linux /dev/full can be opened, but writing to it fails with "No space left on device";
    // the link makes it reachable under a plain name in the test's directory.
    fs::create_symlink("/dev/full", "full.txt");
    testing::internal::CaptureStderr();
    Chart::FileWriter full("full.txt");
    full << expected;
    EXPECT_FALSE(full.close());
    // The complete error output is compared, so a second report of the same failure would fail the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unit_tests: cannot write full.txt: No space left on device\n");
}

TEST_F(ChartFiles, FailedWritesAreReported) {
    GanttChart c = fourRowChart();
    fs::create_symlink("/dev/full", "full.txt");

    struct Case {
        // Given without .txt, as writeToFile expects; the message names the file with it.
        const char* name;
        const char* message;
    } cases[] = {
        {"missing/dump", "unit_tests: cannot write missing/dump.txt: No such file or directory\n"},
        {"full", "unit_tests: cannot write full.txt: No space left on device\n"},  // fails on writing, not on opening
    };
    for (const Case& k : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.writeToFile(k.name)) << k.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.message);
    }
    EXPECT_FALSE(fs::exists("missing"));  // the directory is not created

    // A script that cannot be written is reported and gnuplot is not started
    // (it would draw whatever script was left from before).
    fs::create_symlink("/dev/full", Chart::SCRIPT_FILE);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.plot("chart"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unit_tests: cannot write temp_gantt.gp: No space left on device\n");
    // The rows are still gone through, one newline each, since the failure lies in the output and
    // not in the chart.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\n\n");
    EXPECT_FALSE(fs::exists("chart.pdf"));

    Plotter p;
    testing::internal::CaptureStderr();
    // A plotter without any executions is enough: it writes the same script file, so the same link
    // makes it fail with the same message.
    EXPECT_FALSE(p.plot("chart"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unit_tests: cannot write temp_gantt.gp: No space left on device\n");
}

TEST_F(ChartFiles, GnuplotDrawsThePdf) {
    GanttChart c = fourRowChart();
    JobInstance jobs = threeJobs();
    c.setDeadlines(jobs);
    c.res[1].jobs[0].label = "J\"1\\";  // escaped labels must not upset gnuplot
    testing::internal::CaptureStdout();
    // The name has to work twice: escaped inside the script's string, and unchanged as the name of
    // the file gnuplot creates.
    ASSERT_TRUE(c.plot("run\"7 LO"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\n\n");
    // Needs gnuplot with its pdfcairo terminal as well as pdfinfo on the machine; the script's
    // text alone cannot show that gnuplot accepts it.
    EXPECT_TRUE(isRealPdf("run\"7 LO.pdf"));
    EXPECT_EQ(scriptLine("set output \""), "set output \"./run\\\"7 LO.pdf\"");

    // The older plotter writes under plots/.
    fs::create_directory("plots");
    Plotter::ExeMap map;
    Plotter::addJobExeToMap(map, -1, Plotter::JobExe(0, 0, 1));
    Plotter::addJobExeToMap(map, 0, Plotter::JobExe(0, 1, 4));
    Plotter p;
    testing::internal::CaptureStdout();
    p.setPlotterMap(map);
    ASSERT_TRUE(p.plot("old"));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(isRealPdf("plots/old.pdf"));
    Plotter::releaseMap(map);
}

TEST_F(PlotterScript, EngineAndTwoProcessors) {
    Plotter::ExeMap map;
    // The key is the resource: -1 for the engine, 0 and up for the processors; a JobExe is job id,
    // start and end. The printed form counts both from the engine and from 1: key 1 becomes
    // Resource 2, and job id 16 becomes j17. Entries added out of key order come out sorted.
    Plotter::addJobExeToMap(map, 1, Plotter::JobExe(1, 3, 9));
    Plotter::addJobExeToMap(map, -1, Plotter::JobExe(0, 1, 2));
    Plotter::addJobExeToMap(map, -1, Plotter::JobExe(1, 2, 3));
    Plotter::addJobExeToMap(map, 0, Plotter::JobExe(16, 2, 5));

    Plotter p;
    testing::internal::CaptureStdout();
    p.setPlotterMap(map);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Resource 0: {j1 : [1 - 2) ; j2 : [2 - 3) ; }\n"
              "Resource 1: {j17 : [2 - 5) ; }\n"
              "Resource 2: {j2 : [3 - 9) ; }\n");
    int min = 0, max = 0;
    p.getBounds(min, max);
    // The bounds span all resources: the earliest start is the engine's 1, the latest end is
    // processor 1's 9.
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 9);

    // The PDF path lies in plots/, so the folder has to exist before gnuplot runs.
    fs::create_directory("plots");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(p.plot("gantt"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\n");
    // The engine has the top row, 3. An object's number is ten times its row plus its place in
    // that row, so the engine's boxes are 31 and 32 and processor 1's is 11. Unlike GanttChart,
    // the x range has no margin, and the y range goes 0.65 beyond the outer rows: 1 - 0.65 = 0.35
    // and 3 + 0.65 = 3.65. Job id 16 takes colour 16 % 14 = 2.
    EXPECT_EQ(slurp(Chart::SCRIPT_FILE),
              "set terminal pdfcairo size 7in, 4in\n"
              "set output \"plots/gantt.pdf\"\n"
              "unset key\n"
              "set xrange [1.000000: 9.000000]\n"
              "set yrange [0.350000:3.650000]\n"
              "set xtics scale 1\n"
              "set xlabel \"time\"\n"
              "set ylabel \"Resources\"\n"
              "set title \"Gantt Chart\" \n"
              "set ytics (\"Engine\" 3, \"Proc 0\" 2, \"Proc 1\" 1)\n"
              "set key outside width +2\n"
              "set grid xtics\n"
              "set palette model RGB\n"
              "unset colorbox\n"
              "set object 31 rectangle from 1.000000, 2.65 to 2.000000, 3.35 fillcolor rgb \"#0066ff\" fillstyle solid 0.8\n"
              "set label 31 at 1.5 , 3 rotate by 90 left \"J1\" front center\n"
              "set object 32 rectangle from 2.000000, 2.65 to 3.000000, 3.35 fillcolor rgb \"#00cc00\" fillstyle solid 0.8\n"
              "set label 32 at 2.5 , 3 rotate by 90 left \"J2\" front center\n"
              "set object 21 rectangle from 2.000000, 1.65 to 5.000000, 2.35 fillcolor rgb \"#cccc00\" fillstyle solid 0.8\n"
              "set label 21 at 3.5 , 2 rotate by 90 left \"J17\" front center\n"
              "set object 11 rectangle from 3.000000, 0.65 to 9.000000, 1.35 fillcolor rgb \"#00cc00\" fillstyle solid 0.8\n"
              "set label 11 at 6 , 1 rotate by 90 left \"J2\" front center\n"
              "set output\n"
              "set terminal pdfcairo size 7in, 4in\n"
              "set output \"plots/gantt.pdf\"\n"
              "unset key\n"
              "plot -1\n"
              "set output\n");
    // The map holds pointers to vectors on the heap, so it is released explicitly, after the
    // plotter's last use.
    Plotter::releaseMap(map);
}

TEST_F(PlotterScript, SingleProcessorAndBounds) {
    Plotter::ExeMap map;
    // Without an engine entry processor 0 is the only row: it sits at 1, its box is number 11, and
    // the y range shrinks to 0.35 to 1.65.
    Plotter::addJobExeToMap(map, 0, Plotter::JobExe(4, 2, 7));
    Plotter p;
    testing::internal::CaptureStdout();
    p.setPlotterMap(map);
    fs::create_directory("plots");
    ASSERT_TRUE(p.plot("single\"x"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scriptLine("set output \""), "set output \"plots/single\\\"x.pdf\"");
    EXPECT_EQ(scriptLine("set yrange"), "set yrange [0.350000:1.650000]");
    EXPECT_EQ(scriptLine("set object"),
              "set object 11 rectangle from 2.000000, 0.65 to 7.000000, 1.35 fillcolor rgb \"#ff0000\" fillstyle solid 0.8");
    EXPECT_EQ(scriptLine("set label"), "set label 11 at 4.5 , 1 rotate by 90 left \"J5\" front center");

    // Bounds over all executions, also without a resource 0; none gives 0 and 0.
    Plotter::ExeMap noZero;
    // An empty list must not affect the bounds. It is created with new like the other lists, as
    // releaseMap gets the whole map at the end.
    noZero[1] = new std::vector<Plotter::JobExe>();  // a resource without executions
    Plotter::addJobExeToMap(noZero, -1, Plotter::JobExe(0, 5, 6));
    Plotter::addJobExeToMap(noZero, 2, Plotter::JobExe(1, -3, 4));
    Plotter q;
    testing::internal::CaptureStdout();
    q.setPlotterMap(noZero);
    testing::internal::GetCapturedStdout();
    // Start values that match no expected bound, so a result left unwritten shows.
    int min = 99, max = 99;
    q.getBounds(min, max);
    // The two bounds come from different resources: -3 is a start on key 2, 6 an end on the
    // engine.
    EXPECT_EQ(min, -3);
    EXPECT_EQ(max, 6);
    // A plotter that was given no map must overwrite the -3 and 6 left from the call before.
    Plotter().getBounds(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);
    Plotter::releaseMap(noZero);
    Plotter::releaseMap(map);
}
