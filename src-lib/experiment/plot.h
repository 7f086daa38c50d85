// `mcexp plot`: acceptance-ratio and analysis-time charts from a results
// table, drawn to PDF by gnuplot.
//
// Acceptance ratio: rows are grouped by engine time (one chart each), by
// processor count m (one colour each) and by the manifest's `utilisation`;
// the x value is utilisation / m, the utilisation per processor. Two tests,
// two line styles:
// - simulation check: the row's `sched` is 1 (mcplan's verdict);
// - load bound: load_engine <= 1 and load_lo - load_engine <= m, necessary
//   conditions for a schedule with engine access (load_bound.h has them with
//   their argument), so an upper bound on what any test can accept. The
//   check by simulation runs without the engine and may accept more.
// Every row counts in the denominator; a row without a verdict (error,
// timeout) counts as rejected by both tests.
// Analysis time: cpu_s of every row with status ok against n_jobs, with the
// median per job count.
//
// Each chart is written as NAME.dat (the data), NAME.gp (the script, which
// refers to the data by its file name; `gnuplot NAME.gp` in the folder draws
// the PDF again) and NAME.pdf. gnuplot is run directly (no shell) in the
// output folder and draws to a temporary name that is renamed into place.
#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "load_bound.h"
#include "../io/csv.h"

namespace Experiment {

struct AcceptancePoint {
    int delta = 0;
    int m = 0;
    double utilisation = 0;  // as in the manifest (total)
    int rows = 0;
    int sched = 0;      // accepted by the simulation check
    int loadBound = 0;  // accepted by the load bound
};

// Groups the rows; sorted by delta, m, utilisation. Throws Error naming file
// and line for a missing column or a field that is not what it should be
// (numbers must be finite; a load may also be empty).
std::vector<AcceptancePoint> acceptance(const IO::CsvTable& results);

// Writes the charts of `resultsPath` into `outDir` (created when missing) and
// returns the paths of the PDFs. Throws Error when the table cannot be read
// or holds a run twice, a file cannot be written or gnuplot fails; and,
// unless `partial`, when the table is not known to be complete: without its
// metadata file, from a run that has not finished, of one shard only, or with
// another number of rows than its run wrote. A partial chart says so in its
// title ("(partial: N of M runs)").
std::vector<std::string> plotResults(const std::string& resultsPath, const std::string& outDir,
                                     bool partial = false);

// Runs `gnuplot -e 'outfile="OUTFILE"' SCRIPT` in `dir` without a shell and
// waits; throws Error when it cannot be started or does not exit with status 0.
void runGnuplotIn(const std::string& dir, const std::string& script, const std::string& outfile);

}  // namespace Experiment
