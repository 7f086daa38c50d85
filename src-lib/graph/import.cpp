/*
 * Carries a path through reading, unpacking, format choice, parsing and mapping into one
 * ImportResult. Faults up to and including parsing leave importFile as exceptions, whereas an
 * ImportError from the mapping is stored in the result beside the instances already made. The node
 * table of a CSV edge list takes the same reading route as the graph file.
 */
#include "graph/import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "io/file_identity.h"
#include "io/files.h"
#include "compressed.h"

namespace Graph {

// Without a reason the system's text for the error number is used, both in the message and in the
// reason member.
UnreadableFile::UnreadableFile(const std::string& path, bool opened, int error, const std::string& reason)
    : ImportError("cannot read " + path + ": " + (reason.empty() ? std::strerror(error) : reason)),
      path(path),
      opened(opened),
      error(error),
      reason(reason.empty() ? std::strerror(error) : reason) {}

namespace {

// The one rule for inputs: a regular file only (a FIFO or a device would
// block or never end), and a failed read, memory included, is never a
// shorter file.
std::string readContent(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw UnreadableFile(path, false, errno);
    std::string why;
    // Checked before opening. opened is therefore false, and the code is EISDIR for a directory
    // and 0 for other kinds, where no system call failed.
    if (!FileIdentity::isRegularMode(st.st_mode, why))
        throw UnreadableFile(path, false, S_ISDIR(st.st_mode) ? EISDIR : 0, why);
    try {
        return IO::readFile(path);
    } catch (const IO::Error& e) {
        // The constructor puts "cannot read PATH: " in front again, so the same prefix is cut from
        // the caught message; a message without it is kept whole.
        std::string what = e.what(), prefix = "cannot read " + path + ": ";
        std::string reason = what.compare(0, prefix.size(), prefix) == 0 ? what.substr(prefix.size()) : what;
        throw UnreadableFile(path, true, e.code(), reason);
    }
}

// A file's bytes in `raw`, and, when they are compressed, the content the
// readers take in `unpacked` (true); `name` is the name that tells its format.
bool readInput(const std::string& path, std::string& raw, std::string& unpacked, std::string& name) {
    raw = readContent(path);
    name = path;
    return unpack(path, raw, unpacked, name);
}

Format formatOf(const std::string& name, const std::string& path, const std::string& content) {
    // An explicit format name wins and the content is not examined. Detection uses path, which
    // importFile fills with the name unpack leaves, so a compressed file is judged by what it
    // holds.
    if (name.empty()) return detectFormat(path, content);
    for (const auto& f : formatNames())
        if (f.first == name) return f.second;
    throw ImportError("unknown format '" + name + "' (known: " + formatList() + ")");
}

}  // namespace

std::size_t ImportResult::tasks() const {
    std::size_t n = 0;
    for (const TaskGraph& d : file.dags) n += d.tasks.size();
    return n;
}

std::size_t ImportResult::arcs() const {
    std::size_t n = 0;
    for (const TaskGraph& d : file.dags) n += d.arcs.size();
    return n;
}

ImportResult importFile(const std::string& path, const ImportOptions& options) {
    ImportResult r;
    std::string unpacked, name;
    // The reference binds to one of two strings without a copy; neither may change until readGraph
    // is done.
    const std::string& content = readInput(path, r.content, unpacked, name) ? unpacked : r.content;
    Format format = formatOf(options.format, name, content);
    ReadOptions read = options.read;
    // A cost name set for the mapping also selects the TGFF reader's column, replacing the one in
    // options.read.
    if (!options.map.cost.empty()) read.tgffCostColumn = options.map.cost;
    if (!options.nodes.empty()) {
        if (format != Format::CSV)
            throw ImportError(options.nodes + ": a node table goes with a CSV edge list; " + path + " is read as " +
                              formatName(format));
        std::string raw, nodesUnpacked, nodesName;
        read.nodeTable = readInput(options.nodes, raw, nodesUnpacked, nodesName) ? nodesUnpacked : raw;
        read.nodeTableFile = options.nodes;
    }
    r.file = readGraph(format, content, path, read);
    if (options.structureOnly) return r;
    if (options.dags == DagMode::SPLIT) {
        // For three DAGs, SPLIT gives the groups {0}, {1}, {2}, and MERGE gives the single group
        // {0, 1, 2}. A file without DAGs has no group under SPLIT but one empty group under MERGE.
        for (std::size_t k = 0; k < r.file.dags.size(); ++k) r.groups.push_back({k});
    } else {
        r.groups.emplace_back();
        for (std::size_t k = 0; k < r.file.dags.size(); ++k) r.groups.back().push_back(k);
    }
    for (const std::vector<std::size_t>& group : r.groups) {
        MapReport report;
        try {
            r.instances.push_back(mapGraphs(r.file, group, options.map, report));
        } catch (const ImportError& e) {
            r.failure = e.what();
            break;
        }
        // Reached only after a successful mapping, which keeps reports and instances the same
        // length and in group order.
        r.reports.push_back(report);
    }
    return r;
}

}  // namespace Graph
