/*
 * Converts task sets between TOML text and Set. readSetFile() loads the text and hands it to
 * parseSet(), which parses it and lets a Reader walk the tables; each task then takes its graph
 * either from inlineJobs() or from importGraph(). Problems met on the way are turned into Error,
 * with the file and, where a node is known, its line. Reading covers syntax, types, ranges and
 * names, while rules between values, such as a deadline against period and offset, are left to
 * check(), which is not called here. setText() goes the other way and writes inline jobs whatever
 * the source of the graph was.
 */
#include "taskset/set_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <sstream>

#include "graph/import.h"
#include "io/files.h"

namespace TaskSet {

namespace {

// Holds just the set's path, for messages, and the folder for graph files. The typed getters share
// one pattern: a missing key yields the fallback, a wrong type or value fails at the line of that
// value.
class Reader {
public:
    Reader(const std::string& path, const std::string& folder) : mPath(path), mFolder(folder) {}

    // The line comes from the node's own source position, so pass the node nearest to the mistake.
    std::string place(const toml::node& n) const { return mPath + ":" + std::to_string(n.source().begin.line); }
    // Being noreturn, it lets callers use a pointer right after the test that failed on null.
    [[noreturn]] void fail(const toml::node& n, const std::string& what) const { throw Error(place(n) + ": " + what); }

    // Refuses any key of `table` not in `known`.
    void onlyKeys(const toml::table& table, const std::vector<std::string>& known, const std::string& what) const {
        // Refusing unknown keys turns a misspelt optional key into an error; otherwise its default
        // would be used silently. The first one met ends the read.
        for (const auto& kv : table) {
            std::string key(kv.first.str());
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                std::string list;
                for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
                fail(kv.second, "unknown key '" + key + "' in " + what + " (known: " + list + ")");
            }
        }
    }

    // Both bounds are inclusive, but the fallback is returned without being held against them. A
    // float such as 3.0 is refused, as no conversion is tried.
    long long integer(const toml::table& t, const char* key, long long fallback, long long min, long long max) const {
        const toml::node* n = t.get(key);
        if (!n) return fallback;
        const auto* i = n->as_integer();
        if (!i) fail(*n, "'" + std::string(key) + "' must be an integer");
        if (i->get() < min || i->get() > max)
            fail(*n, "'" + std::string(key) + "' " + std::to_string(i->get()) + " is not in " + std::to_string(min) +
                         " .. " + std::to_string(max));
        return i->get();
    }

    // With an empty fallback the result does not tell a missing key from an empty string; callers
    // that care test the key first.
    std::string string(const toml::table& t, const char* key, const std::string& fallback) const {
        const toml::node* n = t.get(key);
        if (!n) return fallback;
        const auto* s = n->as_string();
        if (!s) fail(*n, "'" + std::string(key) + "' must be a string");
        return s->get();
    }

    // A decimal option: a string ("0.3") or a number, as its shortest text.
    Graph::Decimal decimal(const toml::table& t, const char* key, const Graph::Decimal& fallback) const {
        const toml::node* n = t.get(key);
        if (!n) return fallback;
        std::string text;
        if (const auto* s = n->as_string()) text = s->get();
        else if (const auto* i = n->as_integer()) text = std::to_string(i->get());
        else if (const auto* f = n->as_floating_point()) {
            // to_chars writes the shortest digits that read back to the same double, so 0.3
            // becomes "0.3" and not its long binary expansion. An unquoted number thus gives the
            // same decimal as the quoted one.
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, f->get());
            text.assign(buf, r.ptr);
        } else
            fail(*n, "'" + std::string(key) + "' must be a number");
        Graph::Decimal d;
        // Minus zero passes, since the sign is refused for nonzero values alone.
        if (!Graph::parseDecimal(text, d) || (d.negative && !d.isZero()))
            fail(*n, "'" + std::string(key) + "' '" + text + "' is not a number of at least 0");
        return d;
    }

