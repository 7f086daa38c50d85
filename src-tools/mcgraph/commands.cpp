/*
 * Registers the four mcgraph subcommands with CLI11 and runs them: the add functions bind options
 * to argument structs, and the run functions work on the filled structs and return the exit
 * status. Import, and info on a graph file, share one path: checkModeValues for what CLI11 cannot
 * judge, importOptions, load, reportMapping, then the instances. Unroll builds its instance from a
 * task set, while export reads a finished one. Reports go to standard output; notes, warnings and
 * errors go to standard error. A command that writes files first checks that no output names an
 * input, so such a refusal leaves the files untouched.
 */
#include "commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "io/file_identity.h"
#include "io/files.h"
#include "exit_status.h"
#include "graph/export.h"
#include "graph/import.h"
#include "graph/import_options.h"
#include "taskset/figures.h"
#include "taskset/set_file.h"

namespace Mcgraph {

namespace {

// The text is passed as an argument and not as the format, so a percent sign in a file name or a
// reason is printed as it stands.
void err(const std::string& text) { fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str()); }

// True, with the message, when `out` names the command's input file (also
// through a link or another spelling): an output never replaces an input.
bool isInput(const std::string& out, const std::string& input) {
    // "-" means standard output and names no file, so it is let through before the two paths are
    // compared.
    if (out == "-" || !FileIdentity::sameFile(out, input)) return false;
    err("--out " + out + " is the input file " + input + "; an output never replaces an input");
    return true;
}

// What the reader or the mapping assumed, on standard error.
void notes(const std::vector<std::string>& lines) {
    for (const std::string& n : lines) fprintf(stderr, "%s: note: %s\n", PROGRAM, n.c_str());
}

// Turns an IO::Error into a printed message and false, which the callers map to WRITE_FAILED.
// Other exceptions pass through to the caller.
bool writeOutput(const std::string& out, const std::string& content) {
    try {
        // The IO:: qualifier is needed: the bare name would find this function and call it again
        // without end.
        IO::writeOutput(out, content);
        return true;
    } catch (const IO::Error& e) {
        err(e.what());
        return false;
    }
}

// A decimal number greater than 0 (or at least 0), for CLI11.
CLI::Validator decimal(bool allowZero) {
    // CLI11 takes an empty string from a validator as acceptance and any other text as the error
    // to show. The argument comes by reference and could be rewritten; here it is left as typed.
    return CLI::Validator(
        [allowZero](std::string& s) -> std::string {
            Graph::Decimal d;
            if (!Graph::parseDecimal(s, d)) return "'" + s + "' is not a decimal number";
            // "-0" is not refused as negative: it falls to the zero test below, so the answer
            // depends on allowZero, as it does for "0".
            if (d.negative && !d.isZero()) return "'" + s + "' is negative";
            if (d.isZero() && !allowZero) return "'" + s + "' must be greater than 0";
            return "";
        },
        allowZero ? "DECIMAL>=0" : "DECIMAL>0");
}

// "word" or "word:VALUE" with one of the given words.
CLI::Validator modeWith(std::vector<std::string> plain, std::vector<std::string> valued, std::string name) {
    // The word lists are captured by value because CLI11 keeps the validator and calls it during
    // the parse, long after this function has returned.
    return CLI::Validator(
        [plain, valued](std::string& s) -> std::string {
            for (const auto& p : plain)
                if (s == p) return "";
            // Only the form is checked. "share:0.3" splits at index 5 into a known word and a
            // value; "share:" fails because nothing follows the colon, and "auto:1" fails because
            // auto takes no value. The first colon splits, so "attr:a:b" passes with the value
            // "a:b". What follows share: or factor: is judged later by checkModeValues.
            std::size_t colon = s.find(':');
            if (colon != std::string::npos && colon + 1 < s.size())
                for (const auto& v : valued)
                    if (s.compare(0, colon, v) == 0 && colon == v.size()) return "";
            return "'" + s + "' is not one of the forms listed in --help";
        },
        name);
}

// Adds the options that import and info have in common. CLI11 stores the parsed values through
// references into *m, so the struct must outlive the parse. capture_default_str reads the field at
// the moment of the call, so the defaults must already be set in *m for the help to show them. The
// processor count is left to the two commands, since import takes one number and info a list.
void addMappingOptions(CLI::App* cmd, MappingArgs* m) {
    // The accepted words come from the same source as the importer's formats, so a format added
    // there is accepted here without a change.
    std::vector<std::string> formats;
    for (const auto& f : Graph::formatNames()) formats.push_back(f.first);
    cmd->add_option("--format", m->format,
                    "graph format (" + Graph::formatList() +
                        "); default: from the extension (.dot .gv .stg .dax .tgff .graphml .csv; .json: wfjson, or "
                        "nodelink when it holds nodes and no workflow), else from the content; a .gz file or a "
                        ".zip holding one file is unpacked first (at most 1 GiB)")
        ->check(CLI::IsMember(formats));
    cmd->add_option("--cost", m->cost,
                    "attribute (TGFF: table column) holding the budget; default per format: dot, graphml, nodelink "
                    "and csv wcet, stg the cost column, dax runtime, wfjson runtimeInSeconds (older files "
                    "runtime), tgff exec_time, mcdag the level-0 budget");
    cmd->add_option("--nodes", m->nodes,
                    "csv: the node table, a CSV file with a row per node keyed by the column id (else the first "
                    "column), its other columns the tasks' attributes (the cost among them)");
    cmd->add_option("--scale", m->scale, "budgets and times are value x scale, rounded (see --rounding)")
        ->capture_default_str()
        ->check(decimal(false));
    cmd->add_option("--rounding", m->rounding,
                    "up: budgets and arrivals rounded up, deadlines down; nearest: all to the nearest (halves up)")
        ->capture_default_str()
        ->check(CLI::IsMember({"up", "nearest"}));
    cmd->add_option("--hi", m->hi,
                    "HI jobs: auto (the format's criticality: dot/wfjson attribute criticality, mcdag a budget "
                    "above level 0; else none), none, all, attr:NAME (HI/2/true/yes vs LO/1/false/no), share:P "
                    "(round(P x jobs) jobs drawn with --seed)")
        ->capture_default_str()
        ->check(modeWith({"auto", "none", "all"}, {"attr", "share"}, "MODE"));
    cmd->add_option("--seed", m->seed, "seed of the HI share draw")->capture_default_str();
    cmd->add_option("--hi-budget", m->hiBudget,
                    "HI budget of HI jobs: auto (the format's HI budget where the job has one: dot/wfjson "
                    "wcet_hi, mcdag the highest level's budget; else factor 2), attr:NAME, factor:F (LO budget "
                    "x F rounded up)")
        ->capture_default_str()
        ->check(modeWith({"auto"}, {"attr", "factor"}, "MODE"));
    cmd->add_option("--window", m->window,
                    "windows: auto (attr when every task has the deadline attribute, else dag when the DAG has a "
                    "deadline, else slack), slack ([0, D], D = slack x critical path with one engine time per "
                    "job and HI budgets), dag ([0, the DAG's deadline or TGFF period]), attr (per-job "
                    "--deadline-attr and --arrival-attr), asap-alap (ASAP arrival, ALAP deadline within D), platform "
                    "([0, D], D = slack x max(critical path, jobs x engine time, work / processors + critical "
                    "path), work = every job's budget at its own level, processors from --processors)")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "slack", "dag", "attr", "asap-alap", "platform"}));
    cmd->add_option("--slack", m->slack, "D = slack x critical path, rounded up")
        ->capture_default_str()
        ->check(decimal(false));
    cmd->add_option("--delta", m->delta, "engine time, counted once per job in the critical path and ASAP/ALAP")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000000000));
    cmd->add_option("--deadline-attr", m->deadlineAttr,
                    "per-job deadline attribute; default per format: dot and wfjson deadline, tgff the "
                    "HARD_DEADLINE lines");
    cmd->add_option("--arrival-attr", m->arrivalAttr, "per-job arrival attribute for --window attr (0 when absent)")
        ->capture_default_str();
    cmd->add_flag("--strict", m->strict,
                  "refuse what is read only with an assumption (a dialect of the format, a negative cost, a cost "
                  "of 0 on a task with predecessors and successors); without it each is read and noted on "
                  "standard error");
    cmd->add_option("--min-cost", m->minCost,
                    "budgets below it are raised to it (noted): a cost of 0 on a task with predecessors and "
                    "successors, a negative cost (read as 0), a cost that rounds below it; zero-cost entry and "
                    "exit tasks are dummies and dropped")
        ->capture_default_str()
        ->check(CLI::Range(1, INT_MAX));
    // No default is captured here: leaving the option out means that a task without a cost is
    // refused. The validator parses the text only to get the error message and drops the result;
    // importOptions hands the same text on as a string.
    cmd->add_option("--default-cost", m->defaultCost,
                    "budget of a task that carries no cost, in instance time units: N, or uniform:A:B (drawn "
                    "with --seed); default: such a task is refused")
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                Graph::DefaultCost d;
                std::string error;
                return Graph::parseDefaultCost(s, d, error) ? "" : error;
            },
            "N|uniform:A:B"));
    cmd->add_option("--table", m->table,
                    "TGFF: the table block with the task types' costs, e.g. \"PE 1\"; default: the first with "
                    "the cost column");
}

