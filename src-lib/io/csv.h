// Plain CSV as the tools write it: a header line, then rows of
// comma-separated fields without quoting, every line ended by a line feed.
// Reading checks the shape and names file and line in every fault.
// Errors: IO::Error (error.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace IO {

struct CsvTable {
    std::string path;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // each with header.size() fields
    std::vector<int> lines;                      // file line of each row (the header is line 1)

    // Position of a column; throws Error ("PATH: no column 'NAME'") when absent.
    std::size_t column(const std::string& name) const;
};

// Splits one line at every comma.
std::vector<std::string> splitCsvLine(const std::string& line);
// The fields joined by commas.
std::string joinFields(const std::vector<std::string>& fields);
// `text` as one plain field: commas become semicolons, double quotes single
// quotes, line ends and tabs blanks.
std::string plainField(std::string text);

// The first field in which two header lines differ: "column N is 'THERE'
// there, 'HERE' here" ("(none)" for a missing field); empty when they are
// equal.
std::string headerDifference(const std::string& here, const std::string& there);

// Reads a complete table; throws Error naming the file and line for an
// unreadable or empty file, a row whose field count differs from the
// header's, or a last line without its line end (a torn write).
CsvTable readCsv(const std::string& path);

// The lines of a file that may end in a cut-short line, as files appended to
// row by row do after an interruption. Lines come without their line ends;
// a last line without one is left out of `lines` and kept in `torn_text`.
struct TextLines {
    std::vector<std::string> lines;
    bool torn = false;
    std::string torn_text;
    size_t complete_bytes = 0;  // length of the file up to the end of the last complete line
};
// Throws Error ("cannot read PATH: reason").
TextLines readLines(const std::string& path);

// A field as a decimal integer (strtoll over the whole text); no value for
// empty text, blanks before or characters after the number, or a value out
// of range.
std::optional<long long> parseLong(const std::string& text);
std::optional<int> parseInt(const std::string& text);

}  // namespace IO
