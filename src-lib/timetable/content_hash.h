// Content hash of a file's bytes, written into table files so that a table
// can be matched with the instance it was made from: 64-bit FNV-1a, written
// "fnv1a64:" followed by 16 lower-case hex digits. Not a cryptographic hash:
// it detects a different or edited instance, not a forged one.
#pragma once

#include <string>

namespace Timetable {

// "fnv1a64:<16 hex digits>" of `bytes`. O(size).
std::string contentHash(const std::string& bytes);

// The hash of a whole file; false (errno telling why) when it cannot be read.
bool hashFile(const std::string& path, std::string& hash);

}  // namespace Timetable
