// An instance file and a table file read together, as every command that
// checks or runs a table does: only regular files (a FIFO or a device could
// block or never end), the instance through the instance reader (invalid
// content stops in its checks, as in every program), the table through
// fromJson.
#pragma once

#include <string>

#include "../job.h"
#include "table.h"

namespace Timetable {

enum class ReadStatus {
    READ,
    UNREADABLE_INSTANCE,  // error: why
    UNREADABLE_TABLE,     // error: why
    MALFORMED_TABLE,      // error: what is wrong (table_json.h)
};

// Fills `jobs`, `instanceHash` (content_hash.h), `tables` and `tableText`
// (the file's bytes). O(size of both files).
ReadStatus readTableFiles(const std::string& instancePath, const std::string& tablePath, JobInstance& jobs,
                          std::string& instanceHash, TableSet& tables, std::string& tableText, std::string& error);

}  // namespace Timetable
