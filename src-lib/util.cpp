/*
 * Implements the number scan, random, text and hash helpers. The random helpers share
 * seed_initialized: initialize() seeds from the clock while it is unset, and seedRand() sets it
 * too, so a seed chosen before a draw is not replaced.
 */
#include "util.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace Util {

bool scanInt(const char** text, int* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(*text, &end, 10);
    // Without digits strtol leaves end at the start. The int bounds matter where long is wider
    // than int, ERANGE where a value overflows long itself. On failure neither *value nor *text
    // changes.
    if (end == *text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    *text = end;
    return true;
}

bool seed_initialized = false;

std::string to_string(int i) { return std::to_string(i); }

std::string spaces(int nrsp) { return nrsp > 0 ? std::string(nrsp, ' ') : std::string(); }

void initialize() {
    if (!seed_initialized) {
        std::srand(static_cast<unsigned int>(std::time(nullptr)));
        seed_initialized = true;
    }
}

int random() {
    initialize();
    return std::rand();
}

void seedRand(unsigned int seed) {
    std::srand(seed);
    seed_initialized = true;
}

int randmax() { return RAND_MAX; }

bool randTrue(double Pr) {
    // The quotient lies in [0, 1], both ends included, so a Pr of 1 always gives true.
    double r = static_cast<double>(random()) / static_cast<double>(randmax());
    return Pr >= r;
}

void fprintf_sourceFilename(FILE* file, std::string path) {
    std::size_t sep = path.find_last_of("/\\");
    std::size_t begin = sep == std::string::npos ? 0 : sep;
    std::size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a directory: "a.b/tool" gives "/tool".
    std::size_t end = (dot == std::string::npos || (sep != std::string::npos && dot < sep)) ? path.size() : dot;
    if (end < begin) end = begin;
    std::fputs(path.substr(begin, end - begin).c_str(), file);
}

void print_tool_usage(std::string namepath, std::string usage) {
    const char* rule = "-------------------";
    std::fprintf(stderr, "\n%s\n", rule);
    fprintf_sourceFilename(stderr, namepath);
    std::fprintf(stderr, "\n%s\n\nUsage: \n%s\n\n", rule, usage.c_str());
}

unsigned long long fnv1a64(const std::string& bytes, unsigned long long basis) {
    unsigned long long h = basis;
    // Unsigned bytes keep values above 127 from sign-extending into the upper bits of h.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace Util
