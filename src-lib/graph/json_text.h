// The one way the JSON formats (WfCommons, node-link) parse a file's text:
// a NUL byte, a key given twice in one object and nesting deeper than any
// graph needs are refused, and every fault is an ImportError naming the file.
// Private to the graph module (it brings nlohmann-json, which only the build
// tree has).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace Graph {

nlohmann::json parseJsonText(const std::string& content, const std::string& file);

}  // namespace Graph
