#include "experiment/plot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "io/csv.h"
#include "io/files.h"
#include "experiment/gen.h"
#include "experiment/results.h"
#include "ganttChart.h"

namespace Experiment {

using IO::CsvTable;
using IO::joinPath;

namespace {

// A finite number: "nan", "inf" and values beyond the range of a double
// (which strtod gives as infinite) are not.
bool parseDouble(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(*v);
}

[[noreturn]] void badField(const CsvTable& t, std::size_t r, const std::string& column, const std::string& what) {
    throw Error(t.path + ":" + std::to_string(t.lines[r]) + ": column '" + column + "' " + what + ", got '" +
                t.rows[r][t.column(column)] + "'");
}

int intField(const CsvTable& t, std::size_t r, const std::string& column) {
    std::optional<int> v = IO::parseInt(t.rows[r][t.column(column)]);
    if (!v) badField(t, r, column, "must be an integer");
    return *v;
}

double numberField(const CsvTable& t, std::size_t r, const std::string& column) {
    double v;
    if (!parseDouble(t.rows[r][t.column(column)], &v)) badField(t, r, column, "must be a finite number");
    return v;
}

// A field that is empty (not evaluated) or a finite number.
void optionalNumberField(const CsvTable& t, std::size_t r, const std::string& column) {
    double v;
    const std::string& text = t.rows[r][t.column(column)];
    if (!text.empty() && !parseDouble(text, &v)) badField(t, r, column, "must be empty or a finite number");
}

// A script opening for NAME.pdf. The output file is the variable `outfile`
// when it is set (mcexp sets it to a temporary name), so the script can also
// be run on its own.
std::string scriptHead(const std::string& name, const std::string& title) {
    return "if (!exists(\"outfile\")) outfile = " + Chart::quoted(name + ".pdf") +
           "\nset terminal pdfcairo noenhanced font \"Sans,10\" size 6in,4in\n"
           "set output outfile\nset title " +
           Chart::quoted(title) + "\nset grid\n";
}

// Writes NAME.dat and NAME.gp, runs gnuplot and moves the PDF into place.
std::string draw(const std::string& dir, const std::string& name, const std::string& data, const std::string& script) {
    IO::writeFileAtomic(joinPath(dir, name + ".dat"), data);
    IO::writeFileAtomic(joinPath(dir, name + ".gp"), script);
    runGnuplotIn(dir, name + ".gp", name + ".pdf.part");
    const std::string part = joinPath(dir, name + ".pdf.part"), pdf = joinPath(dir, name + ".pdf");
    if (std::rename(part.c_str(), pdf.c_str()) != 0)
        throw Error("cannot write " + pdf + ": " + std::strerror(errno));
    return pdf;
}

std::string acceptanceChart(const std::string& dir, int delta, const std::vector<AcceptancePoint>& points,
                            const std::string& note) {
    const std::string name = "acceptance_delta" + std::to_string(delta);
    std::ostringstream data;
    std::vector<int> ms;
    for (const AcceptancePoint& p : points) {
        if (p.delta != delta) continue;
        if (ms.empty() || ms.back() != p.m) {
            if (!ms.empty()) data << "\n\n";
            ms.push_back(p.m);
            data << "# m=" << p.m << ": utilisation/m, ratio simulation check, ratio load bound, rows\n";
        }
        data << p.utilisation / p.m << " " << static_cast<double>(p.sched) / p.rows << " "
             << static_cast<double>(p.loadBound) / p.rows << " " << p.rows << "\n";
    }
    std::string script = scriptHead(name, "Acceptance ratio, engine time " + std::to_string(delta) + note) +
                         "set xlabel \"utilisation per processor (utilisation / m)\"\n"
                         "set ylabel \"acceptance ratio\"\n"
                         "set yrange [0:1.05]\nset xrange [0:*]\nset key outside right top\nplot ";
    const std::string dat = Chart::quoted(name + ".dat");
    for (std::size_t i = 0; i < ms.size(); ++i) {
        const std::string m = std::to_string(ms[i]), lc = " lc " + std::to_string(i + 1);
        script += std::string(i ? ", \\\n     " : "") + dat + " index " + std::to_string(i) +
                  " using 1:2 with linespoints" + lc + " dt 1 pt 7 title " + Chart::quoted("m=" + m + " simulation") +
                  ", \\\n     " + dat + " index " + std::to_string(i) + " using 1:3 with linespoints" + lc +
                  " dt 2 pt 6 title " + Chart::quoted("m=" + m + " load bound");
    }
    script += "\nset output\n";
    return draw(dir, name, data.str(), script);
}

// The data of the time chart: cpu_s against n_jobs of the rows with status
// ok, then the median per job count; empty when there are no such rows.
std::string timeData(const CsvTable& t) {
    const std::size_t status = t.column("status");
    std::map<int, std::vector<double>> byJobs;
    std::ostringstream data;
    data << "# n_jobs cpu_s, one line per row with status ok\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (t.rows[r][status] != "ok") continue;
        int jobs = intField(t, r, "n_jobs");
        double cpu = numberField(t, r, "cpu_s");
        byJobs[jobs].push_back(cpu);
        data << jobs << " " << cpu << "\n";
    }
    if (byJobs.empty()) return "";
    data << "\n\n# n_jobs, median cpu_s\n";
    for (auto& kv : byJobs) {
        std::vector<double>& v = kv.second;
        std::sort(v.begin(), v.end());
        std::size_t h = v.size() / 2;
        data << kv.first << " " << (v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2) << "\n";
    }
    return data.str();
}

std::string timeChart(const std::string& dir, const std::string& data, const std::string& note) {
    const std::string name = "analysis_time";
    const std::string dat = Chart::quoted(name + ".dat");
    std::string script = scriptHead(name, "Analysis time per run" + note) +
                         "set xlabel \"jobs\"\nset ylabel \"CPU time of the analysis (s)\"\n"
                         "set xrange [0:*]\nset yrange [0:*]\nset key outside right top\nplot " +
                         dat + " index 0 using 1:2 with points pt 7 ps 0.4 lc rgb \"#7f8fbf\" title \"runs\", \\\n     " +
                         dat + " index 1 using 1:2 with linespoints lw 2 pt 5 lc rgb \"#c0392b\" title \"median\"\n"
                         "set output\n";
    return draw(dir, name, data, script);
}

}  // namespace

