/*
 * Draws the rows of a results table as gnuplot charts: acceptance ratios, counts of timeouts and
 * errors, and CPU times. plotResults reads and aggregates the table, splits the aggregate points
 * by engine time and hands each set to the chart functions. Those lay the points out as a grid of
 * panels and build two texts side by side, the data blocks in a DataFile and the plot clauses that
 * refer to them by index. draw then writes both texts, runs gnuplot in the output folder and
 * renames the finished pictures into place. Panels hold pointers into the Aggregates, which must
 * therefore outlive the drawing. Errors are thrown, while a picture or rows left out only add a
 * note to the PlotOutput.
 */
#include "experiment/plot.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "experiment/analyses.h"
#include "io/csv.h"
#include "io/files.h"
#include "ganttChart.h"

namespace Experiment {

using IO::CsvTable;
using IO::joinPath;

namespace {

// Colours of the analyses, in the order of the aggregates.
const char* const COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                               "#17becf", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22"};

// A picture format: the file extension draw() looks for and the terminal it names in the note when
// the file is absent.
struct Format {
    const char* extension;
    const char* terminal;
};
// script() spells out the same extensions and terminals in its own text, so a format added or
// renamed here must be changed there too.
const Format FORMATS[] = {{"pdf", "pdfcairo"}, {"svg", "svg"}, {"png", "pngcairo"}};

// Size of one panel: inches in the PDF, 100 pixels an inch in SVG and PNG.
const double PANEL_WIDTH = 4.0, PANEL_HEIGHT = 3.2, TITLE_HEIGHT = 0.4;

// Default stream formatting keeps six significant digits, so 0.123456789 becomes 0.123457 and
// 12345678 becomes 1.23457e+07; gnuplot reads both forms.
std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Three decimals whatever the size of the value: 0.83349 gives 0.833 and 1 gives 1.000.
std::string fixed3(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// The index is the analysis's place in Aggregates::analyses, not its place among the curves of one
// panel, so an analysis keeps its colour across panels and charts. The ten colours repeat: index
// 10 gets the colour of index 0.
std::string colourOf(std::size_t analysis) { return Chart::quoted(COLOURS[analysis % (sizeof COLOURS / sizeof *COLOURS)]); }

// The script around a chart's drawing commands: for each format whose
// terminal this gnuplot has, set the terminal and draw `body` into
// OUTBASE.FORMAT. `outbase` is NAME unless mcexp sets it (to a temporary
// name); `terminals` is the gnuplot's own list unless set.
std::string script(const std::string& name, const std::string& what, double widthIn, double heightIn,
                   const std::string& body) {
    // The body is put inside the loop over formats, so gnuplot runs the same commands once per
    // terminal. It must end with a newline, because the closing "set output", which completes the
    // picture file, follows it directly.
    const std::string w = number(widthIn), h = number(heightIn);
    // Rounding, not truncation, keeps a product that falls just below a whole number from losing a
    // pixel: 3.6 inches give 360.
    const std::string wPx = std::to_string(static_cast<int>(std::lround(widthIn * 100)));
    const std::string hPx = std::to_string(static_cast<int>(std::lround(heightIn * 100)));
    std::ostringstream s;
    s << "# " << what << ", drawn from " << name << ".dat. `gnuplot " << name
      << ".gp` in this folder draws " << name << ".pdf, .svg and .png again.\n"
      << "standalone = !exists(\"outbase\")\n"
      << "if (standalone) { outbase = " << Chart::quoted(name) << " }\n"
      << "if (!exists(\"terminals\")) { terminals = GPVAL_TERMINALS }\n"
      << "do for [format in \"pdf svg png\"] {\n"
      << "terminal = format eq \"pdf\" ? \"pdfcairo\" : format eq \"svg\" ? \"svg\" : \"pngcairo\"\n"
      << "if (strstrt(\" \" . terminals . \" \", \" \" . terminal . \" \") == 0) {\n"
      << "    if (standalone) { print \"no \" . terminal . \" terminal in this gnuplot: \" . outbase . \".\" . format . "
         "\" not drawn\" }\n"
      << "} else {\n"
      << "if (format eq \"pdf\") { set terminal pdfcairo noenhanced font \"Sans,8\" size " << w << "in," << h
      << "in }\n"
      << "if (format eq \"svg\") { set terminal svg noenhanced font \"Sans,8\" size " << wPx << "," << hPx
      << " background rgb \"white\" }\n"
      << "if (format eq \"png\") { set terminal pngcairo noenhanced font \"Sans,8\" size " << wPx << "," << hPx
      << " background rgb \"white\" }\n"
      << "set output outbase . \".\" . format\n"
      << body << "set output\n}\n}\n";
    return s.str();
}

// Writes NAME.dat and NAME.gp, runs gnuplot and moves each drawn format into
// place; a format gnuplot had no terminal for goes to `notes`.
void draw(const std::string& dir, const std::string& name, const std::string& data, const std::string& gp,
          PlotOutput& out) {
    // The data and script are written before gnuplot runs, as the script reads the .dat by its
    // bare name from this folder. Both stay there so that the chart can be drawn again by hand.
    IO::writeFileAtomic(joinPath(dir, name + ".dat"), data);
    IO::writeFileAtomic(joinPath(dir, name + ".gp"), gp);
    const std::string part = name + ".part";
    // Setting outbase makes gnuplot write NAME.part.pdf and so on, and turns off the script's
    // standalone branch with its own messages. A failing gnuplot throws here, before the renames,
    // so the pictures already in place are kept.
    runGnuplotIn(dir, name + ".gp", "outbase=" + Chart::quoted(part));
    for (const Format& f : FORMATS) {
        const std::string from = joinPath(dir, part + "." + f.extension), to = joinPath(dir, name + "." + f.extension);
        struct stat st;
        // The script skips a format without a terminal and still succeeds, so an absent file is
        // how that case shows up here.
        if (stat(from.c_str(), &st) != 0) {
            out.notes.push_back("gnuplot has no " + std::string(f.terminal) + " terminal: " + to + " not drawn");
            continue;
        }
        // Both names are in the same folder, so the rename replaces an older picture in one step
        // and a reader does not see a half-drawn one.
        if (std::rename(from.c_str(), to.c_str()) != 0) throw Error("cannot write " + to + ": " + std::strerror(errno));
        out.files.push_back(to);
    }
}

// A panel of a chart: the points of one group value (and processor count,
// unless the x axis is m).
struct Panel {
    // Value of the groupBy column shared by the points; it may be empty, which panelTitle() shows
    // as "(empty)".
    std::string group;
    // Stays 0 and has no meaning when hasM is false.
    int m = 0;
    bool hasM = true;
    // Not owned: these point into Aggregates::points. gridOf() drops panels without points, so the
    // chart functions may read front().
    std::vector<const AggregatePoint*> points;
    // Cell in the grid, counted from 0. It is fixed before empty panels are removed, so the
    // remaining ones keep their places.
    int row = 0, column = 0;
};

// A chart: its panels in a grid, row by row.
struct Grid {
    // In drawing order, left to right and top to bottom, which moveTo() relies on.
    std::vector<Panel> panels;
    int rows = 0, columns = 0;
};

// Builds the panels first, one per group and m or one per group, then deals the points out to
// them. `points` must not be empty, since with no groups the column count would be 0 and the row
// count divides by it. plotResults only passes sets that hold at least one point.
Grid gridOf(const Aggregates& a, const std::vector<const AggregatePoint*>& points, bool panelPerM) {
    Grid grid;
    std::map<std::string, std::size_t> groupRow;
    std::vector<int> ms;
    for (const AggregatePoint* p : points) {
        // Only the keys are used, as the set of groups that occur in this chart.
        groupRow.emplace(p->group, 0);
        if (panelPerM) ms.push_back(p->m);
    }
    std::sort(ms.begin(), ms.end());
    ms.erase(std::unique(ms.begin(), ms.end()), ms.end());
    std::vector<std::string> groups;
    // Walking a.groups rather than the map keeps the order of the aggregates instead of the
    // alphabetical one, and skips groups without points here.
    for (const std::string& g : a.groups)
        if (groupRow.count(g)) groups.push_back(g);
    // Index in grid.panels of each (group, m), with m as 0 when panels are not split by m. Indices
    // stay valid while the vector grows, where pointers to panels would not.
    std::map<std::pair<std::string, int>, std::size_t> at;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        if (panelPerM) {
            for (std::size_t mi = 0; mi < ms.size(); ++mi) {
                Panel p;
                p.group = groups[gi];
                p.m = ms[mi];
                p.row = static_cast<int>(gi);
                p.column = static_cast<int>(mi);
                at[{p.group, p.m}] = grid.panels.size();
                grid.panels.push_back(p);
            }
        } else {
            Panel p;
            p.group = groups[gi];
            p.hasM = false;
            at[{p.group, 0}] = grid.panels.size();
            grid.panels.push_back(p);
        }
    }
    // Every point's group has to be in a.groups: operator[] gives 0, the first panel, for a key it
    // does not know.
    for (const AggregatePoint* p : points) grid.panels[at[{p->group, panelPerM ? p->m : 0}]].points.push_back(p);
    if (panelPerM) {
        grid.rows = static_cast<int>(groups.size());
        grid.columns = static_cast<int>(ms.size());
    } else {
        // Without a split by m the groups wrap after three columns. Five groups give 3 columns and
        // (5 + 3 - 1) / 3 = 2 rows, and the panel with index 4 lands in row 1, column 1.
        grid.columns = std::min<int>(3, static_cast<int>(groups.size()));
        grid.rows = (static_cast<int>(groups.size()) + grid.columns - 1) / grid.columns;
        for (std::size_t i = 0; i < grid.panels.size(); ++i) {
            grid.panels[i].row = static_cast<int>(i) / grid.columns;
            grid.panels[i].column = static_cast<int>(i) % grid.columns;
        }
    }
    // A (group, m) without points leaves its cell empty.
    grid.panels.erase(std::remove_if(grid.panels.begin(), grid.panels.end(),
                                     [](const Panel& p) { return p.points.empty(); }),
                      grid.panels.end());
    return grid;
}

// Other x columns are labelled with their own name.
std::string xLabel(const std::string& x) {
    if (x == X_UTILISATION_PER_PROCESSOR) return "utilisation per processor (utilisation / m)";
    if (x == "delta") return "engine time (delta)";
    if (x == "m") return "processors (m)";
    return x;
}

// Opens the multiplot of a grid.
std::string multiplotOpen(const Grid& grid, const std::string& title) {
    return "set multiplot layout " + std::to_string(grid.rows) + "," + std::to_string(grid.columns) + " title " +
           Chart::quoted(title) + " font \",11\"\n";
}

// Commands that move the multiplot from cell `*cell` to the panel's cell,
// leaving the cells between empty.
std::string moveTo(const Grid& grid, const Panel& p, int* cell) {
    std::string s;
    // `*cell` is the next cell gnuplot would fill. With 3 columns, a panel at row 1, column 2 has
    // target 5, so from cell 3 two "next" commands are written. Movement is forward only, so
    // panels must come in grid order.
    const int target = p.row * grid.columns + p.column;
    for (; *cell < target; ++*cell) s += "set multiplot next\n";
    // Counts the panel's own plot command, after which gnuplot moves on by itself.
    ++*cell;
    return s;
}

std::string panelTitle(const Aggregates& a, const Panel& p) {
    return a.options.groupBy + "=" + (p.group.empty() ? std::string("(empty)") : p.group) +
           (p.hasM ? ", m=" + std::to_string(p.m) : std::string());
}

// Smallest and largest x of the points, which must not be empty.
std::pair<double, double> xExtent(const std::vector<const AggregatePoint*>& points) {
    double lo = points.front()->x, hi = lo;
    for (const AggregatePoint* p : points) {
        lo = std::min(lo, p->x);
        hi = std::max(hi, p->x);
    }
    return {lo, hi};
}

// The width of the x range drawn for the points: from 0 (or the smallest
// value when negative) to the largest, at least 1.
double panelSpan(const std::vector<const AggregatePoint*>& points) {
    const auto [lo, hi] = xExtent(points);
    // Points from 0.2 to 0.8 give 0.8, from -1 to 3 give 4. The other branch is for points that
    // all share one x of 0 or less, where the difference is 0: x = 0 gives 1 and x = -5 gives 5.
    // The result is thus positive, as the margin and the sideways shift of the points need.
    return std::max(1e-9, hi > std::min(lo, 0.0) ? hi - std::min(lo, 0.0) : std::max(1.0, std::fabs(hi)));
}

// The x range of a panel with a margin on both sides; from 0 for values that
// are not negative.
std::string xRange(const std::vector<const AggregatePoint*>& points) {
    const auto [lo, hi] = xExtent(points);
    const double pad = 0.06 * panelSpan(points);
    // Points from 0.2 to 0.8 have a margin of 0.048 and the range [0:0.848]; from -1 to 3 the
    // margin is 0.24 and the range [-1.24:3.24].
    return "set xrange [" + number(lo >= 0 ? 0.0 : lo - pad) + ":" + number(hi + pad) + "]\n";
}

// The start of a chart's script: the multiplot, the axes' labels with the y
// axis's own settings (`yAxis`, lines), and the key below the panels.
std::string chartOpen(const Aggregates& a, const Grid& grid, const std::string& title, const std::string& yAxis) {
    return multiplotOpen(grid, title) + "set xlabel " + Chart::quoted(xLabel(a.options.x)) + "\n" + yAxis +
           "set key below center horizontal font \",7\" samplen 2 spacing 0.9\n";
}

// The start of a panel: moves to its cell, sets its title (returned in
// `*where`) and its x range.
std::string panelOpen(const Aggregates& a, const Grid& grid, const Panel& panel, int* cell, std::string* where) {
    *where = panelTitle(a, panel);
    return moveTo(grid, panel, cell) + "set title " + Chart::quoted(*where) + "\n" + xRange(panel.points);
}

// A data block: its index, its comment and its lines.
class DataFile {
public:
    // Returns the index to use in the plot clause for this block, counted from 0. `lines` must end
    // with a newline and not be empty, and `comment` must stay on one line.
    int add(const std::string& comment, const std::string& lines) {
        // Two blank lines are what gnuplot takes as the border between indexed data blocks; a
        // single one would only break the curve.
        if (count_) text_ += "\n\n";
        text_ += "# " + comment + "\n" + lines;
        return count_++;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    int count_ = 0;
};

// The end of a panel: its plot command, one clause per curve.
std::string panelClose(const std::vector<std::string>& clauses) {
    // At least one clause is needed for a valid plot command, which the callers see to.
    std::string plot = "plot ";
    for (std::size_t i = 0; i < clauses.size(); ++i) plot += (i ? ", \\\n     " : "") + clauses[i];
    return plot + "\n";
}

// The end of a chart: closes the multiplot and draws the chart at its grid's size.
void chartClose(const Grid& grid, const std::string& name, const std::string& title, const DataFile& data,
                std::string body, PlotOutput& out, const std::string& dir) {
    body += "unset multiplot\n";
    // A grid of 3 columns and 2 rows is 12 by 6.8 inches, or 1200 by 680 pixels; the extra 0.4
    // inch holds the title above the panels.
    const double width = PANEL_WIDTH * grid.columns, height = PANEL_HEIGHT * grid.rows + TITLE_HEIGHT;
    draw(dir, name, data.text(), script(name, title, width, height, body), out);
}

// One curve per analysis with its confidence interval, a ring around points that lack verdicts,
// and the number of instances under each x. Each panel adds its blocks to `data` and names them by
// the index returned, so a clause has to be built from the add() of its own block.
void acceptanceChart(const Aggregates& a, const std::vector<const AggregatePoint*>& points, const std::string& name,
                     const std::string& title, PlotOutput& out, const std::string& dir) {
    const bool panelPerM = a.options.x != "m";
    // The weighted value belongs to one engine time and one m. A panel over m or over delta mixes
    // several, so there is no single value for the key.
    const bool showWeighted = a.options.x != "m" && a.options.x != "delta";
    const Grid grid = gridOf(a, points, panelPerM);
    const std::string dat = Chart::quoted(name + ".dat");
    DataFile data;
    // The y range reaches below 0 to make room for the instance counts, which are written at
    // -0.07, and a little above 1 for the marks at ratio 1.
    std::string body = chartOpen(a, grid, title,
                                 "set ylabel " + Chart::quoted("acceptance ratio " + ratioName(a.options.lost)) +
                                     "\nset yrange [-0.14:1.08]\nset ytics 0,0.2,1\nset grid\n");
    int cell = 0;
    for (const Panel& panel : grid.panels) {
        std::string where;
        body += panelOpen(a, grid, panel, &cell, &where);
        std::vector<std::string> clauses;
        std::string incomplete;
        struct Count {
            long long found = 0, planned = 0;
            bool incomplete = false;  // an analysis has fewer verdicts than planned
        };
        // Keyed by the unshifted x, so the analyses at one x share an entry. Found and planned are
        // the largest over the analyses, not the sum.
        std::map<double, Count> counts;
        // The analyses' points at one x stand side by side, so their error
        // bars do not hide each other; the data keep the exact x too.
        const double span = panelSpan(panel.points), dodge = 0.012 * span;
        for (std::size_t ai = 0; ai < a.analyses.size(); ++ai) {
            std::string lines;
            // Centres the analyses around the true x: three of them are shifted by -1, 0 and +1
            // times `dodge`, which is 0.0096 for a span of 0.8. A single analysis is not shifted.
            const double shift = (static_cast<double>(ai) - (a.analyses.size() - 1) / 2.0) * dodge;
            for (const AggregatePoint* p : panel.points) {
                if (p->analysis != a.analyses[ai]) continue;
                // Filled before the test for verdicts below, so an x where nothing was decided
                // still gets its count, and a panel without any curve still has something to plot.
                Count& c = counts[p->x];
                c.found = std::max(c.found, p->found);
                c.planned = std::max(c.planned, p->planned);
                c.incomplete = c.incomplete || p->decided() < p->planned;
                // ratio() and interval() are dereferenced below without a check, so a point
                // without a verdict must not get that far.
                if (p->decided() == 0) continue;
                const Interval ci = *p->interval();
                const std::string shown = number(p->x + shift);
                // The column order is tied to "using 5:2:3:4" in the clause: shifted x, ratio,
                // low, high. Column 1, the unshifted x, is not drawn.
                lines += number(p->x) + " " + number(*p->ratio()) + " " + number(ci.low) + " " + number(ci.high) + " " +
                         shown + "\n";
                if (p->decided() < p->planned) incomplete += shown + " " + number(*p->ratio()) + "\n";
            }
            // No curve and no key entry in this panel; the colours of the other analyses do not
            // move up, as they follow `ai`.
            if (lines.empty()) continue;
            std::string key = a.analyses[ai];
            const std::string label = analysisLabel(key);
            if (!label.empty()) key += " [" + label + "]";
            if (showWeighted) {
                // All points of this panel share one engine time here, so the first one's delta
                // stands for them. Without an entry or a value the key shows "(W -)".
                const WeightedSchedulability* w = a.weightedOf(a.analyses[ai], panel.group, panel.points.front()->delta,
                                                               panel.m);
                key += " (W " + (w && w->value() ? fixed3(*w->value()) : std::string("-")) + ")";
            }
            const int index = data.add(where + ": " + a.analyses[ai] + ": x, ratio, wilson_low, wilson_high, x as drawn", lines);
            clauses.push_back(dat + " index " + std::to_string(index) +
                              " using 5:2:3:4 with yerrorlines lw 1.5 pt 7 ps 0.5 lc rgb " + colourOf(ai) + " dt " +
                              (a.analyses[ai] == LOAD_BOUND_ANALYSIS ? "2" : "1") + " title " + Chart::quoted(key));
        }
        if (!incomplete.empty()) {
            const int index = data.add(where + ": points with fewer instances than planned: x as drawn, ratio", incomplete);
            clauses.push_back(dat + " index " + std::to_string(index) +
                              " using 1:2 with points pt 6 ps 1.8 lc rgb \"black\" title \"fewer than planned\"");
        }
        // The instances at each x: "found/planned" when some are missing, in
        // red when an analysis has fewer verdicts than planned.
        std::string whole, missing;
        // With 100 planned, 80 found gives "80/100" and 100 found gives "100". The latter is still
        // red if one analysis decided only 95. The text has no blanks, so gnuplot reads it as one
        // column.
        for (const auto& [x, c] : counts) {
            const std::string text = std::to_string(c.found) +
                                     (c.found < c.planned ? "/" + std::to_string(c.planned) : std::string());
            (c.incomplete ? missing : whole) += number(x) + " " + text + "\n";
        }
        // The two colours need separate blocks, since the colour is set per clause; a colour
        // without lines is skipped, as an empty block would upset the indices.
        for (const auto& [lines, colour] : {std::make_pair(whole, "#555555"), std::make_pair(missing, "#c0392b")}) {
            if (lines.empty()) continue;
            const int index = data.add(where + ": instances per x", lines);
            clauses.push_back(dat + " index " + std::to_string(index) + " using 1:(-0.07):2 with labels font \",7\" tc rgb \"" +
                              colour + "\" notitle");
        }
        body += panelClose(clauses);
    }
    chartClose(grid, name, title, data, body, out, dir);
}

// Counts of rows that timed out or failed, on the grid of the acceptance
// chart; the instances found are drawn for scale.
void failureChart(const Aggregates& a, const std::vector<const AggregatePoint*>& points, const std::string& name,
                  const std::string& title, PlotOutput& out, const std::string& dir) {
    // Collected over the whole chart, not per panel: an analysis with a timeout in one panel is
    // also drawn at 0 in the other panels where it has points, which keeps the panels comparable.
    std::set<std::string> withTimeouts, withErrors;
    for (const AggregatePoint* p : points) {
        if (p->timeouts) withTimeouts.insert(p->analysis);
        if (p->errors) withErrors.insert(p->analysis);
    }
    const Grid grid = gridOf(a, points, a.options.x != "m");
    const std::string dat = Chart::quoted(name + ".dat");
    DataFile data;
    std::string body = chartOpen(
        a, grid, title, "set ylabel \"rows\"\nset yrange [0:*]\nset offsets 0, 0, graph 0.1, 0\nset ytics autofreq\nset grid\n");
    int cell = 0;
    for (const Panel& panel : grid.panels) {
        std::string where;
        body += panelOpen(a, grid, panel, &cell, &where);
        // Points of several analyses share an x, so the largest count stands for it; the map also
        // sorts the line from left to right.
        std::map<double, long long> found;
        for (const AggregatePoint* p : panel.points) found[p->x] = std::max(found[p->x], p->found);
        std::string lines;
        for (const auto& f : found) lines += number(f.first) + " " + std::to_string(f.second) + "\n";
        // This clause is there in every panel, so the plot command has something to draw even if
        // no analysis of the panel failed.
        std::vector<std::string> clauses = {dat + " index " + std::to_string(data.add(where + ": x, instances", lines)) +
                                            " using 1:2 with linespoints lw 1 pt 1 ps 0.6 lc rgb \"#999999\" title \"instances\""};
        for (std::size_t ai = 0; ai < a.analyses.size(); ++ai) {
            const std::string& an = a.analyses[ai];
            // Timeouts and errors of an analysis share its colour and differ by point shape and
            // dash type.
            for (bool timeouts : {true, false}) {
                if (!(timeouts ? withTimeouts : withErrors).count(an)) continue;
                std::string block;
                for (const AggregatePoint* p : panel.points)
                    if (p->analysis == an)
                        block += number(p->x) + " " + std::to_string(timeouts ? p->timeouts : p->errors) + "\n";
                if (block.empty()) continue;
                const std::string kind = timeouts ? "timeouts" : "errors";
                const int index = data.add(where + ": " + an + ": x, " + kind, block);
                clauses.push_back(dat + " index " + std::to_string(index) + " using 1:2 with linespoints lw 1.5 pt " +
                                  (timeouts ? "2" : "4") + " dt " + (timeouts ? "1" : "2") + " lc rgb " + colourOf(ai) +
                                  " title " + Chart::quoted(an + " " + kind));
            }
        }
        body += panelClose(clauses);
    }
    chartClose(grid, name, title, data, body, out, dir);
}

// Reports a field as path:line with its column and text. It does not return, so the caller may use
// the parsed value right after the check.
[[noreturn]] void badField(const CsvTable& t, std::size_t r, const std::string& column, const std::string& what) {
    throw Error(t.path + ":" + std::to_string(t.lines[r]) + ": column '" + column + "' " + what + ", got '" +
                t.rows[r][t.column(column)] + "'");
}

// The data of the time chart: per analysis, cpu_s against n_jobs of its rows
// with status ok, then the median per job count; blocks in pairs, and the
// analyses they belong to in `drawn`. Empty when there are no such rows.
std::string timeData(const CsvTable& t, const Aggregates& a, std::vector<std::size_t>* drawn) {
    const std::size_t status = t.column("status"), nJobs = t.column("n_jobs"), cpu = t.column("cpu_s");
    // A table without this column has its rows filed under the name "check"; analysisColumn is
    // then a filler that is not read.
    const bool hasAnalysis = std::find(t.header.begin(), t.header.end(), "analysis") != t.header.end();
    const std::size_t analysisColumn = hasAnalysis ? t.column("analysis") : 0;
    std::map<std::string, std::vector<std::pair<int, double>>> rowsOf;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        // Skipped before any parsing, so a row with another status may have an empty or unreadable
        // n_jobs or cpu_s.
        if (t.rows[r][status] != "ok") continue;
        std::optional<int> jobs = IO::parseInt(t.rows[r][nJobs]);
        if (!jobs) badField(t, r, "n_jobs", "must be an integer");
        char* end = nullptr;
        const std::string& text = t.rows[r][cpu];
        const double seconds = std::strtod(text.c_str(), &end);
        // The empty text needs its own test, because strtod then stops at the terminator just as
        // it does after a full number. The test on `end` rejects "1.5s", and isfinite rejects
        // "nan", "inf" and numbers too large for a double, which strtod accepts.
        if (text.empty() || *end != '\0' || !std::isfinite(seconds)) badField(t, r, "cpu_s", "must be a finite number");
        rowsOf[hasAnalysis ? t.rows[r][analysisColumn] : "check"].emplace_back(*jobs, seconds);
    }
    std::ostringstream data;
    bool first = true;
    for (std::size_t ai = 0; ai < a.analyses.size(); ++ai) {
        auto it = rowsOf.find(a.analyses[ai]);
        if (it == rowsOf.end()) continue;
        // Position i in `drawn` owns blocks 2i (the runs) and 2i + 1 (the medians), which
        // timeChart() counts on; both blocks must be written for each entry.
        drawn->push_back(ai);
        if (!first) data << "\n\n";
        first = false;
        data << "# " << a.analyses[ai] << ": n_jobs cpu_s, one line per row with status ok\n";
        // Sorted by job count, so the median line runs from left to right.
        std::map<int, std::vector<double>> byJobs;
        for (const auto& [jobs, seconds] : it->second) {
            byJobs[jobs].push_back(seconds);
            data << jobs << " " << seconds << "\n";
        }
        data << "\n\n# " << a.analyses[ai] << ": n_jobs, median cpu_s\n";
        for (auto& kv : byJobs) {
            std::vector<double>& v = kv.second;
            std::sort(v.begin(), v.end());
            // The list has at least one value, as its entry was made by a push_back. For 1, 2, 4,
            // 9 the index is 2 and the median (2 + 4) / 2 = 3; for 1, 2, 9 it is 1 and the median
            // 2.
            std::size_t h = v.size() / 2;
            data << kv.first << " " << (v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2) << "\n";
        }
    }
    return data.str();
}

// A single plot instead of a grid, 6 by 4 inches. `data` and `drawn` must come from the same
// timeData() call and not be empty, or the indices point to the wrong blocks or the plot command
// has no clause.
void timeChart(const Aggregates& a, const std::string& data, const std::vector<std::size_t>& drawn,
               const std::string& note, PlotOutput& out, const std::string& dir) {
    const std::string name = "analysis_time", title = "Analysis time per run" + note;
    const std::string dat = Chart::quoted(name + ".dat");
    std::string body = "set title " + Chart::quoted(title) +
                       "\nset grid\nset xlabel \"jobs\"\nset ylabel \"CPU time of the analysis (s)\"\n"
                       "set xrange [0:*]\nset yrange [0:*]\nset key outside right top\nplot ";
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const std::string an = a.analyses[drawn[i]], colour = colourOf(drawn[i]);
        body += (i ? ", \\\n     " : "") + dat + " index " + std::to_string(2 * i) +
                " using 1:2 with points pt 7 ps 0.3 lc rgb " + colour + " title " + Chart::quoted(an + " runs") +
                ", \\\n     " + dat + " index " + std::to_string(2 * i + 1) +
                " using 1:2 with linespoints lw 2 pt 5 lc rgb " + colour + " title " + Chart::quoted(an + " median");
    }
    body += "\n";
    draw(dir, name, data, script(name, title, 6, 4, body), out);
}

}  // namespace

