/*
 * Decides whether a job set meets its deadlines under fixed priorities by simulating one LO run
 * and, for each HI job, a run in which that job overruns, and names the first scenario that fails.
 * firstFailingScenario either runs these one after another through checkLOSchedulability and
 * checkHISchedulability, or has firstFailingShared take them from a single LO simulation and
 * spread them over the threads of a ScenarioRunner. Long evaluations poll checkInterrupt, whose
 * exception unwinds through them. Separately, computeLOBusyIntervals feeds simulation events to a
 * callback that cuts them into busy intervals.
 */
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "overrun_scenario.h"
#include "sched_all.h"

namespace Sched {

namespace {
// Innermost live test of this thread. A new worker thread starts with null here, so checkInterrupt
// returns at once on it and the asking stays with the thread that set up the test.
thread_local InterruptTest* t_interruptTest = nullptr;
}

// Tests nest: mOuter remembers the one in force before, which stays hidden until this one is
// destroyed. Destruction must happen on the same thread and innermost first, or the wrong pointer
// is restored.
InterruptTest::InterruptTest(std::function<bool()> stop, int interval_ms)
    : mStop(std::move(stop)), mIntervalMs(interval_ms), mOuter(t_interruptTest) {
    t_interruptTest = this;
}

InterruptTest::~InterruptTest() { t_interruptTest = mOuter; }

// Asks the innermost test, at most once per interval, and turns a true answer into an Interrupted
// exception on the calling thread, so callers must hold their state in objects that clean up while
// unwinding.
void checkInterrupt() {
    InterruptTest* test = t_interruptTest;
    if (test == nullptr) return;
    long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // The interval is widened before it is multiplied: 3000 ms is 3,000,000,000 ns, which a 32-bit
    // int cannot hold.
    if (now - test->mLastNs < static_cast<long long>(test->mIntervalMs) * 1000000) return;
    // Noted before the test is called, so the interval counts from the question and not from its
    // answer.
    test->mLastNs = now;
    if (test->mStop()) throw Interrupted();
}

// Takes the CPUs this process may run on, not those of the machine, and is at least 1 whichever
// branch is taken.
unsigned scenarioThreads() {
    unsigned cpus = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpus = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    } else {
        long online = sysconf(_SC_NPROCESSORS_ONLN);  // more CPUs than the set holds
        if (online > 0) cpus = static_cast<unsigned>(online);
    }
    if (const char* text = std::getenv("MCS_THREADS")) {
        char* end = nullptr;
        errno = 0;
        long wanted = std::strtol(text, &end, 10);
        // MCS_THREADS can lower the count but not raise it. With 8 CPUs, "4" gives 4, while "16",
        // "0", "4x" and an empty text leave 8.
        if (errno == 0 && end != text && *end == '\0' && wanted > 0 && static_cast<unsigned long>(wanted) < cpus)
            cpus = static_cast<unsigned>(wanted);
    }
    return cpus;
}

// The environment is read on the first call and the answer kept, so a later change of the variable
// has no effect. Any value, even an empty one, switches debugging on.
bool schedDebug() {
    static bool cached = false;
    static bool debug = false;
    if (!cached) {
        debug = std::getenv("MCS_DEBUG_SCHED") != nullptr;
        cached = true;
    }
    return debug;
}

namespace {

// The priorities of the LO table for the debug print. Made on every check: its
// checks (a non-empty permutation of the ids) apply with debugging off too.
std::vector<int> loPriorities(FixPrio::FPM* fpm) { return FixPrio::PPfromPT(&fpm->getPT(CRIT_LO)); }

void printPriorities(std::vector<int>* PP, Util::Set<int>* jobids) {
    std::cout << "[Sched] ";
    FixPrio::print_priorities(PP, jobids);
    std::cout << "\n";
}

// One scenario: the jobs of `hibi_jobids` overrun their LO budget.
bool simulateScenario(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                      Util::Set<int>* hibi_jobids, FixPrio::SimTrace* trace, int np) {
    Util::Set<int>* sim_jobids = jobids;
    bool drop = true;
    bool persist = false;
    Sim::UserCallback* cb = trace;
    return FixPrio::simulate(jobs, sim_jobids, fpm, hibi_jobids, drop, check_jobids, cb, persist, np, nullptr,
                             NO_JOB_ID, nullptr);
}

}  // namespace

