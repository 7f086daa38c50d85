#include "graph/import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Graph {

UnreadableFile::UnreadableFile(const std::string& path, bool opened, int error)
    : ImportError("cannot read " + path + ": " + std::strerror(error)), path(path), opened(opened), error(error) {}

namespace {

std::string readContent(const std::string& path) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw UnreadableFile(path, false, errno ? errno : ENOENT);
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    int err = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(f);
    if (err != 0) throw UnreadableFile(path, true, err);
    return text;
}

Format formatOf(const std::string& name, const std::string& path, const std::string& content) {
    if (name.empty()) return detectFormat(path, content);
    for (const auto& f : formatNames())
        if (f.first == name) return f.second;
    throw ImportError("unknown format '" + name + "'");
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
    r.content = readContent(path);
    const std::string& content = r.content;
    Format format = formatOf(options.format, path, content);
    ReadOptions read = options.read;
    if (!options.map.cost.empty()) read.tgffCostColumn = options.map.cost;
    r.file = readGraph(format, content, path, read);
    if (options.structureOnly) return r;
    if (options.dags == DagMode::SPLIT) {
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
        r.reports.push_back(report);
    }
    return r;
}

}  // namespace Graph
