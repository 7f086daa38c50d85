/*
 * Turns the TOML text of an experiment into an ExperimentConfig whose grids are already expanded
 * into single points. The top-level keys are read first, in whatever order the table yields them;
 * the shapes and analyses are only remembered as nodes and handled afterwards, because they depend
 * on the finished parameter lists, instance count and graph folder. For each shape, its own lists
 * and the common ones are joined into one list of grids, sized against the instance limit, and
 * then walked combination by combination. A parameter value travels as a double throughout, even a
 * name or a graph, which is held as its position. The first problem found ends the parse with an
 * Error.
 */
#include "experiment/config.h"

#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "experiment/error.h"
#include "experiment/graph_file.h"
#include "experiment/limits.h"
#include "io/files.h"

namespace Experiment {

namespace {

// Checked access to TOML nodes, with the file name kept for messages. The methods that return
// values either return well-typed, non-empty results or do not return at all, so callers use the
// results without testing them again. The node pointers handed out point into the parsed tree and
// stay valid only as long as that table lives.
class Reader {
public:
    explicit Reader(const std::string& path) : path_(path) {}

    [[noreturn]] void fail(const toml::source_region& where, const std::string& what) const {
        throw Error(path_ + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) +
                    ": " + what);
    }
    // For problems with no node to point at, such as a key that is absent.
    [[noreturn]] void fail(const std::string& what) const { throw Error(path_ + ": " + what); }

    // The value, or the values of a non-empty list.
    std::vector<const toml::node*> items(const toml::node& node, const std::string& key) const {
        // A single value and a one-element list come out alike, so callers need one loop. Nested
        // lists are not flattened: an inner list is returned as an element and then fails the
        // caller's type check. Refusing empty lists here lets later code read an empty result as
        // "key not given".
        std::vector<const toml::node*> items;
        if (const toml::array* arr = node.as_array()) {
            if (arr->empty()) fail(node.source(), "'" + key + "' must not be an empty list");
            for (const toml::node& e : *arr) items.push_back(&e);
        } else {
            items.push_back(&node);
        }
        return items;
    }

    // A number or a non-empty list of numbers; integers only when `integer`.
    // Each value must pass `range` (an empty text) or is reported with its text.
    std::vector<double> numbers(const toml::node& node, const std::string& key, bool integer,
                                const std::function<std::string(double)>& range) const {
        std::vector<double> values;
        for (const toml::node* e : items(node, key)) {
            double v;
            // An integer literal is accepted for a real parameter too, so 2 and 2.0 both work for
            // hi_factor. The reverse does not hold: with `integer` set, 1000.0 is refused even
            // though its value is whole.
            if (const auto* i = e->as_integer()) {
                v = static_cast<double>(i->get());
            } else if (const auto* f = e->as_floating_point()) {
                if (integer) fail(e->source(), "'" + key + "' must be an integer");
                v = f->get();
            } else {
                fail(e->source(), "'" + key + "' must be " + (integer ? "an integer" : "a number") +
                                      " or a list of them");
            }
            std::string why = range(v);
            if (!why.empty()) fail(e->source(), "'" + key + "' " + why);
            values.push_back(v);
        }
        return values;
    }

    // A name or a non-empty list of names out of `names`, as their positions.
    std::vector<double> names(const toml::node& node, const std::string& key,
                              const std::vector<std::string>& names) const {
        std::vector<double> values;
        for (const toml::node* e : items(node, key)) {
            const auto* text = e->as_string();
            // A node that is not a string takes the same path as an unknown name, so both get the
            // message that lists the known names.
            auto at = text ? std::find(names.begin(), names.end(), text->get()) : names.end();
            if (at == names.end()) {
                std::string known;
                for (const std::string& n : names) known += (known.empty() ? "\"" : ", \"") + n + "\"";
                fail(e->source(), "'" + key + "' must be one of " + known + " or a list of them");
            }
            // Positions let a named parameter share the numeric grid code. The order of `names`
            // therefore carries meaning: whoever turns the double back into a name must use the
            // same order.
            values.push_back(static_cast<double>(at - names.begin()));
        }
        return values;
    }

