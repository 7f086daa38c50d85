// The extension module behind the Python package mcsched: the instance model,
// the loads demandgauge prints, mcplan's analysis with its priority and time
// tables, the EDF drivers, the experiment generator and the table exporter and
// verifier, over the library.
//
// Errors: every library call runs under Check::ThrowOnFailure, and a failed
// check becomes mcsched.CheckFailure (a ValueError) carrying the report line
// the programs print; bad arguments raise ValueError or TypeError before the
// library sees them. Calls that do real work release the GIL; the analyses of
// one Instance object run one at a time (a per-instance lock), analyses of
// different instances run in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "delta_load.h"
#include "experiment/config.h"
#include "experiment/error.h"
#include "experiment/gen.h"
#include "experiment/library_verdict.h"
#include "experiment/generator.h"
#include "graph/export.h"
#include "graph/import.h"
#include "graph/import_options.h"
#include "graph/mapping.h"
#include "graph/readers.h"
#include "io/files.h"
#include "job.h"
#include "mcs_version.h"
#include "plan.h"
#include "plan_stages.h"
#include "sched_all.h"
#include "taskset/figures.h"
#include "taskset/set_file.h"
#include "taskset/task_set.h"
#include "timetable/content_hash.h"
#include "timetable/export.h"
#include "timetable/table.h"
#include "timetable/verify.h"

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------- errors

PyObject* s_checkFailure = nullptr;

// A failed check as mcsched.CheckFailure: str() is the report line
// "<src-path>:<line>: <function>: Assertion `<text>' failed." (the programs
// print it after "<program>: "), with its parts as attributes.
void raiseCheckFailure(const Check::Failure& f) {
    std::string report = f.what();
    std::string file, function;
    long line = 0;
    std::size_t c1 = report.find(':');
    std::size_t c2 = c1 == std::string::npos ? c1 : report.find(':', c1 + 1);
    // Searched from the end because the function signature may hold colons of its own, as in
    // "Plan::f()"; the first two colons are taken from the front for the same reason.
    std::size_t a = report.rfind(": Assertion `");
    if (c2 != std::string::npos && a != std::string::npos && a > c2) {
        file = report.substr(0, c1);
        // strtol stops at the colon after the number, so the digits need not be cut out first.
        line = std::strtol(report.c_str() + c1 + 1, nullptr, 10);
        // Skips the ": " after the line number (two characters) and ends just before the ": " that
        // introduces the assertion.
        function = report.substr(c2 + 2, a - c2 - 2);
    }
    // The static keeps its own reference to the type; borrowing adds one for this temporary and
    // gives it back at the end.
    py::object type = py::reinterpret_borrow<py::object>(s_checkFailure);
    // The exception object is built by hand, not through PyErr_SetString, because the attributes
    // below must be on it before it is raised.
    py::object exc = type(report);
    exc.attr("condition") = f.condition();
    exc.attr("file") = file;
    exc.attr("line") = line;
    exc.attr("function") = function;
    exc.attr("report") = report;
    // This sets the pending Python exception and throws nothing in C++. It needs the GIL, which
    // guarded() has taken back by the time the translator runs.
    PyErr_SetObject(s_checkFailure, exc.ptr());
}

// Whether a signal handler of the interpreter raised (Ctrl-C: KeyboardInterrupt,
// then set as the pending exception); asked by the check between scenarios.
bool pythonSignalRaised() {
    // The check asks this from inside guarded(), where the GIL is released, so it has to be taken
    // for the time of the question.
    py::gil_scoped_acquire gil;
    // A nonzero result leaves the handler's exception pending in the interpreter; guarded() picks
    // it up from there after the check has stopped.
    return PyErr_CheckSignals() != 0;
}

// Runs `f` with failed checks thrown and the GIL released; a Check::Failure
// passes through to the translator once the GIL is held again. A signal
// handler that raises (Ctrl-C) stops a check between scenarios, and its
// exception is raised here.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    {
        // Declared first so that it is destroyed last: the two objects below are gone before the
        // GIL is taken again. While it lives, `f` must not create, copy or destroy Python objects;
        // callers convert their arguments before the call and build Python results after it.
        py::gil_scoped_release release;
        Check::ThrowOnFailure throwing;
        Sched::InterruptTest interruptible(pythonSignalRaised);
        try {
            // The result is made while the GIL is still released, so it must be a plain C++ value.
            // Exceptions other than Interrupted leave through the same scope, and the GIL is held
            // again when the caller catches them.
            return f();
        } catch (const Sched::Interrupted&) {
        }
    }
    // Reached only after an interruption. It has to stand outside the inner block, since fetching
    // the pending exception needs the GIL.
    throw py::error_already_set();
}

// ---------------------------------------------------------------- arguments

// An integer of any kind: int, or a type that says it is one through __index__
// (numpy's integer types); bool is not one.
bool isInteger(const py::handle& h) {
    // In Python bool is a subclass of int, so without the first test True would pass as the
    // integer 1.
    return !py::isinstance<py::bool_>(h) && (py::isinstance<py::int_>(h) || PyIndex_Check(h.ptr()));
}

// Meant for handles isInteger() has accepted: PyNumber_Index turns an int or an object with
// __index__ into a true int, and raises a TypeError for anything else.
long long integerOf(const py::handle& h) {
    PyObject* index = PyNumber_Index(h.ptr());
    if (!index) throw py::error_already_set();
    // PyNumber_Index returns a new reference; stealing it hands the release to the temporary.
    return py::reinterpret_steal<py::int_>(index).cast<long long>();
}

// Maps the spellings Python callers may use to CRIT_LO or CRIT_HI. Text must be wholly upper or
// wholly lower case, so "Hi" is refused; a value of a wrong kind is a TypeError, a wrong value of
// a right kind a ValueError.
int criticalityFrom(const py::handle& h) {
    if (py::isinstance<py::str>(h)) {
        std::string s = h.cast<std::string>();
        if (s == "LO" || s == "lo") return CRIT_LO;
        if (s == "HI" || s == "hi") return CRIT_HI;
        throw py::value_error("criticality must be 'LO' or 'HI' (or 1 or 2), got '" + s + "'");
    }
    if (isInteger(h)) {
        long long v = integerOf(h);
        // Compared as a 64-bit value before narrowing: 4294967297 would become 1 as a 32-bit int
        // and pass for a valid level.
        if (v == CRIT_LO || v == CRIT_HI) return static_cast<int>(v);
        throw py::value_error("criticality must be 'LO' or 'HI' (or 1 or 2), got " + std::to_string(v));
    }
    throw py::type_error("criticality must be 'LO', 'HI', 1 or 2, not " +
                         std::string(py::str(py::type::handle_of(h).attr("__name__"))));
}

// An int argument in the range of a C int.
int intFrom(const py::handle& h, const char* what) {
    // The type is tested before the conversion so that a float or a bool gives a TypeError naming
    // the argument instead of being rounded or read as 0 or 1.
    if (!isInteger(h))
        throw py::type_error(std::string(what) + " must be an int, not " +
                             std::string(py::str(py::type::handle_of(h).attr("__name__"))));
    int overflow = 0;  // an int of any size is a ValueError, never a failed conversion
    // For an int beyond 64 bits this sets `overflow` and returns -1 without raising, so the test
    // below can report it like any other value out of range.
    long long v = PyLong_AsLongLongAndOverflow(h.ptr(), &overflow);
    // Two cases meet here: 3000000000 fits a long long and fails the comparison with INT_MAX,
    // while 2**70 is caught by `overflow`. The message prints the Python object itself, because v
    // does not hold the number in the second case.
    if (overflow != 0 || v < INT_MIN || v > INT_MAX)
        throw py::value_error(std::string(what) + " " + std::string(py::str(h)) + " does not fit in a 32-bit integer");
    return static_cast<int>(v);
}

// Lower bound shared by the entry points, inclusive: requireAtLeast(0, 1, "processors") raises
// "processors must be at least 1, got 0". It is called before guarded(), so a bad argument costs
// no analysis and takes no lock.
void requireAtLeast(int value, int least, const char* what) {
    if (value < least)
        throw py::value_error(std::string(what) + " must be at least " + std::to_string(least) + ", got " +
                              std::to_string(value));
}

// Anything but CRIT_HI reads as "LO"; jobs made through criticalityFrom() hold one of the two
// levels.
const char* critName(int c) { return c == CRIT_HI ? "HI" : "LO"; }

// Threads for the overrun scenarios of one check: 0 means the CPUs this
// process may use.
unsigned scenarioThreads(int threads) {
    // Refused here because the cast to unsigned below would turn -1 into about four billion
    // threads.
    if (threads < 0) throw py::value_error("threads must be at least 0, got " + std::to_string(threads));
    if (threads > 0) return static_cast<unsigned>(threads);
    cpu_set_t set;
    // The affinity mask can be smaller than the machine, for instance under taskset or in a
    // container with a CPU set, and then starting one thread per CPU of the machine would only
    // make them compete.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // Used when the mask cannot be read. hardware_concurrency() may return 0 for "unknown", so the
    // result is raised to 1 and the callers get at least one thread.
    return std::max(1u, std::thread::hardware_concurrency());
}

// ---------------------------------------------------------------- instance

struct Instance {
    // The mutex beside it makes this type impossible to copy or move, which is why instances are
    // passed around as InstancePtr and a real copy goes through rebuilt().
    JobInstance jobs;
    std::mutex lock;  // held by whatever reads or derives from `jobs`
};

