#include "readtrace.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

// Execution is summed in unsigned arithmetic: a record holding extreme times
// (such as NO_TIME) wraps around as a two's-complement int sum would, instead
// of overflowing.

int exe_time(const Sim::EventList& events, int id, int t) {
    unsigned exetime = 0;
    int prevtime = 0;
    bool prevexe = false;
    for (const Sim::Event& e : events) {
        if (e.time > t) break;
        if (prevexe) exetime += static_cast<unsigned>(e.time) - static_cast<unsigned>(prevtime);
        if (e.id == id) {
            if (e.type == Sim::TERMINATION) break;  // nothing after the job's termination counts
            prevexe = true;
        } else if (e.time > prevtime) {
            prevexe = false;  // another job at a later instant: the job no longer runs
        }
        prevtime = e.time;
    }
    return static_cast<int>(exetime);
}

bool terminated(const Sim::EventList& events, int id, int t) {
    for (const Sim::Event& e : events) {
        if (e.time > t) break;
        if (e.id == id && e.type == Sim::TERMINATION) return true;
    }
    return false;
}

bool executing(const Sim::EventList& events, int id, int t) {
    bool running = false;
    int tlast = 0;
    for (const Sim::Event& e : events) {
        if (e.time > t) break;
        if (e.id == id) {
            if (e.type == Sim::SCHEDULED) {
                running = true;
                tlast = e.time;
            }
        } else if (e.time > tlast) {
            running = false;
        }
    }
    return running;
}

void readtrace(const char* trace_filename, Sim::EventList* traceEvents) {
    std::ifstream in(trace_filename);
    int time = 0;
    in >> time;
    while (in.good()) {
        printf("%d\n", time);
        int id = 0;
        if (!(in >> id)) break;
        printf("%d\n", id);
        std::string state;
        if (!(in >> state)) break;
        printf("%s\n", state.c_str());
        Sim::Event e;
        e.time = time;
        e.id = id;
        e.type = state == "EXECUTING" ? Sim::SCHEDULED : Sim::TERMINATION;
        traceEvents->push_back(e);
        in >> time;
    }
}

// ---------------------------------------------------------------- TraceIndex
//
// Positions are 0-based places in the list; a walk up to t visits the leading
// positions 0 .. P-1, P = visited(t).
//
// exe_time: after an event of the job (other than its termination) the walk
// counts time until the job's next event or the next "step" (a position whose
// time exceeds its predecessor's), whichever comes first, the step included:
// at a step of another job the walk adds the gap and then stops counting. So
// the stretch opened at own position p counts time[min(next own, next step,
// P-1)] - time[p]; the stretches before the last own position below P are
// summed once at construction.
//
// executing: the job runs after its last SCHEDULED position a below P unless
// some position in (a, P) holds another job's event with a time above
// time[a]; the first such position is found once per SCHEDULED event.

