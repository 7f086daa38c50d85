// The XML formats, through pugixml: Pegasus DAX workflows (an `adag` of `job`s
// with `child`/`parent` arcs), the MC-DAG system files (an `mcsystem` of
// `mcdag`s whose actors, and fault-tolerance voters `ftm` beside them, carry
// one budget per criticality level) and GraphML (a `graphml` of `graph`s of
// `node`s and `edge`s with `data` declared by `key`s). Places are
// "LINE: <element attr="...">".
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "readers.h"

namespace Graph {

namespace {

// Turns byte offsets into line numbers, so that a message can name the place in the text. The
// newlines are indexed once, and each lookup is then a binary search instead of a new scan.
class Lines {
public:
    explicit Lines(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') mBreaks.push_back(i);
    }
    int at(std::ptrdiff_t offset) const {
        return 1 + static_cast<int>(std::lower_bound(mBreaks.begin(), mBreaks.end(),
                                                     static_cast<std::size_t>(offset < 0 ? 0 : offset)) -
                                    mBreaks.begin());
    }

private:
    // Offsets of the newlines in ascending order, as the constructor's forward scan leaves them;
    // the binary search in at() depends on that order.
    std::vector<std::size_t> mBreaks;
};

// The name without a namespace prefix.
std::string local(const char* name) {
    // The last colon counts, so "dax:job" becomes "job". The readers compare element names through
    // this function, which lets prefixed and plain documents read alike.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Builds the element part of a place, such as <job id="ID1">. If the node lacks the attribute, the
// bare <job> is given, so callers may pass "" as the key when no attribute is worth showing.
std::string describe(const pugi::xml_node& node, const char* key) {
    std::string d = "<" + local(node.name());
    pugi::xml_attribute a = node.attribute(key);
    if (a) d += std::string(" ") + key + "=\"" + a.value() + "\"";
    return d + ">";
}

std::string trimmed(const char* text) {
    std::string s = text;
    std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    // Text of whitespace alone has to be caught here: b would be npos, and substr throws for a
    // start beyond the end of the string.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The parsed document together with what is needed to place a message in it. The nodes the readers
// walk are handles into doc, so the XmlFile has to outlive them; each reader keeps it as a local
// for its whole run.
struct XmlFile {
    pugi::xml_document doc;
    Lines lines;
    std::string file;

    // The line index is filled in the initializer list, before parsing, because a syntax error is
    // already placed through it.
    XmlFile(const std::string& content, const std::string& name) : lines(content), file(name) {
        pugi::xml_parse_result r = doc.load_buffer(content.data(), content.size(), pugi::parse_default);
        if (!r) fail(file, std::to_string(lines.at(r.offset)), std::string("XML: ") + r.description());
        // Text outside every element, which the XML library skips, is refused.
        std::size_t first = content.find_first_not_of(" \t\r\n");
        // The last '>' is taken as the end of the markup. In "<adag></adag> x" it is at offset 12,
        // and the search from 13 finds the x at 14, which is refused; trailing whitespace gives
        // npos and passes.
        std::size_t after = content.rfind('>');
        std::size_t last = after == std::string::npos ? std::string::npos : content.find_first_not_of(" \t\r\n", after + 1);
        if (first != std::string::npos && content[first] != '<')
            fail(file, std::to_string(lines.at(static_cast<std::ptrdiff_t>(first))), "text outside the root element");
        if (last != std::string::npos)
            fail(file, std::to_string(lines.at(static_cast<std::ptrdiff_t>(last))), "text outside the root element");
    }
    // Gives "LINE: <element attr="...">", the form stored in Task::where and arcWhere as well as
    // used in errors, so later messages can point at the same element.
    std::string where(const pugi::xml_node& node, const char* key) const {
        return std::to_string(lines.at(node.offset_debug())) + ": " + describe(node, key);
    }
    // The readers use a lookup result right after the check that calls this, without an else
    // branch, so it must not return.
    [[noreturn]] void fault(const pugi::xml_node& node, const char* key, const std::string& reason) const {
        fail(file, where(node, key), reason);
    }
    // Returns the root after checking its local name. With no element at all r is a null node, for
    // which no place can be given, hence the empty place in that case.
    pugi::xml_node root(const char* name) const {
        pugi::xml_node r = doc.document_element();
        if (!r || local(r.name()) != name)
            fail(file, r ? where(r, "") : "", std::string("the root element is not <") + name + ">");
        // One document per file: a second root element is refused, not ignored.
        for (pugi::xml_node n = r.next_sibling(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element) fault(n, "", "a second root element");
        return r;
    }
};



}  // namespace

// Works in two passes over the root's children, jobs first and then arcs, so a `child` element may
// stand before the jobs it refers to. Elements of other names are skipped.
GraphFile readDax(const std::string& content, const std::string& file, const ReadOptions&) {
    XmlFile x(content, file);
    GraphFile out;
    out.file = file;
    out.format = "dax";
    out.costAttribute = "runtime";
    pugi::xml_node root = x.root("adag");
    TaskGraph dag;
    dag.name = root.attribute("name").value();
    // Maps a job id to its index in dag.tasks; arcs are stored as pairs of these indices, so the
    // tasks must keep their order.
    std::unordered_map<std::string, int> ids;
    for (pugi::xml_node job : root.children()) {
        if (job.type() != pugi::node_element || local(job.name()) != "job") continue;
        pugi::xml_attribute id = job.attribute("id");
        // The message describes the job by its name, since the id is what is missing.
        if (!id || !*id.value()) x.fault(job, "name", "a job without an id");
        // The current size is the index the task will get, which holds because each inserted id is
        // followed by exactly one push_back below.
        if (!ids.emplace(id.value(), static_cast<int>(dag.tasks.size())).second)
            x.fault(job, "id", std::string("duplicate id '") + id.value() + "'");
        Task t;
        t.id = id.value();
        t.where = x.where(job, "id");
        // The job's attributes go in before the profiles, and a profile is added only if its key
        // is not there yet. With runtime="5" on the job and a runtime profile of 7, the value
        // stays 5; of two profiles with one key, the first counts.
        for (pugi::xml_attribute a : job.attributes()) t.attributes.emplace_back(a.name(), a.value());
        // Later DAX versions keep the runtime in a profile.
        for (pugi::xml_node p : job.children())
            if (local(p.name()) == "profile" && !t.attribute(p.attribute("key").value()) &&
                *p.attribute("key").value())
                t.attributes.emplace_back(p.attribute("key").value(), trimmed(p.child_value()));
        dag.tasks.push_back(std::move(t));
    }
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element || local(child.name()) != "child") continue;
        // A missing ref reads as an empty string, which is no job's id since empty ids are refused
        // above, so it ends in the same error as an unknown one.
        auto c = ids.find(child.attribute("ref").value());
        if (c == ids.end())
            x.fault(child, "ref", std::string("unknown job '") + child.attribute("ref").value() + "'");
        for (pugi::xml_node parent : child.children()) {
            if (parent.type() != pugi::node_element || local(parent.name()) != "parent") continue;
            auto p = ids.find(parent.attribute("ref").value());
            if (p == ids.end())
                x.fault(parent, "ref", std::string("unknown job '") + parent.attribute("ref").value() + "'");
            // An arc runs from the first index to the second, so the parent comes first although
            // the XML nests it inside the child. arcWhere gets its entry in the same step, to stay
            // parallel to arcs.
            dag.arcs.emplace_back(p->second, c->second);
            dag.arcWhere.push_back(x.where(parent, "ref"));
        }
    }
    if (dag.tasks.empty()) fail(file, x.where(root, "name"), "no job in the workflow");
    out.dags.push_back(std::move(dag));
    return out;
}

// Reads each `mcdag` into a graph of its own, actors before ports, and derives the low and high
// budgets and the criticality from the per-level budgets of each actor.
GraphFile readMcDag(const std::string& content, const std::string& file, const ReadOptions& options) {
    XmlFile x(content, file);
    GraphFile out;
    out.file = file;
    out.format = "mcdag";
    out.costAttribute = "wcet_lo";
    out.hiCostAttribute = "wcet_hi";
    out.criticalityAttribute = "criticality";
    out.dagDeadlineAttribute = "deadline";
    pugi::xml_node root = x.root("mcsystem");
    // pugixml answers lookups on a null node with null handles, so a system without `cores` gives
    // an empty string here, and the graphs then get no such attribute.
    std::string cores = root.child("cores").attribute("number").value();
    // Declared outside the loop over the DAGs, so the voters are noted once per file however many
    // there are.
    bool notedVoters = false;
    for (pugi::xml_node d : root.children()) {
        if (d.type() != pugi::node_element || local(d.name()) != "mcdag") continue;
        TaskGraph dag;
        dag.name = d.attribute("name").value();
        if (pugi::xml_attribute dl = d.attribute("deadline")) dag.attributes.emplace_back("deadline", dl.value());
        if (!cores.empty()) dag.attributes.emplace_back("cores", cores);
        // Created anew for each DAG: two DAGs may use the same actor name, and a port can link
        // only actors of its own DAG.
        std::unordered_map<std::string, int> ids;
        for (pugi::xml_node actor : d.children()) {
            if (actor.type() != pugi::node_element) continue;
            const std::string kind = local(actor.name());
            if (kind == "ftm") {
                // Fault-tolerance voters: nodes with budgets of their own, which ports may end at.
                if (!notedVoters)
                    dialect(out, options, x.where(actor, "name"), "fault-tolerance voter <ftm> read as an actor");
                notedVoters = true;
            } else if (kind != "actor")
                continue;
            pugi::xml_attribute name = actor.attribute("name");
            if (!name || !*name.value()) x.fault(actor, "name", "an " + kind + " without a name");
            if (!ids.emplace(name.value(), static_cast<int>(dag.tasks.size())).second)
                x.fault(actor, "name", std::string("duplicate id '") + name.value() + "'");
            Task t;
            t.id = name.value();
            t.where = x.where(actor, "name");
            // Budgets per level: <clo>/<chi> (levels 0 and 1) or <wcet number="i">.
            std::vector<std::pair<long, std::string>> levels;
            for (pugi::xml_node b : actor.children()) {
                if (b.type() != pugi::node_element) continue;
                std::string tag = local(b.name());
                // Set by one of the three tags below; a child of another name leaves the loop body
                // before the level is read.
                long level;
                if (tag == "clo") level = 0;
                else if (tag == "chi") level = 1;
                else if (tag == "wcet") {
                    std::string number = b.attribute("number").value();
                    char* end = nullptr;
                    level = std::strtol(number.c_str(), &end, 10);
                    // The empty string needs its own test, because strtol leaves end at the
                    // terminator there as it does after a good number. Trailing characters, as in
                    // "1x", leave *end nonzero, and a number too large for a long comes back as
                    // LONG_MAX and fails the range test.
                    if (number.empty() || *end || level < 0 || level > 1000)
                        x.fault(b, "number", "level '" + number + "' is not a level number");
                } else
                    continue;
                std::string value = trimmed(b.child_value());
                // Levels are compared as numbers, not tags, so <clo> beside <wcet number="0"> is a
                // second budget for level 0 and is refused.
                for (const auto& l : levels)
                    if (l.first == level) x.fault(b, "number", "a second budget for level " + std::to_string(level));
                Decimal dv;
                if (!parseDecimal(value, dv)) x.fault(b, "number", "budget '" + value + "' is not a number");
                // A zero written with a minus sign is let through; other negative budgets are
                // refused.
                if (dv.negative && !dv.isZero()) x.fault(b, "number", "negative budget " + value);
                levels.emplace_back(level, value);
                // The budget is also kept under a name of its own level, "clo", "chi" or for
                // example "wcet2", besides the derived attributes below. The value stays the text
                // of the file, not a converted number.
                t.attributes.emplace_back(tag == "wcet" ? "wcet" + std::to_string(level) : tag, value);
            }
            // Levels may come in any order in the file. They are distinct by now, so the budget
            // text, second in the pair, does not affect the order.
            std::sort(levels.begin(), levels.end());
            // After sorting, level 0 can only be at the front. Without it none of wcet_lo,
            // criticality and wcet_hi is set.
            if (!levels.empty() && levels[0].first == 0) {
                t.attributes.emplace_back("wcet_lo", levels[0].second);
                std::string hi;
                // The last nonzero budget wins, so hi is that of the highest level that has one.
                // Budgets 3, 5, 0 for levels 0, 1, 2 give wcet_lo 3, wcet_hi 5 and HI; budgets 3,
                // 0 give LO and no wcet_hi.
                for (std::size_t k = 1; k < levels.size(); ++k) {
                    Decimal dv;
                    // The result needs no check, since each value in levels has already passed
                    // parseDecimal above.
                    parseDecimal(levels[k].second, dv);
                    if (!dv.isZero()) hi = levels[k].second;
                }
                t.attributes.emplace_back("criticality", hi.empty() ? "LO" : "HI");
                if (!hi.empty()) t.attributes.emplace_back("wcet_hi", hi);
            }
            dag.tasks.push_back(std::move(t));
        }
        // A second pass, run when all actors and voters are in ids, so ports may precede the
        // actors they name.
        for (pugi::xml_node ports : d.children()) {
            if (ports.type() != pugi::node_element || local(ports.name()) != "ports") continue;
            for (pugi::xml_node port : ports.children()) {
                if (port.type() != pugi::node_element || local(port.name()) != "port") continue;
                auto s = ids.find(port.attribute("srcActor").value());
                auto t = ids.find(port.attribute("dstActor").value());
                if (s == ids.end())
                    x.fault(port, "name", std::string("unknown actor '") + port.attribute("srcActor").value() + "'");
                if (t == ids.end())
                    x.fault(port, "name", std::string("unknown actor '") + port.attribute("dstActor").value() + "'");
                dag.arcs.emplace_back(s->second, t->second);
                dag.arcWhere.push_back(x.where(port, "name"));
            }
        }
        if (dag.tasks.empty()) x.fault(d, "name", "no actor in the DAG");
        out.dags.push_back(std::move(dag));
    }
    if (out.dags.empty()) fail(file, x.where(root, ""), "no <mcdag> in the system");
    return out;
}


namespace {

// A GraphML `key`: the attribute name its data give, and its default.
struct GraphMlKey {
    std::string name;
    std::string domain;  // node, edge, graph, all, ...
    // Kept apart from the text because an empty default is still a default and has to be applied.
    bool hasDefault = false;
    std::string fallback;
};

// Decides both whether a `data` element may use the key and whether its default is given to an
// element of that kind.
bool appliesTo(const GraphMlKey& k, const char* what) { return k.domain == what || k.domain == "all"; }

}  // namespace

// Collects the key declarations first, since `data` elements refer to them by id, then reads each
// graph in two passes, nodes before edges.
GraphFile readGraphMl(const std::string& content, const std::string& file, const ReadOptions& options) {
    XmlFile x(content, file);
    GraphFile out;
    out.file = file;
    out.format = "graphml";
    useDotAttributes(out);
    pugi::xml_node root = x.root("graphml");
    std::vector<GraphMlKey> keyList;  // in file order, so defaults come in that order
    // Maps a key's id to its index in keyList; an index stays valid while the list grows, where a
    // pointer would not.
    std::unordered_map<std::string, std::size_t> keys;
    for (pugi::xml_node k : root.children()) {
        if (k.type() != pugi::node_element || local(k.name()) != "key") continue;
        pugi::xml_attribute id = k.attribute("id");
        if (!id || !*id.value()) x.fault(k, "attr.name", "a key without an id");
        GraphMlKey key;
        // A key without attr.name goes by its id, and one without `for` applies to all kinds of
        // element.
        key.name = k.attribute("attr.name") ? k.attribute("attr.name").value() : id.value();
        key.domain = k.attribute("for") ? k.attribute("for").value() : "all";
        for (pugi::xml_node d : k.children())
            if (d.type() == pugi::node_element && local(d.name()) == "default") {
                key.hasDefault = true;
                key.fallback = trimmed(d.child_value());
            }
        if (!keys.emplace(id.value(), keyList.size()).second)
            x.fault(k, "id", std::string("duplicate key id '") + id.value() + "'");
        keyList.push_back(key);
    }
    // The data of an element as attributes, after the defaults of the keys for its kind.
    auto dataOf = [&](const pugi::xml_node& element, const char* kind,
                      std::vector<std::pair<std::string, std::string>>& attributes) {
        // Values given in the element are added first, in their file order; the defaults follow in
        // the loop after this one, so they can see what was given.
        for (pugi::xml_node d : element.children()) {
            if (d.type() != pugi::node_element || local(d.name()) != "data") continue;
            auto found = keys.find(d.attribute("key").value());
            if (found == keys.end())
                x.fault(d, "key", std::string("undeclared key '") + d.attribute("key").value() + "'");
            const GraphMlKey& k = keyList[found->second];
            if (!appliesTo(k, kind))
                x.fault(d, "key", "key '" + std::string(d.attribute("key").value()) + "' is declared for " + k.domain +
                                      ", not for " + kind);
            // Compared by attribute name, not key id: two keys declared with the same attr.name
            // cannot both give a value to one element.
            for (const auto& a : attributes)
                if (a.first == k.name) x.fault(d, "key", "a second value of '" + k.name + "'");
            attributes.emplace_back(k.name, trimmed(d.child_value()));
        }
        for (const GraphMlKey& k : keyList)
            if (k.hasDefault && appliesTo(k, kind)) {
                // A default fills a gap and does not replace a value: with a default of 1, a node
                // whose data say 4 keeps 4, and a node without data gets 1. Defaults added earlier
                // in this loop count as given too, so of two keys sharing a name the first one's
                // default is used.
                bool given = false;
                for (const auto& a : attributes) given = given || a.first == k.name;
                if (!given) attributes.emplace_back(k.name, k.fallback);
            }
    };
    bool notedDirection = false;
    for (pugi::xml_node g : root.children()) {
        if (g.type() != pugi::node_element || local(g.name()) != "graph") continue;
        std::string edgedefault = g.attribute("edgedefault").value();
        if (edgedefault.empty()) {
            if (!notedDirection)
                dialect(out, options, x.where(g, "id"), "no edgedefault: the edges are read as directed arcs");
            notedDirection = true;
            // From here on edgedefault is one of two values, which the edge check below relies on.
            edgedefault = "directed";
        } else if (edgedefault != "directed" && edgedefault != "undirected") {
            x.fault(g, "edgedefault", "edgedefault '" + edgedefault + "' is neither directed nor undirected");
        }
        TaskGraph dag;
        dag.name = g.attribute("id").value();
        dataOf(g, "graph", dag.attributes);
        // Node ids are per graph, so graphs may reuse them, and an edge cannot reach into another
        // graph.
        std::unordered_map<std::string, int> ids;
        for (pugi::xml_node n : g.children()) {
            if (n.type() != pugi::node_element) continue;
            std::string kind = local(n.name());
            // Refused instead of skipped like other unknown elements, because skipping it would
            // silently lose dependencies.
            if (kind == "hyperedge") x.fault(n, "id", "a hyperedge; a task graph has arcs between two tasks");
            if (kind != "node") continue;
            pugi::xml_attribute id = n.attribute("id");
            if (!id || !*id.value()) x.fault(n, "id", "a node without an id");
            if (!ids.emplace(id.value(), static_cast<int>(dag.tasks.size())).second)
                x.fault(n, "id", std::string("duplicate id '") + id.value() + "'");
            for (pugi::xml_node inner : n.children())
                if (inner.type() == pugi::node_element && local(inner.name()) == "graph")
                    x.fault(inner, "id", "a graph nested in a node; only flat graphs are task graphs");
            Task t;
            t.id = id.value();
            t.where = x.where(n, "id");
            dataOf(n, "node", t.attributes);
            dag.tasks.push_back(std::move(t));
        }
        for (pugi::xml_node e : g.children()) {
            if (e.type() != pugi::node_element || local(e.name()) != "edge") continue;
            std::string direction = e.attribute("directed").value();
            // The edge's own `directed` overrides the graph's default: in an undirected graph an
            // edge with directed="true" is read as an arc. An undirected graph is therefore
            // refused only at an edge that relies on the default.
            if (direction == "false" || (direction.empty() && edgedefault == "undirected")) {
                // The error points at whichever element made the edge undirected, the graph by its
                // default or the edge by its own attribute.
                if (direction.empty())
                    x.fault(g, "id", "an undirected graph (edgedefault=\"undirected\"); a task graph's arcs are "
                                     "directed");
                x.fault(e, "source", "an undirected edge (directed=\"false\"); a task graph's arcs are directed");
            }
            auto s = ids.find(e.attribute("source").value());
            auto t = ids.find(e.attribute("target").value());
            if (s == ids.end()) x.fault(e, "source", std::string("unknown node '") + e.attribute("source").value() + "'");
            if (t == ids.end()) x.fault(e, "target", std::string("unknown node '") + e.attribute("target").value() + "'");
            dag.arcs.emplace_back(s->second, t->second);
            dag.arcWhere.push_back(x.where(e, "source"));
        }
        if (dag.tasks.empty()) x.fault(g, "id", "no node in the graph");
        out.dags.push_back(std::move(dag));
    }
    if (out.dags.empty()) fail(file, x.where(root, ""), "no <graph> in the file");
    return out;
}

}  // namespace Graph