using InstancePtr = std::shared_ptr<Instance>;

// Holds the instance's lock; taken with the GIL released.
struct Locked {
    explicit Locked(Instance& i) : guard(i.lock) {}
    // Released by its destructor, so the lock is held to the end of the scope that declares the
    // Locked object, also when a failed check is thrown through it.
    std::lock_guard<std::mutex> guard;
};

// A new instance with the same jobs and arcs that shares nothing with `src`
// (a copy of a JobInstance shares its graph, and several threads may derive
// from two copies at once).
InstancePtr rebuilt(JobInstance& src, const std::vector<Job>& jobs) {
    // The caller must hold the lock of `src` when other threads can reach it. The new instance
    // needs no lock, since nobody else has seen it yet.
    auto out = std::make_shared<Instance>();
    // The arcs below name jobs by id, that is by position, so `jobs` must come in the order of
    // `src` and be as many; all of them go in before the first arc does.
    for (const Job& j : jobs) out->jobs.insert(j);
    out->jobs.insertArcs(src.getAllArcs());
    return out;
}

// Job from a mcsched.Job, a sequence (arrival, deadline, criticality,
// lo_budget[, hi_budget]) or a mapping with those keys.
Job jobFrom(const py::handle& item, std::size_t index) {
    // A ready Job is copied as it is; its numbers were converted when it was made. Whether a job
    // obeys the model is decided when it is inserted, not here.
    if (py::isinstance<Job>(item)) return item.cast<Job>();
    // Prefix for messages, counted from 0 as in the caller's list: the third bad entry reads "job
    // 2: deadline must be an int, not str".
    std::string where = "job " + std::to_string(index);
    // Both accepted forms, sequence and dict, end in this one conversion, so they share their
    // ranges, defaults and messages.
    auto fromFields = [&](const py::handle& a, const py::handle& d, const py::handle& x, const py::handle& lo,
                          const py::handle* hi) {
        Job j;
        // The temporary string lives until the end of the full expression, so the pointer stays
        // valid while intFrom() runs.
        j.arrival = intFrom(a, (where + ": arrival").c_str());
        j.deadline = intFrom(d, (where + ": deadline").c_str());
        j.criticality = criticalityFrom(x);
        j.lo_wcet = intFrom(lo, (where + ": lo_budget").c_str());
        // A missing budget and an explicit None mean the same: (0, 10, 'LO', 3) gives hi_wcet 3.
        // The default is the same for a HI job.
        j.hi_wcet = hi && !hi->is_none() ? intFrom(*hi, (where + ": hi_budget").c_str()) : j.lo_wcet;
        return j;
    };
    if (py::isinstance<py::dict>(item)) {
        py::dict d = py::reinterpret_borrow<py::dict>(item);
        // Missing keys are looked for first so that the message can name the key; hi_budget may be
        // absent, and other keys in the dict are ignored.
        for (const char* key : {"arrival", "deadline", "criticality", "lo_budget"})
            if (!d.contains(key)) throw py::value_error(where + ": no '" + key + "'");
        // The object is kept in a local variable because fromFields() gets a pointer to it.
        py::object hi = d.contains("hi_budget") ? py::object(d["hi_budget"]) : py::none();
        return fromFields(d["arrival"], d["deadline"], d["criticality"], d["lo_budget"], &hi);
    }
    if (py::isinstance<py::tuple>(item) || py::isinstance<py::list>(item)) {
        py::sequence s = py::reinterpret_borrow<py::sequence>(item);
        // The length is settled here, so the indexing below cannot run past the end.
        if (s.size() != 4 && s.size() != 5)
            throw py::value_error(where + ": expected (arrival, deadline, criticality, lo_budget[, hi_budget]), got " +
                                  std::to_string(s.size()) + " values");
        // py::none() stands for the missing fifth value, which fromFields() replaces by the LO
        // budget.
        py::object hi = s.size() == 5 ? py::object(s[4]) : py::none();
        return fromFields(s[0], s[1], s[2], s[3], &hi);
    }
    throw py::type_error(where + ": a job is a mcsched.Job, a tuple or list (arrival, deadline, criticality, "
                                 "lo_budget[, hi_budget]) or a dict with those keys, not " +
                         std::string(py::str(py::type::handle_of(item).attr("__name__"))));
}

// Job id from an int (0-based) or a name "J<k>".
int jobRef(const py::handle& h, int n, const std::string& where) {
    // Held as 64 bits until the range test at the end, so a large number cannot wrap into a valid
    // id.
    long long id;
    if (py::isinstance<py::str>(h)) {
        std::string s = h.cast<std::string>();
        char* end = nullptr;
        // `end` stays null unless the text starts with 'J' and has something after it; that null
        // is what the next test uses to tell "not parsed" from "parsed".
        long long k = s.size() > 1 && s[0] == 'J' ? std::strtoll(s.c_str() + 1, &end, 10) : 0;
        // strtoll is more lenient than a job name may be: it stops quietly at trailing text
        // ("J3x"), takes signs ("J-2", "J+2") and skips leading blanks ("J 2"). Each of these is
        // refused here, and so is "J0", since names count from 1. The null test comes first
        // because it also guards the reads of *end and s[1].
        if (end == nullptr || *end != '\0' || k < 1 || std::isspace(static_cast<unsigned char>(s[1])) || s[1] == '+')
            throw py::value_error(where + ": '" + s + "' is not a job name (J1, J2, ...)");
        // Names count from 1 and ids from 0: "J1" is id 0. A number too large for strtoll comes
        // back as its maximum and fails the range test below.
        id = k - 1;
    } else if (isInteger(h)) {
        id = integerOf(h);
    } else {
        throw py::type_error(where + ": a job is named by its id (int) or its name ('J1'), not " +
                             std::string(py::str(py::type::handle_of(h).attr("__name__"))));
    }
    // One test for both forms. Negative ids are refused, so -1 does not mean the last job as it
    // would in a Python list; with n equal to 0 every reference fails.
    if (id < 0 || id >= n)
        throw py::value_error(where + ": no job " + py::str(h).cast<std::string>() + " among " + std::to_string(n) +
                              " jobs");
    return static_cast<int>(id);
}

// Works in two steps: everything is first turned into C++ values while the GIL is held, because
// iterating runs Python code, and then inserted under guarded(). An error in any entry therefore
// appears before the library is called.
InstancePtr makeInstance(const py::iterable& jobs, const py::iterable& arcs) {
    std::vector<Job> js;
    std::size_t k = 0;
    for (py::handle item : jobs) js.push_back(jobFrom(item, k++));
    // The arcs are resolved against the full number of jobs, so an arc may name any job whatever
    // the order of the list.
    int n = static_cast<int>(js.size());
    std::vector<Arc> as;
    k = 0;
    for (py::handle item : arcs) {
        std::string where = "arc " + std::to_string(k++);
        // The type is tested before the length, since py::len() raises its own error for an object
        // that has none.
        if (!(py::isinstance<py::tuple>(item) || py::isinstance<py::list>(item)) || py::len(item) != 2)
            throw py::type_error(where + ": an arc is a pair (from, to)");
        py::sequence s = py::reinterpret_borrow<py::sequence>(item);
        // Only the existence of both ends is checked here; rules on the arcs as a whole, such as
        // the absence of cycles, are left to the library's checks.
        as.emplace_back(jobRef(s[0], n, where), jobRef(s[1], n, where));
    }
    auto out = std::make_shared<Instance>();
    // The instance is not yet shared, so its lock is not taken. If a check fails here, `out` is
    // dropped and Python gets no half-built object.
    guarded([&] {
        for (const Job& j : js) out->jobs.insert(j);
        out->jobs.insertArcs(as);
    });
    return out;
}

InstancePtr readInstance(const std::string& path) {
    auto out = std::make_shared<Instance>();
    int err = 0;
    bool opened = guarded([&] {
        // Successful calls do not reset errno, so an old value could otherwise be taken for the
        // reason of this failure.
        errno = 0;
        bool ok = out->jobs.read(path.c_str());
        // Saved inside the lambda because taking the GIL back may itself change errno. If reading
        // failed and left no code, ENOENT stands in, so that the OSError has a reason to show.
        err = errno ? errno : ENOENT;
        return ok;
    });
    if (!opened) {
        // The saved code goes back into errno because the next call reads it there; Python picks
        // the subclass from it, for instance FileNotFoundError for ENOENT.
        errno = err;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    return out;
}

// The import options as (keyword, text) pairs: the names of `mcgraph import`'s
// options with '_' for '-', each value as the option's text.
Graph::ImportOptions importOptionsFrom(const std::vector<std::pair<std::string, std::string>>& given) {
    Graph::ImportOptions options;
    for (const auto& option : given) {
        std::string name = option.first;
        // A character-for-character swap, so `name` keeps the length of the keyword; the message
        // below relies on that.
        std::replace(name.begin(), name.end(), '_', '-');
        std::string error;
        // The first name.size() characters of the error are cut off and the Python keyword is put
        // in their place, so the caller reads the spelling used in the call. The min() keeps
        // substr() from throwing when the text is shorter than the name.
        if (!Graph::setImportOption(options, name, option.second, error))
            throw py::value_error(option.first + error.substr(std::min(error.size(), name.size())));
    }
    return options;
}

// Graph::importFile with its exceptions as Python's: OSError for a file that
// cannot be read, ValueError for a fault of the file or of its mapping.
Graph::ImportResult importOrRaise(const std::string& path, const Graph::ImportOptions& options) {
    // Declared outside the try block so that the result can still be examined after it.
    Graph::ImportResult imported;
    try {
        // Only the library's work runs without the GIL; the handlers below run after guarded() has
        // taken it back, which the PyErr_ calls need. A Check::Failure is not caught here and
        // reaches the module's translator.
        imported = guarded([&] { return Graph::importFile(path, options); });
    } catch (const Graph::UnreadableFile& e) {
        // Without an error code there is no errno text or subclass to choose, so the exception
        // carries the message alone.
        if (e.error == 0) {  // not a failed system call: not a regular file
            PyErr_SetString(PyExc_OSError, e.what());
            throw py::error_already_set();
        }
        errno = e.error;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, e.path.c_str());  // the graph file or its node table
        throw py::error_already_set();
    } catch (const Graph::ImportError& e) {
        throw py::value_error(e.what());
    }
    // An import can also end without an exception and with a failure text. Callers may therefore
    // rely on the result they get having an empty `failure`.
    if (!imported.failure.empty()) throw py::value_error(imported.failure);
    return imported;
}