TraceIndex::TraceIndex(const Sim::EventList& events) {
    const int L = static_cast<int>(events.size());
    mTime.reserve(L);
    std::vector<int> ids;
    ids.reserve(L);
    std::vector<char> types;
    types.reserve(L);
    for (const Sim::Event& e : events) {
        mTime.push_back(e.time);
        ids.push_back(e.id);
        types.push_back(e.type == Sim::TERMINATION ? 'T' : e.type == Sim::SCHEDULED ? 'S' : 'o');
    }

    mPrefixMax.resize(L);
    for (int i = 0; i < L; ++i) mPrefixMax[i] = i == 0 ? mTime[0] : std::max(mPrefixMax[i - 1], mTime[i]);
    mNextStep.assign(L, L);
    for (int i = L - 2; i >= 0; --i) mNextStep[i] = mTime[i + 1] > mTime[i] ? i + 1 : mNextStep[i + 1];

    // nextGreater[i]: first position after i with a larger time.
    // nextOther[i]: first position after i whose id differs from id[i].
    std::vector<int> nextGreater(L, L);
    std::vector<int> nextOther(L, L);
    std::vector<int> stack;
    for (int i = L - 1; i >= 0; --i) {
        while (!stack.empty() && mTime[stack.back()] <= mTime[i]) stack.pop_back();
        nextGreater[i] = stack.empty() ? L : stack.back();
        stack.push_back(i);
        nextOther[i] = i + 1 < L && ids[i + 1] == ids[i] ? nextOther[i + 1] : i + 1;
    }

    // Positions grouped by id, in list order within a job.
    std::vector<std::pair<int, int>> byId(L);
    for (int i = 0; i < L; ++i) byId[i] = {ids[i], i};
    std::sort(byId.begin(), byId.end());

    mOwn.reserve(L);
    mDone.reserve(L);
    for (int g = 0; g < L;) {
        int id = byId[g].first;
        int gEnd = g;
        while (gEnd < L && byId[gEnd].first == id) ++gEnd;

        JobEvents job;
        job.first = static_cast<int>(mOwn.size());
        job.firstSched = static_cast<int>(mSched.size());
        unsigned done = 0;
        for (int k = g; k < gEnd; ++k) {
            int p = byId[k].second;
            if (job.termination < 0) {
                if (k > g) {  // close the stretch opened at the previous own position
                    int prev = mOwn.back();
                    int m = std::min(p, mNextStep[prev]);
                    done += static_cast<unsigned>(mTime[m]) - static_cast<unsigned>(mTime[prev]);
                }
                mOwn.push_back(p);
                mDone.push_back(done);
                if (types[p] == 'T') job.termination = p;
            }
            if (types[p] == 'S') {
                // The first later position of another job with a larger time:
                // jump to the next larger time, and past blocks of own events.
                int limit = mTime[p];
                int c = nextGreater[p];
                while (c < L && ids[c] == id) {
                    c = nextOther[c];
                    while (c < L && mTime[c] <= limit) c = nextGreater[c];
                }
                mSched.push_back(p);
                mSchedEnd.push_back(c);
            }
        }
        job.end = static_cast<int>(mOwn.size());
        job.endSched = static_cast<int>(mSched.size());
        mIds.push_back(id);
        mJobs.push_back(job);
        g = gEnd;
    }
}

int TraceIndex::visited(int t) const {
    return static_cast<int>(std::upper_bound(mPrefixMax.begin(), mPrefixMax.end(), t) - mPrefixMax.begin());
}

const TraceIndex::JobEvents* TraceIndex::find(int id) const {
    auto it = std::lower_bound(mIds.begin(), mIds.end(), id);
    if (it == mIds.end() || *it != id) return nullptr;
    return &mJobs[it - mIds.begin()];
}

int TraceIndex::exe_time(int id, int t) const {
    const JobEvents* job = find(id);
    if (!job) return 0;
    int P = visited(t);
    if (job->termination >= 0 && job->termination < P) P = job->termination + 1;
    auto begin = mOwn.begin() + job->first;
    auto end = mOwn.begin() + job->end;
    int k = static_cast<int>(std::lower_bound(begin, end, P) - begin) - 1;
    if (k < 0) return 0;
    int p = begin[k];
    int m = std::min(mNextStep[p], P - 1);
    unsigned open = static_cast<unsigned>(mTime[m]) - static_cast<unsigned>(mTime[p]);
    return static_cast<int>(mDone[job->first + k] + open);
}

bool TraceIndex::terminated(int id, int t) const {
    const JobEvents* job = find(id);
    return job && job->termination >= 0 && job->termination < visited(t);
}

bool TraceIndex::executing(int id, int t) const {
    const JobEvents* job = find(id);
    if (!job) return false;
    int P = visited(t);
    auto begin = mSched.begin() + job->firstSched;
    auto end = mSched.begin() + job->endSched;
    int k = static_cast<int>(std::lower_bound(begin, end, P) - begin) - 1;
    if (k < 0) return false;
    return mSchedEnd[job->firstSched + k] >= P;
}