// Callers have already matched a prefix that ends in a colon. Without a colon, find gives npos,
// npos + 1 wraps to 0 and the whole string comes back.
std::string valueOf(const std::string& mode) { return mode.substr(mode.find(':') + 1); }

// The options by their names, as CLI11 has checked them (the values inside
// share: and factor: by checkModeValues).
Graph::ImportOptions importOptions(const MappingArgs& a) {
    Graph::ImportOptions io;
    // Every option is turned into text, numbers and the flag included, so that one loop can set
    // them all by name. A new mapping option needs a row here as well as a field and an add_option
    // call, or its value never reaches the importer.
    const std::pair<const char*, std::string> given[] = {
        {"format", a.format},         {"cost", a.cost},
        {"scale", a.scale},           {"rounding", a.rounding},
        {"hi", a.hi},                 {"seed", std::to_string(a.seed)},
        {"hi-budget", a.hiBudget},    {"window", a.window},
        {"slack", a.slack},           {"delta", std::to_string(a.delta)},
        {"deadline-attr", a.deadlineAttr}, {"arrival-attr", a.arrivalAttr},
        {"table", a.table},           {"nodes", a.nodes},
        {"strict", a.strict ? "true" : "false"}, {"min-cost", std::to_string(a.minCost)},
        {"default-cost", a.defaultCost}, {"processors", std::to_string(a.processors)}};
    std::string error;
    for (const auto& option : given) {
        const std::string name = option.first;
        // An empty text for these two means that the option was not given, so io keeps its
        // default. Empty texts of the other options, such as cost or table, are still passed on.
        if (option.second.empty() && (name == "format" || name == "default-cost")) continue;  // the defaults
        Graph::setImportOption(io, name, option.second, error);
    }
    return io;
}