    // A non-empty string or a non-empty list of them, with their nodes.
    std::vector<std::string> strings(const toml::node& node, const std::string& key,
                                     std::vector<const toml::node*>* nodes) const {
        *nodes = items(node, key);
        std::vector<std::string> values;
        for (const toml::node* e : *nodes) {
            const auto* text = e->as_string();
            // Refusing empty strings is a precondition for the graph code in parseConfig, which
            // looks at the first character of each name.
            if (text == nullptr || text->get().empty())
                fail(e->source(), "'" + key + "' must be a file name or a list of them");
            values.push_back(text->get());
        }
        return values;
    }

    // An integer or a non-empty list of integers, with their nodes.
    std::vector<long long> integers(const toml::node& node, const std::string& key,
                                    std::vector<const toml::node*>* nodes) const {
        *nodes = items(node, key);
        std::vector<long long> values;
        for (const toml::node* e : *nodes) {
            const auto* i = e->as_integer();
            if (i == nullptr) fail(e->source(), "'" + key + "' must be an integer or a list of them");
            // Values stay 64-bit here and are narrowed by the caller after its own range rules
            // have run, so an oversized literal is reported rather than wrapped.
            values.push_back(i->get());
        }
        return values;
    }

    int integer(const toml::node& node, const std::string& key, long long min, long long max) const {
        const auto* i = node.as_integer();
        if (i == nullptr) fail(node.source(), "'" + key + "' must be an integer");
        // The range is tested on the 64-bit value before the cast, so the bounds passed in must
        // themselves fit an int.
        if (i->get() < min || i->get() > max)
            fail(node.source(), "'" + key + "' must lie in [" + std::to_string(min) + ", " + std::to_string(max) + "]");
        return static_cast<int>(i->get());
    }

private:
    std::string path_;
};

// Builds the range check that Reader::numbers expects: an empty text accepts the value, other text
// is the reason for refusal. With openLow the lower bound itself is refused, so between(0, 1,
// true) takes 1 but not 0. The bounds are captured by value because the returned function outlives
// this call.
std::function<std::string(double)> between(double lo, double hi, bool openLow = false) {
    return [=](double v) -> std::string {
        // Written as a test for acceptance, so the TOML value nan, for which each comparison is
        // false, falls through to the message instead of passing.
        if ((openLow ? v > lo : v >= lo) && v <= hi) return "";
        std::ostringstream os;
        // The default of 6 digits would print the horizon limit 100000000 as 1e+08; with 12 it
        // appears in full.
        os << std::setprecision(12) << "must lie in " << (openLow ? "(" : "[") << lo << ", " << hi << "], got " << v;
        return os.str();
    };
}

// A program path of a command: one with '/' that is relative is taken from
// the config's folder (made absolute, so the run finds it from anywhere);
// a bare name stays for a search in PATH when the command runs.
std::string programPath(const std::string& program, const std::string& configPath) {
    // The first test also covers an empty program, so program[0] is read only when there is a
    // character to read.
    if (program.find('/') == std::string::npos || program[0] == '/') return program;
    std::string folder = IO::folderOf(configPath);
    if (folder[0] != '/') {
        char cwd[4096];
        // A config in /work/exp that names ./bin/tool gives /work/exp/bin/tool. If the config was
        // itself named by a relative path, its folder is first put behind the current directory;
        // "." stands for the current directory alone.
        if (getcwd(cwd, sizeof cwd) != nullptr) folder = folder == "." ? cwd : IO::joinPath(cwd, folder);
    }
    return IO::joinPath(folder, program.compare(0, 2, "./") == 0 ? program.substr(2) : program);
}

// The `analyses` list and the [[analysis]] tables.
std::vector<AnalysisEntry> readAnalyses(const Reader& r, const toml::node* list, const toml::node* tables,
                                       const std::string& configPath) {
    // The two vectors run in parallel: externalNodes[i] is the table that defined external[i],
    // kept so that later messages can name its position. Definitions are collected first because
    // the list below refers to them by name.
    std::vector<AnalysisEntry> external;
    std::vector<const toml::node*> externalNodes;
    if (tables != nullptr) {
        const toml::array* arr = tables->as_array();
        if (arr == nullptr || arr->empty() || !arr->is_homogeneous(toml::node_type::table))
            r.fail(tables->source(), "'analysis' must be one or more [[analysis]] tables");
        for (const toml::node& tn : *arr) {
            AnalysisEntry listed;
            const toml::node* command = nullptr;
            for (const auto& kv : *tn.as_table()) {
                const std::string key(kv.first.str());
                if (key == "name") {
                    const auto* text = kv.second.as_string();
                    if (text == nullptr) r.fail(kv.second.source(), "'name' must be a string");
                    listed.name = text->get();
                    std::string why = analysisNameProblem(listed.name);
                    if (!why.empty()) r.fail(kv.second.source(), "analysis name '" + listed.name + "' " + why);
                    // Keeping library names out of the tables means a name in 'analyses' has one
                    // meaning, whichever of the two sources is searched first.
                    if (findLibraryAnalysis(listed.name) != nullptr)
                        r.fail(kv.second.source(), "'" + listed.name +
                                                       "' is an analysis of the library; an external analysis "
                                                       "needs another name");
                } else if (key == "command") {
                    command = &kv.second;
                    const toml::array* args = command->as_array();
                    if (args == nullptr || args->empty())
                        r.fail(command->source(), "'command' must be a non-empty array of strings (the program, "
                                                  "then its arguments)");
                    for (const toml::node& a : *args) {
                        const auto* text = a.as_string();
                        // Program arguments are passed on as C strings, which end at the first
                        // NUL, so a longer string would be cut short without notice.
                        if (text == nullptr || text->get().empty() || text->get().find('\0') != std::string::npos)
                            r.fail(a.source(), "each argument of 'command' must be a non-empty string without NUL");
                        listed.command.push_back(text->get());
                    }
                    // Only the program is resolved against the config's folder. Arguments keep
                    // their text, so a relative path among them is not rewritten here.
                    listed.command[0] = programPath(listed.command[0], configPath);
                } else {
                    r.fail(kv.first.source(), "unknown key '" + key + "' in [[analysis]] (name, command)");
                }
            }
            if (listed.name.empty()) r.fail(tn.source(), "[[analysis]] needs 'name'");
            // The pointer, not the vector, tells whether the key was present. A present command
            // has at least one element by this point.
            if (command == nullptr) r.fail(tn.source(), "[[analysis]] needs 'command'");
            for (const AnalysisEntry& other : external)
                if (other.name == listed.name) r.fail(tn.source(), "analysis '" + listed.name + "' is defined twice");
            external.push_back(listed);
            externalNodes.push_back(&tn);
        }
    }
    // Without a list the default applies, and the default cannot refer to an [[analysis]] table. A
    // table that nobody lists is therefore an error rather than being silently ignored.
    if (list == nullptr) {
        if (!external.empty())
            r.fail(externalNodes[0]->source(), "analysis '" + external[0].name + "' is not listed in 'analyses'");
        return defaultAnalyses();
    }
    const toml::array* names = list->as_array();
    if (names == nullptr || names->empty())
        r.fail(list->source(), "'analyses' must be a non-empty list of analysis names");
    if (names->size() > MAX_ANALYSES)
        r.fail(list->source(), "'analyses' lists more than " + std::to_string(MAX_ANALYSES) + " analyses");
    // The result follows the order of the list, not the order in which the tables define the
    // analyses.
    std::vector<AnalysisEntry> chosen;
    for (const toml::node& n : *names) {
        const auto* text = n.as_string();
        if (text == nullptr) r.fail(n.source(), "'analyses' must be a list of analysis names");
        const std::string name = text->get();
        for (const AnalysisEntry& other : chosen)
            if (other.name == name) r.fail(n.source(), "analysis '" + name + "' is listed twice");
        auto ext = std::find_if(external.begin(), external.end(), [&](const AnalysisEntry& a) { return a.name == name; });
        if (ext != external.end()) {
            chosen.push_back(*ext);
        } else if (findLibraryAnalysis(name) != nullptr) {
            chosen.push_back(AnalysisEntry{name, {}});
        } else {
            r.fail(n.source(), "unknown analysis '" + name + "' (the library's: " + libraryAnalysisNames() +
                                   "; or define it in an [[analysis]] table)");
        }
    }
    // The check in the other direction: the loop above proves that listed names exist, this one
    // that defined analyses are used. A typing slip in either place thus gets reported.
    for (size_t i = 0; i < external.size(); ++i)
        if (std::none_of(chosen.begin(), chosen.end(), [&](const AnalysisEntry& a) { return a.name == external[i].name; }))
            r.fail(externalNodes[i]->source(), "analysis '" + external[i].name + "' is not listed in 'analyses'");
    return chosen;
}

// Calls f with each combination of one value per list, the last list varying fastest.
void forEachCombination(const std::vector<std::vector<double>>& lists,
                        const std::function<void(const std::vector<double>&)>& f) {
    // Works like an odometer, with `at` holding the current position in each list. The lists {1,
    // 2} and {5, 6, 7} give (1,5), (1,6), (1,7), (2,5), (2,6), (2,7). Each list must have an
    // element, since its first one is read before any length is tested. With no lists at all, f
    // runs once with an empty vector.
    std::vector<std::size_t> at(lists.size(), 0);
    std::vector<double> values(lists.size());
    while (true) {
        for (std::size_t i = 0; i < lists.size(); ++i) values[i] = lists[i][at[i]];
        f(values);
        // Advances the last position and, when it runs off its list, resets it to 0 and carries
        // into the one before. After (1,7) the last wheel returns to 5 and the first moves to 2. A
        // carry out of the first list leaves k at 0, which ends the walk.
        std::size_t k = lists.size();
        while (k > 0 && ++at[k - 1] == lists[k - 1].size()) at[--k] = 0;
        if (k == 0) return;
    }
}

}  // namespace

