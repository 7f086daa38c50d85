// Periodic task sets: recurrent DAG tasks, each with a period, a deadline and
// an offset, unrolled over their hyperperiod (the least common multiple of the
// periods) into one instance. Copy k of a task is released at k x period +
// offset; each node of that copy keeps its own window, shifted by the release,
// so it lies inside [release, release + deadline]. A map names the task, the
// copy and the node of every job of the unrolled instance.
//
// Errors: TaskSet::Error, whose text names the set's file, and the line of
// the task where there is one ("<file>:<line>: task 'x': reason").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../graph/mapping.h"

namespace TaskSet {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// One recurrent DAG task. Times are in the instance's time unit.
struct Task {
    std::string name;                // unique in its set; no ',', '#', '"' or control characters
    std::string where;               // "<file>:<line>" for messages ("" = none)
    Graph::Instance graph;           // jobs with windows relative to the copy's release, and arcs
    std::vector<std::string> nodes;  // the name of each job of `graph`
    long long period = 0;
    long long deadline = 0;          // relative to the release; at most period - offset
    long long offset = 0;
};

struct Set {
    std::string file;  // the name used in messages
    std::vector<Task> tasks;
};

// The default bound on the jobs of an unrolled instance.
constexpr std::uint64_t MAX_JOBS = 1000000;

// Every task checked as unrolling needs it: a name, period > 0, offset >= 0,
// 0 < deadline <= period - offset, at least one job, each job valid with its
// window inside [0, deadline]. Throws Error naming the first broken rule.
void check(const Set& set);

// Hyperperiod and job count, saturated at 2^100 (far beyond any limit).
struct Size {
    unsigned __int128 hyperperiod = 0;
    unsigned __int128 jobs = 0;
};
Size size(const Set& set);  // O(tasks)

// One row of the map: job `id` (its position in the unrolled instance) is
// node `node` (index into the task's `nodes`) of copy `copy` of task `task`
// (index into the set); `release` and `deadline` are the copy's, absolute.
struct MapRow {
    int task = 0;
    int copy = 0;
    int node = 0;
    int release = 0;
    int deadline = 0;
};

struct Unrolled {
    long long hyperperiod = 0;
    Graph::Instance instance;  // every copy's jobs, ordered by release, then task, then node
    std::vector<MapRow> map;   // one row per job, in job order
};

// Checks the set (check()), then refuses with Error a hyperperiod holding more
// than `maxJobs` jobs (saying how many) or reaching beyond the instance time
// range (2147483647). O(jobs + copies log copies).
Unrolled unroll(const Set& set, std::uint64_t maxJobs = MAX_JOBS);

// The map as CSV: "job,task,copy,node,release,deadline", one row per job, the
// job by its instance name (J1, J2, ...), node names as plain fields.
std::string mapCsv(const Set& set, const Unrolled& unrolled);

// "1,200,000": a count with thousands separators, for messages.
std::string grouped(unsigned __int128 n);

}  // namespace TaskSet