    // Tasks keep the order of the file. An empty list gets through here and yields a set without
    // tasks, which check() refuses.
    Set read(const toml::table& root) {
        Set set;
        set.file = mPath;
        onlyKeys(root, {"task"}, "the task set");
        const toml::node* list = root.get("task");
        if (!list) throw Error(mPath + ": no [[task]] table");
        const toml::array* tasks = list->as_array();
        // A single [task] table ends here too, because it is a table and not an array of tables.
        if (!tasks) fail(*list, "'task' must be a list of tables ([[task]])");
        for (const toml::node& n : *tasks) {
            const toml::table* t = n.as_table();
            if (!t) fail(n, "'task' must be a list of tables ([[task]])");
            set.tasks.push_back(task(*t));
        }
        return set;
    }

private:
    // The order of reading matters: the name comes first so that later messages can quote it,
    // period and offset before the deadline derived from them, and the deadline before the graph,
    // whose jobs may take it over.
    Task task(const toml::table& t) const {
        onlyKeys(t, {"name", "period", "deadline", "offset", "graph", "import", "jobs", "arcs"}, "a task");
        Task task;
        // The place is kept in the task so that errors found after parsing, when the TOML nodes
        // are gone, can still name the line.
        task.where = place(t);
        if (!t.get("name")) fail(t, "a task without 'name'");
        task.name = string(t, "name", "");
        if (!t.get("period")) fail(t, "task '" + task.name + "': no 'period'");
        task.period = integer(t, "period", 0, 1, INT_MAX);
        task.offset = integer(t, "offset", 0, 0, INT_MAX);
        // Period 10 with offset 3 gives a default deadline of 7. The default skips the range test,
        // so an offset beyond the period leaves a deadline below 1 here; check() refuses it.
        task.deadline = integer(t, "deadline", task.period - task.offset, 1, INT_MAX);
        bool file = t.get("graph") != nullptr, inlined = t.get("jobs") != nullptr;
        // Equal flags mean both keys or neither, and both cases are refused.
        if (file == inlined) fail(t, "task '" + task.name + "': give either 'graph' (a file) or 'jobs' (a list)");
        if (file) {
            // Keys of the other form are refused rather than ignored, so that no arc or option is
            // lost unnoticed.
            if (t.get("arcs")) fail(*t.get("arcs"), "task '" + task.name + "': 'arcs' belongs to an inline job list");
            importGraph(t, task);
        } else {
            if (t.get("import")) fail(*t.get("import"), "task '" + task.name + "': 'import' belongs to a graph file");
            inlineJobs(t, task);
        }
        return task;
    }

