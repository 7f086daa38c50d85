// Plain CSV lines as the experiment files use them: no quoting, fields never
// hold commas, quotes or line ends. Reading keeps line numbers and tells a
// last line without its line end (a row cut short by an interrupted write)
// from the complete ones; writing replaces a file as a whole (temporary file,
// then rename), so readers never see it half-written.
#pragma once

#include <string>
#include <vector>

namespace Experiment {

std::vector<std::string> splitFields(const std::string& line);
std::string joinFields(const std::vector<std::string>& fields);

// `text` as one plain field: commas become semicolons, double quotes single
// quotes, line ends and tabs blanks.
std::string plainField(std::string text);

// The lines of a file without their line ends. `torn` is set when the last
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

// Replaces `path` with `content`: written to a temporary file beside it,
// flushed to disk, then renamed over it. False with `error` on failure (the
// temporary file is removed; `path` is unchanged).
bool writeFileAtomically(const std::string& path, const std::string& content, std::string* error);

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path);

// strtol/strtoll over the whole text: false for empty text, trailing
// characters or a value out of range.
bool parseInt(const std::string& text, int* value);
bool parseLong(const std::string& text, long long* value);

}  // namespace Experiment
