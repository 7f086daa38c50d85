// The analyses a run applies to every instance, processor count and engine
// time: named analyses of the library, and external ones given as a command.
//
// Library analyses (each gives the row's `sched`):
//   check        mcplan's analysis: EDF-DS tables (density separation,
//                shortened HI deadlines, a LO and a HI table) of the
//                engine-access instance, trimmed to the jobs as read; the
//                mixed-criticality check (LO scenario, then one scenario per
//                HI job overrunning alone) on the instance as read; when it
//                passes, the LO and HI* time tables with engine access.
//                Fills deciding, lo_table and hi_table.
//   load_bound   the necessary conditions of load_bound.h on the row's loads
//                (load_engine <= 1 and load_lo - load_engine <= m).
//   edf[_ds][_md][_2t]
//                Sched::EDF::run_Drop on the instance as read: the
//                mixed-criticality check under EDF tables built from the
//                instance itself; _ds with density separation, _md with the
//                HI deadlines shortened by hi - lo budget in the LO table, _2t
//                with a separate HI table taken over at the switch. Fills
//                deciding.
//   edf[_ds][_md]_allhi
//                Sched::EDF::run on the instance as read: one simulation
//                under the single EDF table in which every HI job may overrun.
// The edf analyses do not use the engine: their verdict is the same for every
// engine time (it is computed once per processor count).
//
// External analyses: a command template, an array of arguments whose first
// is the program. Each argument may hold the placeholders {instance} (the
// instance file's absolute path), {m}, {delta} and {threads} (the analysis
// threads of a worker); they are replaced inside the argument, nothing is
// split again and no shell runs it.
#pragma once

#include <string>
#include <vector>

namespace Experiment {

struct AnalysisEntry {
    std::string name;
    std::vector<std::string> command;  // empty for a library analysis

    bool external() const { return !command.empty(); }
    bool operator==(const AnalysisEntry& o) const { return name == o.name && command == o.command; }
};

enum class AnalysisKind { CHECK, LOAD_BOUND, EDF_CHECK, EDF_ALL_HI, EXTERNAL };

// A library analysis: what it runs, with the flags of the EDF drivers, and
// what its verdict is worth. The one list of analyses users can name: mcexp's
// config, `mcexp summary` and `mcexp plot`, the Python module and the manual
// page all take their names and descriptions from it. To add one, add a kind
// (or reuse one) and an entry in libraryAnalyses().
struct LibraryAnalysis {
    const char* name;
    AnalysisKind kind;
    bool density_separation, modified_deadline, two_tables;
    bool models_engine;        // the verdict depends on the engine time
    bool schedulability_test;  // "1" means schedulable (else: a necessary condition only)
    const char* runs;          // what it runs, one line
    const char* decides;       // what its verdict means, one line
    const char* cost;          // its cost in the jobs n, arcs and HI jobs
};

// Every library analysis, in a fixed order.
const std::vector<LibraryAnalysis>& libraryAnalyses();
// The library analysis of that name, or null.
const LibraryAnalysis* findLibraryAnalysis(const std::string& name);
AnalysisKind kindOf(const AnalysisEntry& listed);
// The names of libraryAnalyses(), ", "-separated, for messages.
std::string libraryAnalysisNames();

// The analyses when none are listed: today's one.
std::vector<AnalysisEntry> defaultAnalyses();

// At most this many analyses per run.
constexpr std::size_t MAX_ANALYSES = 64;

// Empty when `name` is a valid analysis name (1 to 64 letters, digits, '_'
// and '-'), else why not.
std::string analysisNameProblem(const std::string& name);

// The list as one manifest field: entries separated by ';', an entry being a
// library name or NAME=ARG ARG ... with every byte of an argument outside
// [A-Za-z0-9._/{}=+:@-] written as %XX, so the field holds no ',', ';',
// '"', blank or line end of its own.
std::string encodeAnalyses(const std::vector<AnalysisEntry>& analyses);
// The reverse; empty text when it is one, else why not (an unknown library
// name, a bad name or escape, an empty command or argument, a name twice,
// more than MAX_ANALYSES).
std::string decodeAnalyses(const std::string& text, std::vector<AnalysisEntry>* analyses);

// The command of an external analysis for one row, placeholders filled.
std::vector<std::string> fillCommand(const std::vector<std::string>& command, const std::string& instance, int m,
                                     int delta, unsigned threads);

}  // namespace Experiment
