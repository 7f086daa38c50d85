// `mcexp plot`: acceptance-ratio, failure and analysis-time charts from a
// results table, drawn by gnuplot as PDF, SVG and PNG.
//
// Acceptance ratio (aggregate.h computes every number): one chart per engine
// time (one chart for all when the x axis is the engine time), a grid of
// panels in it, one row per group value and one column per processor count
// (one panel per group when the x axis is m); in a panel one curve per
// analysis with its Wilson 95% interval as error bars, the analysis's
// weighted schedulability in the key, and along the bottom the number of
// instances at each x ("found/planned" in red when instances are missing).
// A point whose ratio rests on fewer instances than planned (instances not
// generated, rows that timed out or failed) is circled. With the grid
// points' record (points.csv) a point whose instances were all lost still
// stands on the x axis ("0/20" in red); the y axis names the ratio
// (ratioName) and the title whether lost instances are excluded or rejected. The load bound is
// drawn dashed: it bounds what any analysis can accept.
// Failures: when rows of an engine time timed out or failed, a chart of the
// same grid with their counts per analysis; they are never rejections.
// Analysis time: cpu_s of every row with status ok against n_jobs, with the
// median per job count, one colour per analysis.
//
// Each chart is written as NAME.dat (the data), NAME.gp (the script, which
// refers to the data by its file name; `gnuplot NAME.gp` in the folder draws
// the charts again) and NAME.pdf, NAME.svg, NAME.png. gnuplot is run directly
// (no shell) in the output folder and draws to temporary names that are
// renamed into place. A format whose gnuplot terminal (pdfcairo, svg,
// pngcairo) is missing is skipped and named in the notes.
#pragma once

#include <string>
#include <vector>

#include "aggregate.h"
#include "error.h"

namespace Experiment {

struct PlotOptions {
    AggregateOptions aggregate;
    bool partial = false;  // chart a table not known to be complete (readChartTable)
    std::string pointsPath;  // the grid points' record; empty: found beside the manifest (readPointsRecord)
};

struct PlotOutput {
    std::vector<std::string> files;  // the charts written, in order
    std::vector<std::string> notes;  // what the caller should tell: formats skipped, rows left out
};

// Writes the charts of `resultsPath` into `outDir` (created when missing).
// Throws Error when the table cannot be read or aggregated (readChartTable,
// aggregate), a file cannot be written or gnuplot fails; every field is
// checked before anything is drawn. A partial chart says so in its title
// ("(partial: N of M runs)").
PlotOutput plotResults(const std::string& resultsPath, const std::string& outDir, const PlotOptions& options = {});

// Runs `gnuplot -e SETTINGS SCRIPT` in `dir` without a shell and waits;
// throws Error when it cannot be started or does not exit with status 0.
void runGnuplotIn(const std::string& dir, const std::string& script, const std::string& settings);

}  // namespace Experiment