// Passes an empty set of overrunning jobs, so this is the scenario in which no job exceeds its LO
// budget. The result concerns check_jobids, while all of jobids take part in the run.
bool checkLOSchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           FixPrio::SimTrace* trace, int np) {
    Util::Set<int> empty_jobids;
    std::vector<int> PP = loPriorities(fpm);
    if (schedDebug()) {
        std::cout << "[Sched]  Check LO schedulability of " << check_jobids->toString() << " with: \n";
        printPriorities(&PP, jobids);
    }
    bool success = simulateScenario(jobs, fpm, jobids, check_jobids, &empty_jobids, trace, np);
    if (schedDebug())
        std::cout << (success ? "[Sched] Schedulable for LO behavior." : "[Sched] Not schedualble for LO behavior!")
                  << "\n";
    return success;
}

// Same run as for LO, but with sw_id as the one job that overruns. A full check needs one call per
// HI job.
bool checkHISchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           int sw_id, FixPrio::SimTrace* trace, int np) {
    Util::Set<int> hibi_jobids{sw_id};
    std::vector<int> PP = loPriorities(fpm);
    if (schedDebug()) {
        std::cout << "[Sched]  Check MPHI schedulability of " << check_jobids->toString() << " switch at job: *"
                  << sw_id << "*  with: \n";
        printPriorities(&PP, jobids);
    }
    bool success = simulateScenario(jobs, fpm, jobids, check_jobids, &hibi_jobids, trace, np);
    if (schedDebug())
        std::cout << (success ? "[Sched] Schedulable for this HI behavior."
                              : "[Sched] Not schedualble for this HI behavior!")
                  << "\n";
    return success;
}

namespace {

// Runs overrun scenarios on worker threads and keeps, per job, whether its
// scenario passed, missed a deadline or failed a check. A scenario whose job
// comes after a job already known not to pass is skipped: the sequential
// order would never reach it. When the queue is full the caller runs the
// scenario itself, which bounds the copies of run states held at once.
// Any other exception of a scenario (memory exhausted) is kept and thrown
// again on the calling thread, where the sequential order would have met it.
// The calling thread is one of the `threads` (it runs the LO simulation and
// scenarios the queue has no room for), so threads - 1 workers are started.
// When fewer can be started, the runner goes on with those it has (none: the
// caller runs every scenario).
class ScenarioRunner {
public:
    // NOT_RUN remains for a job whose scenario was skipped or not submitted. FAILED_CHECK and
    // THREW tell the reader to look in mFailures or mExceptions.
    enum Outcome { NOT_RUN, PASSED, MISSED, FAILED_CHECK, THREW };

    // The vectors are sized by the number of jobs because job ids index them directly. With 4
    // threads, 3 workers are started and up to 8 scenarios may wait.
    ScenarioRunner(int numJobs, unsigned threads)
        : mOutcome(numJobs, NOT_RUN), mFailures(numJobs), mExceptions(numJobs) {
        mMaxQueued = 2 * static_cast<std::size_t>(threads);
        if (threads > 1) {
            try {
                mWorkers.reserve(threads - 1);
                for (unsigned i = 1; i < threads; ++i) mWorkers.emplace_back([this] { work(); });
            } catch (const std::exception&) {
            }
        }
    }
    // Joins the workers, since destroying a joinable std::thread ends the program. It does not
    // listen, because an Interrupted thrown out of a destructor would do the same. After an
    // earlier finish() there is nothing left to join.
    ~ScenarioRunner() { finish(false); }

