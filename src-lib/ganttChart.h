// Gantt charts of time tables: a gnuplot script drawn to PDF by gnuplot, and a
// plain-text dump grouped by job.
//
// Cost: plot and the text dump are O(E log E) for E executions; setDeadlines is
// O(n log n) for n jobs.
#pragma once

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "job.h"
#include "resource.h"

// Pieces shared by the chart writers (GanttChart and Plotter).
namespace Chart {

// The script every chart writes and the command that draws it, run from the
// working directory.
extern const char* const SCRIPT_FILE;      // "temp_gantt.gp"
extern const char* const GNUPLOT_COMMAND;  // "gnuplot temp_gantt.gp"

// The 14 fill colours, in table order.
const std::vector<std::string>& palette();

// colors[(unsigned)i % colors.size()]: colours follow the job id.
std::string colorOf(const std::vector<std::string>& colors, int i);

// `text` between double quotes for a gnuplot script. A double quote, a backslash
// or a line break inside is escaped, so the string cannot end early; any other
// text is written unchanged.
std::string quoted(const std::string& text);

// The three opening lines of a script (PDF terminal, output file, no key) and
// the six closing lines that finish the PDF.
void beginScript(std::ostream& os, const std::string& pdfPath);
void endScript(std::ostream& os, const std::string& pdfPath);

// A text file written while its text is produced, through a buffer of fixed
// size, so that a chart of many megabytes never sits whole in memory. The file
// is created (truncated) on construction; close() writes what is buffered and
// closes it. When the file could not be opened or written, close() prints
// "<program>: cannot write <path>: <reason>" on standard error and returns
// false; text given after a failure is dropped.
class FileWriter : public std::ostream {
public:
    explicit FileWriter(const std::string& path);
    ~FileWriter() override;  // closes without a report when close() was not called
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool close();

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(const std::string& path);
        ~Buffer() override;
        bool close(const std::string& path);

    protected:
        int overflow(int c) override;
        int sync() override;

    private:
        void drain();
        std::vector<char> mData;
        std::FILE* mFile = nullptr;
        int mError = 0;
    };
    std::string mPath;
    Buffer mBuffer;
};

// Runs GNUPLOT_COMMAND through the shell and waits for it; its status is
// gnuplot's own business and is ignored.
void runGnuplot();

}  // namespace Chart

class GanttChart {
public:
    GanttChart(std::string titl, std::string xlabel, std::string ylabel);

    // Adds every job's name to the mark of its deadline ("J1 J4" for a shared one).
    void setDeadlines(JobInstance& jobs);

    // Writes temp_gantt.gp (see writeScript), then runs gnuplot on it, which
    // draws "./<filename>.pdf". Returns false, without running gnuplot, when the
    // script could not be written.
    bool plot(std::string filename);

    // Computes the ranges on first use, writes temp_gantt.gp for the PDF
    // "./<filename>.pdf" and prints one empty line per row on standard output.
    // Returns false (and reports on standard error) when the script could not
    // be written.
    bool writeScript(std::string filename);

    // Writes the text dump to "<filename>.txt"; false (reported on standard
    // error) when it could not be written. The directory is not created.
    bool writeToFile(std::string filename);

    friend std::ostream& operator<<(std::ostream& os, const GanttChart& gc);

    std::string title;
    std::string xLabel;
    std::string yLabel;
    // 2147483647.0 in xRangeS / yRangeS marks a range not computed yet.
    double xRangeS;
    double xRangeF;
    double yRangeS;
    double yRangeF;
    std::vector<Resource> res;            // rows, in drawing order
    std::map<int, std::string> deadlines;  // deadline time -> job names

protected:
    std::vector<std::string> colors;

    std::string getColor(int i) const;
    void setYrange();
    void setXrange();
};

// The text dump: the title, an empty line, then per job (ascending id) its
// label and its executions ordered by start time.
std::ostream& operator<<(std::ostream& os, const GanttChart& gc);