// The values inside share: and factor: that CLI11 cannot check by itself.
bool checkModeValues(const MappingArgs& a) {
    Graph::Decimal d;
    // The share is scaled by 1000000 and rounded up, so the limit is exact: 0.3 gives 300000 and
    // passes, 1 gives 1000000 and passes, while 1.0000001 becomes 1000001 and is refused. Rounding
    // down would let that last one through. A share that cannot be converted is refused too.
    if (a.hi.compare(0, 6, "share:") == 0) {
        std::string v = valueOf(a.hi);
        long long permille = 0;
        Graph::Decimal thousand;
        Graph::parseDecimal("1000000", thousand);
        if (!Graph::parseDecimal(v, d) || d.negative || !Graph::scaleToInt(d, thousand, Graph::Rounding::UP, permille) ||
            permille > 1000000) {
            err("--hi: the share '" + v + "' is not a number from 0 to 1");
            return false;
        }
    }
    // Rounding down makes the whole part decide: 0.9 becomes 0 and is refused, 1.5 becomes 1 and
    // passes. Only the test is rounded; the factor is handed on as typed.
    if (a.hiBudget.compare(0, 7, "factor:") == 0) {
        std::string v = valueOf(a.hiBudget);
        Graph::Decimal one;
        Graph::parseDecimal("1", one);
        long long x = 0;
        if (!Graph::parseDecimal(v, d) || d.negative || (Graph::scaleToInt(d, one, Graph::Rounding::DOWN, x) && x < 1)) {
            err("--hi-budget: the factor '" + v + "' is not a number of at least 1");
            return false;
        }
    }
    return true;
}

