#include "timetable/table_json.h"
#include "timetable/json_document.h"

#include <climits>
#include <nlohmann/json.hpp>

namespace Timetable {

namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

const char* critName(int criticality) { return criticality == CRIT_HI ? "HI" : "LO"; }

ordered_json tableToJson(const Table& table) {
    ordered_json jobs = ordered_json::array();
    for (const JobSlots& slots : table.jobs) {
        ordered_json engine = ordered_json::array();
        for (const Interval& iv : slots.engine) engine.push_back({{"start", iv.start}, {"end", iv.end}});
        ordered_json processors = ordered_json::array();
        for (const ProcessorInterval& iv : slots.processors)
            processors.push_back({{"processor", iv.processor}, {"start", iv.start}, {"end", iv.end}});
        jobs.push_back({{"id", slots.id}, {"engine", std::move(engine)}, {"processors", std::move(processors)}});
    }
    return {{"generated", table.generated}, {"jobs", std::move(jobs)}};
}

// A node of the parsed file with its JSON path, for messages.
struct Node {
    const json& value;
    std::string path;

    [[noreturn]] void fail(const std::string& what) const {
        throw FormatError((path.empty() ? std::string("/") : path) + ": " + what);
    }

    static const char* typeName(const json& v) {
        if (v.is_number_integer()) return "an integer";
        if (v.is_number()) return "a fractional number";
        return v.type_name();
    }

    Node field(const char* name) const {
        if (!value.is_object()) fail(std::string("must be an object, found ") + typeName(value));
        auto it = value.find(name);
        if (it == value.end()) fail(std::string("missing field \"") + name + "\"");
        return Node{*it, path + "/" + name};
    }

    Node item(std::size_t i) const { return Node{value[i], path + "/" + std::to_string(i)}; }

    const json& array() const {
        if (!value.is_array()) fail(std::string("must be an array, found ") + typeName(value));
        return value;
    }

    std::string string() const {
        if (!value.is_string()) fail(std::string("must be a string, found ") + typeName(value));
        return value.get<std::string>();
    }

    bool boolean() const {
        if (!value.is_boolean()) fail(std::string("must be true or false, found ") + typeName(value));
        return value.get<bool>();
    }

    // An integer in [min, INT_MAX].
    int integer(int min) const {
        if (!value.is_number_integer()) fail(std::string("must be an integer, found ") + typeName(value));
        bool tooLarge = value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                                                   : value.get<std::int64_t>() > INT_MAX;
        if (tooLarge) fail("must be at most " + std::to_string(INT_MAX) + ", found " + value.dump());
        if (value.get<std::int64_t>() < min)
            fail("must be at least " + std::to_string(min) + ", found " + value.dump());
        return value.get<int>();
    }
};

void checkInterval(const Node& n, int start, int end) {
    if (end <= start)
        n.fail("the interval must end after it starts, found start " + std::to_string(start) + " and end " +
               std::to_string(end));
}

Table tableFromJson(const Node& n) {
    Table table;
    table.generated = n.field("generated").boolean();
    Node jobs = n.field("jobs");
    const json& arr = jobs.array();
    for (std::size_t i = 0; i < arr.size(); ++i) {
        Node job = jobs.item(i);
        JobSlots slots;
        slots.id = job.field("id").integer(0);
        Node engine = job.field("engine");
        for (std::size_t k = 0; k < engine.array().size(); ++k) {
            Node iv = engine.item(k);
            Interval e{iv.field("start").integer(0), iv.field("end").integer(0)};
            checkInterval(iv, e.start, e.end);
            slots.engine.push_back(e);
        }
        Node procs = job.field("processors");
        for (std::size_t k = 0; k < procs.array().size(); ++k) {
            Node iv = procs.item(k);
            ProcessorInterval p{iv.field("processor").integer(0), iv.field("start").integer(0),
                                iv.field("end").integer(0)};
            checkInterval(iv, p.start, p.end);
            slots.processors.push_back(p);
        }
        table.jobs.push_back(std::move(slots));
    }
    if (!table.generated && !table.jobs.empty()) n.fail("a table that was not generated must hold no jobs");
    return table;
}

std::vector<int> idList(const Node& n) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < n.array().size(); ++i) ids.push_back(n.item(i).integer(0));
    return ids;
}

