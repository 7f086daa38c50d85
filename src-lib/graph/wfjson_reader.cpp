// WfCommons workflow instances (JSON), both shapes: schema 1.5 with the
// structure and the runtimes in two objects of the workflow (readers.h,
// joined by task id), and the older one with everything
// in workflow.tasks (arcs by task name). Older schemas are read with a note:
// 1.4 keeps `runtimeInSeconds` in workflow.tasks, 0.x calls the list
// workflow.jobs. Places are JSON paths.
#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "json_text.h"
#include "readers.h"

namespace Graph {

namespace {

using nlohmann::json;

const char* typeName(const json& v) { return v.type_name(); }

const json& member(const std::string& file, const json& obj, const std::string& path, const char* key,
                   json::value_t type) {
    auto it = obj.find(key);
    std::string p = path + "/" + key;
    if (it == obj.end()) fail(file, p, "missing");
    bool ok = it->type() == type ||
              (type == json::value_t::number_float && it->is_number());
    if (!ok) {
        const char* want = type == json::value_t::array    ? "an array"
                           : type == json::value_t::object ? "an object"
                           : type == json::value_t::string ? "a string"
                                                           : "a number";
        fail(file, p, std::string("must be ") + want + ", found " + typeName(*it));
    }
    return *it;
}

// Scalar members as attributes, numbers written as in the file's value.
void scalars(const json& obj, Task& t) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it->is_string()) t.set(it.key(), it->get<std::string>());
        else if (it->is_number() || it->is_boolean()) t.set(it.key(), it->dump());
    }
}

// A number member given as text ("3") is refused, not read as the number.
void requireNumbers(const std::string& file, const json& obj, const std::string& path,
                    const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        auto it = obj.find(name);
        if (it != obj.end() && it->is_string()) fail(file, path + "/" + name, "must be a number, found string");
    }
}

}  // namespace

namespace {

// A pass over the text that refuses a key given twice in one object and
// nesting deeper than any graph needs, building nothing. (The library's
// parser with a callback would check as it builds, but it rescans an array
// at the end of each object in it: quadratic in the tasks of a workflow.)
class KeyCheck : public nlohmann::json_sax<json> {
public:
    KeyCheck(const std::string& file) : mFile(file) {}
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        deeper();
        mKeys.emplace_back();
        return true;
    }
    bool key(string_t& k) override {
        if (!mKeys.back().insert(k).second) fail(mFile, "", "JSON: duplicate key '" + k + "'");
        return true;
    }
    bool end_object() override {
        mKeys.pop_back();
        --mDepth;
        return true;
    }
    bool start_array(std::size_t) override {
        deeper();
        return true;
    }
    bool end_array() override {
        --mDepth;
        return true;
    }
    // A syntax error is reported by the parse that follows, in the library's words.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static const int MAX_DEPTH = 64;
    void deeper() {
        if (++mDepth > MAX_DEPTH) fail(mFile, "", "JSON: nested more than " + std::to_string(MAX_DEPTH) + " deep");
    }
    const std::string& mFile;
    int mDepth = 0;
    std::vector<std::unordered_set<std::string>> mKeys;
};

}  // namespace

json parseJsonText(const std::string& content, const std::string& file) {
    // The JSON library takes a NUL byte for the end of the text: one in the
    // file is refused, so nothing after it is silently dropped.
    std::size_t nul = content.find('\0');
    if (nul != std::string::npos)
        fail(file, "", "JSON: a NUL byte at byte " + std::to_string(nul + 1) + " (a text file holds none)");
    // A key given twice in one object is refused, not taken last-wins; so is
    // nesting deeper than any workflow needs.
    KeyCheck check(file);
    json::sax_parse(content, &check);
    try {
        return json::parse(content);
    } catch (const json::exception& e) {  // a syntax error, or a number beyond a double (out_of_range)
        std::string what = e.what();
        std::size_t end = what.find("] ");
        fail(file, "", "JSON " + (end == std::string::npos ? what : what.substr(end + 2)));
    }
}