    void submit(FixPrio::OverrunScenario&& scenario) {
        checkInterrupt();
        if (scenario.job() > mFirstBad.load()) return;
        if (scenario.decided()) {
            runOne(scenario);
            return;
        }
        std::unique_lock<std::mutex> lock(mMutex);
        if (mWorkers.empty() || mQueue.size() >= mMaxQueued) {
            // Released first, so that workers can go on taking scenarios while this thread runs
            // its own.
            lock.unlock();
            runOne(scenario);
            return;
        }
        mQueue.push_back(std::move(scenario));
        mWake.notify_one();
    }

    // Waits for every queued scenario; with `listen` and an interrupt test on
    // this thread, asks it while waiting.
    void finish(bool listen = true) {
        {
            // mDone changes under the mutex so that a worker cannot test its wait condition, miss
            // the change and then sleep through the notification.
            std::unique_lock<std::mutex> lock(mMutex);
            mDone = true;
            mWake.notify_all();
            // Without an interrupt test the joins below do all the waiting. With one, the 20 ms
            // limit makes sure it is asked even when no scenario ends, and the lock is dropped
            // around the question so that workers are not held up and a throw leaves the mutex
            // free.
            while (listen && t_interruptTest != nullptr && !mWorkers.empty() && (!mQueue.empty() || mRunning > 0)) {
                mIdle.wait_for(lock, std::chrono::milliseconds(20));
                lock.unlock();
                checkInterrupt();
                lock.lock();
            }
        }
        // A worker returns when mDone is set and the queue is empty, so after the joins every
        // queued scenario has been dealt with and its results are visible to this thread.
        for (std::thread& w : mWorkers) w.join();
        mWorkers.clear();
    }

    // Drops the queued scenarios and lets the running ones end unheard.
    void cancel() {
        // Every job id is greater than -1, so runOne also skips a scenario that a worker has taken
        // but not begun. Scenarios already inside run() are not stopped; the destructor waits for
        // them.
        mFirstBad.store(-1);
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.clear();
    }

    // Read the results after finish(): until the workers are joined they may still be writing
    // them.
    Outcome outcome(int job) const { return mOutcome[job]; }
    // Valid for a job whose outcome is FAILED_CHECK; for others the pointer is null.
    const Check::Failure& failure(int job) const { return *mFailures[job]; }
    std::exception_ptr exception(int job) const { return mExceptions[job]; }

private:
    std::vector<Outcome> mOutcome;  // per job id; each written by the one thread that runs its scenario
    std::vector<std::unique_ptr<Check::Failure>> mFailures;
    std::vector<std::exception_ptr> mExceptions;
    // Smallest job id known not to pass; INT_MAX while there is none, -1 after cancel(). It can
    // only go down.
    std::atomic<int> mFirstBad{INT_MAX};
    // Guards mQueue, mDone and mRunning. The result vectors need no lock, as each element has one
    // writer and is read after the join.
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<FixPrio::OverrunScenario> mQueue;
    std::size_t mMaxQueued;
    bool mDone = false;
    int mRunning = 0;                 // scenarios the workers are running
    std::condition_variable mIdle;    // a worker finished a scenario
    std::vector<std::thread> mWorkers;

    void work() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mDone || !mQueue.empty(); });
            // The wait ended with nothing queued, so mDone must be set. Testing the queue and not
            // mDone makes the workers empty it before they leave.
            if (mQueue.empty()) return;
            FixPrio::OverrunScenario scenario = std::move(mQueue.front());
            mQueue.pop_front();
            // Counted before the lock is released; otherwise finish() could see an empty queue and
            // nothing running while this scenario is still in hand.
            ++mRunning;
            lock.unlock();
            runOne(scenario);
            lock.lock();
            --mRunning;
            mIdle.notify_all();
        }
    }

    void runOne(FixPrio::OverrunScenario& scenario) {
        int job = scenario.job();
        // Tested again because a smaller failing job may have turned up while the scenario was
        // queued.
        if (job > mFirstBad.load()) return;
        Outcome outcome;
        try {
            Check::ThrowOnFailure throwing;
            outcome = scenario.run() ? PASSED : MISSED;
        } catch (const Check::Failure& f) {
            mFailures[job].reset(new Check::Failure(f));
            outcome = FAILED_CHECK;
        } catch (...) {
            // An exception that left a worker's thread function would end the program, so it is
            // stored for the calling thread.
            mExceptions[job] = std::current_exception();
            outcome = THREW;
        }
        mOutcome[job] = outcome;
        if (outcome == PASSED) return;
        int seen = mFirstBad.load();
        // Lowers mFirstBad to job unless it is already smaller. If job is 5 and seen is 7 but
        // another thread stores 3 meanwhile, the exchange fails, seen becomes 3 and the loop ends.
        while (job < seen && !mFirstBad.compare_exchange_weak(seen, job)) {
        }
    }
};

