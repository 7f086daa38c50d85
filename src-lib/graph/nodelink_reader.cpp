// Node-link JSON, as networkx writes a graph: `nodes` (objects with an `id`
// and the node's attributes) and the arcs as `links` or, in newer writers,
// `edges` (objects with `source` and `target`, node ids). Ids may be strings
// or numbers (networkx keeps Python's); a number and a string of the same
// text are the same id. Costs are node attributes, chosen as in DOT. Places
// are JSON paths.
#include <string>
#include <unordered_map>

#include "json_text.h"
#include "readers.h"

namespace Graph {

namespace {

using nlohmann::json;

// A node id or an arc end as text; "" when it is neither a string nor a number.
std::string idText(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    // The JSON text of the number becomes the id, so 7 and "7" both give "7", while 7.0 gives
    // "7.0" and is a different id.
    if (v.is_number()) return v.dump();
    // The empty text doubles as the failure signal: the node loop refuses it, so it is never a key
    // in the id map and an arc end that yields it is not found there.
    return "";
}

}  // namespace

// Nodes are read before arcs because arc ends are resolved through the id map that the node loop
// fills; the order of the two members in the JSON does not matter. Each fail() throws, so the
// lines after a check may rely on what it tested, such as an iterator not being end().
GraphFile readNodeLink(const std::string& content, const std::string& file, const ReadOptions& options) {
    json doc = parseJsonText(content, file);
    if (!doc.is_object()) fail(file, "/", std::string("must be an object, found ") + doc.type_name());
    GraphFile out;
    out.file = file;
    out.format = "nodelink";
    useDotAttributes(out);
    auto directed = doc.find("directed");
    // Only a missing member counts as a dialect, noted or refused under strict; a value that is
    // not a boolean, or is false, is refused in both modes.
    if (directed == doc.end())
        dialect(out, options, "/", "no \"directed\" member: the links are read as directed arcs");
    else if (!directed->is_boolean())
        fail(file, "/directed", std::string("must be true or false, found ") + directed->type_name());
    else if (!directed->get<bool>())
        fail(file, "/directed", "an undirected graph; a task graph's arcs are directed (\"directed\": true)");
    TaskGraph dag;
    auto graph = doc.find("graph");
    // Optional: a "graph" that is absent or not an object is passed over without a message.
    if (graph != doc.end() && graph->is_object())
        for (auto it = graph->begin(); it != graph->end(); ++it) {
            // Strings are kept without their quotes, numbers and booleans as their JSON text (true
            // becomes "true"); null, arrays and objects are dropped.
            if (it->is_string()) dag.attributes.emplace_back(it.key(), it->get<std::string>());
            else if (it->is_number() || it->is_boolean()) dag.attributes.emplace_back(it.key(), it->dump());
        }
    if (const std::string* name = dag.attribute("name")) dag.name = *name;

    auto nodes = doc.find("nodes");
    if (nodes == doc.end()) fail(file, "/nodes", "missing");
    if (!nodes->is_array()) fail(file, "/nodes", std::string("must be an array, found ") + nodes->type_name());
    // Maps id text to the index in dag.tasks. The JSON index i serves as that index, since each
    // node either appends one task or ends the read.
    std::unordered_map<std::string, int> ids;
    ids.reserve(nodes->size());
    dag.tasks.reserve(nodes->size());
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        const json& n = (*nodes)[i];
        std::string path = "/nodes/" + std::to_string(i);
        if (!n.is_object()) fail(file, path, std::string("must be an object, found ") + n.type_name());
        auto id = n.find("id");
        if (id == n.end()) fail(file, path + "/id", "missing");
        std::string text = idText(*id);
        if (text.empty())
            fail(file, path + "/id", std::string("must be a non-empty string or a number, found ") +
                                         (id->is_string() ? "an empty string" : id->type_name()));
        // emplace() leaves an existing entry alone and reports false, so nodes with the ids 3 and
        // "3" collide here.
        if (!ids.emplace(text, static_cast<int>(i)).second) fail(file, path + "/id", "duplicate id '" + text + "'");
        dag.tasks.emplace_back();
        Task& t = dag.tasks.back();
        t.id = text;
        t.where = path;
        for (auto a = n.begin(); a != n.end(); ++a) {
            if (a.key() == "id") continue;
            if (a->is_string()) t.attributes.emplace_back(a.key(), a->get<std::string>());
            else if (a->is_number() || a->is_boolean()) t.attributes.emplace_back(a.key(), a->dump());
        }
    }
    if (dag.tasks.empty()) fail(file, "/nodes", "no node in the graph");

    auto links = doc.find("links"), edges = doc.find("edges");
    if (links != doc.end() && edges != doc.end())
        fail(file, "/edges", "both \"links\" and \"edges\" given; a file holds its arcs in one of them");
    if (links == doc.end() && edges == doc.end()) fail(file, "/links", "missing (the arcs, as \"links\" or \"edges\")");
    // The two checks above leave exactly one of the iterators valid, so the one dereferenced here
    // is not end().
    const json& arcs = links != doc.end() ? *links : *edges;
    const std::string arcsPath = links != doc.end() ? "/links" : "/edges";
    if (!arcs.is_array()) fail(file, arcsPath, std::string("must be an array, found ") + arcs.type_name());
    dag.arcs.reserve(arcs.size());
    dag.arcWhere.reserve(arcs.size());
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const json& a = arcs[i];
        std::string path = arcsPath + "/" + std::to_string(i);
        if (!a.is_object()) fail(file, path, std::string("must be an object, found ") + a.type_name());
        int end[2];
        const char* names[2] = {"source", "target"};
        for (int k = 0; k < 2; ++k) {
            auto v = a.find(names[k]);
            if (v == a.end()) fail(file, path + "/" + names[k], "missing");
            std::string text = idText(*v);
            auto found = ids.find(text);
            if (found == ids.end())
                fail(file, path + "/" + names[k],
                     text.empty() ? std::string("must be a node id, found ") + v->type_name()
                                  : "unknown node '" + text + "'");
            end[k] = found->second;
        }
        // Self-loops and repeated arcs are kept as they come: adjacency() reports the first as a
        // cycle, dedupeArcs() drops the second.
        dag.arcs.emplace_back(end[0], end[1]);
        dag.arcWhere.push_back(path);
    }
    out.dags.push_back(std::move(dag));
    return out;
}

}  // namespace Graph