// Only 1 takes the singular, so zero reads "0 jobs".
std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Imports a graph file; `status` tells why not (a fault found while mapping
// is the result's failure).
bool load(const std::string& path, const Graph::ImportOptions& options, Graph::ImportResult& result, int& status) {
    // The one rule for inputs: a regular file only (a FIFO or a device would
    // block or never end), refused before anything is read.
    std::string why;
    // isRegularFile fills `why` with the reason that the message shows.
    if (!FileIdentity::isRegularFile(path, why)) {
        err("cannot open '" + path + "': " + why);
        status = USAGE_OR_UNREADABLE;
        return false;
    }
    // `status` is written only on failure, so callers start it at OK. The two kinds of fault get
    // different statuses: a file that could not be opened or read is USAGE_OR_UNREADABLE, one
    // whose content is refused is MALFORMED.
    try {
        result = Graph::importFile(path, options);
        // These are the notes on reading the file; those on the mapping follow for each instance
        // in reportMapping.
        notes(result.file.notes);
    } catch (const Graph::UnreadableFile& e) {
        err(std::string(e.opened ? "cannot read '" : "cannot open '") + e.path + "': " + e.reason);
        status = USAGE_OR_UNREADABLE;
        return false;
    } catch (const Graph::ImportError& e) {
        err(e.what());
        status = MALFORMED;
        return false;
    }
    return true;
}

void printReport(const Graph::GraphFile& f, const std::vector<std::size_t>& dags, const Graph::MapReport& r) {
    for (const std::string& line : Graph::mapReportLines(f, dags, r)) printf("%s\n", line.c_str());
}

// The report of every mapped instance, with what the mapping assumed on
// standard error; false, with the message, when the mapping stopped at a fault.
bool reportMapping(const Graph::ImportResult& r) {
    // Reports are printed before the failure is looked at, so the user still sees the instances
    // mapped before the fault. groups runs parallel to reports: entry g lists the DAGs that report
    // g covers.
    for (std::size_t g = 0; g < r.reports.size(); ++g) {
        notes(r.reports[g].notes);
        printReport(r.file, r.groups[g], r.reports[g]);
    }
    if (r.failure.empty()) return true;
    err(r.failure);
    return false;
}

// The feasibility line, and a warning when no processor count can schedule the instance.
void printFeasibility(const Graph::Instance& inst, int delta, int processors) {
    Graph::InstanceStats st = Graph::instanceStats(inst, delta);
    Graph::Feasibility f = Graph::feasibility(st, delta, processors);
    printf("%s\n", Graph::formatFeasibility(st, f, delta).c_str());
    // Standard output may be buffered while standard error is not; without the flush the warning
    // could appear ahead of the line it belongs to when both go to the same place.
    fflush(stdout);
    // This is a warning only: the function returns nothing, so the exit status stays as it was,
    // and an imported instance has already been written by then.
    if (!f.fewest)
        fprintf(stderr, "%s: warning: no processor count can schedule this instance: %s (--window platform sizes "
                        "the windows for the platform)\n",
                PROGRAM, f.reason.c_str());
}

std::string countText(const Graph::Instance& inst) {
    std::size_t hi = 0;
    // The comparison yields 0 or 1, so the sum counts the HI jobs.
    for (const Job& j : inst.jobs) hi += j.criticality == CRIT_HI;
    return plural(inst.jobs.size(), "job", "jobs") + " (" + std::to_string(hi) + " HI), " +
           plural(inst.arcs.size(), "arc", "arcs");
}

// OUT with "-k" before its extension: jobs.txt -> jobs-2.txt.
std::string numbered(const std::string& out, std::size_t k) {
    // The last dot counts as the start of an extension only inside the file name and not at its
    // beginning. So "out.d/jobs" becomes "out.d/jobs-2" and not "out-2.d/jobs", and "dir/.jobs"
    // becomes "dir/.jobs-2".
    std::size_t dot = out.rfind('.'), slash = out.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
        (slash != std::string::npos && dot == slash + 1))
        return out + "-" + std::to_string(k);
    return out.substr(0, dot) + "-" + std::to_string(k) + out.substr(dot);
}

bool isInstanceFile(const std::string& path) {
    // Judged by the name alone and case-sensitive: "a.txt" qualifies, "a.TXT" does not, and
    // neither does "a.txt/b", where the text from the last dot is ".txt/b".
    std::size_t dot = path.rfind('.');
    return dot != std::string::npos && path.substr(dot) == ".txt";
}