// Gives the sequential answer although scenarios end in any order. With HI jobs 2, 5 and 9, a miss
// of 9 does not stop 2 and 5 from running; if 5 then misses too and 2 passes, the result is 5.
int firstFailingShared(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                       int np, unsigned threads) {
    Util::Set<int> hi_jobids = jobs->getJobIds(CRIT_HI);
    loPriorities(fpm);  // the checks the sequential order makes before the LO run
    bool lo;
    {
        ScenarioRunner runner(jobs->numJobs(), threads);
        try {
            lo = FixPrio::simulateWithOverrunScenarios(
                jobs, jobids, fpm, check_jobids, np, hi_jobids,
                [&](FixPrio::OverrunScenario&& s) { runner.submit(std::move(s)); });
            // Inside the try block because waiting can also throw Interrupted.
            runner.finish();
        } catch (const Interrupted&) {
            // Without this, the runner's destructor would work through the whole queue before the
            // interrupt got out.
            runner.cancel();
            throw;
        }
        // The LO scenario comes first in the sequential order, so its failure outranks whatever
        // the workers found, stored exceptions included.
        if (!lo) return LO_SCENARIO;
        // The first job that did not pass decides. Jobs before it were not skipped, since skipping
        // needs a smaller id that is already known as bad.
        for (int sw_id : hi_jobids) {
            switch (runner.outcome(sw_id)) {
                case ScenarioRunner::MISSED:
                    return sw_id;
                case ScenarioRunner::FAILED_CHECK:
                    Check::raise(runner.failure(sw_id));
                case ScenarioRunner::THREW:
                    std::rethrow_exception(runner.exception(sw_id));
                default:
                    break;
            }
        }
    }
    return ALL_SCENARIOS_PASS;
}

}  // namespace

// Returns LO_SCENARIO, the id of the HI job whose overrun fails, or ALL_SCENARIOS_PASS. Which
// evaluation is used must not change the result, only the output and the cost.
int firstFailingScenario(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                         FixPrio::SimTrace* trace, int np, ScenarioEvaluation how, unsigned threads) {
    // Scenarios on several threads would mix their output, so AUTO shares them when there is
    // nothing to print or trace, and an explicit SHARED demands the same.
    bool quiet = trace == nullptr && !schedDebug() && !FixPrio::simDebug();
    if (how == SCENARIOS_SHARED || (how == SCENARIOS_AUTO && quiet)) {
        MCS_CHECK(quiet, "quiet && \"Shared scenarios print nothing and trace nothing!\"");
        if (threads == 0) threads = scenarioThreads();
        return firstFailingShared(jobs, fpm, jobids, check_jobids, np, threads);
    }
    Util::Set<int> hi_jobids = jobs->getJobIds(CRIT_HI);
    if (schedDebug()) {
        std::cout << "[Sched]  Check MC schedulability of " << check_jobids->toString() << "\n"
                  << "************************************** \n";
        std::cout << "[Sched]  Check MC schedulability in scenario LO\n";
    }
    if (trace) trace->start_new_trace("LO");
    // Runs before the HI scenarios and ends the evaluation if it fails, so a returned job id
    // implies that the LO scenario passed.
    if (!checkLOSchedulability(jobs, fpm, jobids, check_jobids, trace, np)) return LO_SCENARIO;
    for (int sw_id : hi_jobids) {
        checkInterrupt();
        if (schedDebug()) std::cout << "[Sched]  Check schedulability in scenario HI-" << sw_id << "\n";
        if (trace) trace->start_new_trace("HI-" + Job::nameFromId(sw_id));
        if (!checkHISchedulability(jobs, fpm, jobids, check_jobids, sw_id, trace, np)) return sw_id;
    }
    if (schedDebug()) std::cout << "[Sched] MC schedulable !\n";
    return ALL_SCENARIOS_PASS;
}

