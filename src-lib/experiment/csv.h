// Plain CSV tables as the experiment tools write them: a header line, then
// rows of comma-separated fields without quoting, every line ended by a line
// feed. Reading checks the shape and reports problems with file and line.
#pragma once

#include <string>
#include <vector>

namespace Experiment {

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

// Reads a table; throws Error naming the file and line for an unreadable or
// empty file, a row whose field count differs from the header's, or a last
// line without its line end (a torn write).
CsvTable readCsv(const std::string& path);

}  // namespace Experiment