// Turns the graph module's plain lists into an instance Python can hold. The arcs refer to
// positions in mapped.jobs, so the jobs are inserted first and in that order; the library's checks
// apply as in makeInstance().
InstancePtr instanceOf(const Graph::Instance& mapped) {
    auto out = std::make_shared<Instance>();
    guarded([&] {
        for (const Job& j : mapped.jobs) out->jobs.insert(j);
        out->jobs.insertArcs(mapped.arcs);
    });
    return out;
}

// The feasibility line `mcgraph import` prints for an instance, the fewest
// processors (0: none) and why none can.
py::tuple feasibilityOf(const Graph::Instance& inst, int delta, int processors) {
    // The statistics are computed once and serve both the feasibility test and its printed line,
    // so the two cannot disagree on the engine time.
    Graph::InstanceStats st = Graph::instanceStats(inst, delta);
    Graph::Feasibility f = Graph::feasibility(st, delta, processors);
    return py::make_tuple(Graph::formatFeasibility(st, f, delta), f.fewest, f.reason);
}

// A task-graph file (any format of the graph module's registry, also
// compressed) as `mcgraph import` maps it: the instances (one, or one per DAG
// with dags=split) and what the import reported: (summary line, format, notes,
// mapping lines, per instance (feasibility line, fewest processors, why none),
// per instance the task id of each job).
py::tuple importGraph(const std::string& path, const std::vector<std::pair<std::string, std::string>>& given) {
    // The options are converted before the file is opened, so a misspelt keyword is reported even
    // when the path is wrong too.
    Graph::ImportOptions options = importOptionsFrom(given);
    Graph::ImportResult r = importOrRaise(path, options);
    py::list instances, feasibility, jobTasks;
    // The notes on the file itself come first; those of each mapped instance are appended in the
    // loop, in the order of the instances.
    std::vector<std::string> notes = r.file.notes, mapping;
    // instances, groups and reports run in parallel: entry g of each belongs to the same mapped
    // instance. The Python lists built here keep that order, so their entries match by index as
    // well.
    for (std::size_t g = 0; g < r.instances.size(); ++g) {
        instances.append(instanceOf(r.instances[g]));
        notes.insert(notes.end(), r.reports[g].notes.begin(), r.reports[g].notes.end());
        for (const std::string& line : Graph::mapReportLines(r.file, r.groups[g], r.reports[g])) mapping.push_back(line);
        feasibility.append(feasibilityOf(r.instances[g], options.map.delta, options.map.processors));
        jobTasks.append(py::cast(r.reports[g].jobTasks));
    }
    return py::make_tuple(instances, Graph::importSummary(path, r), r.file.format, notes, mapping, feasibility,
                          jobTasks);
}

// What `mcgraph info` finds for a graph file (mapped as import maps it, every
// DAG in one instance) or, with `instanceFile`, an instance file: (format or
// None, DAG count, notes, mapping lines, figures, the lines of the figures,
// feasibility).
py::tuple graphInfo(const std::string& path, bool instanceFile,
                    const std::vector<std::pair<std::string, std::string>>& given, const std::vector<int>& processors) {
    // Needed for both kinds of input: for an instance file the engine time still comes from these
    // options.
    Graph::ImportOptions options = importOptionsFrom(given);
    for (int m : processors) requireAtLeast(m, 1, "processors");
    Graph::Instance inst;
    py::object format = py::none();
    std::size_t dags = 0;
    std::vector<std::string> notes, mapping;
    if (instanceFile) {
        // The instance was just created and is known only here, so converting it needs no lock.
        // `format` stays None and `dags` 0 on this path.
        InstancePtr read = readInstance(path);
        inst = guarded([&] { return Graph::fromJobInstance(read->jobs); });
    } else {
        // Overrides a `dags` option given by the caller. Merging puts every DAG into one instance,
        // which is why index 0 is enough below.
        options.dags = Graph::DagMode::MERGE;
        Graph::ImportResult r = importOrRaise(path, options);
        format = py::str(r.file.format);
        dags = r.file.dags.size();
        notes = r.file.notes;
        notes.insert(notes.end(), r.reports[0].notes.begin(), r.reports[0].notes.end());
        mapping = Graph::mapReportLines(r.file, r.groups[0], r.reports[0]);
        inst = r.instances[0];
    }
    const int delta = options.map.delta;
    Graph::InstanceStats st = Graph::instanceStats(inst, delta);
    py::dict figures;
    figures["jobs"] = st.jobs;
    figures["hi_jobs"] = st.hiJobs;
    figures["lo_jobs"] = st.jobs - st.hiJobs;
    figures["arcs"] = st.arcs;
    figures["depth"] = st.depth;
    figures["widest_level"] = st.widest;
    figures["critical_path_lo"] = st.criticalPathLo;
    figures["critical_path_hi"] = st.criticalPathHi;
    figures["work_lo"] = st.workLo;
    figures["work_hi"] = st.workHi;
    figures["first_arrival"] = st.firstArrival;
    figures["deadline"] = st.lastDeadline;
    // The time from the first arrival to the last deadline, which the utilisations below divide
    // by.
    const long long span = st.lastDeadline - st.firstArrival;
    figures["span"] = span;
    py::dict utilisation;
    // Guards the divisions: an instance without jobs or with an empty span has no utilisation, so
    // the engine figure becomes None and the per-processor dict stays empty.
    if (span > 0 && st.jobs > 0) {
        // Each job counts for `delta` time units on the engine: 10 jobs with delta 2 over a span
        // of 40 give 20 / 40 = 0.5. The cast comes first so that the product is formed in floating
        // point and cannot overflow an integer.
        figures["engine_utilisation"] = static_cast<double>(st.jobs) * delta / static_cast<double>(span);
        // One (LO, HI) pair per processor count, keyed by that count: work 60 over a span of 40 on
        // 2 processors is 60 / 80 = 0.75. A count given twice ends up as one key.
        for (int m : processors)
            utilisation[py::int_(m)] = py::make_tuple(static_cast<double>(st.workLo) / (static_cast<double>(span) * m),
                                                      static_cast<double>(st.workHi) / (static_cast<double>(span) * m));
    } else {
        figures["engine_utilisation"] = py::none();
    }
    figures["utilisation"] = utilisation;
    // The text covers all the processor counts given, but the feasibility tuple is for the first
    // one, or for 1 processor if the list is empty.
    return py::make_tuple(format, dags, notes, mapping, figures, Graph::formatStats(st, delta, processors),
                          feasibilityOf(inst, delta, processors.empty() ? 1 : processors.front()));
}

// The instance as `mcgraph export` writes it: "dot" or "wfjson".
std::string exportGraph(Instance& inst, const std::string& format, const std::string& name, bool rankAsap, int delta) {
    // Tested before the lock is taken; afterwards the code may treat anything that is not "wfjson"
    // as "dot".
    if (format != "dot" && format != "wfjson")
        throw py::value_error("format must be 'dot' or 'wfjson', got '" + format + "'");
    if (delta < 0 || delta > 1000000000) throw py::value_error("delta must lie in [0, 1000000000], got " + std::to_string(delta));
    return guarded([&] {
        Locked l(inst);
        // The library's instance is turned into the graph module's own form under the lock, and
        // both writers work on that form.
        Graph::Instance g = Graph::fromJobInstance(inst.jobs);
        // This form takes the name only; rankAsap and delta affect the DOT text alone.
        if (format == "wfjson") return Graph::toWfJson(g, name);
        Graph::DotOptions o;
        o.name = name;
        o.rankAsap = rankAsap;
        o.delta = delta;
        return Graph::toDot(g, o);
    });
}

// The instance-file text, as JobInstance::write writes it.
std::string instanceText(Instance& inst) {
    // The caller holds the instance's lock. The content hash is computed over this same text, so a
    // change in the order of lines or in the line ends would change the hashes too.
    std::string out;
    // Jobs come before arcs, and an arc line refers to jobs by their place among the job lines.
    for (Job& j : inst.jobs) out += j.toString() + "\n";
    for (Arc& a : inst.jobs.getAllArcs()) out += a.toString() + "\n";
    return out;
}

// ---------------------------------------------------------------- loads

