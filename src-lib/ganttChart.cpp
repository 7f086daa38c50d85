/*
 * Renders a schedule, rows of job executions plus job deadlines, as a gnuplot script that yields a
 * PDF, or as a text listing. plot() writes the script and then runs gnuplot on it; writeScript()
 * settles the axis ranges first, then emits tics, a rectangle and a label per execution, and the
 * final plot command. Both outputs go through FileWriter, an ostream that keeps its first error to
 * itself until close() reports it, so check close() and not the stream state.
 */
#include "ganttChart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <utility>

// ---------------------------------------------------------------- Chart

namespace Chart {

// Relative to the current directory and overwritten by each chart; GNUPLOT_COMMAND repeats the
// name, so change both together.
const char* const SCRIPT_FILE = "temp_gantt.gp";
const char* const GNUPLOT_COMMAND = "gnuplot temp_gantt.gp";

namespace {
// Marks a range start that nothing has set yet: the largest 32-bit int, so a smaller first value
// replaces it in the > tests.
const double RANGE_UNSET = 2147483647.0;
}

const std::vector<std::string>& palette() {
    static const std::vector<std::string> colors = {
        "#0066ff", "#00cc00", "#cccc00", "#666699", "#ff0000", "#ffcc99", "#E6CCCC",
        "#ff0066", "#99A68A", "#ff8000", "#1ac6ff", "#ffff33", "#800033", "#cb01cb",
    };
    return colors;
}

// Wraps around the list: with 14 colours, 15 gives entry 1. The unsigned cast keeps a negative i
// from giving a negative index. The list must not be empty, or the modulo divides by zero.
std::string colorOf(const std::vector<std::string>& colors, int i) {
    return colors[static_cast<unsigned>(i) % colors.size()];
}

// A raw quote or line break would end the gnuplot string early, so both are escaped.
std::string quoted(const std::string& text) {
    std::string s = "\"";
    for (char c : text) {
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            default: s += c;
        }
    }
    return s + "\"";
}

void beginScript(std::ostream& os, const std::string& pdfPath) {
    os << "set terminal pdfcairo size 7in, 4in\n"
       << "set output " << quoted(pdfPath) << "\n"
       << "unset key\n";
}

// gnuplot draws the objects and labels set so far only when a plot command runs, hence the plot of
// a constant. Repeating beginScript() also makes its unset key override key settings written in
// between.
void endScript(std::ostream& os, const std::string& pdfPath) {
    os << "set output\n";
    beginScript(os, pdfPath);
    os << "plot -1\n"
       << "set output\n";
}

namespace {
const std::size_t WRITE_BUFFER_BYTES = std::size_t(1) << 20;
}

// A failed open does not throw: the error is kept, drain() then discards the text, and close()
// reports it.
FileWriter::Buffer::Buffer(const std::string& path) : mData(WRITE_BUFFER_BYTES) {
    mFile = std::fopen(path.c_str(), "w");
    if (mFile == nullptr) mError = errno;
    setp(mData.data(), mData.data() + mData.size());
}

// Releases the file without draining, so text still in the buffer is lost unless close() ran
// first.
FileWriter::Buffer::~Buffer() {
    if (mFile != nullptr) std::fclose(mFile);
}

void FileWriter::Buffer::drain() {
    std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    if (n > 0 && mError == 0 && std::fwrite(pbase(), 1, n, mFile) != n) mError = errno;
    // Emptied even after an error, so overflow() has room for its character.
    setp(mData.data(), mData.data() + mData.size());
}

int FileWriter::Buffer::overflow(int c) {
    drain();
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int FileWriter::Buffer::sync() {
    drain();
    return 0;
}

bool FileWriter::Buffer::close(const std::string& path) {
    drain();
    if (mFile != nullptr) {
        // A full disk may show up only when stdio hands over its own buffer, so fflush and fclose
        // are checked too.
        if (std::fflush(mFile) != 0 && mError == 0) mError = errno;
        if (std::fclose(mFile) != 0 && mError == 0) mError = errno;
        mFile = nullptr;
    }
    if (mError == 0) return true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, path.c_str(),
                 std::strerror(mError));
    return false;
}

// The ostream base is built before mBuffer exists, so it starts without a buffer; rdbuf() attaches
// it and clears the error state the null buffer caused.
FileWriter::FileWriter(const std::string& path) : std::ostream(nullptr), mPath(path), mBuffer(path) {
    rdbuf(&mBuffer);
}

FileWriter::~FileWriter() = default;

bool FileWriter::close() { return mBuffer.close(mPath); }

void runGnuplot() {
    // gnuplot shares our standard streams: what we printed so far comes first.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    int status = std::system(GNUPLOT_COMMAND);
    (void)status;
}

}  // namespace Chart

// ---------------------------------------------------------------- GanttChart

GanttChart::GanttChart(std::string titl, std::string xlabel, std::string ylabel)
    : title(std::move(titl)),
      xLabel(std::move(xlabel)),
      yLabel(std::move(ylabel)),
      xRangeS(Chart::RANGE_UNSET),
      xRangeF(-2147483648.0),
      yRangeS(Chart::RANGE_UNSET),
      yRangeF(-2147483648.0),
      colors(Chart::palette()) {}

// Jobs with the same deadline share one tic: ids 0 and 2 due at 10 give 10 -> "J1 J3". A second
// call would append the names again.
void GanttChart::setDeadlines(JobInstance& jobs) {
    for (int id = 0; id < jobs.size(); ++id) {
        std::string name = "J" + Util::to_string(id + 1);
        auto inserted = deadlines.emplace(jobs.at(id)->deadline, name);
        if (!inserted.second) inserted.first->second += " " + name;
    }
}

