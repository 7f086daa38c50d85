// The error convention of the I/O module: every operation that fails throws
// IO::Error. Its message names the file, and the line where there is one
// ("PATH:LINE: what"); path(), line() and code() give the parts to callers
// that want them. Nothing here returns an error flag or prints.
#pragma once

#include <stdexcept>
#include <string>

namespace IO {

class Error : public std::runtime_error {
public:
    // A message that already names its file.
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // "PATH:LINE: what", or "PATH: what" for line 0.
    Error(const std::string& path, int line, const std::string& what)
        : std::runtime_error(path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what),
          mPath(path),
          mLine(line) {}
    // A failed system call on `path`: "ACTION PATH: strerror(code)".
    static Error system(const std::string& action, const std::string& path, int code);

    // The same error with code() `code`.
    Error withCode(int code) const {
        Error e(*this);
        e.mCode = code;
        return e;
    }

    const std::string& path() const { return mPath; }
    int line() const { return mLine; }  // 0: the fault is not on one line
    int code() const { return mCode; }  // the errno of a failed system call, else 0

private:
    std::string mPath;
    int mLine = 0;
    int mCode = 0;
};

}  // namespace IO