bool checkMCSchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           FixPrio::SimTrace* trace, int np) {
    return firstFailingScenario(jobs, fpm, jobids, check_jobids, trace, np) == ALL_SCENARIOS_PASS;
}

bool checkMCSchedulability(JobInstance* jobs, FixPrio::FPM* fpm, Util::Set<int>* jobids, Util::Set<int>* check_jobids,
                           FixPrio::SimTrace* trace, int np, ScenarioEvaluation how, unsigned threads) {
    return firstFailingScenario(jobs, fpm, jobids, check_jobids, trace, np, how, threads) == ALL_SCENARIOS_PASS;
}

// ---------------------------------------------------------------- LO busy intervals

void BusyIntervalList::print_intervals() {
    for (const BusyInterval& interval : *this)
        std::cout << "Time interval: " << interval.time_range.toString() << "; Jobs: " << interval.jobids.toString()
                  << "\n";
}

// The list is borrowed and must stay alive as long as events are notified.
BusyIntervalCallback::BusyIntervalCallback(BusyIntervalList* busy_list) : mList(busy_list) {}

// Builds one interval at a time, from an arrival that finds no active job to the termination that
// leaves none. Job 1 arriving at 0 and job 2 at 3, ending at 4 and 6, give one interval from 0 to
// 6 with both jobs.
void BusyIntervalCallback::notify(Sim::Event event) {
    int time = event.time;
    // Must be worked out before the switch inserts the arriving job; the end test below must come
    // after the switch for the same reason.
    bool begin_busy_interval = event.type == Sim::ARRIVAL && mActiveJobs.empty();
    if (begin_busy_interval) mInterval.time_range.set(time, time);
    switch (event.type) {
        case Sim::ARRIVAL:
            mInterval.jobids.insert(event.id);
            mActiveJobs.insert(event.id);
            break;
        case Sim::TERMINATION:
            mActiveJobs.erase(event.id);
            break;
        case Sim::DROP:
            MCS_CHECK(false, "false && \"No dropping is expected while in LO behavior!\"");
            break;
        default:
            break;
    }
    bool end_busy_interval = event.type == Sim::TERMINATION && mActiveJobs.empty();
    if (end_busy_interval) {
        mInterval.time_range.setMax(time);
        mList->push_back(mInterval);
        // Starts afresh, or the jobs of this interval would show up in the next one too.
        mInterval = BusyInterval();
    }
}

// Returns a list made with new, which the caller must delete.
BusyIntervalList* computeLOBusyIntervals(JobInstance* jobs, Util::Set<int>* jobids) {
    BusyIntervalList* busy_list = new BusyIntervalList();
    BusyIntervalCallback busy_interval_callback(busy_list);
    std::vector<int> PP(jobs->numJobs());
    // Each job's priority is simply its id, so PP is a valid permutation without needing a real
    // priority assignment.
    for (std::size_t i = 0; i < PP.size(); ++i) PP[i] = static_cast<int>(i);
    std::vector<int> PT = FixPrio::PTfromPP(&PP);
    FixPrio::FPM fpm(&PT);
    Util::Set<int> empty_jobids;
    bool drop = true;
    bool persist = true;
    // One empty set serves both as the overrunning and as the checked jobs: no job overruns and no
    // deadline is judged. The run uses one processor.
    FixPrio::simulate(jobs, jobids, &fpm, &empty_jobids, drop, &empty_jobids, &busy_interval_callback, persist, 1,
                      nullptr, NO_JOB_ID, nullptr);
    return busy_list;
}

}  // namespace Sched
