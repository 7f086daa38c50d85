// Rows of results files as the runner and the merge handle them: plain CSV
// (csv.h), read with a possibly cut-short last row, written as whole files.
#pragma once

#include <string>
#include <vector>

#include "csv.h"

namespace Experiment {

std::string joinFields(const std::vector<std::string>& fields);

// `text` as one plain field: commas become semicolons, double quotes single
// quotes, line ends and tabs blanks.
std::string plainField(std::string text);

// Lines of a file that may end in a cut-short row, as results files do after
// an interrupted run (complete tables are read by readCsv). The lines come
// without their line ends. `torn` is set when the last
// line has no line end; that line is then left out of `lines` and kept in
// `torn_text`. False with `error` ("cannot open 'path': reason") when the file
// cannot be read.
struct TextLines {
    std::vector<std::string> lines;
    bool torn = false;
    std::string torn_text;
    size_t complete_bytes = 0;  // length of the file up to the end of the last complete line
};
bool readTextLines(const std::string& path, TextLines* out, std::string* error);

// writeFileAtomic with the data flushed to disk before the rename; false with
// `error` on failure (`path` is unchanged).
bool writeFileAtomically(const std::string& path, const std::string& content, std::string* error);

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path);

// strtol/strtoll over the whole text: false for empty text, trailing
// characters or a value out of range.
bool parseInt(const std::string& text, int* value);
bool parseLong(const std::string& text, long long* value);

}  // namespace Experiment
