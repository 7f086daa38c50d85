/*
 * Prints how far a batch has come to a stdio stream. The constructor decides once whether the
 * stream is a terminal and starts the clocks; update drops calls that come too soon, while finish
 * skips that test, and both print through print. Rate and time left count the rows done since
 * construction, so resumed rows do not inflate them.
 */
#include "progress.h"

#include <unistd.h>

namespace Experiment {

Progress::Progress(FILE* out, long long total, long long done, double interval)
    : mOut(out), mTerminal(isatty(fileno(out)) != 0), mTotal(total), mStartDone(done), mInterval(interval) {
    mStart = mLast = std::chrono::steady_clock::now();
}

std::string Progress::duration(double seconds) {
    // Rounds before splitting, so 59.6 becomes 60 and prints "1m00s", not "60s".
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
    else if (s >= 60) std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
    else std::snprintf(text, sizeof text, "%lds", s);
    return text;
}

void Progress::update(long long done) {
    auto now = std::chrono::steady_clock::now();
    double since = std::chrono::duration<double>(now - mLast).count();
    // mLast starts at construction, so the first output waits a full interval too.
    if (since < (mTerminal ? 0.2 : mInterval)) return;
    mLast = now;
    print(done, false);
}

void Progress::finish(long long done) {
    print(done, true);
    if (mTerminal && mPrinted) std::fputc('\n', mOut);
    std::fflush(mOut);
}

void Progress::print(long long done, bool final) {
    if (!mTerminal && final && !mPrinted) return;  // short runs: the summary says it all
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    long long fresh = done - mStartDone;
    double rate = elapsed > 0 ? fresh / elapsed : 0;
    // With 40 of 300 rows resumed and 100 done after 30 s, 60 fresh rows give 2 rows/s and "1m40s"
    // left.
    std::string left = rate > 0 ? duration((mTotal - done) / rate) : "?";
    // An empty batch counts as complete, which avoids dividing by zero.
    double share = mTotal > 0 ? static_cast<double>(done) / mTotal : 1.0;
    if (mTerminal) {
        const int width = 30;
        int filled = static_cast<int>(share * width);
        std::string bar(filled, '#');
        bar.append(width - filled, '.');
        std::fprintf(mOut, "\r[%s] %lld/%lld  %.1f rows/s  %s left ", bar.c_str(), done, mTotal, rate, left.c_str());
    } else {
        std::fprintf(mOut, "mcexp run: %lld/%lld rows (%.1f%%), %.1f rows/s, about %s left\n", done, mTotal,
                     share * 100, rate, left.c_str());
    }
    std::fflush(mOut);
    mPrinted = true;
}

}  // namespace Experiment