struct Loads {
    // Says which figures count: with it `engine` and `mix` are filled, without it `engine`, `lo`
    // and `hi`. The rest keep their 0, and the Python properties show them as None.
    bool mixed = false;
    double engine = 0;
    double lo = 0;
    double hi = 0;
    double mix = 0;

    // demandgauge's lines, without the last line end (print() adds it).
    std::string text() const {
        // Uses the stream's default precision of six significant digits, as the printed output
        // needs; __repr__ is the place for the full value.
        std::ostringstream out;
        if (!mixed) {
            out << "Load Engine: " << engine << "\n";
            out << "Load LO:     " << lo << "\n";
            out << "Load HI:     " << hi << "\n";
        } else {
            out << "Load Engine: " << engine << "\n";
            out << "Load MIX:    " << mix << "\n";
        }
        std::string t = out.str();
        // Both branches end with a line end, so the string is not empty and the character removed
        // is that line end.
        t.pop_back();
        return t;
    }
};

// Loads is a plain record, so it can be filled and returned while the GIL is released. The lock
// covers the whole computation because it works directly on inst.jobs.
Loads computeLoads(Instance& inst, int delta, bool mixed) {
    return guarded([&] {
        Locked l(inst);
        Loads r;
        r.mixed = mixed;
        if (!mixed) {
            // Both measures bring an engine load of their own; the one reported comes from the
            // same call as the figures beside it.
            DeltaLoad::SplitLoads s = DeltaLoad::splitLoads(inst.jobs, delta);
            r.engine = s.engine;
            r.lo = s.lo;
            r.hi = s.hi;
        } else {
            DeltaLoad::MixedLoads m = DeltaLoad::mixedLoads(inst.jobs, delta);
            r.engine = m.engine;
            r.mix = m.mix;
        }
        return r;
    });
}

// ---------------------------------------------------------------- analysis

struct TimeTable {
    std::string name;  // "LO" or "HI*"
    Timetable::Table table;
    // Counted once in makeTable(). It must equal the number of rows forEachRow() visits, because
    // tableColumns() sizes its arrays by it.
    std::size_t rows = 0;  // intervals, engine and processor
};

// Plain C++ data, so that analyse() can fill it without the GIL; Python objects are made from it
// when a property is read.
struct Analysis {
    int processors = 1;
    int delta = 1;
    // Either one of the two special values, ALL_SCENARIOS_PASS and LO_SCENARIO, or the id of the
    // HI job whose overrun fails. The special values must stay negative, since ids start at 0 and
    // deciding_job tells them apart by sign.
    int scenario = Sched::ALL_SCENARIOS_PASS;
    std::vector<int> loPriorities, hiPriorities;
    bool tables = false;
    // Null unless tables were asked for and every scenario passed. Shared ownership lets a
    // TimeTable in Python outlive the Analysis it came from.
    std::shared_ptr<TimeTable> lo, hi;
    double seconds = 0;
};

// Converts the mapper's result into a table of its own, so nothing handed to Python depends on the
// Plan, which ends with analyse().
std::shared_ptr<TimeTable> makeTable(const char* name, const VeskMapper& mapper, bool generated) {
    auto t = std::make_shared<TimeTable>();
    t->name = name;
    t->table = Timetable::fromMapper(mapper, generated);
    // Each engine interval and each processor interval becomes one row: a job with one engine
    // access that then runs in two pieces counts 3.
    for (const Timetable::JobSlots& s : t->table.jobs) t->rows += s.engine.size() + s.processors.size();
    return t;
}

Analysis analyse(Instance& inst, int processors, int delta, bool tables, int threads) {
    // Both arguments are judged while the GIL is held and before the lock, so a bad call returns
    // at once even if another analysis of this instance is running.
    requireAtLeast(processors, 1, "processors");
    unsigned nthreads = scenarioThreads(threads);
    return guarded([&] {
        auto t0 = std::chrono::steady_clock::now();
        // Taken inside guarded(), so a thread waiting here does not hold the GIL. That matters
        // because the thread that owns the lock takes the GIL now and then to ask for signals; if
        // a waiter held it, neither could go on.
        Locked l(inst);
        Analysis a;
        a.processors = processors;
        a.delta = delta;
        // Works on inst.jobs in place, which is why the lock is kept until the result is complete.
        Plan plan(inst.jobs, delta, processors);
        a.loPriorities = plan.loPriorities();
        a.hiPriorities = plan.hiPriorities();
        // The costly step when there are many HI jobs: the overrun scenarios are shared among
        // nthreads threads. Ctrl-C can stop it between scenarios.
        a.scenario = plan.decidingScenario(nthreads);
        // Time tables are built for schedulable instances only; otherwise lo and hi stay null and
        // Python sees None.
        if (tables && a.scenario == Sched::ALL_SCENARIOS_PASS) {
            // A reference into `plan`; makeTable() takes what it needs before the plan is
            // destroyed.
            const PlanStages::TimeTables& tt = plan.timeTables();
            a.tables = true;
            a.lo = makeTable("LO", tt.lo, tt.loGenerated);
            a.hi = makeTable("HI*", tt.hi, tt.hiGenerated);
        }
        a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return a;
    });
}

// The rows of a table in the order of the CSV export: jobs by id, each job's
// intervals by start, the engine first at equal starts.
template <class F>
void forEachRow(const Timetable::Table& t, F f) {
    for (const Timetable::JobSlots& s : t.jobs) {
        // One position per list: the loop merges the engine and processor intervals of a job, and
        // each list must already be sorted by start for the merged rows to be in order.
        std::size_t e = 0, p = 0;
        while (e < s.engine.size() || p < s.processors.size()) {
            // The engine goes next if no processor interval is left or if it starts no later. With
            // engine [0,2), [5,6) and processor [2,5) the rows start at 0, 2 and 5. The order of
            // the tests keeps both indexes in range: processors[p] is read only when p is valid.
            bool engineNext =
                p == s.processors.size() || (e < s.engine.size() && s.engine[e].start <= s.processors[p].start);
            if (engineNext) {
                // The engine has no processor number, so -1 marks its rows; the functions that
                // receive the rows test for a negative value.
                f(s.id, -1, s.engine[e].start, s.engine[e].end);
                ++e;
            } else {
                f(s.id, s.processors[p].processor, s.processors[p].start, s.processors[p].end);
                ++p;
            }
        }
    }
}

py::dict tableColumns(const TimeTable& t) {
    py::ssize_t n = static_cast<py::ssize_t>(t.rows);
    // Allocated at full length from the row count and filled through raw pointers, so no Python
    // object is made per value. The writes below are not bounds-checked and rely on t.rows being
    // exact.
    py::array_t<int> job(n), processor(n), start(n), end(n);
    // Fixed-width unicode strings, filled in place: numpy's '<U9' is 9
    // UCS-4 code units per element.
    py::array resource(py::dtype("<U9"), std::vector<py::ssize_t>{n});
    int* pj = job.mutable_data();
    int* pp = processor.mutable_data();
    int* ps = start.mutable_data();
    int* pe = end.mutable_data();
    char32_t* pr = static_cast<char32_t*>(resource.mutable_data());
    // numpy pads shorter strings with NULs and the new array is not cleared, so the 3 units after
    // "engine" would otherwise show leftover memory.
    std::fill(pr, pr + 9 * n, U'\0');
    py::ssize_t i = 0;
    forEachRow(t.table, [&](int id, int proc, int s, int e) {
        pj[i] = id;
        pp[i] = proc;
        ps[i] = s;
        pe[i] = e;
        const char* word = proc < 0 ? "engine" : "processor";
        // Row i owns the units from 9 * i on. "processor" has exactly 9 letters and fills its
        // field; a longer word would run into the next row unless the dtype and both factors of 9
        // grew with it.
        for (std::size_t c = 0; word[c]; ++c) pr[9 * i + c] = static_cast<char32_t>(word[c]);
        ++i;
    });
    py::dict d;
    d["job"] = job;
    d["resource"] = resource;
    d["processor"] = processor;
    d["start"] = start;
    d["end"] = end;
    return d;
}

// Makes one Python object per row, unlike tableColumns(). `intervalType` is the callable the
// Python side passes in, and engine rows carry None as their processor where the columns hold -1.
py::list tableIntervals(const TimeTable& t, const py::object& intervalType) {
    py::list out;
    forEachRow(t.table, [&](int id, int proc, int s, int e) {
        out.append(intervalType(id, proc < 0 ? "engine" : "processor", proc < 0 ? py::object(py::none()) : py::int_(proc),
                                s, e));
    });
    return out;
}

// ---------------------------------------------------------------- other analyses

// The library's analyses as mcexp names them: (name, models_engine,
// schedulability_test, runs, decides, cost).
py::list analysisRegistry() {
    py::list out;
    for (const Experiment::LibraryAnalysis& a : Experiment::libraryAnalyses())
        out.append(py::make_tuple(a.name, a.models_engine, a.schedulability_test, a.runs, a.decides, a.cost));
    return out;
}

// The verdict of the library analysis `name`: (schedulable, deciding or None).
py::tuple libraryVerdict(Instance& inst, const std::string& name, int processors, int delta, int threads) {
    requireAtLeast(processors, 1, "processors");
    const Experiment::LibraryAnalysis* a = Experiment::findLibraryAnalysis(name);
    // An unknown name is answered with the list of known ones, before any thread count is worked
    // out or lock taken.
    if (a == nullptr)
        throw py::value_error("unknown analysis '" + name + "' (known: " + Experiment::libraryAnalysisNames() + ")");
    unsigned nthreads = scenarioThreads(threads);
    Experiment::LibraryVerdict v = guarded([&] {
        Locked l(inst);
        return Experiment::libraryVerdict(*a, inst.jobs, processors, delta, nthreads);
    });
    // The library gives an empty text when there is nothing to name; Python gets None for it, so a
    // caller can test it directly.
    return py::make_tuple(v.schedulable, v.deciding.empty() ? py::object(py::none()) : py::str(v.deciding));
}

