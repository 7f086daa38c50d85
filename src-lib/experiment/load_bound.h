// The load bound: necessary conditions for a mixed-criticality schedule with
// engine access (every job holds the one engine for delta, then runs its
// budget on a processor; a HI job that overruns still finishes its HI budget
// by its deadline), from the loads of a results row. It bounds what the
// engine-aware analyses (`tables`) accept; it does not bound `check` or the
// edf analyses, whose verdicts ignore the engine, and it is not necessary for
// a LO schedule alone (two jobs in [0, 20] with LO budget 1, HI budget 11,
// engine time 5 on 2 processors have a LO table with engine access, but each
// engine hold must end by 20 - 11 for the HI budget to fit).
//
// The loads are those demandgauge prints for one processor: the demand of the
// engine-access instance (widened rule: an engine window ends at the job's
// deadline minus its budget at its own criticality, or at arrival + delta
// when later) in a window [a, d], over the window's length, maximised over
// the windows spanned by an arrival and a later deadline. `load_engine`
// counts the engine jobs alone, `load_lo` engine and processor jobs together,
// all at their LO budgets. A row passes the bound on m processors when
//
//   load_engine <= 1          in such a schedule an engine hold lies in its
//                             engine window; the holds of the engine jobs
//                             whose windows lie inside a window take the
//                             one engine one at a time inside it.
//   load_lo - load_engine <= m
//                             take the window w that gives load_lo, with
//                             engine work E and processor work P inside it:
//                             E / |w| <= load_engine, so load_lo -
//                             load_engine <= P / |w|, and the processor work
//                             inside w needs P / |w| <= m processors.
//
// The `load_bound` analysis of a run adds the processor jobs' own load
// computed directly on m processors (DeltaLoad::processorLoad) <= m, which
// implies the second condition and is tighter; a results file does not hold
// it, so a bound derived from a table's loads uses the two above.
//
// An instance whose windows cannot hold its jobs has both loads at the
// largest double and fails the first condition.
//
// The loads in a results file are rounded to six significant digits, so a
// value read back may be up to half a unit in the sixth digit above the exact
// one. The conditions allow for that rounding: a row is rejected only when
// its exact loads must break a condition.
#pragma once

#include <string>

namespace Experiment {

// The text of a load in a results file: the default stream format of a
// double, as demandgauge prints it.
std::string loadText(double value);

// The load bound on m processors for loads as read from a results file.
bool loadBoundAccepts(double engine, double lo, int m);
// The same for the loads' texts; an empty or unreadable load (a row without
// loads) fails the bound.
bool loadBoundAccepts(const std::string& engine, const std::string& lo, int m);

}  // namespace Experiment
