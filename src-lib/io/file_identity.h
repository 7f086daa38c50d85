// Which file a path names, for commands that must not write over one of
// their own inputs and that write through symbolic links: files are compared
// by identity (device and inode, after following symbolic links), so two
// spellings of one path, a symbolic link and its target, and two hard links
// are the same file.
#pragma once

#include <string>

namespace FileIdentity {

// True when `a` and `b` both exist and are the same file. A path that does
// not exist is no other path's file.
bool sameFile(const std::string& a, const std::string& b);

// The path a write to `path` ends up at: `path` itself unless it is a
// symbolic link, else the end of its chain of links (relative links resolved
// against the folder of the link; the end need not exist). False, with the
// reason in `error`, for a chain of more than 40 links.
bool followLinks(const std::string& path, std::string& target, std::string& error);

// True when `path` is a regular file (after following links). Otherwise false
// with the reason in `why`: the system's message when it cannot be looked up,
// "Is a directory", or "not a regular file (a FIFO)" and the like. Reading a
// FIFO or a device can block or never end; callers refuse them up front.
bool isRegularFile(const std::string& path, std::string& why);

// The same for a file mode already looked up (stat's st_mode).
bool isRegularMode(unsigned mode, std::string& why);

}  // namespace FileIdentity