// ---------------------------------------------------------------- generator

py::dict pointParams(const Experiment::PointParams& p) {
    py::dict d;
    const Experiment::ShapeParams& s = p.shape;
    d["shape"] = Experiment::shapeName(s.kind);
    // Each shape lists its own parameters, so the dict holds only those that matter for it. A
    // parameter points to either a whole-number or a real member of ShapeParams, and the `whole`
    // pointer being null selects the other.
    for (const Experiment::ShapeParam& param : Experiment::shapeParams(s.kind)) {
        if (param.whole)
            d[param.name] = s.*param.whole;
        else
            d[param.name] = s.*param.real;
    }
    // The file pointer is tested as well, since a shape read from a file carries a name only when
    // the file is there.
    if (s.kind == Experiment::ShapeKind::FILE && s.file) d["graph"] = s.file->name;
    d["utilisation"] = p.utilisation;
    d["hi_share"] = p.hi_share;
    // The two are alternatives: a positive hi_utilisation is reported alone, and otherwise the
    // factor is, so the dict shows which of them is in use.
    if (p.hi_utilisation > 0) d["hi_utilisation"] = p.hi_utilisation;
    else d["hi_factor"] = p.hi_factor;
    d["slack"] = p.slack;
    d["horizon"] = p.horizon;
    d["max_job_utilisation"] = p.max_job_utilisation;
    d["budget_split"] = Experiment::budgetSplitName(p.budget_split);
    return d;
}

// Collects the results while the GIL is released. The vectors from `point` to `instances` run in
// parallel, entry i of each describing instance i; `failures` is separate and has its own length.
struct Generated {
    Experiment::ExperimentConfig cfg;
    std::vector<std::size_t> point;
    std::vector<int> replica;
    std::vector<std::uint64_t> seed;
    std::vector<int> tries;
    std::vector<InstancePtr> instances;
    std::vector<std::string> failures;
};

// The instances of every point, as `mcexp gen` numbers them; with `outDir`,
// the folder `mcexp gen` writes as well.
py::tuple generate(const std::string& text, const std::string& name, const std::string& outDir) {
    Generated g;
    try {
        // Parsing comes first, so a fault in the configuration is a ValueError and leaves no
        // folder behind.
        g.cfg = Experiment::parseConfig(text, name);
    } catch (const Experiment::Error& e) {
        throw py::value_error(e.what());
    }
    if (!outDir.empty()) {
        // The folder first: a folder that cannot be written fails before the
        // instances are generated again in memory.
        try {
            guarded([&] { Experiment::generateExperiment(g.cfg, outDir); });
        } catch (const Experiment::Error& e) {
            // With the configuration already accepted, an error at this stage is reported as a
            // failure to write, hence OSError and not ValueError.
            PyErr_SetString(PyExc_OSError, e.what());
            throw py::error_already_set();
        }
    }
    guarded([&] {
        // Generates the instances in memory whether or not a folder was written. The callback runs
        // without the GIL, so it only stores C++ values; the Python tuples are made in the loop
        // after it.
        g.failures = Experiment::generateEach(
            g.cfg, [&](std::size_t pt, int r, std::uint64_t seed, const Experiment::GeneratedInstance& inst) {
                auto out = std::make_shared<Instance>();
                for (const Job& j : inst.jobs) out->jobs.insert(j);
                std::vector<Arc> arcs;
                arcs.reserve(inst.arcs.size());
                // The generator gives arcs as plain index pairs into inst.jobs; they go in after
                // that instance's jobs.
                for (const auto& a : inst.arcs) arcs.emplace_back(a.first, a.second);
                out->jobs.insertArcs(arcs);
                g.point.push_back(pt);
                g.replica.push_back(r);
                g.seed.push_back(seed);
                g.tries.push_back(inst.tries);
                g.instances.push_back(out);
            });
    });
    // The first field of each sample is its running number over all points. The parameters are
    // looked up through the point index, so samples of one point have equal dicts.
    py::list samples;
    for (std::size_t i = 0; i < g.instances.size(); ++i)
        samples.append(py::make_tuple(i, g.instances[i], g.point[i], g.replica[i], g.seed[i], g.tries[i],
                                      pointParams(g.cfg.points[g.point[i]])));
    return py::make_tuple(samples, g.cfg.processors, g.cfg.deltas, g.failures, g.cfg.seed, g.cfg.instances);
}

// ---------------------------------------------------------------- exporter and verifier

// A file written by the one rule for outputs (io/files.h); OSError naming it.
void writeFile(const std::string& path, const std::string& text) {
    try {
        // Declared inside the try block on purpose: leaving the block by an exception destroys it
        // first, so the handler below holds the GIL when it sets the Python error.
        py::gil_scoped_release release;
        IO::writeFileAtomic(path, text, IO::Sync::YES);
    } catch (const IO::Error& e) {
        // A code means a system call failed, and errno then selects the OSError subclass and adds
        // the path; without one, the message of the exception is all there is.
        if (e.code() != 0) {
            errno = e.code();
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        } else {
            PyErr_SetString(PyExc_OSError, e.what());
        }
        throw py::error_already_set();
    }
}