ExperimentConfig parseConfig(const std::string& text, const std::string& path, const std::string& graphFolder) {
    Reader r(path);
    toml::table root;
    try {
        // The table owns the nodes that the pointers below refer to, so it has to live until the
        // end of the function.
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        r.fail(e.source(), std::string(e.description()));
    }

    ExperimentConfig cfg;
    cfg.source = text;
    {
        std::error_code ec;
        // The error_code form does not throw when the path cannot be made absolute; the folder is
        // then kept as it was given.
        std::filesystem::path folder = std::filesystem::absolute(graphFolder.empty() ? IO::folderOf(path) : graphFolder, ec);
        cfg.graph_folder = ec ? (graphFolder.empty() ? IO::folderOf(path) : graphFolder) : folder.lexically_normal().string();
        // Normalising a path such as /work/exp/. leaves a trailing slash, which is dropped here so
        // that one folder has one spelling. The size test keeps the root folder "/" intact.
        if (cfg.graph_folder.size() > 1 && cfg.graph_folder.back() == '/') cfg.graph_folder.pop_back();
    }
    // The generation parameters common to all shapes, in expansion order; a
    // parameter of `names` takes those names, held as their positions.
    struct Common {
        const char* name;
        std::function<std::string(double)> range;
        // Starts as the default and is replaced as a whole when the key is given. An empty list
        // means there is no default, as for utilisation.
        std::vector<double> values;
        std::vector<std::string> names;
    };
    std::vector<std::string> splitNames;
    // This order fixes the positions: 0 is UUNIFAST and 1 is RANDFIXEDSUM. The conversion back to
    // a BudgetSplit when a point is filled in relies on it, as does the default of 0.
    for (BudgetSplit b : {BudgetSplit::UUNIFAST, BudgetSplit::RANDFIXEDSUM}) splitNames.push_back(budgetSplitName(b));
    // hi_utilisation 0 stands for "not given": hi_factor then sets the HI budgets.
    enum { UTILISATION, HI_SHARE, HI_FACTOR, SLACK, HORIZON, MAX_JOB_UTILISATION, HI_UTILISATION, BUDGET_SPLIT };
    // The entries must stand in the order of the enum above, because points pick their values by
    // those indices. A new parameter needs a place in both, and a line where the points are filled
    // in. The range of hi_utilisation excludes 0, so a config cannot write the value that stands
    // for "not given".
    std::vector<Common> common = {
        {"utilisation", between(0, 10000, true), {}, {}},
        {"hi_share", between(0, 1), {0.5}, {}},
        {"hi_factor", between(1, 1000), {2}, {}},
        {"slack", between(0, 1), {0.5}, {}},
        {"horizon", between(1, 100000000), {1000}, {}},
        {"max_job_utilisation", between(0, 1, true), {1}, {}},
        {"hi_utilisation", between(0, 10000, true), {0}, {}},
        {"budget_split", nullptr, {0}, splitNames},
    };
    auto readCommon = [&](const Common& c, const toml::node& v, const std::string& key) {
        // Parameters with names never reach the range check, which is why budget_split can leave
        // its range null.
        if (!c.names.empty()) return r.names(v, key, c.names);
        return r.numbers(v, key, key == "horizon", c.range);
    };
    // hi_factor and hi_utilisation both set the HI budgets: one of them per table.
    auto oneHiRule = [&](const toml::table& t) {
        if (t.contains("hi_factor") && t.contains("hi_utilisation"))
            r.fail(t.get("hi_utilisation")->source(), "give 'hi_factor' or 'hi_utilisation', not both");
    };
    oneHiRule(root);
    const toml::array* shapes = nullptr;
    const toml::node* analysesList = nullptr;
    const toml::node* analysisTables = nullptr;
    std::vector<long long> runLists[2];                // processors, deltas
    std::vector<const toml::node*> runListNodes[2];
    const char* const RUN_LIST_KEYS[2] = {"processors", "deltas"};
    for (const auto& kv : root) {
        const std::string key(kv.first.str());
        const toml::node& v = kv.second;
        auto c = std::find_if(common.begin(), common.end(), [&](const Common& c) { return key == c.name; });
        if (c != common.end()) {
            c->values = readCommon(*c, v, key);
        } else if (key == "seed") {
            const auto* i = v.as_integer();
            if (i == nullptr || i->get() < 0) r.fail(v.source(), "'seed' must be a non-negative integer");
            // TOML integers are signed, so the sign is checked before the cast; a negative seed
            // would otherwise turn into a huge one.
            cfg.seed = static_cast<std::uint64_t>(i->get());
        } else if (key == "instances") {
            cfg.instances = r.integer(v, key, 1, 1000000);
        } else if (key == "max_tries") {
            cfg.max_tries = r.integer(v, key, 1, 1000000);
        } else if (key == RUN_LIST_KEYS[0] || key == RUN_LIST_KEYS[1]) {
            int k = key == RUN_LIST_KEYS[0] ? 0 : 1;
            // The nodes are kept beside the values so that a rule broken by one element can be
            // reported at that element's own position.
            runLists[k] = r.integers(v, key, &runListNodes[k]);
        } else if (key == "analyses") {
            analysesList = &v;
        } else if (key == "analysis") {
            analysisTables = &v;
        } else if (key == "shape") {
            shapes = v.as_array();
            if (shapes == nullptr || shapes->empty() || !shapes->is_homogeneous(toml::node_type::table))
                r.fail(v.source(), "'shape' must be one or more [[shape]] tables");
        } else {
            r.fail(kv.first.source(), "unknown key '" + key + "'");
        }
    }
    // Empty lists were already refused while reading, so no nodes means that the key is absent.
    for (int k = 0; k < 2; ++k)
        if (runListNodes[k].empty()) r.fail(std::string("missing key '") + RUN_LIST_KEYS[k] + "'");
    // The rules the manifest reader applies to these lists too (limits.h).
    if (RunListProblem problem = runListProblem(runLists[0], runLists[1])) {
        int k = problem.in_deltas ? 1 : 0;
        r.fail(runListNodes[k][problem.index]->source(), std::string("'") + RUN_LIST_KEYS[k] + "' " + problem.what);
    }
    for (long long m : runLists[0]) cfg.processors.push_back(static_cast<int>(m));
    for (long long d : runLists[1]) cfg.deltas.push_back(static_cast<int>(d));
    if (shapes == nullptr) r.fail("missing [[shape]] table");
    cfg.analyses = readAnalyses(r, analysesList, analysisTables, path);

    // Shared by the shapes: a graph that several of them name is read from disk once, and their
    // points hold the same object.
    std::map<std::string, std::shared_ptr<const FileGraph>> loadedGraphs;  // by the path read
    std::set<std::string> keys_;                                            // pointKey of every point so far
    // Instances of all shapes so far, at most MAX_INSTANCES + 1.
    unsigned long long total = 0;
    // Counts are capped at one above the limit, which is enough to tell "too many" from "just
    // fits" without the risk of overflow.
    const unsigned long long tooMany = MAX_INSTANCES + 1;
    for (const toml::node& sn : *shapes) {
        const toml::table& st = *sn.as_table();
        const toml::node* kindNode = st.get("kind");
        if (kindNode == nullptr) r.fail(sn.source(), "[[shape]] needs 'kind'");
        ShapeKind kind;
        const auto* kindText = kindNode->as_string();
        if (kindText == nullptr || !shapeFromName(kindText->get(), &kind)) {
            std::string names;
            for (ShapeKind k : allShapeKinds()) names += (names.empty() ? "\"" : ", \"") + shapeName(k) + "\"";
            r.fail(kindNode->source(), "'kind' must be one of " + names + ", \"file\"");
        }
        oneHiRule(st);
        const std::vector<ShapeParam>& keys = shapeParams(kind);
        // One list per shape key, in the order of shapeParams. A list still empty after the keys
        // are read marks a missing key.
        std::vector<std::vector<double>> lists(keys.size());
        std::vector<std::vector<double>> commonLists;
        // A copy for each shape, so that what one shape overrides does not leak into the next.
        for (const Common& c : common) commonLists.push_back(c.values);
        // A shape's own hi_factor or hi_utilisation replaces both top-level ones.
        if (st.contains("hi_factor") || st.contains("hi_utilisation")) {
            // Both go back to their defaults before the shape's own key is read. Otherwise a
            // top-level hi_factor of [2, 3] would still double the grid of a shape that sets
            // hi_utilisation, and a top-level hi_utilisation would stay in force beside a shape's
            // hi_factor.
            commonLists[HI_FACTOR] = {2};
            commonLists[HI_UTILISATION] = {0};
        }
        // The graphs of a file shape: each read once, a grid of their positions.
        std::vector<std::shared_ptr<const FileGraph>> graphs;
        std::vector<double> graphList;
        for (const auto& kv : st) {
            const std::string key(kv.first.str());
            if (key == "kind") continue;
            auto c = std::find_if(common.begin(), common.end(), [&](const Common& c) { return key == c.name; });
            if (c != common.end()) {  // this shape's own grid of a common parameter
                commonLists[c - common.begin()] = readCommon(*c, kv.second, key);
                continue;
            }
            if (kind == ShapeKind::FILE && key == "graphs") {
                std::vector<const toml::node*> nodes;
                std::vector<std::string> names = r.strings(kv.second, key, &nodes);
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const std::string& name = names[i];
                    // The normalised path is the cache key, so "a/../g.txt" and "g.txt" meet in
                    // one entry. This compares text only; symbolic links are not resolved.
                    const std::string file =
                        std::filesystem::path(name[0] == '/' ? name : IO::joinPath(cfg.graph_folder, name))
                            .lexically_normal()
                            .string();
                    auto known = loadedGraphs.find(file);
                    if (known == loadedGraphs.end()) {
                        try {
                            known = loadedGraphs.emplace(file, readGraphFile(name, file)).first;
                        } catch (const Error& e) {
                            // Adds the position in the config to the reader's own message, so the
                            // user sees both where the graph is named and what is wrong in it.
                            r.fail(nodes[i]->source(), "graph '" + name + "': " + e.what());
                        }
                    }
                    if (known->second->name != name)  // one file under two names would be one graph with two seeds
                        r.fail(nodes[i]->source(), "graph '" + name + "' is the file '" + known->second->name +
                                                       "' again; name each file once");
                    // The position is taken before the push, so it is the index the graph is about
                    // to get.
                    graphList.push_back(static_cast<double>(graphs.size()));
                    graphs.push_back(known->second);
                }
                continue;
            }
            const ShapeParam* k = findShapeParam(kind, key);
            if (k == nullptr)
                r.fail(kv.first.source(), "key '" + key + "' does not apply to shape '" + shapeName(kind) + "'");
            // The subtraction gives the key's index only while findShapeParam returns an element
            // of the same vector that shapeParams returned. Parameters with `whole` set accept
            // integers only.
            lists[k - keys.data()] = r.numbers(kv.second, key, k->whole != nullptr, between(k->lo, k->hi));
        }
        // Checked per shape and not at the top, because a shape may supply its own utilisation.
        if (commonLists[0].empty())
            r.fail(sn.source(), "missing key 'utilisation' (at the top or in this [[shape]])");
        if (kind == ShapeKind::FILE && graphList.empty()) r.fail(sn.source(), "shape 'file' needs 'graphs'");
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (lists[i].empty())
                r.fail(sn.source(), "shape '" + shapeName(kind) + "' needs '" + keys[i].name + "'");
        // Fixes the layout of a combination: the graph position if there is one, the shape's keys,
        // then the common parameters in enum order. For layered with its three keys, v[0] to v[2]
        // are the shape's and v[3] is the utilisation. With the graph list in front, the graph
        // changes slowest.
        lists.insert(lists.end(), commonLists.begin(), commonLists.end());
        if (kind == ShapeKind::FILE) lists.insert(lists.begin(), graphList);
        const std::size_t first = kind == ShapeKind::FILE ? 1 : 0;  // where the shape's own values start

        // The size of the grid from the lengths of its lists, before any
        // point is made.
        unsigned long long points = 1;
        for (const std::vector<double>& list : lists) points = cappedProduct(points, list.size(), tooMany);
        // Both terms are capped, so the sum cannot wrap. A shape of 12 points with 10 instances
        // each adds 120 to the total, which runs on across shapes.
        total = std::min(tooMany, total + cappedProduct(points, static_cast<unsigned long long>(cfg.instances), tooMany));
        if (total > static_cast<unsigned long long>(MAX_INSTANCES))
            r.fail(sn.source(), "the grid asks for more than " + std::to_string(MAX_INSTANCES) + " instances (" +
                                    (points == tooMany ? "more than " + std::to_string(MAX_INSTANCES)
                                                       : std::to_string(points)) +
                                    " points in this [[shape]] x " + std::to_string(cfg.instances) + " per point)");
        forEachCombination(lists, [&](const std::vector<double>& v) {
            PointParams p;
            p.shape.kind = kind;
            if (kind == ShapeKind::FILE) p.shape.file = graphs[static_cast<std::size_t>(v[0])];
            for (std::size_t i = 0; i < keys.size(); ++i) keys[i].set(p.shape, v[first + i]);
            std::size_t j = first + keys.size();
            p.utilisation = v[j + UTILISATION];
            p.hi_share = v[j + HI_SHARE];
            p.hi_factor = v[j + HI_FACTOR];
            p.slack = v[j + SLACK];
            // The list was read as integers of at most 100000000, so the cast loses nothing.
            p.horizon = static_cast<int>(v[j + HORIZON]);
            p.max_job_utilisation = v[j + MAX_JOB_UTILISATION];
            p.hi_utilisation = v[j + HI_UTILISATION];
            p.budget_split = v[j + BUDGET_SPLIT] == 0 ? BudgetSplit::UUNIFAST : BudgetSplit::RANDFIXEDSUM;
            // The range checks saw one parameter at a time; this one sees the whole combination.
            // The message points at the [[shape]] table, since no single key is to blame.
            std::string why = pointProblem(p);
            if (!why.empty()) r.fail(sn.source(), "shape '" + shapeName(kind) + "': " + why);
            // Seeds follow from the point's values: a repeated point would
            // repeat its instances.
            if (!keys_.insert(pointKey(p)).second)
                r.fail(sn.source(), "shape '" + shapeName(kind) + "': the point (" + pointDescription(p) +
                                        ") is listed twice; its instances would be the same");
            cfg.points.push_back(p);
        });
    }
    return cfg;
}

// The path serves three purposes: the file to read, the name in messages, and the base for
// relative programs and, unless graphFolder is given, for graph files.
ExperimentConfig readConfig(const std::string& path, const std::string& graphFolder) {
    return parseConfig(IO::readFile(path), path, graphFolder);
}

}  // namespace Experiment