    // Builds jobs, node names and arcs together. The position in the list is the job's id, its
    // index in task.nodes and the number the arcs refer to, so the three must grow in step.
    void inlineJobs(const toml::table& t, Task& task) const {
        const toml::node* jn = t.get("jobs");
        const toml::array* jobs = jn->as_array();
        if (!jobs || jobs->empty()) fail(*jn, "task '" + task.name + "': 'jobs' must be a non-empty list of tables");
        std::map<std::string, int> ids;
        for (const toml::node& n : *jobs) {
            const toml::table* j = n.as_table();
            if (!j) fail(n, "task '" + task.name + "': each job is a table ({ name = ..., wcet = ... })");
            onlyKeys(*j, {"name", "wcet", "wcet_hi", "criticality", "arrival", "deadline"}, "a job");
            // An unnamed job is called after its position: the third becomes "n3". If an earlier
            // job already bears that name, the test below refuses it as a duplicate.
            std::string name = string(*j, "name", "n" + std::to_string(task.nodes.size() + 1));
            // The arcs refer to jobs by name, so a name must lead to one index; emplace leaves the
            // map alone and reports false on a repeat.
            if (!ids.emplace(name, static_cast<int>(task.nodes.size())).second)
                fail(n, "task '" + task.name + "': job '" + name + "' is named twice");
            if (!j->get("wcet")) fail(n, "task '" + task.name + "': job '" + name + "' has no 'wcet'");
            long long lo = integer(*j, "wcet", 0, 1, INT_MAX);
            std::string crit = string(*j, "criticality", "LO");
            if (crit != "LO" && crit != "HI")
                fail(*j->get("criticality"), "task '" + task.name + "': criticality '" + crit + "' is neither LO nor HI");
            // Refused because a HI budget on a LO job would otherwise be accepted without any
            // meaning.
            if (crit == "LO" && j->get("wcet_hi"))
                fail(*j->get("wcet_hi"), "task '" + task.name + "': job '" + name + "' is LO; only HI jobs have 'wcet_hi'");
            // The LO budget serves as fallback and as lower bound, so hi >= lo holds for each job:
            // wcet 4 without wcet_hi gives 4/4, and wcet_hi 3 is refused.
            long long hi = integer(*j, "wcet_hi", lo, lo, INT_MAX);
            long long arrival = integer(*j, "arrival", 0, 0, INT_MAX);
            // The window is not compared with the task's deadline here; check() does that. All
            // four values are at most INT_MAX, so the casts below keep them.
            long long deadline = integer(*j, "deadline", task.deadline, 1, INT_MAX);
            Job job(static_cast<int>(arrival), static_cast<int>(deadline), crit == "HI" ? CRIT_HI : CRIT_LO,
                    static_cast<int>(lo), static_cast<int>(hi));
            job.id = static_cast<int>(task.graph.jobs.size());
            task.graph.jobs.push_back(job);
            task.nodes.push_back(name);
        }
        // Arcs are optional: without them the jobs are independent.
        if (const toml::node* an = t.get("arcs")) {
            const toml::array* arcs = an->as_array();
            if (!arcs) fail(*an, "task '" + task.name + "': 'arcs' must be a list of [from, to] pairs");
            for (const toml::node& n : *arcs) {
                const toml::array* pair = n.as_array();
                // The size is tested before the two elements are touched, so a shorter list is
                // reported instead of read past its end.
                if (!pair || pair->size() != 2 || !(*pair)[0].as_string() || !(*pair)[1].as_string())
                    fail(n, "task '" + task.name + "': an arc is a pair of job names [\"from\", \"to\"]");
                int ends[2];
                for (int k = 0; k < 2; ++k) {
                    auto at = ids.find((*pair)[static_cast<std::size_t>(k)].as_string()->get());
                    if (at == ids.end())
                        fail(n, "task '" + task.name + "': the arc names job '" +
                                    (*pair)[static_cast<std::size_t>(k)].as_string()->get() + "', which is not in 'jobs'");
                    ends[k] = at->second;
                }
                task.graph.arcs.emplace_back(ends[0], ends[1]);
            }
        }
        // The sort has to come before unique(), which drops neighbours alone: (0,2), (0,1), (0,2)
        // becomes (0,1), (0,2), (0,2) and then loses the last.
        std::sort(task.graph.arcs.begin(), task.graph.arcs.end(), [](const Arc& a, const Arc& b) {
            return a.from_id != b.from_id ? a.from_id < b.from_id : a.to_id < b.to_id;
        });
        task.graph.arcs.erase(std::unique(task.graph.arcs.begin(), task.graph.arcs.end(),
                                          [](const Arc& a, const Arc& b) {
                                              return a.from_id == b.from_id && a.to_id == b.to_id;
                                          }),
                              task.graph.arcs.end());
        // A cycle through the adjacency of the graph module, which names it.
        Graph::TaskGraph g;
        // This graph is a throwaway that carries names and arcs; the names are there for the error
        // message.
        for (const std::string& name : task.nodes) g.tasks.push_back({name, "", {}, ""});
        for (const Arc& a : task.graph.arcs) g.arcs.emplace_back(a.from_id, a.to_id);
        try {
            // The result is dropped, as the call is made for the exception. Its text may begin
            // with the place passed in, which cycleText() removes so that the message does not
            // show it twice.
            Graph::adjacency(task.where, g);
        } catch (const Graph::ImportError& e) {
            throw Error(task.where + ": task '" + task.name + "': " + cycleText(e.what(), task.where));
        }
    }

    // Strips the prefix with its ": " when the text starts with it, and otherwise returns the text
    // whole; a text shorter than the prefix simply fails to match.
    static std::string cycleText(const std::string& what, const std::string& prefix) {
        return what.compare(0, prefix.size() + 2, prefix + ": ") == 0 ? what.substr(prefix.size() + 2) : what;
    }

