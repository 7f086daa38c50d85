/*
 * Plays a set of LO and HI tables in real time, with one thread per processor that spends each
 * planned interval in calibrated busy loops and records when it really ran. run() turns both
 * tables into plans, measures the loop speed once, then builds one CycleRun per cycle and joins
 * its threads before the next. Within a cycle the threads share the job states, the mode and the
 * engine's state under one mutex, and wake each other through one condition variable. The busy
 * loops run unlocked and poll atomics to learn of a stop or a drop. A cycle begins in the LO table
 * and moves to the HI table at most once, when a job uses up its LO budget with work left.
 */
#include "executive/executive.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Executive {

const char* statusName(JobStatus s) {
    switch (s) {
        case JobStatus::NOT_RUN:
            return "not-run";
        case JobStatus::COMPLETED:
            return "completed";
        case JobStatus::DROPPED:
            return "dropped";
        case JobStatus::INTERRUPTED:
            return "interrupted";
    }
    return "?";
}

// Returns an empty string when the whole list is acceptable, otherwise a message about the first
// bad entry. CycleRun adds the extras to its demands by job index without checking them again, so
// a list must pass here before it goes to run(). Ids count from 0 but the message for an unknown
// id counts from 1.
std::string checkOverruns(const Timetable::TableSet& t, const std::vector<Overrun>& overruns) {
    std::vector<bool> seen(t.jobs.size(), false);
    for (const Overrun& o : overruns) {
        if (o.job < 0 || o.job >= int(t.jobs.size()))
            return "J" + std::to_string(o.job + 1) + " is not a job of the table (" + std::to_string(t.jobs.size()) +
                   " jobs)";
        const Timetable::JobInfo& j = t.jobs[o.job];
        if (seen[o.job]) return j.name + " is given twice";
        seen[o.job] = true;
        if (j.criticality != CRIT_HI) return j.name + " is a LO job; only a HI job can overrun its LO budget";
        // With a LO budget of 3 and a HI budget of 5 the room is 2, so an extra of 1 or 2 passes
        // and 3 does not. Equal budgets leave a room of 0, which no extra can satisfy.
        const int room = j.hi_budget - j.lo_budget;
        if (o.extra < 1 || o.extra > room)
            return j.name + "=" + std::to_string(o.extra) + ": the extra time must lie in 1.." + std::to_string(room) +
                   " (its HI budget " + std::to_string(j.hi_budget) + " less its LO budget " +
                   std::to_string(j.lo_budget) + ")" + (room < 1 ? ", so it cannot overrun" : "");
    }
    return std::string();
}

