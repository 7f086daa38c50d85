// Progress of a batch on standard error: on a terminal a bar redrawn in place
// with done/total, rate and time left; otherwise one plain line every few
// seconds, so logs of batch jobs stay readable.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace Experiment {

class Progress {
public:
    // `total` rows, `done` of them before this session (resumed); a plain
    // line at most every `interval` seconds when `out` is not a terminal.
    Progress(FILE* out, long long total, long long done, double interval);
    void update(long long done);
    // The last state, and on a terminal the end of the bar's line.
    void finish(long long done);

    // "1m05s", "2h03m", "12s".
    static std::string duration(double seconds);

private:
    void print(long long done, bool final);

    FILE* mOut;
    bool mTerminal;
    long long mTotal, mStartDone;
    double mInterval;
    std::chrono::steady_clock::time_point mStart, mLast;
    bool mPrinted = false;
};

}  // namespace Experiment