    // The graph file of a task, imported as mcgraph imports it. Windows are
    // the task's whole deadline ([0, deadline]) unless `import.window` names
    // one of the importer's window modes.
    void importGraph(const toml::table& t, Task& task) const {
        const toml::node* gn = t.get("graph");
        std::string name = string(t, "graph", "");
        // An absolute path is taken as it stands; a relative one starts from the set's folder, not
        // the working directory.
        std::string path = name.empty() || name[0] == '/' ? name : IO::joinPath(mFolder, name);
        // Without an import table the options are read from this empty one, so each falls back to
        // its default through the same code. It must outlive opts, which may point to it.
        const toml::table empty;
        const toml::table* opts = &empty;
        if (const toml::node* in = t.get("import")) {
            opts = in->as_table();
            if (!opts) fail(*in, "task '" + task.name + "': 'import' must be a table");
        }
        onlyKeys(*opts,
                 {"format", "cost", "scale", "rounding", "hi", "seed", "hi_budget", "window", "slack", "delta",
                  "deadline_attr", "arrival_attr", "table"},
                 "the import options");
        // For errors that come without a TOML node: they are placed at the task's line.
        std::string prefix = task.where + ": task '" + task.name + "': ";
        Graph::MapOptions o;
        Graph::ReadOptions ro;
        o.cost = string(*opts, "cost", "");
        // The importer's own default is passed as fallback, so it stays in force when the key is
        // missing. The same holds for slack and arrival_attr below.
        o.scale = decimal(*opts, "scale", o.scale);
        if (o.scale.isZero()) fail(*opts->get("scale"), "'scale' must be above 0");
        std::string rounding = string(*opts, "rounding", "up");
        // The default passes this test, so a failure means the key is present and get() is not
        // null. The tests of hi, hi_budget and window rely on the same.
        if (rounding != "up" && rounding != "nearest") fail(*opts->get("rounding"), "'rounding' is up or nearest");
        o.rounding = rounding == "up" ? Graph::Rounding::UP : Graph::Rounding::NEAREST;
        std::string hi = string(*opts, "hi", "auto");
        // Matches "word:value" with at least one character after the colon: for "attr", n is 4, so
        // "attr:x" (6 characters) passes and "attr:" (5) does not.
        auto valued = [](const std::string& s, const char* word) {
            std::size_t n = std::char_traits<char>::length(word);
            return s.size() > n + 1 && s.compare(0, n, word) == 0 && s[n] == ':';
        };
        // Cuts at the first colon, so "attr:a:b" names the attribute "a:b".
        auto valueOf = [](const std::string& s) { return s.substr(s.find(':') + 1); };
        // "auto" sets nothing and leaves the mode MapOptions starts with; hi_budget treats it the
        // same way.
        if (hi == "none") o.hi = Graph::HiMode::NONE;
        else if (hi == "all") o.hi = Graph::HiMode::ALL;
        else if (valued(hi, "attr")) {
            o.hi = Graph::HiMode::ATTRIBUTE;
            o.hiAttribute = valueOf(hi);
        } else if (valued(hi, "share")) {
            o.hi = Graph::HiMode::SHARE;
            if (!Graph::parseDecimal(valueOf(hi), o.hiShare) || o.hiShare.negative)
                fail(*opts->get("hi"), "'hi' share:P needs a number P from 0 to 1");
        } else if (hi != "auto")
            fail(*opts->get("hi"), "'hi' is auto, none, all, attr:NAME or share:P");
        // The lower bound of 0 keeps the cast to unsigned from turning a negative seed into a huge
        // one.
        o.seed = static_cast<std::uint64_t>(integer(*opts, "seed", 1, 0, LLONG_MAX));
        std::string hiBudget = string(*opts, "hi_budget", "auto");
        if (valued(hiBudget, "attr")) {
            o.hiBudget = Graph::HiBudgetMode::ATTRIBUTE;
            o.hiBudgetAttribute = valueOf(hiBudget);
        } else if (valued(hiBudget, "factor")) {
            o.hiBudget = Graph::HiBudgetMode::FACTOR;
            if (!Graph::parseDecimal(valueOf(hiBudget), o.hiFactor) || o.hiFactor.negative)
                fail(*opts->get("hi_budget"), "'hi_budget' factor:F needs a number F of at least 1");
        } else if (hiBudget != "auto")
            fail(*opts->get("hi_budget"), "'hi_budget' is auto, attr:NAME or factor:F");
        std::string window = string(*opts, "window", "task");
        // "task" and "slack" both select SLACK; they differ after the import, where "task"
        // replaces the windows that were computed.
        static const std::map<std::string, Graph::WindowMode> windows = {
            {"task", Graph::WindowMode::SLACK}, {"auto", Graph::WindowMode::AUTO}, {"slack", Graph::WindowMode::SLACK},
            {"dag", Graph::WindowMode::DAG},    {"attr", Graph::WindowMode::ATTRIBUTE},
            {"asap-alap", Graph::WindowMode::ASAP_ALAP}};
        auto w = windows.find(window);
        if (w == windows.end()) fail(*opts->get("window"), "'window' is task, auto, slack, dag, attr or asap-alap");
        o.window = w->second;
        o.slack = decimal(*opts, "slack", o.slack);
        // The upper bound is below INT_MAX, so the cast keeps the value.
        o.delta = static_cast<int>(integer(*opts, "delta", 1, 0, 1000000000));
        o.deadlineAttribute = string(*opts, "deadline_attr", "");
        o.arrivalAttribute = string(*opts, "arrival_attr", o.arrivalAttribute);
        ro.tgffTable = string(*opts, "table", "");
        // One option serves two steps: the cost name also picks the column when a TGFF file is
        // read. If it is not given, the reader's own default column stays.
        if (!o.cost.empty()) ro.tgffCostColumn = o.cost;
        std::string format = string(*opts, "format", "");

        Graph::ImportOptions io;
        io.format = format;
        io.read = ro;
        io.map = o;
        Graph::ImportResult imported;
        try {
            imported = Graph::importFile(path, io);
        } catch (const Graph::UnreadableFile& e) {
            // A file that cannot be read is reported at the line of 'graph', where its path
            // stands; errors in its content go to the task's line.
            fail(*gn, "task '" + task.name + "': " + e.what());
        } catch (const Graph::ImportError& e) {
            throw Error(prefix + e.what());
        }
        // The importer can also report failure in its result instead of throwing, so this has to
        // be tested before the instance is taken.
        if (!imported.failure.empty()) throw Error(prefix + imported.failure);
        const Graph::GraphFile& g = imported.file;
        const Graph::MapReport& report = imported.reports.at(0);
        // The graph alone is moved out; the file and the report are still read below through
        // references into `imported`.
        task.graph = std::move(imported.instances.at(0));
        task.nodes = report.jobTasks;
        if (g.dags.size() > 1) {
            // Task ids are unique within their DAG only: name the DAG too
            // (the jobs come DAG by DAG, the dummies dropped).
            std::size_t j = 0;
            // j runs on across the DAGs while n restarts: with 3 tasks of which 1 is dropped, then
            // 2 tasks, the first DAG renames nodes 0-1 and the second nodes 2-3. A DAG without a
            // name goes by its number from 1, as in "2/a".
            for (std::size_t k = 0; k < g.dags.size(); ++k) {
                std::string dag = g.dags[k].name.empty() ? std::to_string(k + 1) : g.dags[k].name;
                std::size_t kept = report.dags[k].tasks - report.dags[k].droppedTasks;
                for (std::size_t n = 0; n < kept; ++n, ++j) task.nodes[j] = dag + "/" + task.nodes[j];
            }
        }
        // Overwrites the imported windows, so each job may use the task's whole deadline and the
        // arcs alone order them.
        if (window == "task")
            for (Job& j : task.graph.jobs) {
                j.arrival = 0;
                j.deadline = static_cast<int>(task.deadline);
            }
    }

