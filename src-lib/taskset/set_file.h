// The task-set file (TOML): one [[task]] table per task, with `name`,
// `period`, `offset` (default 0), `deadline` (default: period - offset), and its
// graph either from a graph file (`graph`, relative to the set's file, read as
// mcgraph imports it, with the import options as the table `import`) or as an
// inline job list (`jobs`, `arcs`). The full description is in the manual page
// mcsched-taskset(5).
//
// Errors: TaskSet::Error naming the set's file and line ("<file>:<line>: ...").
#pragma once

#include <string>

#include "task_set.h"

namespace TaskSet {

// Reads the set file at `path`; graph files are taken from its folder.
Set readSetFile(const std::string& path);

// The same from the file's text, named `path` in messages and taking graph
// files relative to `folder`.
Set parseSet(const std::string& text, const std::string& path, const std::string& folder);

// The set as a set file with inline job lists (graph files are not kept:
// every task's jobs and arcs are written out), which parseSet reads back to
// the same set. Names are written as TOML strings, escaped as needed.
std::string setText(const Set& set);

}  // namespace TaskSet
