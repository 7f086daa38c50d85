// Task graphs as read from the formats people bring (DOT, STG, DAX, WfCommons
// JSON, TGFF, MC-DAG XML, GraphML, node-link JSON, CSV edge lists), before they become instances: named tasks with
// their attributes as written, and arcs between them. Every reader fills this
// model and names the place of every fault it finds; mapping.h turns the
// model into jobs.
//
// Error convention of the whole module: a fault in a file is thrown as
// Graph::ImportError, whose text is "<file>:<where>: <reason>" (where = a line
// number, a JSON path or an XML element with its line).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Graph {

class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& text) : std::runtime_error(text) {}
};

// "<file>:<where>: <reason>"; a `where` of "" gives "<file>: <reason>".
[[noreturn]] void fail(const std::string& file, const std::string& where, const std::string& reason);
// The same text, for a note saying what a reader or the mapping assumed.
std::string placed(const std::string& file, const std::string& where, const std::string& text);

struct Task {
    std::string id;     // unique within its DAG
    std::string where;  // place in the file, for messages ("12", "/workflow/tasks/3", "<job id="x"> line 9")
    std::vector<std::pair<std::string, std::string>> attributes;  // as written, in file order
    std::string file;   // the file `where` is in when it is not the graph's own (a CSV node table); "" = that

    // The value of the first attribute of that name, or null.
    const std::string* attribute(const std::string& name) const;
    void set(const std::string& name, const std::string& value);  // replaces or appends
};

// One DAG of a file. Arcs are (from, to) indexes into `tasks`.
struct TaskGraph {
    std::string name;
    std::vector<Task> tasks;
    std::vector<std::pair<int, int>> arcs;
    std::vector<std::string> arcWhere;  // place of each arc, parallel to `arcs` (may be empty)
    // Graph-level attributes (a DAG deadline or period, a level count).
    std::vector<std::pair<std::string, std::string>> attributes;
    const std::string* attribute(const std::string& name) const;
};

// What a reader returns: the DAGs of one file, and what the mapping takes by
// default for this format.
struct GraphFile {
    std::string file;    // the name used in messages
    std::string format;  // "dot", "stg", ...
    std::vector<TaskGraph> dags;
    std::string costAttribute;    // default budget source
    std::string hiCostAttribute;  // default HI budget attribute ("" = none)
    std::string criticalityAttribute;  // default criticality attribute ("" = none)
    std::string deadlineAttribute;     // default per-job deadline attribute ("" = none)
    std::string dagDeadlineAttribute;  // graph attribute holding a DAG deadline ("" = none)
    // What the reader assumed to read a dialect of the format, one note each
    // ("<file>:<where>: <what>"); the caller shows them.
    std::vector<std::string> notes;
    // What to give when no task carries the cost attribute, for a format that
    // keeps costs outside the graph file ("" = nothing beyond --cost and --default-cost).
    std::string costHint;

    // Readers that find places only when asked (DOT) leave Task::where and
    // arcWhere empty and set this: the place of task `from` (to == "") or of
    // the arc from -> to.
    std::function<std::string(const std::string& from, const std::string& to)> locate;
    std::string placeOf(const Task& t) const { return t.where.empty() && locate ? locate(t.id, "") : t.where; }
    const std::string& fileOf(const Task& t) const { return t.file.empty() ? file : t.file; }
};

// Arcs in both directions as flat lists, and a topological order. Throws an
// ImportError naming one cycle ("a -> b -> c -> a") when there is one.
struct Adjacency {
    std::vector<int> succFirst, succ, predFirst, pred;
    std::vector<int> order;  // topological, stable (smaller index first among ready tasks)
};
Adjacency adjacency(const std::string& file, const TaskGraph& g);  // O(tasks + arcs)
Adjacency adjacency(const GraphFile& file, const TaskGraph& g);    // places through file.locate

// Sorts the arcs and drops repeated ones; returns how many were dropped.
std::size_t dedupeArcs(TaskGraph& g);

// An exact decimal number as written ("12", "-0.5", "1.25e3"): value =
// mantissa x 10^exponent. Parsing fails (false) on anything else, also on
// surrounding blanks, "inf" and "nan".
struct Decimal {
    bool negative = false;
    unsigned __int128 mantissa = 0;  // at most 30 significant digits kept
    int exponent = 0;
    bool inexact = false;  // digits beyond the kept ones were not all zero
    bool isZero() const { return mantissa == 0 && !inexact; }
};
bool parseDecimal(const std::string& text, Decimal& out);

enum class Rounding { UP, NEAREST, DOWN };
// value x scale rounded to an integer; false when it is not within
// [0, 2147483647] (the caller reports it). A negative value is never scaled.
bool scaleToInt(const Decimal& value, const Decimal& scale, Rounding rounding, long long& out);

}  // namespace Graph