bool readInstance(const std::string& path, Graph::Instance& out) {
    std::string why;
    if (!FileIdentity::isRegularFile(path, why)) {
        err("cannot open instance file '" + path + "': " + why);
        return false;
    }
    JobInstance inst;
    if (!inst.read(path.c_str())) {
        // When the read fails without an errno, EIO stands in, since the text for 0 would read as
        // a success.
        err("cannot open instance file '" + path + "': " + std::strerror(errno ? errno : EIO));
        return false;
    }
    // The output parameter is set only here, so on failure it keeps what the caller put in it.
    out = Graph::fromJobInstance(inst);
    return true;
}

}  // namespace

// The returned subcommand lets main ask after the parse whether it was the one chosen. `a` must
// stay alive until runImport has used it.
CLI::App* addImportCommand(CLI::App& app, ImportArgs* a) {
    CLI::App* cmd = app.add_subcommand("import", "Read a task graph file and write it as an instance.");
    cmd->add_option("FILE", a->file, "graph file")->required();
    cmd->add_option("--out", a->out, "instance file, written whole or not at all; never the graph file read")->required();
    cmd->add_option("--dags", a->dags,
                    "several DAGs in one file: merge (one instance, DAG after DAG) or split (one instance per "
                    "DAG: OUT with -1, -2, ... before its extension)")
        ->capture_default_str()
        ->check(CLI::IsMember({"merge", "split"}));
    addMappingOptions(cmd, &a->map);
    cmd->add_option("--processors", a->map.processors,
                    "processor count of --window platform and of the feasibility line printed for each instance")
        ->capture_default_str()
        ->check(CLI::Range(1, INT_MAX));
    cmd->footer(std::string("Examples:\n"
                            "  mcgraph import robot.stg --out robot.txt --hi share:0.3 --seed 7\n"
                            "  mcgraph import montage.dax --scale 10 --hi all --hi-budget factor:1.5 --out m.txt\n"
                            "  mcgraph import system.xml --dags split --out sys.txt   (sys-1.txt, sys-2.txt, ...)\n"
                            "  mcgraph import graphs.tgff --table \"PE 1\" --window asap-alap --out g.txt\n"
                            "  mcgraph import pipeline.dot --default-cost 10 --window platform --processors 4 --out p.txt\n"
                            "  mcgraph import edges.csv --nodes nodes.csv --out e.txt\n"
                            "  mcgraph import montage.json.gz --scale 10 --out m.txt\n\n") +
                STATUS_TEXT);
    return cmd;
}

CLI::App* addExportCommand(CLI::App& app, ExportArgs* a) {
    CLI::App* cmd = app.add_subcommand("export", "Write an instance as Graphviz DOT or WfCommons JSON.");
    cmd->add_option("INSTANCE", a->instance, "instance file")->required();
    cmd->add_option("--format", a->format, "dot or wfjson")->required()->check(CLI::IsMember({"dot", "wfjson"}));
    cmd->add_option("--out", a->out, "output file, written whole or not at all; never the instance file read; - is standard output")
        ->capture_default_str();
    cmd->add_flag("--rank-asap", a->rankAsap, "dot: one rank per ASAP start time (engine time --delta, LO budgets)");
    cmd->add_option("--delta", a->delta, "engine time in the ASAP start times")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000000000));
    cmd->add_option("--name", a->name, "graph or workflow name; default: the instance file's name without folder "
                                      "and extension");
    cmd->footer(std::string("Examples:\n"
                            "  mcgraph export jobs.txt --format dot --rank-asap | dot -Tpdf -o jobs.pdf\n"
                            "  mcgraph export jobs.txt --format wfjson --out jobs.json\n\n") +
                STATUS_TEXT);
    return cmd;
}

CLI::App* addInfoCommand(CLI::App& app, InfoArgs* a) {
    CLI::App* cmd = app.add_subcommand(
        "info", "Print jobs, arcs, depth, widest level, critical path, work and the utilisation per processor "
                "count of an instance (.txt) or of a graph file as import maps it.");
    cmd->add_option("FILE", a->file, "instance file (.txt) or graph file")->required();
    // The comma delimiter turns "2,4" into two values, and the range check applies to each. All of
    // them appear in the utilisation table, but only the first is used for --window platform and
    // the feasibility line.
    cmd->add_option("--processors", a->processors, "processor counts of the utilisation table")
        ->delimiter(',')
        ->capture_default_str()
        ->check(CLI::Range(1, INT_MAX));
    addMappingOptions(cmd, &a->map);
    cmd->footer(std::string("Examples:\n"
                            "  mcgraph info jobs.txt --delta 2 --processors 2,4\n"
                            "  mcgraph info robot.stg --slack 1.5\n\n") +
                STATUS_TEXT);
    return cmd;
}

