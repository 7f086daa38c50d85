#include "experiment/load_bound.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace Experiment {

namespace {

// A value printed with six significant digits is within this share of
// itself from the exact value.
const double ROUNDING = 5e-6;

// A finite number and nothing else.
bool parseLoad(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(*v);
}

}  // namespace

std::string loadText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

bool loadBoundAccepts(double engine, double lo, int m) {
    // The smallest exact values the rounded ones can stand for.
    const double minEngine = engine - ROUNDING * std::fabs(engine);
    const double minProcessors = (lo - ROUNDING * std::fabs(lo)) - (engine + ROUNDING * std::fabs(engine));
    return minEngine <= 1 && minProcessors <= m;
}

bool loadBoundAccepts(const std::string& engine, const std::string& lo, int m) {
    double e, l;
    if (!parseLoad(engine, &e) || !parseLoad(lo, &l)) return false;
    return loadBoundAccepts(e, l, m);
}

}  // namespace Experiment
