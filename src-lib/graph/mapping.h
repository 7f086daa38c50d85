// From task graphs to instances: where the budgets come from, which jobs are
// HI and with what HI budget, and the jobs' windows. Dummy entry and exit
// tasks (cost 0, no predecessors or no successors) are dropped with their
// arcs. Every fault is an ImportError naming the task's place in the file.
// O(tasks + arcs log arcs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../job.h"
#include "task_graph.h"

namespace Graph {

// An instance as its file holds it: jobs in id order, arcs sorted by source,
// then target.
struct Instance {
    std::vector<Job> jobs;
    std::vector<Arc> arcs;
    std::string text() const;  // the instance file's content
};

enum class HiMode { AUTO, NONE, ALL, ATTRIBUTE, SHARE };
enum class HiBudgetMode { AUTO, ATTRIBUTE, FACTOR };
enum class WindowMode { AUTO, SLACK, DAG, ATTRIBUTE, ASAP_ALAP, PLATFORM };

// The budget of a task that carries no cost: a fixed one (low == high) or one
// drawn uniformly from [low, high] with the seed; low 0 = none (a task without
// a cost is refused).
struct DefaultCost {
    long long low = 0, high = 0;
    bool given() const { return low > 0; }
};
// "N" or "uniform:A:B" (1 <= A <= B <= 2147483647); false with the reason in `error`.
bool parseDefaultCost(const std::string& text, DefaultCost& out, std::string& error);

struct MapOptions {
    std::string cost;  // budget attribute; "" = the format's
    // Budgets below this are raised to it with a note: a cost of 0 on a task
    // with predecessors and successors (a measured runtime of 0), a negative
    // cost (read as 0: a measurement error), a cost that rounds to 0. Zero-cost
    // entry and exit tasks stay dummies and are dropped.
    int minCost = 1;
    // Refuses the readings above (and a negative cost) instead of noting them.
    bool strict = false;
    DefaultCost defaultCost;  // in instance time units (not scaled)
    Decimal scale;     // budget and time = value x scale, rounded
    Rounding rounding = Rounding::UP;  // budgets and arrivals; deadlines go the other way (DOWN with UP)

    // AUTO: the format's criticality attribute when some task has it, else NONE.
    HiMode hi = HiMode::AUTO;
    std::string hiAttribute;  // ATTRIBUTE: HI for "HI", "hi", "2", "true", "yes"; LO for "LO", "lo", "1", "false", "no"
    Decimal hiShare;          // SHARE: round(share x jobs) jobs drawn with `seed`
    std::uint64_t seed = 1;

    // AUTO: the format's HI budget attribute where the job has it, else the factor.
    HiBudgetMode hiBudget = HiBudgetMode::AUTO;
    std::string hiBudgetAttribute;
    Decimal hiFactor;  // HI budget = LO budget x factor, rounded up

    // AUTO: ATTRIBUTE when every task has the format's deadline attribute,
    // else DAG when the DAG has a deadline, else SLACK.
    WindowMode window = WindowMode::AUTO;
    Decimal slack;   // SLACK and ASAP_ALAP without a DAG deadline: D = slack x critical path, rounded up
    // PLATFORM: D = slack x max(critical path, jobs x delta, ceil(work / processors) + critical path),
    // rounded up, so that the window holds every engine access and the work on that many processors
    // (jobs and work of all the DAGs mapped together, work = each job's budget at its own level).
    int processors = 1;
    int delta = 1;   // engine time counted once per job on the critical path and in ASAP/ALAP windows
    std::string deadlineAttribute;  // "" = the format's
    std::string arrivalAttribute = "arrival";

    MapOptions();  // scale 1, share 0.5, factor 2, slack 2
};

// What the mapping did to one DAG.
struct DagReport {
    std::string name;
    std::size_t tasks = 0, arcs = 0;
    std::size_t droppedTasks = 0, droppedArcs = 0, repeatedArcs = 0;
    long long criticalPath = 0;  // with HI budgets and delta per job
    long long horizon = 0;       // the DAG's common deadline (SLACK, DAG, ASAP_ALAP), else 0
    std::string windowMode;      // "slack", "dag", "attr", "asap-alap", "platform"
};

struct MapReport {
    std::vector<DagReport> dags;
    std::string hiMode;  // "none", "all", "attr:NAME", "share:P"
    std::vector<std::string> notes;     // what was assumed ("<file>:<where>: <what>"), for the caller to show
    std::vector<std::string> jobTasks;  // the task id each job comes from, in job order
};

// The DAGs `dags` (indexes into file.dags) as one instance, in that order.
Instance mapGraphs(GraphFile& file, const std::vector<std::size_t>& dags, const MapOptions& options, MapReport& report);

// The window of every job checked as an instance requires (arrival >= 0,
// deadline > arrival, 0 < lo <= hi, each budget within the window).
// Returns the index of the first broken job and the rule, or -1.
int firstInvalidJob(const Instance& instance, std::string& rule);

// Seeded generator for the HI share (SplitMix64): the same seed draws the
// same jobs on every machine.
class ShareRng {
public:
    explicit ShareRng(std::uint64_t seed) : mState(seed) {}
    std::uint64_t next();
    std::uint64_t below(std::uint64_t bound);  // uniform in [0, bound), unbiased; bound > 0

private:
    std::uint64_t mState;
};

}  // namespace Graph
