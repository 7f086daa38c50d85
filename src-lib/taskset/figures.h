// The task-level figures of a periodic task set that studies report, and the
// necessary conditions they give on m processors with engine time delta.
// They are necessary, not sufficient: a set that breaks one cannot be
// scheduled by any table; a set that keeps all of them may still miss.
#pragma once

#include <vector>

#include "task_set.h"

namespace TaskSet {

struct TaskFigures {
    long long loWork = 0;  // sum of the LO budgets of the task's jobs
    long long hiWork = 0;  // sum of the HI budgets of its HI jobs
    double loUtilisation = 0, hiUtilisation = 0;  // work / period
    double density = 0;                           // LO work / deadline
    long long span = 0;  // longest chain of jobs, each its engine time plus its own budget (HI for HI jobs)
    bool spanFits = true;  // span <= deadline
};

struct SetFigures {
    int processors = 1;
    int delta = 1;
    long long hyperperiod = 0;
    std::vector<TaskFigures> tasks;
    double loUtilisation = 0, hiUtilisation = 0;        // sums over the tasks
    double maxLoUtilisation = 0, maxHiUtilisation = 0;  // largest of one task
    double maxDensity = 0;
    double engineLoad = 0;  // engine time of all jobs of a hyperperiod / hyperperiod
    // The necessary conditions.
    bool spansFit = true;  // every task's span within its deadline
    bool loFits = true;    // LO work of a hyperperiod within processors x hyperperiod
    bool hiFits = true;    // HI work of a hyperperiod within processors x hyperperiod
    bool engineFits = true;  // engine load at most 1
    bool holds() const { return spansFit && loFits && hiFits && engineFits; }
};

// The figures of a checked set (check()); O(jobs + arcs) of the tasks, not of
// the unrolled hyperperiod. Throws Error for a cycle in a task's graph.
SetFigures figures(const Set& set, int processors, int delta);

// The figures as text: one line per task, then the set's totals and the
// conditions, each with "holds" or "broken".
std::string figuresText(const Set& set, const SetFigures& f);

}  // namespace TaskSet