namespace {

const int NO_MODE_SWITCH = -1;
const std::size_t BLOCK_BYTES = 4096;       // a job's input block, copied during its engine hold
const std::int64_t CHUNK_NS = 100000;       // busy loops check for a drop or a stop this often
const std::int64_t SLEEP_SLICE_NS = 20000000;  // a sleeping thread looks at the stop flag this often

std::int64_t nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// Sleeps to the absolute instant `target` on the monotonic clock, in slices
// so that a stop is seen; the last slice ends at `target` itself.
void sleepUntil(std::int64_t target, const std::atomic<bool>* stop) {
    for (;;) {
        if (stopped(stop)) return;
        std::int64_t now = nowNs();
        if (now >= target) return;
        // A target 50 ms away is reached in wake-ups at about 20, 40 and 50 ms, so a stop waits
        // for one slice at most.
        std::int64_t until = std::min(target, now + SLEEP_SLICE_NS);
        timespec ts;
        ts.tv_sec = until / 1000000000;
        ts.tv_nsec = until % 1000000000;
        // The instant is absolute, so a delay between reading the clock and going to sleep does
        // not lengthen the sleep.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);  // EINTR: the loop goes on
    }
}

// Takes the result of every spin, which keeps the loop's work observable. It is atomic because all
// the processor threads add to it; relaxed order is enough, as no other data depends on it.
std::atomic<std::uint64_t> gSink{0};

// The unit of busy work: a xorshift step the compiler cannot drop.
void spin(std::uint64_t loops) {
    // A xorshift state of zero would stay zero for good, so the loop starts from a nonzero
    // constant mixed with the count.
    std::uint64_t x = 0x9e3779b97f4a7c15ull ^ loops;
    for (std::uint64_t i = 0; i < loops; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    gSink.fetch_add(x, std::memory_order_relaxed);
}

// Loops per nanosecond: the best of a few rounds (the rounds least disturbed).
double calibrate() {
    // 262144 steps per round; a round of 131072 ns gives 2.0 loops per ns. Other load on the
    // machine can only lengthen a round, so the highest rate is the nearest to undisturbed speed.
    const std::uint64_t loops = 1 << 18;
    double best = 0;
    for (int round = 0; round < 7; ++round) {
        std::int64_t t0 = nowNs();
        spin(loops);
        // At least 1 ns, so that a clock that has not advanced cannot cause a division by zero.
        std::int64_t dt = std::max<std::int64_t>(1, nowNs() - t0);
        best = std::max(best, double(loops) / double(dt));
    }
    return best;
}

// The pattern depends on the job, so hold() can tell another job's block from its own: job 0
// starts with 1, 8, 15 and job 1 with 132, 139, 146. Ids that differ by a multiple of 256 share a
// pattern.
void fillBlock(unsigned char* block, int job) {
    for (std::size_t i = 0; i < BLOCK_BYTES; ++i) block[i] = static_cast<unsigned char>((job * 131 + i * 7 + 1) & 0xff);
}

// One step of a thread's agenda. `start` is in table units from the start of the cycle, not in
// nanoseconds.
struct Action {
    bool engine;  // the engine hold, else the processor interval
    int job;
    int start;
};

// One table as the threads' agendas.
struct Plan {
    std::vector<std::vector<Action>> agenda;  // per thread, by start
    std::vector<int> engineOrder;             // jobs by engine start
    // Indexed by job id, as is `processor`. A job the table does not list keeps {0, 0} here and
    // processor -1.
    std::vector<Timetable::Interval> engine;  // per job id
    std::vector<Timetable::ProcessorInterval> processor;
    std::vector<bool> listed;
};

// Intervals are half-open: 2..4 and 4..6 do not overlap, 2..5 and 4..6 do.
bool overlaps(const std::vector<Timetable::ProcessorInterval>& busy, int start, int end) {
    for (const auto& iv : busy)
        if (iv.start < end && start < iv.end) return true;
    return false;
}

// Works in two passes: the processor intervals go to the threads the table names, then each engine
// hold is fitted onto a thread that is idle for its whole length, since a thread must spend the
// hold too. Throws std::runtime_error when a job lacks its single pair of intervals or a hold
// finds no idle thread.
Plan planOf(const Timetable::TableSet& t, Timetable::TableKind kind) {
    const Timetable::Table& table = t.tables[kind];
    const int n = int(t.jobs.size()), m = t.processors;
    Plan p;
    p.agenda.resize(m);
    p.engine.assign(n, Timetable::Interval{0, 0});
    p.processor.assign(n, Timetable::ProcessorInterval{-1, 0, 0});
    p.listed.assign(n, false);
    std::vector<std::vector<Timetable::ProcessorInterval>> busy(m);
    for (const Timetable::JobSlots& s : table.jobs) {
        // The id is tested here, before it indexes the per-job vectors below.
        if (s.engine.size() != 1 || s.processors.size() != 1 || s.id < 0 || s.id >= n)
            throw std::runtime_error(std::string("the ") + Timetable::tableName(kind) + " table gives J" +
                                     std::to_string(s.id + 1) + " other than one engine and one processor interval");
        p.listed[s.id] = true;
        p.engine[s.id] = s.engine[0];
        p.processor[s.id] = s.processors[0];
        busy[s.processors[0].processor].push_back(s.processors[0]);
        p.agenda[s.processors[0].processor].push_back(Action{false, s.id, s.processors[0].start});
        p.engineOrder.push_back(s.id);
    }
    // This order serves twice: the holds are placed in it below, and ready() later admits jobs to
    // the engine in it.
    std::sort(p.engineOrder.begin(), p.engineOrder.end(),
              [&](int a, int b) { return p.engine[a].start < p.engine[b].start; });
    // Engine holds: on the job's own processor when it is idle over the hold,
    // else on the lowest idle one.
    for (int j : p.engineOrder) {
        const Timetable::Interval& e = p.engine[j];
        int own = p.processor[j].processor, chosen = -1;
        if (!overlaps(busy[own], e.start, e.end)) chosen = own;
        for (int q = 0; q < m && chosen < 0; ++q)
            if (!overlaps(busy[q], e.start, e.end)) chosen = q;
        if (chosen < 0)
            throw std::runtime_error(std::string("the ") + Timetable::tableName(kind) + " table holds J" +
                                     std::to_string(j + 1) + " in the engine at " + std::to_string(e.start) +
                                     " while no processor is idle");
        // The hold now counts as busy time, so a later hold cannot be placed over it on the same
        // thread.
        busy[chosen].push_back(Timetable::ProcessorInterval{chosen, e.start, e.end});
        p.agenda[chosen].push_back(Action{true, j, e.start});
    }
    // The holds were appended after the processor intervals, and thread() walks its agenda by
    // index, so start order must be restored.
    for (auto& a : p.agenda)
        std::sort(a.begin(), a.end(), [](const Action& x, const Action& y) { return x.start < y.start; });
    return p;
}

// A job's progress within one cycle. `finished` means that nothing more will be run for the job,
// so it is also set for dropped and interrupted jobs.
struct JobState {
    bool engineStarted = false, engineDone = false, runStarted = false, finished = false, dropped = false;
};

// One cycle of the table on the threads.
class CycleRun {
public:
    CycleRun(const Timetable::TableSet& t, const Plan* plans, const Options& o, Run& run, std::int64_t base,
             double loopsPerNs)
        : mT(t), mPlans(plans), mO(o), mRun(run), mBase(base), mState(t.jobs.size()) {
        // A unit of 1000000 ns makes 10 chunks; a unit shorter than CHUNK_NS still makes one.
        mChunksPerUnit = std::max<std::int64_t>(1, o.unitNs / CHUNK_NS);
        // At 2.0 loops per ns, that unit of 10 chunks gives 2.0 * 1000000 / 10 = 200000 loops per
        // chunk.
        mLoopsPerChunk = std::uint64_t(loopsPerNs * double(o.unitNs) / double(mChunksPerUnit));
        mDemand.resize(t.jobs.size());
        for (std::size_t j = 0; j < t.jobs.size(); ++j) mDemand[j] = t.jobs[j].lo_budget;
        // The demand is what the job will really execute: a LO budget of 3 with an extra of 2
        // makes 5 units.
        for (const Overrun& ov : o.overruns) mDemand[ov.job] += ov.extra;
        Cycle& c = cycle();
        c.jobs.resize(t.jobs.size());
        for (std::size_t j = 0; j < t.jobs.size(); ++j) {
            // The id must be set before plan(), which looks the intervals up by it.
            c.jobs[j].id = int(j);
            c.jobs[j].demand = mDemand[j];
            plan(c.jobs[j], Timetable::LO_TABLE);
        }
    }

    // Body of processor thread q. Each round picks an action under the lock, sleeps unlocked to
    // its planned start, then waits until ready() allows it. The lock is taken again for that
    // wait, so the mode has to be compared a second time.
    void thread(int q) {
        Timetable::TableKind my = Timetable::LO_TABLE;
        std::vector<Action> agenda = mPlans[my].agenda[q];
        std::size_t i = 0;
        std::vector<unsigned char> block(BLOCK_BYTES);
        for (;;) {
            Action a;
            {
                std::lock_guard<std::mutex> lk(mMutex);
                // `my` is the mode this thread's agenda was built for. A difference means the
                // switch has happened since, and the index starts over with the new agenda.
                if (mMode != my) {
                    my = mMode;
                    agenda = hiAgenda(q);
                    i = 0;
                }
                if (i == agenda.size() || halted()) return;
                a = agenda[i];
            }
            const std::int64_t planned = mBase + a.start * mO.unitNs;
            // False when the planned instant had already passed, so that a late wake caused by
            // earlier work can be told from a late timer.
            const bool slept = nowNs() < planned;
            sleepUntil(planned, mO.stop);
            const std::int64_t wake = nowNs();
            {
                // Nothing here signals mCv when the caller's stop flag is raised, so the wait is
                // cut into 20 ms pieces that look at it again.
                std::unique_lock<std::mutex> lk(mMutex);
                while (!halted() && mMode == my && !ready(a)) mCv.wait_for(lk, std::chrono::milliseconds(20));
                if (halted()) return;
                if (mMode != my) continue;  // the switch came first: this action is decided again
                // Runs under the same lock as the ready() test: released in between, two threads
                // could both find the engine free.
                begin(a, q, wake, slept);
            }
            // The work runs without the lock. hold() and execute() take mMutex themselves through
            // end(), overlap() and overrunDetected(), so holding it here would deadlock.
            if (a.engine) {
                fillBlock(block.data(), a.job);
                hold(a.job, block.data());
            } else {
                execute(a.job);
            }
            ++i;
        }
    }

    // Ends the cycle as a stop does (a thread could not be started).
    void abort() {
        mAbort.store(true);
        // A waiting thread tests halted() with this mutex held. Taking it before the notify means
        // that a thread that read the flag too early is already waiting and gets the signal.
        std::lock_guard<std::mutex> lk(mMutex);
        mCv.notify_all();
    }

private:
    const Timetable::TableSet& mT;
    const Plan* mPlans;
    const Options& mO;
    Run& mRun;
    // Planned starts are counted from here, and the recorded times are stored relative to it.
    const std::int64_t mBase;  // the cycle's planned start, absolute
    std::int64_t mChunksPerUnit = 1;
    std::uint64_t mLoopsPerChunk = 1;
    std::vector<int> mDemand;

    std::mutex mMutex;  // guards everything below, and the cycle record
    std::condition_variable mCv;
    Timetable::TableKind mMode = Timetable::LO_TABLE;
    // Written together with mMode under the mutex; a copy exists so that interruption() can read
    // it without locking at every chunk.
    std::atomic<int> mModeFlag{Timetable::LO_TABLE};  // the mode, for the busy loops
    std::vector<JobState> mState;
    bool mEngineBusy = false;
    std::size_t mEnginePos = 0;  // in the current plan's engine order

    std::atomic<bool> mAbort{false};
    bool halted() const { return stopped(mO.stop) || mAbort.load(); }

    // Holds the id of the job in the engine, or -1. mEngineBusy is what keeps jobs apart; this
    // claim checks independently that it did.
    std::atomic<int> mOwner{-1};  // the engine's claim
    // One block shared by all holds, so that a second job in the engine would show up as changed
    // bytes.
    unsigned char mBuffer[BLOCK_BYTES] = {};

    // run() appends the record before it builds the CycleRun and appends no other until the
    // threads are joined, so back() stays the same record throughout.
    Cycle& cycle() { return mRun.cycles.back(); }

    void plan(JobRecord& r, Timetable::TableKind kind) {
        r.table = kind;
        r.plannedEngine = mPlans[kind].engine[r.id];
        r.plannedProcessor = mPlans[kind].processor[r.id];
    }

    bool isHi(int j) const { return mT.jobs[j].criticality == CRIT_HI; }

    // The agenda of thread q after the switch: the HI jobs that entered the
    // engine in LO behaviour keep their LO entries; the other HI jobs follow
    // the HI* table.
    std::vector<Action> hiAgenda(int q) {
        std::vector<Action> a;
        for (const Action& x : mPlans[Timetable::LO_TABLE].agenda[q])
            if (!x.engine && isHi(x.job) && mState[x.job].engineStarted && !mState[x.job].runStarted) a.push_back(x);
        for (const Action& x : mPlans[Timetable::HI_TABLE].agenda[q])
            if (!mState[x.job].engineStarted) a.push_back(x);
        // Entries kept from the LO plan come first when two starts are equal.
        std::stable_sort(a.begin(), a.end(), [](const Action& x, const Action& y) { return x.start < y.start; });
        return a;
    }

    bool completed(int j) const { return mState[j].finished && !mState[j].dropped; }

    // Call with mMutex held, since it may advance mEnginePos. A processor interval waits only for
    // the job's own engine hold. An engine hold needs a free engine, its turn in the engine order
    // and completed predecessors, even when its planned time has come.
    bool ready(const Action& a) {
        const JobState& s = mState[a.job];
        if (!a.engine) return s.engineDone && !s.dropped;
        if (mEngineBusy) return false;
        // For the order J2, J5, J1, J5 must wait until J2 has left the engine or been dropped.
        // After the switch the position restarts at 0 in the HI order, and this scan skips the
        // jobs whose hold was already done.
        const std::vector<int>& order = mPlans[mMode].engineOrder;
        while (mEnginePos < order.size() && (mState[order[mEnginePos]].engineDone || mState[order[mEnginePos]].dropped))
            ++mEnginePos;
        if (mEnginePos == order.size() || order[mEnginePos] != a.job) return false;
        for (int pred : mT.jobs[a.job].predecessors) {
            if (mMode == Timetable::HI_TABLE && !isHi(pred)) continue;  // dropped with the switch
            if (!completed(pred)) return false;
        }
        return true;
    }

    // Call with mMutex held, right after ready() said yes.
    void begin(const Action& a, int q, std::int64_t wake, bool slept) {
        JobRecord& r = cycle().jobs[a.job];
        Span& span = a.engine ? r.engine : r.processor;
        if (a.engine) {
            mState[a.job].engineStarted = true;
            mEngineBusy = true;
            // The table in force at the engine start decides what the job is compared with. A job
            // that entered the engine in LO mode keeps its LO plan for its processor interval too.
            plan(r, mMode);
        } else {
            mState[a.job].runStarted = true;
        }
        span.ran = true;
        span.slept = slept;
        span.thread = q;
        span.cpu = sched_getcpu();
        // `wake` is when the sleep ended and `start` when the action was allowed to begin; the gap
        // between them includes the wait for the engine or for other jobs.
        span.wake = wake - mBase;
        span.start = nowNs() - mBase;
    }

    // Ends a job's action: `done` its status when it ended early.
    void end(int j, bool engine, JobStatus early, int executed) {
        std::lock_guard<std::mutex> lk(mMutex);
        JobRecord& r = cycle().jobs[j];
        (engine ? r.engine : r.processor).end = nowNs() - mBase;
        JobState& s = mState[j];
        if (engine) {
            // Set for a hold cut short as well, so that ready() can move past the job in the
            // engine order.
            s.engineDone = true;
            mEngineBusy = false;
        } else {
            r.executed = executed;
        }
        // A hold that ran to its end changes no status, because the job still has its processor
        // interval to do. Ending early finishes the job from either action.
        if (early != JobStatus::COMPLETED) {
            r.status = early;
            s.finished = true;
            s.dropped = early == JobStatus::DROPPED;
        } else if (!engine) {
            r.status = JobStatus::COMPLETED;
            s.finished = true;
        }
        // All waiters are woken because they wait for different things: the free engine, a
        // predecessor, or their own job's hold.
        mCv.notify_all();
    }

    // Why a busy loop of job j must end now, or COMPLETED to go on.
    JobStatus interruption(int j) const {
        // A stop comes before a drop, so a LO job caught by both is recorded as interrupted. HI
        // jobs are not dropped by the switch.
        if (halted()) return JobStatus::INTERRUPTED;
        if (!isHi(j) && mModeFlag.load(std::memory_order_relaxed) == Timetable::HI_TABLE) return JobStatus::DROPPED;
        return JobStatus::COMPLETED;
    }

    // `holder` is -1 when the other job is not known, as when only the buffer's bytes show a
    // second writer.
    void overlap(int j, int holder) {
        std::lock_guard<std::mutex> lk(mMutex);
        cycle().overlaps.push_back(Overlap{j, holder, nowNs() - mBase});
    }

    void hold(int j, const unsigned char* block) {
        int found = -1;
        // When the exchange fails, `found` receives the id of the job already there. The hold
        // still runs its full length, so the overlap is recorded without changing the timing.
        if (!mOwner.compare_exchange_strong(found, j)) overlap(j, found);
        JobStatus early = JobStatus::COMPLETED;
        bool changed = false;
        // A delta of 2 units at 10 chunks each makes 20 chunks; a delta of 0 leaves the engine at
        // once without copying.
        const std::int64_t chunks = std::int64_t(mT.delta) * mChunksPerUnit;
        for (std::int64_t c = 0; c < chunks && early == JobStatus::COMPLETED; ++c) {
            early = interruption(j);
            if (early != JobStatus::COMPLETED) break;
            std::memcpy(mBuffer, block, BLOCK_BYTES);
            spin(mLoopsPerChunk);
            // The compare follows the spin so that a foreign write during the chunk is seen.
            // `changed` limits this report to one per hold.
            if (!changed && std::memcmp(mBuffer, block, BLOCK_BYTES) != 0) {
                changed = true;
                overlap(j, -1);
            }
        }
        int mine = j;
        // Releases the claim only if it is still this job's own; otherwise `mine` receives what
        // was found there, and that is recorded too.
        if (!mOwner.compare_exchange_strong(mine, -1)) overlap(j, mine);
        end(j, true, early, 0);
    }

    void execute(int j) {
        const int lo = mT.jobs[j].lo_budget, demand = mDemand[j];
        JobStatus early = JobStatus::COMPLETED;
        int executed = 0;
        // The test in the loop comes after a unit has been executed, so it can never see 0; a LO
        // budget of 0 has to be handled before the first unit.
        if (lo == 0 && demand > 0) overrunDetected(j);
        for (; executed < demand && early == JobStatus::COMPLETED;) {
            for (std::int64_t c = 0; c < mChunksPerUnit; ++c) {
                early = interruption(j);
                if (early != JobStatus::COMPLETED) break;
                spin(mLoopsPerChunk);
            }
            // Leaves before the count, so a unit cut short is not part of `executed`.
            if (early != JobStatus::COMPLETED) break;
            ++executed;
            // With a LO budget of 3 and a demand of 5 the switch comes after the third unit, and
            // the last two run in HI mode. A job whose demand equals its LO budget ends without a
            // switch.
            if (executed == lo && demand > lo) overrunDetected(j);
        }
        end(j, false, early, executed);
    }

    // Job j has executed its LO budget and is not done.
    void overrunDetected(int j) {
        std::lock_guard<std::mutex> lk(mMutex);
        // Only the first overrun of a cycle switches. A later one goes on executing, and the
        // record keeps the job and time of the first.
        if (mMode != Timetable::LO_TABLE) return;
        mMode = Timetable::HI_TABLE;
        mModeFlag.store(Timetable::HI_TABLE);
        // The position is an index into the current plan's order and means nothing in the HI
        // plan's, so it starts over.
        mEnginePos = 0;
        Switch& s = cycle().modeSwitch;
        s.taken = true;
        s.job = j;
        s.at = nowNs() - mBase;
        for (std::size_t k = 0; k < mState.size(); ++k) {
            JobState& st = mState[k];
            if (isHi(int(k)) || st.finished) continue;
            // LO jobs not begun, or between the engine and their processor, are dropped
            // here; one in the engine or running ends itself at its next check.
            bool inProgress = (st.engineStarted && !st.engineDone) || (st.runStarted && !st.finished);
            if (inProgress) continue;
            // Both flags are needed: `finished` alone would make completed() count the job as
            // done.
            st.dropped = st.finished = true;
            cycle().jobs[k].status = JobStatus::DROPPED;
        }
        // Wakes threads still waiting for a LO action, so that they see the new mode and choose
        // again.
        mCv.notify_all();
    }
};

// Pins the calling thread and asks for SCHED_FIFO; notes what failed, once.
void setUpThread(int q, const Options& o, Platform& p, std::mutex& m) {
    if (!p.pinnedCpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(p.pinnedCpus[q], &set);
        // The pthread calls return the error number instead of setting errno, hence strerror(err).
        int err = pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        if (err != 0) {
            std::lock_guard<std::mutex> lk(m);
            p.notes.push_back("thread " + std::to_string(q) + " could not be pinned to CPU " +
                              std::to_string(p.pinnedCpus[q]) + ": " + std::strerror(err));
        }
    }
    if (o.realtime) {
        sched_param sp;
        sp.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
        int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
        // `policy` and `notes` belong to the whole run and are written by all its threads.
        std::lock_guard<std::mutex> lk(m);
        if (err == 0) {
            p.policy = "SCHED_FIFO";
        } else if (p.policy != "SCHED_FIFO") {
            std::string note = std::string("SCHED_FIFO not permitted (") + std::strerror(err) +
                               "): the threads run under the default policy";
            // The same refusal gives the same text in each thread and cycle, so the search keeps
            // one note for them all.
            if (std::find(p.notes.begin(), p.notes.end(), note) == p.notes.end()) p.notes.push_back(note);
        }
    }
}

// Pins only when there is a separate CPU for each processor thread: with CPUs 0, 2, 3 and 5
// allowed and 2 processors, the threads get 0 and 2. Otherwise pinnedCpus stays empty, which
// setUpThread() takes as no pinning.
Platform platformFor(const Timetable::TableSet& t, const Options& o) {
    Platform p;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) p.allowedCpus.push_back(c);
    if (!o.pin) {
        p.notes.push_back("threads not pinned (asked)");
    } else if (int(p.allowedCpus.size()) >= t.processors) {
        p.pinnedCpus.assign(p.allowedCpus.begin(), p.allowedCpus.begin() + t.processors);
    } else {
        p.notes.push_back("the process may use " + std::to_string(p.allowedCpus.size()) + " CPU(s) for " +
                          std::to_string(t.processors) +
                          " processor threads: they share the CPUs, unpinned, and the timing is not representative");
    }
    if (!o.realtime) p.notes.push_back("SCHED_FIFO not asked: the threads run under the default policy");
    return p;
}

// The cycle length in units: the latest deadline or processor interval end over all tables.
// Deadlines up to 20 with an interval that ends at 23 give 23. Starting from 1 keeps a cycle from
// having length 0.
int horizonOf(const Timetable::TableSet& t) {
    int h = 1;
    for (const Timetable::JobInfo& j : t.jobs) h = std::max(h, j.deadline);
    for (const Timetable::Table& table : t.tables)
        for (const Timetable::JobSlots& s : table.jobs)
            for (const Timetable::ProcessorInterval& iv : s.processors) h = std::max(h, iv.end);
    return h;
}

}  // namespace