int runImport(const ImportArgs& a) {
    // Checked before the file is opened, so a bad share or factor costs no reading and its message
    // is not buried under a report.
    if (!checkModeValues(a.map)) return USAGE_OR_UNREADABLE;
    Graph::ImportOptions options = importOptions(a.map);
    // CLI11 has let only merge and split through, so anything other than split is merge.
    options.dags = a.dags == "split" ? Graph::DagMode::SPLIT : Graph::DagMode::MERGE;
    Graph::ImportResult r;
    int status = OK;
    if (!load(a.file, options, r, status)) return status;
    printf("%s\n", Graph::importSummary(a.file, r).c_str());
    // A mapping fault ends the command before any output is written, even if some instances were
    // already mapped.
    if (!reportMapping(r)) return MALFORMED;
    // One instance keeps the name given with --out, even under split; several are numbered from 1,
    // so s.txt with three instances gives s-1.txt, s-2.txt and s-3.txt.
    std::vector<std::string> outs;
    for (std::size_t g = 0; g < r.instances.size(); ++g)
        outs.push_back(r.instances.size() > 1 ? numbered(a.out, g + 1) : a.out);
    // All names are checked before the first write, so a clash on the last one does not leave the
    // others behind. The check has to wait until here because the number of instances is known
    // only after the mapping. The node table is an input too and is protected in the same way.
    for (const std::string& out : outs)
        if (isInput(out, a.file) || (!a.map.nodes.empty() && isInput(out, a.map.nodes))) return USAGE_OR_UNREADABLE;
    for (std::size_t g = 0; g < outs.size(); ++g) {
        // A failed write stops the loop; instances written before it stay on disk.
        if (!writeOutput(outs[g], r.instances[g].text())) return WRITE_FAILED;
        printf("wrote %s: %s\n", outs[g].c_str(), countText(r.instances[g]).c_str());
        printFeasibility(r.instances[g], a.map.delta, a.map.processors);
    }
    return OK;
}

CLI::App* addUnrollCommand(CLI::App& app, UnrollArgs* a) {
    CLI::App* cmd = app.add_subcommand(
        "unroll", "Unroll a periodic task set (TOML, see mcsched-taskset(5)) over its hyperperiod into one instance.");
    cmd->add_option("SET", a->set, "task-set file")->required();
    cmd->add_option("--out", a->out, "instance file, written whole or not at all; never the set file read")->required();
    cmd->add_option("--map", a->map,
                    "map file (CSV): one row per job of the instance: job,task,copy,node,release,deadline (the "
                    "copy's release and absolute deadline)");
    // The bounds are given as std::uint64_t so that Range reads the value as that type; plain
    // literals would make it an int check.
    cmd->add_option("--max-jobs", a->maxJobs, "refuse a hyperperiod holding more jobs than this")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t(1), std::uint64_t(100000000)));
    cmd->add_option("--processors", a->processors, "processors of the necessary conditions printed")
        ->capture_default_str()
        ->check(CLI::Range(1, INT_MAX));
    cmd->add_option("--delta", a->delta, "engine time of the spans and necessary conditions printed")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000000000));
    cmd->footer(std::string("Examples:\n"
                            "  mcgraph unroll brake.toml --out brake.txt --map brake-map.csv\n"
                            "  mcplan brake.txt 1 2 brake\n\n") +
                STATUS_TEXT);
    return cmd;
}