std::vector<AcceptancePoint> acceptance(const CsvTable& t) {
    const std::size_t sched = t.column("sched");
    const std::size_t le = t.column("load_engine"), ll = t.column("load_lo");
    std::map<std::tuple<int, int, double>, AcceptancePoint> groups;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::vector<std::string>& row = t.rows[r];
        int delta = intField(t, r, "delta"), m = intField(t, r, "m");
        if (m < 1) badField(t, r, "m", "must be at least 1");
        double u = numberField(t, r, "utilisation");
        if (row[sched] != "1" && row[sched] != "0" && !row[sched].empty())
            badField(t, r, "sched", "must be 1, 0 or empty");
        optionalNumberField(t, r, "load_engine");
        optionalNumberField(t, r, "load_lo");
        AcceptancePoint& p = groups[std::make_tuple(delta, m, u)];
        p.delta = delta;
        p.m = m;
        p.utilisation = u;
        ++p.rows;
        if (row[sched] == "1") ++p.sched;
        if (loadBoundAccepts(row[le], row[ll], m)) ++p.loadBound;
    }
    std::vector<AcceptancePoint> out;
    for (auto& kv : groups) out.push_back(kv.second);
    return out;
}

namespace {

// Why a table of `rows` rows is not known to hold every run ("" when it is),
// from its metadata; `*total` is the number of runs there are, -1 when unknown.
std::string completenessProblem(const std::string& resultsPath, long long rows, long long* total) {
    std::optional<ResultsMeta> meta = readMeta(resultsPath);
    *total = -1;
    if (!meta)
        return "no " + metaPath(resultsPath) + " beside it (mcexp run and merge write one), so whether every row " +
               "is there is unknown";
    *total = meta->total_runs;
    const std::string where = " (" + metaPath(resultsPath) + ")";
    if (!meta->complete) return "the run that writes it has not finished" + where;
    if (meta->shards != 1)
        return "it holds shard " + std::to_string(meta->shard) + "/" + std::to_string(meta->shards) +
               " of the runs only" + where + "; merge the shards first";
    if (rows != meta->shard_runs)
        return std::to_string(rows) + " rows, but the run wrote " + std::to_string(meta->shard_runs) + where;
    return "";
}

}  // namespace

std::vector<std::string> plotResults(const std::string& resultsPath, const std::string& outDir, bool partial) {
    CsvTable t = IO::readCsv(resultsPath);
    if (t.rows.empty()) throw Error(resultsPath + ": no rows to plot");
    ResultsFile::load(resultsPath, nullptr);  // a run twice is refused even in a partial chart
    long long total = -1;
    const std::string problem = completenessProblem(resultsPath, static_cast<long long>(t.rows.size()), &total);
    if (!problem.empty() && !partial) throw Error(resultsPath + ": " + problem + "; give --partial to chart it anyway");
    std::string note;
    if (!problem.empty())
        note = " (partial: " + std::to_string(t.rows.size()) + " of " +
               (total >= 0 ? std::to_string(total) : std::string("an unknown number of")) + " runs)";
    // Every field is checked before anything is drawn.
    std::vector<AcceptancePoint> points = acceptance(t);
    const std::string times = timeData(t);
    IO::makeDirs(outDir);
    std::vector<std::string> pdfs;
    std::set<int> deltas;
    for (const AcceptancePoint& p : points) deltas.insert(p.delta);
    for (int d : deltas) pdfs.push_back(acceptanceChart(outDir, d, points, note));
    if (!times.empty()) pdfs.push_back(timeChart(outDir, times, note));
    return pdfs;
}

void runGnuplotIn(const std::string& dir, const std::string& script, const std::string& outfile) {
    const std::string setOutfile = "outfile=" + Chart::quoted(outfile);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw Error(std::string("cannot start gnuplot: ") + std::strerror(errno));
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execlp("gnuplot", "gnuplot", "-e", setOutfile.c_str(), script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw Error(std::string("cannot wait for gnuplot: ") + std::strerror(errno));
    const std::string where = joinPath(dir, script);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) throw Error("cannot run gnuplot for " + where + " (not installed?)");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) throw Error("cannot enter folder " + dir + " to run gnuplot");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Error("gnuplot failed on " + where + " (status " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")");
}

}  // namespace Experiment
