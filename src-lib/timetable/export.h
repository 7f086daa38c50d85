// Export of the time tables as data: the analysis mcplan runs (engine-access
// instance, EDF-DS tables, mixed-criticality check, LO and HI* time tables),
// collected into a TableSet and rendered in one of the file formats.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "table.h"

namespace Timetable {

enum class Format { JSON, CSV, HTML, TRACE, C };

// The formats by their command-line names, in the order to list them.
const std::vector<std::pair<std::string, Format>>& formatNames();

// The file content in `format` (for C the source file, including "tables.h"
// with the prefix "tt_"; table_c.h writes both files under chosen names).
std::string render(const TableSet& tables, Format format);

// The same content handed to `emit` in order, in pieces of about a megabyte
// for JSON (the format of large tables) and whole for the others.
void render(const TableSet& tables, Format format, const std::function<void(const std::string&)>& emit);

enum class ExportStatus {
    EXPORTED,         // both tables ran; see tables[k].generated
    UNREADABLE,       // the instance file could not be read (error says why)
    NOT_SCHEDULABLE,  // the mixed-criticality check failed; no tables unless partial ones were asked for
};

struct ExportResult {
    ExportStatus status = ExportStatus::UNREADABLE;
    std::string error;
    TableSet tables;
};

// Reads the instance at `instancePath` and, when it is schedulable on
// `processors` processors with engine time `delta`, returns both time tables
// with the header filled (program `program`, the project's version). Only a
// regular file is read (a FIFO or a device could block or never end). Any
// processor count is fine: the simulations use no more processors than the
// instance has jobs (plan_stages.h). Invalid
// instance content and a delta that does not fit stop in the library's
// checks, as in mcplan. Prints nothing.
//
// With `partial`, a table that could not be generated keeps what its
// simulation recorded up to the miss (Table::partial), and an instance that
// is not schedulable still gets both tables, each complete or partial; the
// result's tables.failure then names the scenario that failed (for an
// instance that is not schedulable, the check's first failing scenario run
// again on its own; otherwise the first table not generated) and its miss.
// A HI* table that cannot replay a partial LO table, or the LO table of an
// instance that is not schedulable (a check of its simulation fails), is
// left empty. Nothing changes for a table that was
// generated.
ExportResult exportTables(const std::string& instancePath, int delta, int processors, const std::string& program,
                          bool partial = false);

}  // namespace Timetable
