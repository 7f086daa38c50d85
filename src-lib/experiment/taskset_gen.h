// Seeded generation of periodic task sets (the `taskset` shape): `tasks` DAG
// tasks whose LO utilisations (LO work per period) sum to the point's
// utilisation, each with a period, a deadline and a DAG of the given shape,
// unrolled over their hyperperiod into one instance.
//
// What a task set means:
// - the total utilisation U is split over the tasks by the point's
//   budget_split (in millionths, budget_split.h): UUniFast-Discard with the cap
//   max_job_utilisation per task, or RandFixedSum within that cap;
// - periods, in period units of `period_unit` time units each, follow one law:
//   AUTOMOTIVE draws from 1, 2, 5, 10, 20, 50, 100, 200 and 1000 with the
//   published automotive shares 3, 2, 2, 25, 25, 3, 20, 1 and 4 (out of 85:
//   the angle-synchronous share, which a table cannot hold, left out), so the
//   hyperperiod is at most 1000; LOG_UNIFORM draws a multiple k x base of
//   `period_base` in [period_min, period_max] with weight proportional to
//   1 / k (the log-uniform density), a draw that would take the hyperperiod
//   above `hyperperiod_cap` being drawn again;
// - the deadline is the period (deadline_min = 1, implicit deadlines) or drawn
//   uniformly in [ceil(deadline_min x T), T] (constrained);
// - each task's DAG and budgets come from the instance generator
//   (generator.h) on its own seed: the task shape, utilisation C / D over the
//   horizon D, where C = round(U_i x T) is the task's LO work, and the point's
//   hi_share, hi_factor (or hi_utilisation) and slack; its windows lie in
//   [0, D] and its critical path with engine time fits D.
// All draws use integer arithmetic (or +, -, x, / in the budget split), so a
// seed gives the same set on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator.h"

namespace Experiment {

enum class PeriodLaw { AUTOMOTIVE, LOG_UNIFORM };

// "automotive", "loguniform"
std::string periodLawName(PeriodLaw law);
bool periodLawFromName(const std::string& name, PeriodLaw* law);

// The automotive periods (in ms) and their shares in percent.
const std::vector<std::pair<int, int>>& automotivePeriods();

struct TaskSetShape {
    int tasks = 5;
    ShapeParams task_shape;  // the DAG of every task (any kind but FILE)
    PeriodLaw periods = PeriodLaw::AUTOMOTIVE;
    long long period_unit = 1000;  // time units per period unit
    long long period_min = 1, period_max = 1000, period_base = 1;  // LOG_UNIFORM, in period units
    long long hyperperiod_cap = 1000;                               // LOG_UNIFORM, in period units
    double deadline_min = 1;  // deadlines in [deadline_min x T, T]; 1: implicit
};

// Empty when the shape is usable, else why not.
std::string taskSetShapeProblem(const TaskSetShape& s);

struct GeneratedTaskSet {
    std::vector<long long> periods, deadlines;  // per task, in time units
    std::vector<long long> work;                // per task: its LO work C (sum of LO budgets)
    long long hyperperiod = 0;                  // in time units
    GeneratedInstance instance;                 // the unrolled hyperperiod
    std::string setFile;                        // the set as a task-set file (taskset/set_file.h), tasks t1, t2, ...
    int tries = 0;                              // draws of the task that took most
};

// Draws a task set from `seed` for the point `p` (its shape is not used:
// `shape` gives the tasks' shape) and unrolls it, valid for every engine time
// up to `maxDelta`. Returns "" on success, else why the set could not be made
// (a task whose DAG cannot be drawn in `maxTries`, a hyperperiod over the
// cap or holding more jobs than an unrolled set may, taskset/task_set.h).
std::string generateTaskSet(const TaskSetShape& shape, const PointParams& p, int maxDelta, std::uint64_t seed,
                            int maxTries, GeneratedTaskSet& out);

}  // namespace Experiment