// Blocks until all cycles have ended or a stop is seen. Throws std::invalid_argument for
// incomplete tables, and passes on what planOf() or a failed thread start throws.
Run run(const Timetable::TableSet& tables, const Options& o) {
    if (!tables.tables[Timetable::LO_TABLE].generated || !tables.tables[Timetable::HI_TABLE].generated ||
        tables.failure.present)
        throw std::invalid_argument("the executive runs complete tables only");
    // Both plans are built before any thread exists, so a table that cannot be played is refused
    // without running part of it.
    const Plan plans[Timetable::TABLE_COUNT] = {planOf(tables, Timetable::LO_TABLE),
                                                planOf(tables, Timetable::HI_TABLE)};
    Run r;
    r.unitNs = o.unitNs;
    r.horizon = horizonOf(tables);
    r.cyclesAsked = o.cycles;
    r.overruns = o.overruns;
    r.platform = platformFor(tables, o);
    const double loopsPerNs = calibrate();
    r.platform.loopsPerUnit = loopsPerNs * double(o.unitNs);
    std::mutex setUp;
    // The first cycle starts a few units (at least 10 ms) from now, once the threads are up.
    const std::int64_t start = nowNs() + std::max<std::int64_t>(10000000, 3 * o.unitNs);
    for (int c = 0; c < o.cycles && !stopped(o.stop); ++c) {
        // Counted from the common start and not from the end of the previous cycle, so a late
        // cycle does not shift the later ones: with a horizon of 20 and 1 ms units, the third
        // cycle is planned at 40 ms.
        const std::int64_t base = start + std::int64_t(c) * r.horizon * o.unitNs;
        // Must come before the CycleRun, whose constructor fills in the last record.
        r.cycles.emplace_back();
        r.cycles.back().start = base - start;
        CycleRun cycle(tables, plans, o, r, base, loopsPerNs);
        std::vector<std::thread> threads;
        try {
            for (int q = 0; q < tables.processors; ++q)
                threads.emplace_back([&, q] {
                    // Repeated in each cycle, because the threads are new each time.
                    setUpThread(q, o, r.platform, setUp);
                    cycle.thread(q);
                });
        } catch (...) {
            // The threads already started could wait for the missing ones' actions.
            cycle.abort();
            // The threads use `cycle`, and destroying a std::thread that has not been joined ends
            // the program, so the joins come before the rethrow.
            for (std::thread& th : threads) th.join();
            throw;
        }
        for (std::thread& th : threads) th.join();
    }
    if (stopped(o.stop)) {
        // Also set when the stop comes after the last action has ended.
        r.interrupted = true;
        // Catches the jobs stopped between their two actions: the hold ended normally and set no
        // status, and the processor interval never began. A job that had begun neither stays
        // NOT_RUN.
        for (Cycle& c : r.cycles)
            for (JobRecord& j : c.jobs)
                if (j.status == JobStatus::NOT_RUN && (j.engine.ran || j.processor.ran))
                    j.status = JobStatus::INTERRUPTED;
    }
    return r;
}

}  // namespace Executive
