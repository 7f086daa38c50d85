// Small helpers shared by the whole library: the id set, intervals, text and
// random helpers, and the usage printer of the programs.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "check.h"

namespace Util {

// Ordered set of ids: the standard ordered set plus contains() and toString().
template <class T>
class Set : public std::set<T> {
public:
    using std::set<T>::set;

    bool contains(const T& x) const { return this->find(x) != this->end(); }  // O(log n)

    // " { 1 2  } " for {1, 2}; " {  } " for the empty set.
    std::string toString() const {
        std::string s = " { ";
        for (const T& x : *this) s += std::to_string(x) + " ";
        return s + " } ";
    }

    void print_elements();  // declared only; nothing defines or uses it
};

template <class T>
T minimum(T a, T b) {
    return a < b ? a : b;
}

// One "%d" conversion of the scanf family at *text: blanks skipped, an
// optional sign, decimal digits. A number outside the int range counts as not
// read (scanf would wrap it). On success *text moves past the number.
bool scanInt(const char** text, int* value);

// A time computed in 64 bits, held at the ends of the int range instead of
// wrapping.
inline int saturatedInt(long long v) {
    if (v > 2147483647LL) return 2147483647;
    if (v < -2147483647LL - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Closed interval [min, max]; the invariant min <= max is checked on change.
template <class T>
class XInterval {
public:
    XInterval() : mMin(0), mMax(0), mIsInteger(true) {}

    void set(T amin, T amax) {
        mMin = amin;
        mMax = amax;
        MCS_CHECK(mMin <= mMax, "mMin<=mMax");
    }
    void setMax(T amax) {
        mMax = amax;
        MCS_CHECK(mMin <= mMax, "mMin<=mMax");
    }
    void setMin(T amin) {
        mMin = amin;
        MCS_CHECK(mMin <= mMax, "mMin<=mMax");
    }
    T min() const { return mMin; }
    T max() const { return mMax; }

    // " [ 3, 7 ]"
    std::string toString() const {
        return " [ " + std::to_string(mMin) + ", " + std::to_string(mMax) + " ]";
    }

private:
    T mMin;
    T mMax;
    bool mIsInteger;
};

using IInterval = XInterval<int>;

std::string to_string(int i);
std::string spaces(int nrsp);

// 64-bit FNV-1a of `bytes` from the offset basis `basis`: the standard one
// unless a caller must keep values it has stored with another. Identifies
// content; not a cryptographic hash. O(size).
const unsigned long long FNV1A64_BASIS = 14695981039346656037ull;
unsigned long long fnv1a64(const std::string& bytes, unsigned long long basis = FNV1A64_BASIS);

// Random helpers on the C library's generator. Without seedRand the first draw
// seeds from the clock once.
extern bool seed_initialized;
void initialize();
int random();
void seedRand(unsigned int seed);
int randmax();
bool randTrue(double Pr);

// Writes the part of `path` from its last separator (included) up to its
// extension: "src-tools/timestretch" gives "/timestretch".
void fprintf_sourceFilename(FILE* file, std::string path);

// The usage block of a program, on standard error.
void print_tool_usage(std::string namepath, std::string usage);

}  // namespace Util
