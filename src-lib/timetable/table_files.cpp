/*
 * Reads an instance and then its table, and turns each kind of failure into a status with a
 * message. The steps run in order and stop at the first failure, so a bad instance is reported
 * before the table is looked at.
 */
#include "timetable/table_files.h"

#include <cerrno>
#include <cstring>

#include "io/file_identity.h"
#include "io/files.h"
#include "timetable/content_hash.h"
#include "timetable/table_json.h"

namespace Timetable {

ReadStatus readTableFiles(const std::string& instancePath, const std::string& tablePath, JobInstance& jobs,
                          std::string& instanceHash, TableSet& tables, std::string& tableText, std::string& error) {
    if (!FileIdentity::isRegularFile(instancePath, error)) return ReadStatus::UNREADABLE_INSTANCE;
    if (!hashFile(instancePath, instanceHash) || !jobs.read(instancePath.c_str())) {
        error = strerror(errno);
        return ReadStatus::UNREADABLE_INSTANCE;
    }
    if (!FileIdentity::isRegularFile(tablePath, error)) return ReadStatus::UNREADABLE_TABLE;
    try {
        tableText = IO::readFile(tablePath);
    } catch (const IO::Error& e) {
        error = strerror(e.code());
        return ReadStatus::UNREADABLE_TABLE;
    }
    // Only FormatError becomes a status here; std::bad_alloc, which fromJson rethrows, goes on to
    // the caller.
    try {
        tables = fromJson(tableText);
    } catch (const FormatError& e) {
        error = e.what();
        return ReadStatus::MALFORMED_TABLE;
    }
    return ReadStatus::READ;
}

}  // namespace Timetable
