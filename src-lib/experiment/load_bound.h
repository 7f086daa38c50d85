// The load bound: the necessary conditions for a LO schedule with engine
// access that the loads of a results row give. It is an upper bound on what
// any sound analysis of schedules with engine access can accept (the
// simulation check runs without the engine and may accept more); the charts
// draw it beside the analysis verdicts.
//
// The loads are those demandgauge prints for one processor: the demand of the
// engine-access instance (every job preceded by its own engine job of length
// delta) in a window [a, d], over the window's length, maximised over the
// windows spanned by an arrival and a later deadline. `load_engine` counts the
// engine jobs alone, `load_lo` engine and processor jobs together, all at
// their LO budgets. A row passes the bound on m processors when
//
//   load_engine <= 1          the engine jobs that must run inside a window
//                             hold the one engine one at a time, so they fit
//                             its length; the engine windows used are never
//                             shorter than the ones a schedule allows (an
//                             engine hold ends by the deadline minus the
//                             job's budget), so their demand is not larger.
//   load_lo - load_engine <= m
//                             take the window w that gives load_lo, with
//                             engine work E and processor work P inside it:
//                             load_lo = (E + P) / |w| and E / |w| <=
//                             load_engine (the engine jobs inside w lie in a
//                             window of engine ends no longer than w), so
//                             load_lo - load_engine <= P / |w|; the processor
//                             work inside w needs P / |w| <= m processors.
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