JobInfo jobFromJson(const Node& n) {
    JobInfo info;
    info.id = n.field("id").integer(0);
    Node crit = n.field("criticality");
    std::string c = crit.string();
    if (c != "LO" && c != "HI") crit.fail("must be \"LO\" or \"HI\", found \"" + c + "\"");
    info.criticality = c == "HI" ? CRIT_HI : CRIT_LO;
    info.arrival = n.field("arrival").integer(0);
    info.deadline = n.field("deadline").integer(0);
    info.lo_budget = n.field("lo_budget").integer(0);
    info.hi_budget = n.field("hi_budget").integer(0);
    info.predecessors = idList(n.field("predecessors"));
    info.successors = idList(n.field("successors"));
    return info;
}

}  // namespace

ordered_json toJsonDocument(const TableSet& t) {
    ordered_json jobs = ordered_json::array();
    for (const JobInfo& j : t.jobs) {
        jobs.push_back({{"id", j.id},
                        {"name", Job::nameFromId(j.id)},
                        {"criticality", critName(j.criticality)},
                        {"arrival", j.arrival},
                        {"deadline", j.deadline},
                        {"lo_budget", j.lo_budget},
                        {"hi_budget", j.hi_budget},
                        {"predecessors", j.predecessors},
                        {"successors", j.successors}});
    }
    ordered_json tables = ordered_json::object();
    for (int k = 0; k < TABLE_COUNT; ++k) tables[tableKey(TableKind(k))] = tableToJson(t.tables[k]);
    ordered_json doc = {{"format", FORMAT_NAME},
                        {"format_version", FORMAT_VERSION},
                        {"program", t.program},
                        {"version", t.version},
                        {"instance", {{"file", t.instanceFile}, {"hash", t.instanceHash}}},
                        {"delta", t.delta},
                        {"processors", t.processors},
                        {"jobs", std::move(jobs)},
                        {"tables", std::move(tables)}};
    return doc;
}

std::string toJson(const TableSet& t) { return toJsonDocument(t).dump(2) + "\n"; }

TableSet fromJson(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // A syntax error, or a number beyond the range of a double (out_of_range.406).
        // what() is "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        // or "[json.exception.out_of_range.406] number overflow parsing '1e999'".
        std::string what = e.what();
        std::size_t p = what.find("] ");
        throw FormatError(p == std::string::npos ? what : what.substr(p + 2));
    }
    Node root{doc, ""};
    TableSet t;
    Node format = root.field("format");
    if (format.string() != FORMAT_NAME)
        format.fail(std::string("must be \"") + FORMAT_NAME + "\", found \"" + format.string() + "\"");
    Node version = root.field("format_version");
    int v = version.integer(0);
    if (v != FORMAT_VERSION)
        version.fail("version " + std::to_string(v) + " is not supported (this program reads version " +
                     std::to_string(FORMAT_VERSION) + ")");
    t.program = root.field("program").string();
    t.version = root.field("version").string();
    Node instance = root.field("instance");
    t.instanceFile = instance.field("file").string();
    t.instanceHash = instance.field("hash").string();
    t.delta = root.field("delta").integer(1);
    t.processors = root.field("processors").integer(1);
    Node jobs = root.field("jobs");
    for (std::size_t i = 0; i < jobs.array().size(); ++i) t.jobs.push_back(jobFromJson(jobs.item(i)));
    Node tables = root.field("tables");
    for (int k = 0; k < TABLE_COUNT; ++k) t.tables[k] = tableFromJson(tables.field(tableKey(TableKind(k))));
    return t;
}

}  // namespace Timetable