PlotOutput plotResults(const std::string& resultsPath, const std::string& outDir, const PlotOptions& options) {
    const ChartTable table = readChartTable(resultsPath, options.partial);
    const std::string& note = table.partialNote;
    const std::optional<CsvTable> record = readPointsRecord(resultsPath, options.pointsPath);
    // Every field is checked before anything is drawn.
    const Aggregates a = aggregate(table.table, options.aggregate, record ? &*record : nullptr);
    // Done this early because timeData() throws on a bad field; at this point the output folder
    // has not been created or changed.
    std::vector<std::size_t> timed;
    const std::string times = timeData(table.table, a, &timed);
    PlotOutput out;
    if (a.rowsWithoutX)
        out.notes.push_back(std::to_string(a.rowsWithoutX) + " rows without a value of '" + a.options.x +
                            "' are left out");
    for (const std::string& n : pointsNotes(a)) out.notes.push_back(n);
    IO::makeDirs(outDir);
    const std::string tables = std::string(a.options.requireTables ? " (accepted only with both time tables)" : "") +
                               (a.options.lost == LostInstances::REJECTED ? ", lost instances counted as rejected"
                                                                           : ", lost instances excluded");
    // One chart per engine time unless the engine time is the x axis.
    std::map<int, std::vector<const AggregatePoint*>> byDelta;
    // The addresses stay valid because `a` is const and lives to the end of the function. With
    // delta on the x axis all points go under key 0 and make one chart.
    for (const AggregatePoint& p : a.points) byDelta[a.options.x == "delta" ? 0 : p.delta].push_back(&p);
    for (const auto& [delta, points] : byDelta) {
        const std::string suffix = a.options.x == "delta" ? "" : "_delta" + std::to_string(delta);
        const std::string on = a.options.x == "delta" ? "" : ", engine time " + std::to_string(delta);
        acceptanceChart(a, points, "acceptance" + suffix, "Acceptance ratio" + on + note + tables, out, outDir);
        // The chart of failures is drawn only for an engine time that has some; otherwise it would
        // show nothing but the instance counts.
        const bool failures = std::any_of(points.begin(), points.end(),
                                          [](const AggregatePoint* p) { return p->timeouts || p->errors; });
        if (failures) failureChart(a, points, "failures" + suffix, "Rows that timed out or failed" + on + note, out, outDir);
    }
    if (!times.empty()) timeChart(a, times, timed, note, out, outDir);
    return out;
}