    // mPath appears in messages and in Set::file; mFolder is the base of relative graph paths.
    std::string mPath, mFolder;
};

// Streaming a toml::value writes it as a TOML literal, so quotes, backslashes and control
// characters come out escaped by the library that will read them.
std::string quoted(const std::string& text) {
    std::ostringstream os;
    os << toml::value<std::string>(text);
    return os.str();
}

}  // namespace

// Deadline, offset and job windows are written out even where they equal the defaults, so reading
// back does not depend on those. Arcs are written by name, so the node names of a task must be
// distinct for the text to be read again.
std::string setText(const Set& set) {
    std::string out;
    for (const Task& t : set.tasks) {
        out += "[[task]]\nname = " + quoted(t.name) + "\nperiod = " + std::to_string(t.period) +
               "\ndeadline = " + std::to_string(t.deadline) + "\noffset = " + std::to_string(t.offset) + "\njobs = [\n";
        for (std::size_t i = 0; i < t.graph.jobs.size(); ++i) {
            const Job& j = t.graph.jobs[i];
            out += "  { name = " + quoted(t.nodes[i]) + ", wcet = " + std::to_string(j.lo_wcet);
            // The HI budget is written for HI jobs alone because the reader refuses wcet_hi on a
            // LO job.
            if (j.criticality == CRIT_HI) out += ", criticality = \"HI\", wcet_hi = " + std::to_string(j.hi_wcet);
            out += ", arrival = " + std::to_string(j.arrival) + ", deadline = " + std::to_string(j.deadline) + " },\n";
        }
        out += "]\narcs = [\n";
        // The comma after the last element is valid in a TOML array, so no case for the end is
        // needed. With no arcs the list is empty, which the reader accepts.
        for (const Arc& a : t.graph.arcs)
            out += "  [" + quoted(t.nodes[static_cast<std::size_t>(a.from_id)]) + ", " +
                   quoted(t.nodes[static_cast<std::size_t>(a.to_id)]) + "],\n";
        out += "]\n\n";
    }
    return out;
}

// `path` is used for messages and never opened, so text from memory can be parsed under any name.
Set parseSet(const std::string& text, const std::string& path, const std::string& folder) {
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        // Syntax errors get the same "file:line: text" form as the Reader's own.
        throw Error(path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()));
    }
    return Reader(path, folder).read(root);
}

Set readSetFile(const std::string& path) {
    std::string text;
    try {
        text = IO::readFile(path);
    } catch (const std::exception& e) {
        // Rethrown as Error so that callers have one type to catch for reading and parsing alike.
        throw Error(e.what());
    }
    return parseSet(text, path, IO::folderOf(path));
}

}  // namespace TaskSet
