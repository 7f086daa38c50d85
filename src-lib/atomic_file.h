// Whole-file writes that never leave a partial file: the content goes to a
// temporary file in the target's folder, is flushed to disk (unless the
// caller writes many small files and asks not to) and then renamed over the
// target. On any failure the temporary file is removed and the
// target is left as it was.
#pragma once

#include <string>

namespace AtomicFile {

// Writes `content` to `path`; false with a message ("<path>: <reason>") in
// `error` when it could not. The new file gets the permissions a plain
// creation would give (0666 less the umask).
bool write(const std::string& path, const std::string& content, std::string& error, bool sync = true);

}  // namespace AtomicFile
