// The readers of the task-graph formats, and how a file's format is found.
// Each reader takes the whole file content and the name to use in messages,
// and returns the file's DAGs or throws Graph::ImportError naming the place
// and the reason of the first fault. All are O(size of the file), apart from
// sorting the arcs (O(arcs log arcs)).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "task_graph.h"

namespace Graph {

// WfCommons schema 1.5 keeps a workflow's task structure and the measured
// runtimes in two objects of "workflow"; their keys, as the format names them,
// for the reader and the exporter.
constexpr const char* WF_STRUCTURE_KEY = "specification";
constexpr const char* WF_EXECUTION_KEY = "execution";

enum class Format { DOT, STG, DAX, WFJSON, TGFF, MCDAG, GRAPHML, NODELINK, CSV };

// ("dot", DOT), ("stg", STG), ("dax", DAX), ("wfjson", WFJSON), ("tgff", TGFF), ("mcdag", MCDAG),
// ("graphml", GRAPHML), ("nodelink", NODELINK), ("csv", CSV)
const std::vector<std::pair<std::string, Format>>& formatNames();
std::string formatName(Format format);

// The names of formatNames() joined by ", " (for messages and help texts).
std::string formatList();

// From the file name's extension (.dot .gv, .stg, .dax, .tgff, .graphml, .csv;
// .json by its top-level keys: `workflow` is WfCommons, `nodes` node-link), else
// from the content: an XML root `adag`, `mcsystem` or `graphml`, a JSON object
// (as .json), a line starting with `@`, a DOT header, a first number (STG), or a
// CSV header naming the columns `source` and `target`. Throws ImportError when
// neither tells.
Format detectFormat(const std::string& file, const std::string& content);

struct ReadOptions {
    // Dialects met in real files (an STG header counting the dummies, WfCommons
    // 1.4 and 0.x field names, lowercase TGFF keywords, MC-DAG voters, ...) are
    // read with a note in GraphFile::notes; strict refuses them instead.
    bool strict = false;
    // TGFF: the table holding the task types' costs, as its block header
    // without '@' ("PE 0"); empty = the first table with the cost column.
    std::string tgffTable;
    std::string tgffCostColumn = "exec_time";
    // CSV edge list: the node table (a CSV file keyed by node id) as its
    // content, and its name for messages; empty name = none.
    std::string nodeTable;
    std::string nodeTableFile;
};

GraphFile readDot(const std::string& content, const std::string& file, const ReadOptions& options = ReadOptions());
GraphFile readStg(const std::string& content, const std::string& file, const ReadOptions& options = ReadOptions());
GraphFile readDax(const std::string& content, const std::string& file, const ReadOptions& options = ReadOptions());
GraphFile readWfJson(const std::string& content, const std::string& file,
                     const ReadOptions& options = ReadOptions());
GraphFile readTgff(const std::string& content, const std::string& file, const ReadOptions& options = ReadOptions());
GraphFile readMcDag(const std::string& content, const std::string& file, const ReadOptions& options = ReadOptions());
GraphFile readGraphMl(const std::string& content, const std::string& file,
                      const ReadOptions& options = ReadOptions());
GraphFile readNodeLink(const std::string& content, const std::string& file,
                       const ReadOptions& options = ReadOptions());
GraphFile readCsvEdges(const std::string& content, const std::string& file,
                       const ReadOptions& options = ReadOptions());

// The attribute names DOT takes (wcet, wcet_hi, criticality, deadline, a
// graph's deadline), which the formats of the Python graph world share.
void useDotAttributes(GraphFile& out);

// Refuses a dialect under ReadOptions::strict ("<what>; read without the strict option"),
// else adds the note "<what>" to the file.
void dialect(GraphFile& out, const ReadOptions& options, const std::string& where, const std::string& what);

// The blank-separated words of a line of the text formats (STG, TGFF).
std::vector<std::string> words(const std::string& line);

GraphFile readGraph(Format format, const std::string& content, const std::string& file,
                    const ReadOptions& options = ReadOptions());

}  // namespace Graph
