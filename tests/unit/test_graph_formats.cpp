// The formats of the Python graph world (GraphML, node-link JSON, CSV edge
// lists with a node table), how the registry tells them from the others, and
// compressed input (gzip, a zip holding one file) with its size limit.
#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "graph/compressed.h"
#include "graph/import.h"
#include "graph/readers.h"
#include "temp_dir.h"

namespace {

using Graph::Format;

// Binary mode keeps "\r\n" and compressed bytes as given. The unnamed stream is closed at the end
// of the statement, so the content is on disk before a test reads it.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Packs the text as one gzip member; appending two results gives a file of two members.
std::string gzipped(const std::string& text) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // zlib wrapper.
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The output is made in a single deflate call, so the buffer must hold all of it at once: the
    // bound zlib gives, with 32 bytes to spare.
    std::string out(deflateBound(&zs, text.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // Cuts the unused rest of the buffer; left in place, its zero bytes would count as data after
    // the end of the member.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A zip archive at `path` holding the (name, content) entries; a name ending
// in '/' is a folder.
void zipFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& e : entries) {
        // back() needs a non-empty name, so an entry may not be called "".
        if (e.first.back() == '/') {
            ASSERT_GE(zip_dir_add(z, e.first.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // The last argument 0 leaves the buffer with the caller. libzip reads it only when the
        // archive is closed, so `entries` must stay alive and unchanged until then.
        zip_source_t* s = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
        ASSERT_NE(s, nullptr);
        ASSERT_GE(zip_file_add(z, e.first.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is written here, not by the calls above. A failed ASSERT in this helper returns
    // from the helper only, and the calling test goes on.
    ASSERT_EQ(zip_close(z), 0);
}

// An import can fail in two ways, by throwing ImportError or by returning a result whose `failure`
// is set. Both come back as plain text here, so a test compares one string whichever way was
// taken.
std::string importError(const std::string& path, const Graph::ImportOptions& options = Graph::ImportOptions()) {
    try {
        Graph::ImportResult r = Graph::importFile(path, options);
        return r.failure.empty() ? "no error" : r.failure;
    } catch (const Graph::ImportError& e) {
        return e.what();
    }
}

// Reads content under the fixed file name "f", which is why the messages expected from it begin
// with "f:". No file is touched.
std::string readError(Format format, const std::string& content, const Graph::ReadOptions& options = {}) {
    try {
        Graph::readGraph(format, content, "f", options);
        return "no error";
    } catch (const Graph::ImportError& e) {
        return e.what();
    }
}

// Sorts a copy, so a test can compare arcs without depending on the order in which the reader
// stored them.
std::vector<std::pair<int, int>> sortedArcs(const Graph::TaskGraph& g) {
    std::vector<std::pair<int, int>> a = g.arcs;
    std::sort(a.begin(), a.end());
    return a;
}

TEST(GraphFormatRegistry, TellsTheNewFormatsFromTheirNeighbours) {
    // Rows such as g.graphml holding "anything" and x.dot holding a CSV header show a telling
    // extension winning over the content. The names .xml and .json fit several formats, so there
    // the root element or the top-level keys decide, as the content does for names without an
    // extension. The CSV header is recognised with quotes, spaces and an unnamed first column.
    const struct {
        const char* file;
        const char* content;
        Format expected;
    } cases[] = {
        {"g.graphml", "anything", Format::GRAPHML},
        {"g.xml", "<?xml version=\"1.0\"?>\n<!-- c -->\n<graphml xmlns=\"x\"><graph/></graphml>", Format::GRAPHML},
        {"g", "<g:graphml xmlns:g=\"x\"/>", Format::GRAPHML},
        {"g.json", "{\"directed\": true, \"nodes\": [], \"links\": []}", Format::NODELINK},
        // `workflow` at the top makes it WfCommons, whatever else is there.
        {"g.json", "{\"nodes\": [], \"workflow\": {}}", Format::WFJSON},
        {"g.json", "{\"name\": \"w\", \"workflow\": {\"tasks\": []}}", Format::WFJSON},
        // Keys below the top level, and in strings with escaped quotes, do not count.
        {"g.json", "{\"graph\": {\"workflow\": 1}, \"k\\\"workflow\": \"workflow\", \"nodes\": []}", Format::NODELINK},
        {"g.json", "{\"graph\": {\"nodes\": []}, \"workflow\": {}}", Format::WFJSON},
        {"g", "  {\"nodes\": [{\"id\": \"workflow\"}], \"edges\": []}", Format::NODELINK},
        {"e.csv", "a,b\n", Format::CSV},
        {"edges", "source,target\na,b\n", Format::CSV},
        {"edges", ",\"source\", target,weight\r\n0,a,b,1\r\n", Format::CSV},
        {"robot", "6\n0 0 0\n", Format::STG},
        {"x.dot", "source,target\n", Format::DOT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Graph::formatName(Graph::detectFormat(c.file, c.content)), Graph::formatName(c.expected))
            << c.file << ": " << c.content;
    // Every format has one name, and every name one format.
    for (const auto& f : Graph::formatNames()) EXPECT_EQ(Graph::formatName(f.second), f.first);
    // Pins the order of these three names in the list as well as their presence.
    EXPECT_NE(Graph::formatList().find("graphml, nodelink, csv"), std::string::npos) << Graph::formatList();
    try {
        // Must throw; the next line is reached only when some format was wrongly chosen.
        Graph::detectFormat("g", "<root/>");
        ADD_FAILURE() << "an XML file of no known root was taken";
    } catch (const Graph::ImportError& e) {
        EXPECT_STREQ(e.what(), "g: an XML file with root <root>, none of <adag>, <mcsystem> and <graphml>");
    }
}

const char* GRAPHML = R"(<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="d0" for="node" attr.name="wcet" attr.type="double"/>
  <key id="d1" for="node" attr.name="criticality" attr.type="string"><default>LO</default></key>
  <key id="d2" for="graph" attr.name="deadline" attr.type="int"/>
  <key id="d3" for="edge" attr.name="weight" attr.type="int"/>
  <graph id="pipe" edgedefault="directed">
    <data key="d2">90</data>
    <node id="read"><data key="d0">2.5</data></node>
    <node id="fuse"><data key="d0">4</data><data key="d1">HI</data></node>
    <node id="act"><data key="d0">1</data></node>
    <edge source="read" target="fuse"><data key="d3">7</data></edge>
    <edge source="fuse" target="act" directed="true"/>
  </graph>
</graphml>
)";

TEST(GraphGraphMl, ReadsNodesEdgesAndDeclaredData) {
    Graph::GraphFile f = Graph::readGraphMl(GRAPHML, "p.graphml");
    ASSERT_EQ(f.dags.size(), 1u);
    const Graph::TaskGraph& g = f.dags[0];
    EXPECT_EQ(g.name, "pipe");
    ASSERT_NE(g.attribute("deadline"), nullptr);
    EXPECT_EQ(*g.attribute("deadline"), "90");
    // A fatal check, because the lines below index the tasks directly.
    ASSERT_EQ(g.tasks.size(), 3u);
    EXPECT_EQ(g.tasks[0].id, "read");
    EXPECT_EQ(*g.tasks[0].attribute("wcet"), "2.5");
    EXPECT_EQ(*g.tasks[0].attribute("criticality"), "LO");  // the key's default
    EXPECT_EQ(*g.tasks[1].attribute("criticality"), "HI");
    EXPECT_EQ(g.tasks[1].where, "10: <node id=\"fuse\">");
    EXPECT_EQ(sortedArcs(g), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(f.costAttribute, "wcet");
    // The first edge carries a declared weight, and it is accepted without a note.
    EXPECT_TRUE(f.notes.empty());

    // Mapped as DOT maps its attributes: the cost, the criticality, the graph's deadline.
    TempDir dir;
    writeFile(dir.file("p.graphml"), GRAPHML);
    Graph::ImportResult r = Graph::importFile(dir.file("p.graphml"), Graph::ImportOptions());
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    // The cost 2.5 of `read` is rounded up to 3. The default criticality LO gives level 1 with
    // equal costs 3 3, while `fuse`, marked HI, gives level 2 with 4 8. The graph's deadline 90
    // stands in each job line, and the arcs follow as pairs of jobs numbered in node order.
    EXPECT_EQ(r.instances.at(0).text(), "0 90 1 3 3\n0 90 2 4 8\n0 90 1 1 1\n( J1 J2 )\n( J2 J3 )\n");
}

TEST(GraphGraphMl, RefusesWhatIsNoTaskGraphNamingTheLine) {
    auto graph = [](const std::string& body, const std::string& edgedefault = "directed") {
        return "<graphml>\n<key id=\"w\" for=\"node\" attr.name=\"wcet\"/>\n<graph id=\"G\" edgedefault=\"" +
               edgedefault + "\">\n" + body + "</graph>\n</graphml>\n";
    };
    const std::string two = "<node id=\"a\"/>\n<node id=\"b\"/>\n";
    // Faults of a single element are placed at that element's line, and faults of the whole graph
    // at the line of <graph>, which is 3 here. The last two rows do without the wrapper, so their
    // numbers count from the bare text.
    const struct {
        std::string content;
        const char* expected;
    } cases[] = {
        {graph(two + "<edge source=\"a\" target=\"b\"/>\n", "undirected"),
         "f:3: <graph id=\"G\">: an undirected graph (edgedefault=\"undirected\"); a task graph's arcs are directed"},
        {graph(two + "<edge source=\"a\" target=\"b\" directed=\"false\"/>\n"),
         "f:6: <edge source=\"a\">: an undirected edge (directed=\"false\"); a task graph's arcs are directed"},
        {graph(two + "<edge source=\"a\" target=\"c\"/>\n"), "f:6: <edge target=\"c\">: unknown node 'c'"},
        {graph("<node id=\"a\"><data key=\"v\">1</data></node>\n"), "f:4: <data key=\"v\">: undeclared key 'v'"},
        {graph("<node id=\"a\"/>\n<node id=\"a\"/>\n"), "f:5: <node id=\"a\">: duplicate id 'a'"},
        {graph("<node id=\"a\"><data key=\"w\">1</data><data key=\"w\">2</data></node>\n"),
         "f:4: <data key=\"w\">: a second value of 'wcet'"},
        {graph("<data key=\"w\">1</data>\n<node id=\"a\"/>\n"),
         "f:4: <data key=\"w\">: key 'w' is declared for node, not for graph"},
        {graph("<node id=\"a\">\n<graph id=\"inner\" edgedefault=\"directed\"/>\n</node>\n"),
         "f:5: <graph id=\"inner\">: a graph nested in a node; only flat graphs are task graphs"},
        {graph(two + "<hyperedge><endpoint node=\"a\"/></hyperedge>\n"),
         "f:6: <hyperedge>: a hyperedge; a task graph has arcs between two tasks"},
        {graph(two, "mixed"), "f:3: <graph edgedefault=\"mixed\">: edgedefault 'mixed' is neither directed nor undirected"},
        {graph(""), "f:3: <graph id=\"G\">: no node in the graph"},
        {"<graphml>\n</graphml>\n", "f:1: <graphml>: no <graph> in the file"},
        {"<graphml>\n<graph>\n", "f:2: XML: Start-end tags mismatch"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError(Format::GRAPHML, c.content), c.expected) << c.content;
    // An undirected graph of nodes only holds no edge that could be misread.
    EXPECT_EQ(readError(Format::GRAPHML, graph(two, "undirected")), "no error");
}

TEST(GraphGraphMl, MissingEdgeDefaultIsReadAsDirectedWithANoteOrRefusedWhenStrict) {
    const std::string text = "<graphml>\n<graph id=\"G\">\n<node id=\"a\"/>\n<node id=\"b\"/>\n"
                             "<edge source=\"a\" target=\"b\"/>\n</graph>\n</graphml>\n";
    Graph::GraphFile f = Graph::readGraphMl(text, "f");
    ASSERT_EQ(f.dags.at(0).arcs.size(), 1u);
    EXPECT_EQ(f.notes, std::vector<std::string>{"f:2: <graph id=\"G\">: no edgedefault: the edges are read as directed arcs"});
    Graph::ReadOptions strict;
    strict.strict = true;
    // Under the strict option the sentence that was a note becomes the error, with a hint on how
    // to get past it appended. A change to the note's wording has to be made in both expectations.
    EXPECT_EQ(readError(Format::GRAPHML, text, strict),
              "f:2: <graph id=\"G\">: no edgedefault: the edges are read as directed arcs; read without the strict "
              "option");
}

TEST(GraphNodeLink, ReadsBothArcSpellingsAndIdsOfEitherType) {
    // This piece has no opening brace and ends in a comma, so that the loop can put either arc key
    // after it. The ids are an integer, a string and a fraction on purpose.
    const std::string nodes =
        R"("directed": true, "multigraph": false, "graph": {"name": "ring", "deadline": 40},
           "nodes": [{"id": 1, "wcet": 3}, {"id": "b", "wcet": "2.5", "criticality": "HI"}, {"id": 3.5, "wcet": 1}],)";
    const std::string arcs = R"([{"source": 1, "target": "b"}, {"source": "b", "target": 3.5, "key": 0}])";
    // The same document is read once under each key. Both must give the same graph and differ only
    // in the arc locations, /links/1 against /edges/1.
    for (const char* spelling : {"links", "edges"}) {
        Graph::GraphFile f = Graph::readNodeLink("{" + nodes + "\"" + spelling + "\": " + arcs + "}", "n.json");
        const Graph::TaskGraph& g = f.dags.at(0);
        EXPECT_EQ(g.name, "ring") << spelling;
        EXPECT_EQ(*g.attribute("deadline"), "40");
        ASSERT_EQ(g.tasks.size(), 3u);
        // Ids are kept as text: the number 1 becomes "1" and 3.5 becomes "3.5".
        EXPECT_EQ(g.tasks[0].id, "1");
        EXPECT_EQ(g.tasks[2].id, "3.5");
        EXPECT_EQ(*g.tasks[1].attribute("wcet"), "2.5");
        EXPECT_EQ(g.tasks[1].where, "/nodes/1");
        // Arc ends are matched against those texts, so source 1 finds task 0 and target 3.5 finds
        // task 2. The extra "key" member of the second arc does no harm.
        EXPECT_EQ(g.arcs, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}})) << spelling;
        EXPECT_EQ(g.arcWhere.at(1), std::string("/") + spelling + "/1");
    }
}

TEST(GraphNodeLink, RefusesWithTheJsonPathOfTheFault) {
    // The location after "f:" is a path into the JSON, with array elements counted from 0. The ids
    // 1 and "1" clash because both are compared as text. A key given twice in one object is
    // refused while the JSON is parsed, so that message has no path.
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {R"({"directed": false, "nodes": [{"id": "a"}], "links": []})",
         "f:/directed: an undirected graph; a task graph's arcs are directed (\"directed\": true)"},
        {R"({"directed": "yes", "nodes": [], "links": []})", "f:/directed: must be true or false, found string"},
        {R"({"directed": true, "nodes": [{"id": "a"}], "links": [], "edges": []})",
         "f:/edges: both \"links\" and \"edges\" given; a file holds its arcs in one of them"},
        {R"({"directed": true, "nodes": [{"id": "a"}]})", "f:/links: missing (the arcs, as \"links\" or \"edges\")"},
        {R"({"directed": true, "nodes": [{"id": 1}, {"id": "1"}], "links": []})", "f:/nodes/1/id: duplicate id '1'"},
        {R"({"directed": true, "nodes": [{"id": [1, 2]}], "links": []})",
         "f:/nodes/0/id: must be a non-empty string or a number, found array"},
        {R"({"directed": true, "nodes": [{"name": "a"}], "links": []})", "f:/nodes/0/id: missing"},
        {R"({"directed": true, "nodes": [{"id": "a"}], "links": [{"source": "a", "target": "z"}]})",
         "f:/links/0/target: unknown node 'z'"},
        {R"({"directed": true, "nodes": [{"id": "a"}], "edges": [{"source": null, "target": "a"}]})",
         "f:/edges/0/source: must be a node id, found null"},
        {R"({"directed": true, "nodes": [], "links": []})", "f:/nodes: no node in the graph"},
        {R"({"directed": true, "links": []})", "f:/nodes: missing"},
        {R"({"directed": true, "nodes": [{"id": "a", "id": "b"}], "links": []})", "f: JSON: duplicate key 'id'"},
        {R"([1, 2])", "f:/: must be an object, found array"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError(Format::NODELINK, c.content), c.expected) << c.content;
    // Without "directed", networkx's own reader would make the graph undirected: read as directed, said.
    const char* bare = R"({"nodes": [{"id": "a"}, {"id": "b"}], "links": [{"source": "a", "target": "b"}]})";
    // The location "/" is the top-level object, since the member is missing there and no deeper
    // path exists.
    EXPECT_EQ(Graph::readNodeLink(bare, "f").notes,
              std::vector<std::string>{"f:/: no \"directed\" member: the links are read as directed arcs"});
    Graph::ReadOptions strict;
    strict.strict = true;
    // Only the closing hint is looked for here; the note itself is pinned just above.
    EXPECT_NE(readError(Format::NODELINK, bare, strict).find("read without the strict option"), std::string::npos);
}

TEST(GraphCsv, ReadsQuotedFieldsLineEndsAndANodeTable) {
    // pandas writes an unnamed index column and quotes a field holding a comma.
    const std::string edges = ",source,target,weight\r\n0,\"cam,left\",fuse,3\r\n\r\n1, fuse , \"act\"\"1\",1\r\n";
    // The rows deliberately follow arc order except for `idle`, and the last two leave the
    // criticality empty.
    const std::string nodes = "id,wcet,criticality\n\"cam,left\",2,LO\nfuse,5,HI\n\"act\"\"1\",1,\nidle,4,\n";
    Graph::ReadOptions o;
    o.nodeTable = nodes;
    o.nodeTableFile = "n.csv";
    Graph::GraphFile f = Graph::readCsvEdges(edges, "e.csv", o);
    const Graph::TaskGraph& g = f.dags.at(0);
    // The count is fatal, since the lines below index up to the third task.
    ASSERT_EQ(g.tasks.size(), 4u);  // in the node table's order; `idle` is in no arc
    EXPECT_EQ(g.tasks[0].id, "cam,left");
    // A doubled quote inside a quoted field stands for one quote, so "act""1" in the text becomes
    // act"1. The edge list spells it the same way, which lets the arc find its row.
    EXPECT_EQ(g.tasks[2].id, "act\"1");
    EXPECT_EQ(g.tasks[2].attribute("criticality"), nullptr);  // an empty field is no value
    EXPECT_EQ(*g.tasks[1].attribute("wcet"), "5");
    EXPECT_EQ(g.tasks[1].file, "n.csv");
    EXPECT_EQ(g.tasks[1].where, "3");
    // The second arc names " fuse " with spaces around it and still matches `fuse`, so unquoted
    // fields are trimmed.
    EXPECT_EQ(g.arcs, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(g.arcWhere, (std::vector<std::string>{"2", "4"}));
    // The unnamed index column is passed over silently; only a column with a name is reported.
    EXPECT_EQ(f.notes, std::vector<std::string>{"e.csv:1: columns not read (arcs carry no attributes): weight"});

    // Without an `id` column the first column keys the table; without a table
    // the tasks come in the order the edge list names them, placed there.
    o.nodeTable = "node,wcet\nb,2\na,1\n";
    // The table lists b before a, so b is task 0 and a is task 1, and the arc from a to b becomes
    // {1, 0}.
    Graph::GraphFile keyed = Graph::readCsvEdges("source,target\na,b\n", "e.csv", o);
    EXPECT_EQ(keyed.dags.at(0).tasks.at(0).id, "b");
    EXPECT_EQ(keyed.dags.at(0).arcs, (std::vector<std::pair<int, int>>{{1, 0}}));
    Graph::GraphFile bare = Graph::readCsvEdges("target,source\nb,a\nc,b\n", "e.csv");
    ASSERT_EQ(bare.dags.at(0).tasks.size(), 3u);
    EXPECT_EQ(bare.dags.at(0).tasks[0].id, "a");
    EXPECT_EQ(bare.dags.at(0).tasks[2].where, "3");
    EXPECT_TRUE(bare.dags.at(0).tasks[0].attributes.empty());
}

TEST(GraphCsv, RefusesMalformedTablesNamingFileAndLine) {
    // A quote left open is reported at the line where it was opened, not at the end of the text
    // where the loss is noticed. Most rows use "f", the edge list; faults inside the node table
    // use its own name, n.csv. An edge that names a task absent from the table is blamed on the
    // edge list.
    const struct {
        const char* edges;
        const char* nodes;  // nullptr: no node table
        const char* expected;
    } cases[] = {
        {"from,to\na,b\n", nullptr,
         "f:1: the header names no column 'source' (an edge list's header names the columns source and target)"},
        {"source,source,target\n", nullptr, "f:1: column 'source' given twice"},
        {"source,target\na,b\nb\n", nullptr, "f:3: 1 fields, the header has 2"},
        {"source,target\na,\"b\n\n", nullptr, "f:2: a quoted field opened here is not closed"},
        {"source,target\na,\"b\"c\n", nullptr, "f:2: text after the closing quote of a field"},
        {"source,target\na,b\"c\n", nullptr, "f:2: a quote inside an unquoted field"},
        {"source,target\na,b\rb,c\n", nullptr, "f:2: a carriage return inside a line"},
        {"source,target\n,b\n", nullptr, "f:2: an arc without its source"},
        {"source,target\n", nullptr, "f:1: no arc in the edge list, and no node table"},
        {"", nullptr, "f: empty file, expected a header line naming the columns source and target"},
        {"source,target\na,z\n", "id,wcet\na,1\n", "f:2: unknown node 'z' (the node table n.csv has no row for it)"},
        {"source,target\n", "id,wcet\na,1\na,2\n", "n.csv:3: duplicate id 'a'"},
        {"source,target\n", "id,,wcet\n", "n.csv:1: column 2 has no name"},
        {"source,target\n", "id,wcet\na\n", "n.csv:2: 1 fields, the header has 2"},
        {"source,target\n", "", "n.csv: empty node table, expected a header line"},
    };
    for (const auto& c : cases) {
        Graph::ReadOptions o;
        // Only nullptr means that no table was given. The empty string of the last row is still
        // passed on with its file name, and is refused as an empty node table.
        if (c.nodes) {
            o.nodeTable = c.nodes;
            o.nodeTableFile = "n.csv";
        }
        EXPECT_EQ(readError(Format::CSV, c.edges, o), c.expected) << c.edges;
    }
}

TEST(GraphCsv, ImportNamesTheNodeTableRowOfAFaultAndTheOptionThatGivesCosts) {
    TempDir dir;
    writeFile(dir.file("e.csv"), "source,target\na,b\n");
    writeFile(dir.file("n.csv"), "id,wcet\na,3\nb,x\n");
    Graph::ImportOptions o;
    o.nodes = dir.file("n.csv");
    EXPECT_EQ(importError(dir.file("e.csv"), o), dir.file("n.csv") + ":3: task 'b': cost 'x' is not a number");
    // Overwrites the same file with valid costs; `o` still points to it, so the options need no
    // change.
    writeFile(dir.file("n.csv"), "id,wcet\na,3\nb,4\n");
    Graph::ImportResult r = Graph::importFile(dir.file("e.csv"), o);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    // The costs 3 and 4 come from the node table. Neither file gives a deadline, so the 18 in both
    // job lines is supplied by the import.
    EXPECT_EQ(r.instances.at(0).text(), "0 18 1 3 3\n0 18 1 4 4\n( J1 J2 )\n");
    // An edge list alone carries no costs: the message says how to give them.
    EXPECT_EQ(importError(dir.file("e.csv")),
              dir.file("e.csv") + ":2: task 'a': missing cost 'wcet': no task carries it; an edge list carries no "
                                  "costs: give them in a node table with --nodes FILE, or give --default-cost N (or "
                                  "uniform:A:B) for tasks without one");
    // A node table goes with an edge list only.
    writeFile(dir.file("g.dot"), "digraph { a [wcet=1] }\n");
    EXPECT_EQ(importError(dir.file("g.dot"), o),
              dir.file("n.csv") + ": a node table goes with a CSV edge list; " + dir.file("g.dot") + " is read as dot");
    o.nodes = dir.file("absent.csv");
    // The edge list itself is readable, so the exception can only come from the missing node
    // table. It has a type of its own, so the test checks the type and not a message.
    EXPECT_THROW(Graph::importFile(dir.file("e.csv"), o), Graph::UnreadableFile);
}

// Two tasks joined by one arc, written from both ends as children and parents. The compression
// tests share this text and need it longer than the 40 bytes at which one of them splits it.
const char* WORKFLOW = R"({"name": "w", "workflow": {"tasks": [
  {"name": "a", "runtime": 2, "parents": [], "children": ["b"]},
  {"name": "b", "runtime": 3, "parents": ["a"], "children": []}]}}
)";

TEST(GraphCompressed, GzipAndOneFileZipReadAsTheFileInside) {
    TempDir dir;
    writeFile(dir.file("w.json"), WORKFLOW);
    // The uncompressed import is the yardstick: each container below must yield exactly this
    // instance text.
    const std::string plain = Graph::importFile(dir.file("w.json"), Graph::ImportOptions()).instances.at(0).text();
    writeFile(dir.file("w.json.gz"), gzipped(WORKFLOW));
    // Members written one after the other are one content, as gzip reads them.
    std::string text = WORKFLOW;
    // The cut falls inside the JSON, so neither part is a document by itself. Reading succeeds
    // only if the members are joined before parsing.
    writeFile(dir.file("two.json.gz"), gzipped(text.substr(0, 40)) + gzipped(text.substr(40)));
    // No extension: the first bytes tell the container, the content the format.
    writeFile(dir.file("packed"), gzipped(WORKFLOW));
    // The folder entry "data/" does not count as a file, so this archive still holds exactly one.
    zipFile(dir.file("w.zip"), {{"data/", ""}, {"data/w.json", WORKFLOW}});
    for (const char* name : {"w.json.gz", "two.json.gz", "packed", "w.zip"}) {
        Graph::ImportResult r = Graph::importFile(dir.file(name), Graph::ImportOptions());
        EXPECT_EQ(r.file.format, "wfjson") << name;
        // Stops before the element access below, which would be out of range on an empty result.
        ASSERT_EQ(r.instances.size(), 1u) << name;
        EXPECT_EQ(r.instances[0].text(), plain) << name;
    }
    // The name inside tells the format: a node-link file in a zip is not taken for WfCommons.
    zipFile(dir.file("n.zip"), {{"n.json", R"({"directed": true, "nodes": [{"id": "a", "wcet": 2}], "links": []})"}});
    EXPECT_EQ(Graph::importFile(dir.file("n.zip"), Graph::ImportOptions()).file.format, "nodelink");
    // A node table may come compressed too.
    writeFile(dir.file("e.csv"), "source,target\na,b\n");
    writeFile(dir.file("n.csv.gz"), gzipped("id,wcet\na,1\nb,2\n"));
    Graph::ImportOptions o;
    o.nodes = dir.file("n.csv.gz");
    // The two costs 1 and 2 can only come from the unpacked table, since the edge list has none.
    EXPECT_EQ(Graph::importFile(dir.file("e.csv"), o).instances.at(0).text(), "0 10 1 1 1\n0 10 1 2 2\n( J1 J2 )\n");
}

TEST(GraphCompressed, RefusesDamagedAmbiguousAndNestedContainers) {
    TempDir dir;
    std::string gz = gzipped(WORKFLOW);
    writeFile(dir.file("cut.json.gz"), gz.substr(0, gz.size() / 2));
    writeFile(dir.file("tail.json.gz"), gz + "junk");
    std::string bad = gz;
    // A gzip member ends in eight bytes, four of CRC followed by four of length. The sixth byte
    // from the end therefore belongs to the CRC, and XOR with a non-zero value is certain to
    // change it while the compressed data stay intact.
    bad[bad.size() - 6] ^= 0x55;  // the CRC
    writeFile(dir.file("crc.json.gz"), bad);
    // Plain text under the names .gz and .zip: the extension promises a container, so the import
    // must refuse the file and not fall back to reading the text inside.
    writeFile(dir.file("plain.json.gz"), WORKFLOW);
    writeFile(dir.file("plain.zip"), WORKFLOW);
    zipFile(dir.file("two.zip"), {{"a.json", WORKFLOW}, {"b.json", WORKFLOW}});
    zipFile(dir.file("none.zip"), {{"d/", ""}});
    // Unpacks correctly once, but the result again starts as gzip data, which is where the import
    // has to stop.
    writeFile(dir.file("twice.json.gz"), gzipped(gz));
    // Each message is preceded by the full path of the file, added in the loop below. For the
    // archives, folders are left out of the count, so none.zip holds 0 files although it has an
    // entry.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"cut.json.gz", "gzip: the compressed data end early (a cut-short file)"},
        {"tail.json.gz", "gzip: 4 bytes after the end of the compressed data"},
        {"crc.json.gz", "gzip: damaged data (incorrect data check)"},
        {"plain.json.gz", "not gzip data (a .gz file starts with the bytes 1f 8b)"},
        {"plain.zip", "not a zip archive (a .zip file starts with the bytes PK)"},
        {"two.zip", "zip: an archive holding 2 files (a.json, b.json); one holding exactly one graph file is read"},
        {"none.zip", "zip: an archive holding 0 files; one holding exactly one graph file is read"},
        {"twice.json.gz", "a compressed file inside the compressed one; only one level is unpacked"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importError(dir.file(c.name)), dir.file(c.name) + ": " + c.expected) << c.name;
}

TEST(GraphCompressed, ContentBeyondTheLimitIsRefusedBeforeOrWhileUnpacking) {
    TempDir dir;
    // 3000 equal bytes compress to far less than 2048, so only the unpacked size can break the
    // limit in the cases below.
    const std::string big(3000, 'x');
    // Both are filled through the lambda's references, so a check of `content` or `name` sees the
    // latest successful call. Moving a call changes what the checks after it mean.
    std::string content, name;
    auto refusal = [&](const std::string& bytes, std::size_t limit) {
        try {
            Graph::unpack("p", bytes, content, name, limit);
            return std::string("no error");
        } catch (const Graph::ImportError& e) {
            return std::string(e.what());
        }
    };
    // gzip declares no size it can be held to: unpacking stops at the limit, in any member.
    for (const std::string& bytes : {gzipped(big), gzipped("x") + gzipped(big) + gzipped("x")})
        EXPECT_EQ(refusal(bytes, 2048),
                  "p: the gzip data unpacks to more than the limit of 2048 bytes; unpacking stopped there");
    zipFile(dir.file("big.zip"), {{"big.json", big}});
    // unpack takes the bytes of a container and not a path to open, so the finished archive is
    // read back whole, in binary mode.
    std::ifstream in(dir.file("big.zip"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string zipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(refusal(zipped, 2048),
              "p: zip member 'big.json' declares 3000 bytes unpacked, more than the limit of 2048 bytes; nothing was "
              "unpacked");
    // At the limit exactly, the content is read.
    EXPECT_EQ(refusal(zipped, 3000), "no error");
    EXPECT_EQ(content, big);
    // For a zip, the name handed back is that of the member inside, not the "p" that was passed
    // in.
    EXPECT_EQ(name, "big.json");
    EXPECT_EQ(refusal(gzipped(big), 3000), "no error");
    // The gzip data made here store no file name, so the name handed back is the path that was
    // passed in.
    EXPECT_EQ(name, "p");
    // Anything else is no container: left to the readers as it is.
    EXPECT_FALSE(Graph::unpack("w.json", WORKFLOW, content, name));
    // Pins the constant at 1073741824 bytes, so a changed limit has to be changed here too.
    EXPECT_EQ(Graph::MAX_UNPACKED_BYTES, std::size_t(1) << 30);
}

}  // namespace