int runUnroll(const UnrollArgs& a) {
    TaskSet::Set set;
    TaskSet::Unrolled u;
    TaskSet::SetFigures figures;
    // All three steps run before anything is printed, so a set that is refused at any of them
    // leaves only the error message.
    try {
        set = TaskSet::readSetFile(a.set);
        u = TaskSet::unroll(set, a.maxJobs);
        figures = TaskSet::figures(set, a.processors, a.delta);
    } catch (const TaskSet::Error& e) {
        err(e.what());
        return MALFORMED;
    }
    printf("read %s: %s, hyperperiod %lld\n", a.set.c_str(), plural(set.tasks.size(), "task", "tasks").c_str(),
           u.hyperperiod);
    // The hyperperiod is a multiple of each period, so the division is exact: with a hyperperiod
    // of 60, a task of period 20 has 3 copies. The job and arc counts are those of one copy.
    for (const TaskSet::Task& t : set.tasks)
        printf("task '%s': %s, %s; period %lld, deadline %lld, offset %lld; %s\n", t.name.c_str(),
               plural(t.graph.jobs.size(), "job", "jobs").c_str(), plural(t.graph.arcs.size(), "arc", "arcs").c_str(),
               t.period, t.deadline, t.offset,
               plural(static_cast<std::size_t>(u.hyperperiod / t.period), "copy", "copies").c_str());
    fputs(TaskSet::figuresText(set, figures).c_str(), stdout);
    // The figures above are already printed when an output is refused here; only the files are
    // held back.
    if (isInput(a.out, a.set) || (!a.map.empty() && isInput(a.map, a.set))) return USAGE_OR_UNREADABLE;
    if (a.map == a.out) {
        err("--map and --out name the same file " + a.out);
        return USAGE_OR_UNREADABLE;
    }
    if (!writeOutput(a.out, u.instance.text())) return WRITE_FAILED;
    printf("wrote %s: %s\n", a.out.c_str(), countText(u.instance).c_str());
    // The map is optional and comes after the instance, so if writing it fails, the instance file
    // remains although the command returns WRITE_FAILED.
    if (!a.map.empty()) {
        if (!writeOutput(a.map, TaskSet::mapCsv(set, u))) return WRITE_FAILED;
        printf("wrote %s: %s\n", a.map.c_str(), plural(u.map.size(), "row", "rows").c_str());
    }
    return OK;
}

int runExport(const ExportArgs& a) {
    Graph::Instance inst;
    if (!readInstance(a.instance, inst)) return USAGE_OR_UNREADABLE;
    std::string name = a.name;
    // The folder goes first, so that a dot in a folder name cannot be taken for the extension:
    // "runs.d/robot.v2.txt" gives "robot.v2". A name whose only dot comes first, such as ".txt",
    // is kept whole.
    if (name.empty()) {
        std::size_t slash = a.instance.rfind('/');
        name = slash == std::string::npos ? a.instance : a.instance.substr(slash + 1);
        std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
    }
    std::string text;
    // --rank-asap and --delta matter for DOT only; the JSON export takes just the instance and the
    // name.
    if (a.format == "dot") {
        Graph::DotOptions o;
        o.name = name;
        o.rankAsap = a.rankAsap;
        o.delta = a.delta;
        text = Graph::toDot(inst, o);
    } else {
        text = Graph::toWfJson(inst, name);
    }
    if (isInput(a.out, a.instance)) return USAGE_OR_UNREADABLE;
    // No "wrote" line is printed as in the other commands, because with --out - the exported text
    // itself goes to standard output and is meant to be piped on.
    return writeOutput(a.out, text) ? OK : WRITE_FAILED;
}

int runInfo(const InfoArgs& args) {
    // Works on a copy because the processor count of the mapping has to be filled in from the
    // list: --processors 2,4 maps and judges feasibility for 2, and an empty list counts as 1.
    InfoArgs a = args;
    a.map.processors = a.processors.empty() ? 1 : a.processors.front();  // of --window platform
    if (!checkModeValues(a.map)) return USAGE_OR_UNREADABLE;
    Graph::Instance inst;
    // A .txt file is read as an instance unless --format is given, which forces it through the
    // graph import. For an instance file the mapping options have no effect apart from --delta,
    // which the figures below use.
    if (a.map.format.empty() && isInstanceFile(a.file)) {
        if (!readInstance(a.file, inst)) return USAGE_OR_UNREADABLE;
        printf("instance %s\n", a.file.c_str());
    } else {
        Graph::ImportResult r;
        int status = OK;
        if (!load(a.file, importOptions(a.map), r, status)) return status;
        printf("graph %s (%s), %s\n", a.file.c_str(), r.file.format.c_str(),
               plural(r.file.dags.size(), "DAG", "DAGs").c_str());
        if (!reportMapping(r)) return MALFORMED;
        // The figures describe the first instance only; this command never sets options.dags, so
        // how several DAGs are grouped follows the default of ImportOptions.
        inst = r.instances[0];
    }
    fputs(Graph::formatStats(Graph::instanceStats(inst, a.map.delta), a.map.delta, a.processors).c_str(), stdout);
    printFeasibility(inst, a.map.delta, a.map.processors);
    return OK;
}

}  // namespace Mcgraph