GraphFile readWfJson(const std::string& content, const std::string& file, const ReadOptions&) {
    json doc = parseJsonText(content, file);
    if (!doc.is_object()) fail(file, "/", std::string("must be an object, found ") + typeName(doc));
    GraphFile out;
    out.file = file;
    out.format = "wfjson";
    out.hiCostAttribute = "wcet_hi";
    out.criticalityAttribute = "criticality";
    out.deadlineAttribute = "deadline";
    TaskGraph dag;
    if (doc.contains("name") && doc["name"].is_string()) dag.name = doc["name"].get<std::string>();
    const json& wf = member(file, doc, "", "workflow", json::value_t::object);
    std::unordered_map<std::string, int> ids;
    std::unordered_map<std::string, int> aliases;  // old shape: the other of name and id, for arcs by it
    const json* tasks;
    std::string tasksPath;
    bool newShape = wf.contains(WF_STRUCTURE_KEY);
    if (newShape) {
        const std::string structurePath = std::string("/workflow/") + WF_STRUCTURE_KEY;
        const json& structure = member(file, wf, "/workflow", WF_STRUCTURE_KEY, json::value_t::object);
        tasks = &member(file, structure, structurePath, "tasks", json::value_t::array);
        tasksPath = structurePath + "/tasks";
        out.costAttribute = "runtimeInSeconds";
    } else if (!wf.contains("tasks") && wf.contains("jobs")) {
        tasks = &member(file, wf, "/workflow", "jobs", json::value_t::array);
        tasksPath = "/workflow/jobs";
        out.costAttribute = "runtime";
        out.notes.push_back(placed(file, tasksPath, "an older schema (0.x): the task list is workflow.jobs"));
    } else {
        tasks = &member(file, wf, "/workflow", "tasks", json::value_t::array);
        tasksPath = "/workflow/tasks";
        out.costAttribute = "runtime";
    }
    if (!newShape) {
        // Schema 1.4 names the runtime as 1.5 does, in the one task list.
        bool runtime = false, inSeconds = false;
        for (const json& t : *tasks)
            if (t.is_object()) {
                runtime = runtime || t.contains("runtime");
                inSeconds = inSeconds || t.contains("runtimeInSeconds");
            }
        if (inSeconds && !runtime) {
            out.costAttribute = "runtimeInSeconds";
            out.notes.push_back(placed(file, tasksPath, "schema 1.4: the runtimes are runtimeInSeconds in the task list"));
        }
    }
    // The old shape names tasks (and arcs) by `name`; a task without one by its `id`.
    const char* key = newShape ? "id" : "name";
    const std::vector<std::string> numeric = {out.costAttribute, out.hiCostAttribute, out.deadlineAttribute, "arrival"};
    // Paths are spelled out only for a message.
    auto taskPath = [&](std::size_t i) { return tasksPath + "/" + std::to_string(i); };
    dag.tasks.reserve(tasks->size());
    ids.reserve(tasks->size() * 2);
    for (std::size_t i = 0; i < tasks->size(); ++i) {
        const json& t = (*tasks)[i];
        if (!t.is_object()) fail(file, taskPath(i), std::string("must be an object, found ") + typeName(t));
        auto idField = t.find(key);
        if (!newShape && idField == t.end()) idField = t.find("id");
        if (idField == t.end() || !idField->is_string())
            member(file, t, taskPath(i), key, json::value_t::string);  // reports it
        const std::string& id = idField->get_ref<const std::string&>();
        if (!ids.emplace(id, static_cast<int>(i)).second)
            fail(file, taskPath(i) + "/" + key, "duplicate id '" + id + "'");
        requireNumbers(file, t, taskPath(i), numeric);
        dag.tasks.emplace_back();
        Task& task = dag.tasks.back();
        task.id = id;
        scalars(t, task);
        if (!newShape) {
            auto other = t.find(idField.key() == "id" ? "name" : "id");
            if (other != t.end() && other->is_string() && other->get_ref<const std::string&>() != id)
                aliases.emplace(other->get<std::string>(), static_cast<int>(i));
        }
    }
    for (std::size_t i = 0; i < tasks->size(); ++i) {
        const json& t = (*tasks)[i];
        for (const char* direction : {"parents", "children"}) {
            auto list = t.find(direction);
            if (list == t.end()) continue;
            if (!list->is_array())
                fail(file, taskPath(i) + "/" + direction, std::string("must be an array, found ") + typeName(*list));
            for (std::size_t k = 0; k < list->size(); ++k) {
                const json& ref = (*list)[k];
                auto refPath = [&] { return taskPath(i) + "/" + direction + "/" + std::to_string(k); };
                if (!ref.is_string()) fail(file, refPath(), std::string("must be a string, found ") + typeName(ref));
                const std::string& name = ref.get_ref<const std::string&>();
                auto found = ids.find(name);
                int other = -1;
                if (found != ids.end()) other = found->second;
                else if ((found = aliases.find(name)) != aliases.end()) other = found->second;
                if (other < 0) fail(file, refPath(), "unknown task '" + name + "'");
                int self = static_cast<int>(i);
                dag.arcs.push_back(direction[0] == 'p' ? std::make_pair(other, self) : std::make_pair(self, other));
            }
        }
    }
    // Tasks without a place of their own are named by their entry in the task structure.
    std::vector<char> placed(dag.tasks.size(), 0);
    if (newShape && wf.contains(WF_EXECUTION_KEY)) {
        const json& exec = member(file, wf, "/workflow", WF_EXECUTION_KEY, json::value_t::object);
        if (exec.contains("tasks")) {
            const std::string execPath = std::string("/workflow/") + WF_EXECUTION_KEY;
            const json& et = member(file, exec, execPath, "tasks", json::value_t::array);
            std::vector<char> seen(dag.tasks.size(), 0);
            for (std::size_t i = 0; i < et.size(); ++i) {
                std::string path = execPath + "/tasks/" + std::to_string(i);
                if (!et[i].is_object()) fail(file, path, std::string("must be an object, found ") + typeName(et[i]));
                const std::string& id = member(file, et[i], path, "id", json::value_t::string).get_ref<const std::string&>();
                auto it = ids.find(id);
                if (it == ids.end()) fail(file, path + "/id", "unknown task '" + id + "'");
                if (seen[it->second]++) fail(file, path + "/id", "duplicate id '" + id + "'");
                requireNumbers(file, et[i], path, numeric);
                Task& task = dag.tasks[it->second];
                for (auto m = et[i].begin(); m != et[i].end(); ++m)
                    if (m.key() != "id" && (m->is_string() || m->is_number() || m->is_boolean()))
                        task.set(m.key(), m->is_string() ? m->get<std::string>() : m->dump());
                // Messages about the runtime point at the execution entry.
                if (et[i].contains("runtimeInSeconds")) {
                    task.where = std::move(path);
                    placed[it->second] = 1;
                }
            }
        }
    }
    for (std::size_t i = 0; i < dag.tasks.size(); ++i)
        if (!placed[i]) dag.tasks[i].where = taskPath(i);
    if (dag.tasks.empty()) fail(file, tasksPath, "no task in the workflow");
    dedupeArcs(dag);  // every arc is listed twice, as a parent and as a child
    out.dags.push_back(std::move(dag));
    return out;
}

}  // namespace Graph