// Runs gnuplot in a child process and waits for it. The child reports its own failures through
// exit codes 126 and 127, which the parent turns into separate messages.
void runGnuplotIn(const std::string& dir, const std::string& script, const std::string& settings) {
    // Writes out what this process has buffered, so that its earlier messages come before those of
    // gnuplot.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw Error(std::string("cannot start gnuplot: ") + std::strerror(errno));
    if (pid == 0) {
        // Changes the folder of the child only; the script names its data and pictures relative to
        // it.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // No shell is involved, so the settings need quoting for gnuplot only. They stand before
        // the script because gnuplot handles its arguments in order, and the script tests whether
        // outbase exists.
        execlp("gnuplot", "gnuplot", "-e", settings.c_str(), script.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit leaves out the exit handlers and stream buffers
        // copied from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    int status = 0;
    // A signal handled while waiting interrupts the call without the child having ended, so it is
    // repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw Error(std::string("cannot wait for gnuplot: ") + std::strerror(errno));
    const std::string where = joinPath(dir, script);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) throw Error("cannot run gnuplot for " + where + " (not installed?)");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) throw Error("cannot enter folder " + dir + " to run gnuplot");
    // A child ended by a signal has no exit code and is reported as 128 plus the signal number, as
    // shells do: signal 9 gives 137.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Error("gnuplot failed on " + where + " (status " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")");
}

}  // namespace Experiment
