// The outermost frame of a program: what escapes its work (memory exhausted,
// a thread that cannot be started, an error from a library) ends the program
// with one line on standard error naming its input, "<program>: <input>: out
// of memory", and the program's status for it, instead of an abort.
#pragma once

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace LastResort {

// `input()` gives the input's name once something escaped, for programs
// that know their input only after the work has parsed the command line.
template <typename Input, typename Work>
int runNaming(Input input, int status, Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "%s: %s: out of memory\n", program_invocation_short_name, std::string(input()).c_str());
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, std::string(input()).c_str(), e.what());
    }
    return status;
}

template <typename Work>
int run(const std::string& input, int status, Work work) {
    return runNaming([&input] { return input; }, status, work);
}

}  // namespace LastResort