py::object exportTables(const std::string& path, int delta, int processors, const std::string& format,
                        const std::string& program, bool partial) {
    requireAtLeast(processors, 1, "processors");
    const Timetable::Format* fmt = nullptr;
    std::string known;
    // Looks for the format and collects the known names in the same pass, so the message always
    // lists what the library offers.
    for (const auto& f : Timetable::formatNames()) {
        if (f.first == format) fmt = &f.second;
        known += (known.empty() ? "" : ", ") + f.first;
    }
    // Refused before the export, which runs a full analysis.
    if (fmt == nullptr) throw py::value_error("unknown format '" + format + "' (known: " + known + ")");
    int err = 0;
    Timetable::ExportResult r = guarded([&] {
        // The same care with errno as in readInstance(): cleared before, saved before the GIL
        // comes back. The saved code is used only if the instance file could not be read.
        errno = 0;
        Timetable::ExportResult res = Timetable::exportTables(path, delta, processors, program, partial);
        err = errno ? errno : ENOENT;
        return res;
    });
    if (r.status == Timetable::ExportStatus::UNREADABLE) {
        errno = err;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    // Not an error: Python gets None for an instance without tables. With `partial` the tables are
    // rendered even then.
    if (r.status == Timetable::ExportStatus::NOT_SCHEDULABLE && !partial) return py::none();
    std::string text = Timetable::render(r.tables, *fmt);
    return py::str(text);
}

py::tuple verifyTables(const std::string& instancePath, const std::string& tablePath) {
    // Returns a status instead of throwing for files it cannot use; the switch turns each status
    // but CHECKED into a Python exception.
    Timetable::VerifyResult r = guarded([&] { return Timetable::verifyFiles(instancePath, tablePath); });
    switch (r.status) {
        case Timetable::VerifyStatus::CHECKED:
            break;
        case Timetable::VerifyStatus::UNREADABLE_INSTANCE:
        // Both statuses are handled here and differ only in which of the two paths the message has
        // to name.
        case Timetable::VerifyStatus::UNREADABLE_TABLE: {
            const std::string& path =
                r.status == Timetable::VerifyStatus::UNREADABLE_INSTANCE ? instancePath : tablePath;
            PyErr_SetString(PyExc_OSError, (path + ": " + r.error).c_str());
            throw py::error_already_set();
        }
        case Timetable::VerifyStatus::MALFORMED_TABLE:
            // The file could be read but its content is wrong, so this is a ValueError, in
            // contrast to the OSError above.
            throw py::value_error(tablePath + ": " + r.error);
    }
    // An empty list means no rule was broken. Each entry carries the parts of the violation and
    // its printed line.
    py::list out;
    for (const Timetable::Violation& v : r.violations)
        out.append(py::make_tuple(v.table, v.rule, v.text, Timetable::formatViolation(v)));
    py::object scenario = py::none();
    if (r.failure.present) scenario = py::str(r.failure.scenario);
    // The last value needs both conditions: without a failure record the `schedulable` flag in it
    // says nothing.
    return py::make_tuple(out, r.jobCount[0], r.jobCount[1], scenario, r.failure.present && !r.failure.schedulable);
}


// ---------------------------------------------------------------- task sets

using SetPtr = std::shared_ptr<TaskSet::Set>;

// The library's refusal of a set as a ValueError with its message.
template <class F>
auto setCall(F&& f) -> decltype(f()) {
    try {
        // The GIL is back when the handler runs, because unwinding leaves guarded() first. Failed
        // checks and interruptions pass through unchanged to their own handling.
        return guarded(f);
    } catch (const TaskSet::Error& e) {
        throw py::value_error(e.what());
    }
}

SetPtr readSet(const std::string& path) {
    return setCall([&] { return std::make_shared<TaskSet::Set>(TaskSet::readSetFile(path)); });
}

// The place "<label>:<line>: " a one-task text gives its messages, cut to
// "<label>: ": the text was made by the caller, its lines mean nothing to them.
std::string withoutLine(const std::string& text, const std::string& label) {
    // The length of the label and its colon. For label "set" and text "set:3: no period" n is 4,
    // the digit loop stops at 5, and the result is "set" + ": no period".
    std::size_t n = label.size() + 1;
    // Text that does not start with this label is returned as it is.
    if (text.compare(0, n, label + ":") != 0) return text;
    std::size_t end = n;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // Cut only if there was at least one digit and ": " follows; "set: no period" has no digits
    // after the label and stays unchanged.
    return end > n && text.compare(end, 2, ": ") == 0 ? label + text.substr(end) : text;
}

// A set from Python's tasks, each ("jobs", name, period, deadline (None:
// period - offset), offset, instance, node names) or ("file", name, one-task
// set text whose graph is read relative to the working folder). `label` names
// the set in messages.
SetPtr buildSet(const py::list& entries, const std::string& label) {
    auto set = std::make_shared<TaskSet::Set>();
    set->file = label;
    for (py::handle h : entries) {
        // Borrowed without a type check: the entries must be tuples in the form described above,
        // which is for the Python side to ensure.
        py::tuple e = py::reinterpret_borrow<py::tuple>(h);
        std::string kind = e[0].cast<std::string>();
        if (kind == "file") {
            std::string name = e[1].cast<std::string>(), text = e[2].cast<std::string>();
            TaskSet::Set one;
            try {
                one = guarded([&] { return TaskSet::parseSet(text, label, ""); });  // paths as the caller gave them
            } catch (const TaskSet::Error& err) {
                // `task` is the start a message has when it already names a task, "<label>: task
                // '". The test below compares against it so that the name is not put in twice.
                std::string what = withoutLine(err.what(), label), task = label + ": task '";
                if (what.compare(0, task.size(), task) != 0)  // a fault of the import options names no task
                    what = task + name + "'" + what.substr(std::min(what.size(), label.size()));
                throw py::value_error(what);
            }
            for (TaskSet::Task& t : one.tasks) {
                // The place points into the one-task text made by the caller, so it would mislead
                // in later messages about the set.
                t.where.clear();
                set->tasks.push_back(std::move(t));
            }
            continue;
        }
        TaskSet::Task t;
        t.name = e[1].cast<std::string>();
        t.period = e[2].cast<long long>();
        t.offset = e[4].cast<long long>();
        // Comes after period and offset because the default uses both: period 10 and offset 2 give
        // a deadline of 8, which ends the window with the period.
        t.deadline = e[3].is_none() ? t.period - t.offset : e[3].cast<long long>();
        // A reference into the Python object, not a copy. The tuple `e` keeps that object alive
        // while the GIL is released below.
        Instance& inst = e[5].cast<Instance&>();
        t.graph = guarded([&] {
            Locked l(inst);
            // The task gets the graph in the graph module's form, so the set does not hold on to
            // the Instance or its lock afterwards.
            return Graph::fromJobInstance(inst.jobs);
        });
        // Converted after guarded() has returned, since reading the Python list needs the GIL.
        t.nodes = e[6].cast<std::vector<std::string>>();
        set->tasks.push_back(std::move(t));
    }
    return set;
}

// Goes through decimal text because the value may exceed the 64-bit integers Python's C
// conversions take. Digits are put in front one by one: 305 gives "5", "05", "305".
py::int_ bigInt(unsigned __int128 n) {
    // Zero needs its own start, since the loop does not run for it and an empty string is no
    // number.
    std::string digits = n == 0 ? "0" : "";
    for (; n; n /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    // PyLong_FromString returns a new reference, which is stolen here so that it is released once.
    return py::int_(py::reinterpret_steal<py::object>(PyLong_FromString(digits.c_str(), nullptr, 10)));
}

// (tasks as (name, period, deadline, offset, instance, node names), hyperperiod, jobs)
py::tuple setContents(const TaskSet::Set& set) {
    py::list tasks;
    // Each task's graph becomes a new Instance on every call, so what Python does with it cannot
    // reach the set.
    for (const TaskSet::Task& t : set.tasks)
        tasks.append(py::make_tuple(t.name, t.period, t.deadline, t.offset, instanceOf(t.graph), t.nodes));
    // The hyperperiod and the job count are computed without unrolling the set and can be far
    // larger than anything unrollSet() could build, hence bigInt().
    TaskSet::Size s = TaskSet::size(set);
    return py::make_tuple(tasks, bigInt(s.hyperperiod), bigInt(s.jobs));
}

// The task-level figures: (per task (lo_work, hi_work, lo_utilisation,
// hi_utilisation, density, span, span_fits), set figures as a dict, text).
py::tuple setFigures(const TaskSet::Set& set, int processors, int delta) {
    requireAtLeast(processors, 1, "processors");
    // An engine time of 0 is allowed here, while at least one processor is required.
    requireAtLeast(delta, 0, "delta");
    TaskSet::SetFigures f = setCall([&] {
        // The rules of a set are checked before the figures are computed from it; both calls share
        // one setCall(), so a refusal of either becomes a ValueError.
        TaskSet::check(set);
        return TaskSet::figures(set, processors, delta);
    });
    py::list tasks;
    for (const TaskSet::TaskFigures& t : f.tasks)
        tasks.append(py::make_tuple(t.loWork, t.hiWork, t.loUtilisation, t.hiUtilisation, t.density, t.span,
                                    t.spanFits));
    py::dict d;
    d["processors"] = f.processors;
    d["delta"] = f.delta;
    d["hyperperiod"] = f.hyperperiod;
    d["lo_utilisation"] = f.loUtilisation;
    d["hi_utilisation"] = f.hiUtilisation;
    d["max_lo_utilisation"] = f.maxLoUtilisation;
    d["max_hi_utilisation"] = f.maxHiUtilisation;
    d["max_density"] = f.maxDensity;
    d["engine_load"] = f.engineLoad;
    d["spans_fit"] = f.spansFit;
    d["lo_fits"] = f.loFits;
    d["hi_fits"] = f.hiFits;
    d["engine_fits"] = f.engineFits;
    // A method of the figures and not a stored field, so the overall answer is the library's own
    // and not worked out again here.
    d["holds"] = f.holds();
    return py::make_tuple(tasks, d, TaskSet::figuresText(set, f));
}

// The hyperperiod instance and its map: (hyperperiod, instance, rows as
// (job id, task name, copy, node name, release, deadline), map CSV text).
py::tuple unrollSet(const TaskSet::Set& set, long long maxJobs, const py::object& rowType) {
    // Must be tested before the cast to an unsigned type in the call below, where a negative limit
    // would become an enormous one.
    if (maxJobs < 1) throw py::value_error("max_jobs must be at least 1, got " + std::to_string(maxJobs));
    auto u = std::make_shared<TaskSet::Unrolled>();
    std::string csv;
    setCall([&] {
        *u = TaskSet::unroll(set, static_cast<std::uint64_t>(maxJobs));
        // Made in the same call as the unrolling, so the text and the rows returned below describe
        // the same map.
        csv = TaskSet::mapCsv(set, *u);
    });
    InstancePtr inst = instanceOf(u->instance);
    // The Python strings are made once per task and per node and then shared by the rows: a task
    // of 3 nodes with 100 copies gives 300 rows but only 3 node names.
    std::vector<py::str> names, nodes;
    std::vector<std::vector<py::str>> nodeNames(set.tasks.size());
    for (std::size_t k = 0; k < set.tasks.size(); ++k) {
        names.emplace_back(set.tasks[k].name);
        for (const std::string& n : set.tasks[k].nodes) nodeNames[k].emplace_back(n);
    }
    py::list rows;
    // The position in the map is the job's id in the unrolled instance: row i describes job i.
    for (std::size_t i = 0; i < u->map.size(); ++i) {
        const TaskSet::MapRow& r = u->map[i];
        auto k = static_cast<std::size_t>(r.task);
        // `rowType` is called once per job, so this loop needs the GIL throughout.
        rows.append(rowType(i, names[k], r.copy, nodeNames[k][static_cast<std::size_t>(r.node)], r.release,
                            r.deadline));
    }
    return py::make_tuple(u->hyperperiod, inst, rows, csv);
}

}  // namespace

PYBIND11_MODULE(_mcsched, m) {
    m.doc() = "The C++ side of mcsched; import mcsched instead.";
    // The static keeps this reference for as long as the process runs, since raiseCheckFailure()
    // may need the type at any time.
    s_checkFailure = PyErr_NewExceptionWithDoc(
        "mcsched.CheckFailure",
        "A check of the library failed: the input breaks a rule of the model (an invalid job, a cyclic arc, an\n"
        "engine time that does not fit, ...).\n\n"
        "str(e) is the report line the programs print after their name on standard error:\n"
        "    <source path>:<line>: <function>: Assertion `<condition>' failed.\n"
        "Attributes: condition (the condition text), file, line, function, report (the whole line).\n"
        "A subclass of ValueError.",
        PyExc_ValueError, nullptr);
    m.attr("CheckFailure") = py::handle(s_checkFailure);
    // pybind11 tries its translators for an exception that leaves a bound function. This one
    // handles Check::Failure alone; anything else flies out of the lambda again and goes on to the
    // next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const Check::Failure& f) {
            raiseCheckFailure(f);
        }
    });
    m.attr("__version__") = MCS_VERSION;

    py::class_<Job>(m, "Job", R"(One job of a task graph: a window [arrival, deadline), a criticality and a budget per level.

Job(arrival, deadline, criticality, lo_budget, hi_budget=None)

criticality is 'LO' or 'HI' (1 and 2 are accepted as well); a LO job has
equal budgets, so hi_budget defaults to lo_budget. A Job is a plain record:
it is checked when it becomes part of an Instance. Jobs read from an
Instance carry their id (0-based position) and name ('J1' for id 0).)")
        .def(py::init([](const py::object& a, const py::object& d, const py::object& x, const py::object& lo,
                         const py::object& hi) {
                 // Takes plain Python objects so that intFrom() and criticalityFrom() decide what
                 // is accepted, with the same messages as for jobs given as tuples; pybind11's own
                 // int conversion would report an overload mismatch.
                 Job j;
                 // Marks a job that belongs to no instance; id and name then show None, and
                 // __repr__ leaves out the name.
                 j.id = NO_JOB_ID;
                 j.arrival = intFrom(a, "arrival");
                 j.deadline = intFrom(d, "deadline");
                 j.criticality = criticalityFrom(x);
                 j.lo_wcet = intFrom(lo, "lo_budget");
                 j.hi_wcet = hi.is_none() ? j.lo_wcet : intFrom(hi, "hi_budget");
                 return j;
             }),
             py::arg("arrival"), py::arg("deadline"), py::arg("criticality"), py::arg("lo_budget"),
             py::arg("hi_budget") = py::none())
        .def_property_readonly("id", [](const Job& j) -> py::object {
            return j.id == NO_JOB_ID ? py::object(py::none()) : py::int_(j.id);
        }, "0-based id in its instance, None for a job not taken from an instance.")
        .def_property_readonly("name", [](const Job& j) -> py::object {
            return j.id == NO_JOB_ID ? py::object(py::none()) : py::str(Job::nameFromId(j.id));
        }, "'J1' for id 0, as in instance files and charts; None without id.")
        .def_readonly("arrival", &Job::arrival, "Release time.")
        .def_readonly("deadline", &Job::deadline, "Absolute deadline.")
        .def_property_readonly("criticality", [](const Job& j) { return critName(j.criticality); },
                               "'LO' or 'HI'.")
        .def_readonly("lo_budget", &Job::lo_wcet, "Budget (worst-case execution time) in LO behaviour.")
        .def_readonly("hi_budget", &Job::hi_wcet, "Budget in HI behaviour; equal to lo_budget for a LO job.")
        .def("as_tuple", [](const Job& j) {
            return py::make_tuple(j.arrival, j.deadline, critName(j.criticality), j.lo_wcet, j.hi_wcet);
        }, "(arrival, deadline, criticality, lo_budget, hi_budget), the form Instance() takes.")
        .def("__eq__", [](const Job& a, const Job& b) {
            // The id is left out on purpose of the comparison, so a job read from an instance
            // equals one made by hand with the same values. As no __hash__ is defined beside it,
            // pybind11 makes Job unhashable.
            return a.arrival == b.arrival && a.deadline == b.deadline && a.criticality == b.criticality &&
                   a.lo_wcet == b.lo_wcet && a.hi_wcet == b.hi_wcet;
        })
        .def("__repr__", [](const Job& j) {
            // The name is added as a Python comment, so the text can still be pasted as an
            // expression: Job(0, 10, 'LO', 3, 3)  # J1.
            return "Job(" + std::to_string(j.arrival) + ", " + std::to_string(j.deadline) + ", '" +
                   critName(j.criticality) + "', " + std::to_string(j.lo_wcet) + ", " + std::to_string(j.hi_wcet) +
                   ")" + (j.id == NO_JOB_ID ? "" : "  # " + Job::nameFromId(j.id));
        });

    // Held by InstancePtr, the same pointer type the functions above return, so Python and C++
    // share one object and its lock.
    py::class_<Instance, InstancePtr>(m, "_Instance")
        .def(py::init(&makeInstance), py::arg("jobs") = py::tuple(), py::arg("arcs") = py::tuple())
        .def_static("_read", &readInstance)
        .def("__len__", [](Instance& i) { return i.jobs.size(); })
        .def_property_readonly("num_arcs", [](Instance& i) {
            Locked l(i);
            return i.jobs.numArcs();
        })
        .def("_job", [](Instance& i, const py::object& ref) {
            // Accepts an id or a name; jobRef() refuses anything out of range, so at() gets a
            // valid id. Python receives a copy, and changing the instance through it is not
            // possible.
            Job j = *i.jobs.at(jobRef(ref, i.jobs.size(), "job"));
            return j;
        })
        .def("_jobs", [](Instance& i) {
            std::vector<Job> out(i.jobs.begin(), i.jobs.end());
            return out;
        })
        .def("_arcs", [](Instance& i, const py::object& arcType) {
            std::vector<Arc> arcs;
            {
                // Released before the lock is requested and, being declared first, taken back only
                // after the lock is free. The arcs are copied in this block so that the Python
                // objects can be made from them afterwards.
                py::gil_scoped_release release;
                Locked l(i);
                arcs = i.jobs.getAllArcs();
            }
            py::list out;
            for (const Arc& a : arcs) out.append(arcType(a.from_id, a.to_id));
            return out;
        })
        .def("_neighbours", [](Instance& i, const py::object& ref, const py::object& crit, bool successors,
                               bool transitive) {
            // The reference and the level are converted here because that needs the GIL, which the
            // block below gives up.
            int id = jobRef(ref, i.jobs.size(), "job");
            int c = criticalityFrom(crit);
            return guarded([&] {
                Locked l(i);
                // Only a reference to a set inside the instance; it is copied into a vector before
                // the lock is released. The level matters because the neighbours are kept per
                // criticality.
                const Util::Set<int>& s = transitive ? (successors ? i.jobs.getTransitiveSuccessors(id, c)
                                                                   : i.jobs.getTransitivePredecessors(id, c))
                                                     : (successors ? i.jobs.getSuccessors(id, c)
                                                                   : i.jobs.getPredecessors(id, c));
                return std::vector<int>(s.begin(), s.end());
            });
        })
        .def("_text", [](Instance& i) {
            Locked l(i);
            return instanceText(i);
        })
        .def("_hash", [](Instance& i) {
            Locked l(i);
            return Timetable::contentHash(instanceText(i));
        })
        .def("_engine_instance", [](Instance& i, int delta, const std::string& rule) {
            // The rule is chosen by name before the lock is taken, and an unknown one raises, so
            // `r` has a value whenever the code below runs.
            DeltaLoad::EngineDeadlineRule r;
            if (rule == "plain") r = DeltaLoad::ENGINE_DEADLINE_PLAIN;
            else if (rule == "widened") r = DeltaLoad::ENGINE_DEADLINE_WIDENED;
            else throw py::value_error("rule must be 'plain' or 'widened', got '" + rule + "'");
            return guarded([&] {
                Locked l(i);
                std::set<int> ids;
                auto out = std::make_shared<Instance>();
                out->jobs = DeltaLoad::generateDeltaInstance(i.jobs, delta, ids, r);
                // The result must share no graph with anything else.
                return rebuilt(out->jobs, std::vector<Job>(out->jobs.begin(), out->jobs.end()));
            });
        })
        .def("_windows", [](Instance& i, const py::object& crit, const std::string& method) {
            int c = criticalityFrom(crit);
            // With the three names settled here, the last else below can only mean "both".
            if (method != "asap" && method != "alap" && method != "both")
                throw py::value_error("method must be 'asap', 'alap' or 'both', got '" + method + "'");
            return guarded([&] {
                Locked l(i);
                // The propagation writes the narrowed windows into the jobs it is given, so it
                // works on a copy. The copy shares its graph with the original, which is why the
                // lock is held to the end.
                JobInstance copy = i.jobs;
                if (method == "asap") propagateASAP(&copy, c);
                else if (method == "alap") propagateALAP(&copy, c);
                else propagateAlapAndAsap(&copy, c);
                std::vector<std::pair<int, int>> out;
                // One (arrival, deadline) pair per job in the order of the ids, so Python can
                // match them by position.
                for (Job& j : copy) out.emplace_back(j.arrival, j.deadline);
                return out;
            });
        })
        .def("_stretch", [](Instance& i, const py::object& factorObj) {
            int factor = intFrom(factorObj, "factor");
            requireAtLeast(factor, 1, "factor");
            std::vector<Job> jobs;
            {
                Locked l(i);
                jobs.assign(i.jobs.begin(), i.jobs.end());
            }
            for (Job& j : jobs) {
                // Pointers to the fields, so one loop can scale and check them all; the names
                // appear in the error message. With several fields out of range, the first in this
                // order is reported.
                const std::pair<const char*, int*> fields[] = {
                    {"deadline", &j.deadline}, {"lo_wcet", &j.lo_wcet}, {"hi_wcet", &j.hi_wcet}, {"arrival", &j.arrival}};
                for (const auto& f : fields) {
                    // The product of two 32-bit values fits in 64 bits, so this cannot overflow:
                    // 3000000 times 1000 is 3000000000, which the next test refuses.
                    long long product = static_cast<long long>(*f.second) * factor;
                    if (product > INT_MAX || product < INT_MIN)
                        throw py::value_error(j.name() + ": " + f.first + " " + std::to_string(*f.second) +
                                              " scaled by " + std::to_string(factor) + " is " +
                                              std::to_string(product) + ", which does not fit in a 32-bit integer");
                    *f.second = static_cast<int>(product);
                }
            }
            return guarded([&] {
                Locked l(i);
                // The arcs are taken over unchanged and only the numbers of the jobs are scaled;
                // the original instance keeps its values.
                return rebuilt(i.jobs, jobs);
            });
        })
        .def("_copy", [](Instance& i) {
            return guarded([&] {
                Locked l(i);
                // Goes through rebuilt() rather than the copy constructor of JobInstance, so the
                // two instances can be analysed in parallel under their separate locks.
                return rebuilt(i.jobs, std::vector<Job>(i.jobs.begin(), i.jobs.end()));
            });
        })
        .def("_num_jobs", [](Instance& i, const py::object& crit) { return i.jobs.numJobs(criticalityFrom(crit)); });

    py::class_<Loads>(m, "Loads", R"(Loads of the engine-access instance on one processor, as demandgauge prints them.

Without the mixed measure: engine (engine load in LO behaviour), lo and hi;
with it (mixed=True): engine (the mixed measure's engine load) and mix. The
measures that were not asked for are None. print(loads) prints demandgauge's
output byte for byte (str() is it without the last line end). A load of sys.float_info.max (1.79769e+308) means the jobs do
not fit into their windows once these are propagated along the arcs.)")
        .def_readonly("mixed", &Loads::mixed, "True for the mixed measure (demandgauge -m).")
        .def_readonly("engine", &Loads::engine, "Load of the engine jobs on the engine.")
        .def_property_readonly("lo", [](const Loads& l) -> py::object {
            // None rather than the 0 the field holds, which would look like a measured load.
            return l.mixed ? py::object(py::none()) : py::float_(l.lo);
        }, "LO load (None for the mixed measure).")
        .def_property_readonly("hi", [](const Loads& l) -> py::object {
            return l.mixed ? py::object(py::none()) : py::float_(l.hi);
        }, "HI load (None for the mixed measure).")
        .def_property_readonly("mix", [](const Loads& l) -> py::object {
            return l.mixed ? py::object(py::float_(l.mix)) : py::object(py::none());
        }, "Mixed load (None unless mixed).")
        .def("__str__", &Loads::text)
        .def("__repr__", [](const Loads& l) {
            std::ostringstream out;
            // 17 significant digits are enough to give back the same double, so the repr shows the
            // full value where str() shows six digits.
            out.precision(17);
            if (l.mixed) out << "Loads(engine=" << l.engine << ", mix=" << l.mix << ")";
            else out << "Loads(engine=" << l.engine << ", lo=" << l.lo << ", hi=" << l.hi << ")";
            return out.str();
        });

    m.def("_loads", &computeLoads, py::arg("instance"), py::arg("delta"), py::arg("mixed"));

    // Registered with the shared_ptr that Analysis holds, so reading lo_table twice gives the same
    // table and copies no rows.
    py::class_<TimeTable, std::shared_ptr<TimeTable>>(m, "TimeTable", R"(A time table of a schedulable instance: per job its engine and processor intervals.

Intervals are half-open [start, end) in the instance's time unit; processors
are numbered from 0 (the charts call processor 0 'p1'). The rows come in the
order of `mctable export --format csv`: jobs by ascending id, each job's
intervals by start, the engine first.

    table.intervals   list of Interval(job, resource, processor, start, end)
    table.columns()   dict of numpy arrays, one per column, for pandas:
                      pandas.DataFrame(table.columns()))")
        .def_readonly("name", &TimeTable::name, "'LO' or 'HI*'.")
        .def_property_readonly("generated", [](const TimeTable& t) { return t.table.generated; },
                               "Whether the simulation built the whole table; a table that was not generated holds no "
                               "rows.")
        .def("__len__", [](const TimeTable& t) { return t.rows; })
        .def("_intervals", &tableIntervals)
        .def("columns", &tableColumns, R"(The rows as columns: a dict of numpy arrays, made without Python objects per row.

Keys: 'job' (int32 id), 'resource' ('engine' or 'processor', numpy str),
'processor' (int32, -1 on engine rows), 'start', 'end' (int32).
pandas.DataFrame(table.columns()) takes them as they are.)")
        .def("__repr__", [](const TimeTable& t) {
            return "<mcsched.TimeTable " + t.name + (t.table.generated ? "" : " (not generated)") + ": " +
                   std::to_string(t.table.jobs.size()) + " jobs, " + std::to_string(t.rows) + " intervals>";
        });

    py::class_<Analysis>(m, "Analysis", R"(What analyse() found: mcplan's analysis of one instance.

    schedulable     the mixed-criticality verdict (mcplan prints 'instance NOT
                    schedulable' when False)
    deciding        None when schedulable, else the scenario that decides it:
                    'LO' or the name of the first HI job ('J3') whose overrun
                    fails, as in mcexp's results table
    deciding_job    that job's id (None when schedulable or for 'LO')
    lo_priorities   the LO priority table, job ids highest priority first
    hi_priorities   the HI priority table (mcplan's 'Generated ... priority table')
    lo_table        the LO time table (a TimeTable), None when not schedulable
                    or when analyse() was called with tables=False
    hi_table        the HI* time table, likewise
    processors, delta  the arguments
    seconds         wall time of the analysis in the library)")
        .def_property_readonly("schedulable", [](const Analysis& a) { return a.scenario == Sched::ALL_SCENARIOS_PASS; },
                               "The mixed-criticality verdict.")
        .def_property_readonly("deciding", [](const Analysis& a) -> py::object {
            // Three cases: nothing decides when all scenarios pass, the LO scenario has its fixed
            // name, and any other value is a job id and is shown as that job's name.
            if (a.scenario == Sched::ALL_SCENARIOS_PASS) return py::none();
            return py::str(a.scenario == Sched::LO_SCENARIO ? std::string("LO") : Job::nameFromId(a.scenario));
        }, "None when schedulable, else 'LO' or the name of the first HI job whose overrun scenario fails.")
        .def_property_readonly("deciding_job", [](const Analysis& a) -> py::object {
            // One test covers both special values, since neither names a job.
            if (a.scenario < 0) return py::none();
            return py::int_(a.scenario);
        }, "Id of the HI job whose overrun decides; None when schedulable or for the LO scenario.")
        .def_readonly("lo_priorities", &Analysis::loPriorities, "LO priority table: job ids, highest priority first.")
        .def_readonly("hi_priorities", &Analysis::hiPriorities, "HI priority table: job ids, highest priority first.")
        .def_property_readonly("lo_table", [](const Analysis& a) -> py::object {
            // The pointer is null both for an instance that is not schedulable and when tables
            // were not asked for; `schedulable` tells the two apart.
            return a.lo ? py::cast(a.lo) : py::object(py::none());
        }, "The LO TimeTable; None when not schedulable or with tables=False.")
        .def_property_readonly("hi_table", [](const Analysis& a) -> py::object {
            return a.hi ? py::cast(a.hi) : py::object(py::none());
        }, "The HI* TimeTable; None when not schedulable or with tables=False.")
        .def_readonly("processors", &Analysis::processors, "Number of processors analysed.")
        .def_readonly("delta", &Analysis::delta, "Engine time.")
        .def_readonly("seconds", &Analysis::seconds, "Wall time the library spent on the analysis.")
        .def("__repr__", [](const Analysis& a) {
            std::string v = a.scenario == Sched::ALL_SCENARIOS_PASS
                                ? "schedulable"
                                : "not schedulable, decided by " + (a.scenario == Sched::LO_SCENARIO
                                                                        ? std::string("LO")
                                                                        : Job::nameFromId(a.scenario));
            return "<mcsched.Analysis processors=" + std::to_string(a.processors) + " delta=" +
                   std::to_string(a.delta) + ": " + v + ">";
        });

    m.def("_analyse", &analyse, py::arg("instance"), py::arg("processors"), py::arg("delta"), py::arg("tables"),
          py::arg("threads"));
    m.def("_analyses", &analysisRegistry);
    m.def("_verdict", &libraryVerdict);
    m.def("_generate", &generate);
    m.def("_import_graph", &importGraph);
    m.def("_import_option_names", [] {
        std::vector<std::string> names;
        // Taken by value because the name is edited. This is the reverse of the replacement in
        // importOptionsFrom(), so the names listed are those that function accepts as keywords.
        for (std::string n : Graph::importOptionNames()) {
            std::replace(n.begin(), n.end(), '-', '_');
            names.push_back(n);
        }
        return names;
    });
    m.def("_graph_info", &graphInfo);
    m.def("_export_graph", &exportGraph);
    m.def("_export_tables", &exportTables);
    m.def("_verify_tables", &verifyTables);
    m.def("_write_file", &writeFile);

    // Python handles a set as one opaque object: it is made by _read or _build and then passed to
    // the functions above, which take it as const.
    py::class_<TaskSet::Set, SetPtr>(m, "_TaskSet")
        .def_static("_read", &readSet)
        .def_static("_build", &buildSet)
        .def("_contents", [](const TaskSet::Set& s) { return setContents(s); })
        .def("_check", [](const TaskSet::Set& s) { setCall([&] { TaskSet::check(s); }); })
        .def("_figures", &setFigures)
        .def("_unroll", &unrollSet)
        .def("_text", [](const TaskSet::Set& s) { return TaskSet::setText(s); })
        .def_readonly("_file", &TaskSet::Set::file);
}