std::string GanttChart::getColor(int i) const { return Chart::colorOf(colors, i); }

void GanttChart::setYrange() {
    if (yRangeS != Chart::RANGE_UNSET) return;
    // The tests compare with the centre line; the new end includes the full height.
    for (const Resource& r : res) {
        if (yRangeS > r.position) yRangeS = r.position - r.height;
        if (yRangeF < r.position) yRangeF = r.position + r.height;
    }
    // The x range reaches at least the latest deadline.
    for (const auto& d : deadlines)
        if (xRangeF < d.first) xRangeF = d.first;
}

void GanttChart::setXrange() {
    if (xRangeS != Chart::RANGE_UNSET) return;
    for (const Resource& r : res) {
        for (const Resource::JobExe& e : r.jobs) {
            if (xRangeS > e.startT) xRangeS = e.startT;
            if (xRangeF < e.endT) xRangeF = e.endT;
        }
    }
    // Adds a right margin of 2.5% of the span: 0 to 40 becomes 0 to 41. Once a start is set, the
    // test at the top keeps a later call from widening it again.
    xRangeF = xRangeF + ((xRangeF - xRangeS) / 4.0) * 0.1;
}

bool GanttChart::plot(std::string filename) {
    // True means the script was written; gnuplot's exit status plays no part.
    if (!writeScript(filename)) return false;
    Chart::runGnuplot();
    return true;
}

bool GanttChart::writeScript(std::string filename) {
    // Must precede setXrange(), whose margin builds on the xRangeF that the deadlines may have
    // raised.
    setYrange();
    setXrange();

    std::ostringstream ytics;
    ytics << "(";
    for (std::size_t i = 0; i < res.size(); ++i)
        ytics << (i ? ", " : "") << Chart::quoted(res[i].name) << " " << res[i].position;
    ytics << ")";

    std::ostringstream dtics;
    dtics << "(";
    for (auto d = deadlines.begin(); d != deadlines.end(); ++d)
        dtics << (d == deadlines.begin() ? "" : ", ") << Chart::quoted(d->second) << " " << d->first;
    dtics << ")";

    std::string pdfPath = "./" + filename + ".pdf";
    Chart::FileWriter os(Chart::SCRIPT_FILE);  // default floating format: 12.5, 3, 2.14748e+09
    Chart::beginScript(os, pdfPath);
    os << "set x2tics textcolor rgb 'red'\n"
       << "set xrange [" << xRangeS << ": " << xRangeF << "]\n"
       << "set yrange [" << yRangeS << ": " << yRangeF << "]\n"
       << "set xtics scale 1\n"
       << "set xlabel " << Chart::quoted(xLabel) << "\n"
       << "set ylabel " << Chart::quoted(yLabel) << "\n"
       << "set title " << Chart::quoted(title) << " \n"
       << "set ytics " << ytics.str() << "\n";
    if (!deadlines.empty()) {
        os << "set x2tics " << dtics.str() << "\n"
           << "set style line 13 lc rgb 'red' lt 1 lw 1\n"
           << "set grid x2tics ls 13\n";
    }
    os << "set key outside width +2\n"
       << "set palette model RGB\n"
       << "unset colorbox\n";

    // Runs on across all rows; restarting it per row would make gnuplot redefine earlier
    // rectangles and labels.
    int count = 1;
    for (const Resource& r : res) {
        std::cout << "\n";
        for (const Resource::JobExe& e : r.jobs) {
            // The bar is centred on its row: position 3 and height 1 give 2.5 to 3.5. The literal
            // .000000 directly follows the time, so times must print as whole numbers.
            os << "set object " << count << " rectangle from " << e.startT << ".000000, "
               << (r.position + r.height / -2.0) << " to " << e.endT << ".000000, " << (r.position + r.height / 2.0)
               << " fillcolor rgb \"" << getColor(e.jobID) << "\" fillstyle solid 0.8\n";
            // The span is taken in double so that no int overflows on extreme times.
            os << "set label " << count << " at "
               << (e.startT + (static_cast<double>(e.endT) - e.startT) / 2.0) << " , " << r.position
               << " rotate by 90 left " << Chart::quoted(e.label) << " front center\n";
            ++count;
        }
    }
    Chart::endScript(os, pdfPath);
    return os.close();
}

bool GanttChart::writeToFile(std::string filename) {
    Chart::FileWriter os(filename + ".txt");
    os << *this;
    return os.close();
}

std::ostream& operator<<(std::ostream& os, const GanttChart& gc) {
    struct JobEntries {
        std::string label;                  // of the first execution met
        std::map<int, std::string> byStart;  // start time -> "row: s-->e"
    };
    // The maps sort the listing by job id, then by start time, whatever the order of the rows.
    std::map<int, JobEntries> perJob;
    for (const Resource& r : gc.res) {
        for (const Resource::JobExe& e : r.jobs) {
            auto it = perJob.find(e.jobID);
            if (it == perJob.end()) it = perJob.emplace(e.jobID, JobEntries{e.label, {}}).first;
            // If one job has two executions with the same start, the one met last is listed.
            it->second.byStart[e.startT] =
                r.name + ": " + Util::to_string(e.startT) + "-->" + Util::to_string(e.endT);
        }
    }
    os << gc.title << "\n\n";
    for (const auto& job : perJob) {
        os << job.second.label << ": \n";
        const char* sep = "";
        for (const auto& entry : job.second.byStart) {
            os << sep << entry.second;
            sep = "  ....  ";
        }
        os << "\n\n";
    }
    return os;
}
