// A pool of worker processes that run tasks and answer with messages. It
// knows nothing of what tasks and messages mean: both are byte strings.
//
// A worker is a process forked from the caller, not a thread, and keeps no
// open file of the caller's but standard input, output and error (so a lock
// the caller holds on a file ends with the caller). Each worker leads a
// process group of its own: a task that runs past its time limit is stopped
// by killing that group (the worker and every process it started), and a task that
// ends its process in any way (a crash, an exit) costs that task, not the
// pool; a new worker takes the next task.
//
// A worker answers a task with any number of messages, each sent as soon as
// it is complete; the time limit counts from the start of the task or from
// the worker's last message, so it bounds each step of a task. When a busy
// worker is lost, the handler hears which task and how, and may queue what
// is left of it again.
//
// Errors: Error (error.h) when a worker cannot be started or the pipes
// cannot be watched; whatever a handler throws ends run() and stops the
// workers.
#pragma once

#include <csignal>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "error.h"

namespace Experiment {

class WorkerPool {
public:
    // Runs in a worker process: does `task`, handing each message to `send`.
    using Send = std::function<void(const std::string& message)>;
    using Body = std::function<void(const std::string& task, const Send& send)>;

    // How a busy worker was lost.
    struct Loss {
        bool timed_out = false;  // killed at its time limit; else it ended on its own
        int wait_status = 0;     // as waitpid gives it, when it ended on its own
        double cpu_s = 0;        // CPU time it used since its last message (or since it started)
        long peak_kib = 0;       // its peak resident memory
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        // A message of the worker running task `task`.
        virtual void message(int task, const std::string& message) = 0;
        // The worker running `task` is gone; the pool starts a new one.
        virtual void lost(int task, const Loss& loss) = 0;
        // Called once per turn of the pool's loop, at least once a second.
        virtual void tick() {}
    };

    // `workers` processes at most; `time_limit` seconds per step, 0 for none.
    WorkerPool(Body body, int workers, double time_limit);
    ~WorkerPool();  // kills the workers still running
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task, after the others or, `first`, before them; gives its id
    // (0, 1, ... in the order of submission).
    int submit(std::string task, bool first = false);

    enum class End { DONE, STOPPED };
    // Starts the workers (no more than there are tasks) and runs until every
    // task is done (DONE) or `*stop` is non-zero (STOPPED; a signal handler
    // sets it, and a signal interrupts the wait). The workers are stopped on
    // return.
    End run(Handler& handler, const volatile std::sig_atomic_t* stop);

private:
    struct Worker;
    void spawn(Worker* w);
    void reap(Worker* w, bool kill_it, int* status, double* cpu_s, long* peak_kib);
    void dispatch(Worker* w);
    void replace(Worker* w, Handler& handler, const Loss* loss);
    void stopAll();

    Body mBody;
    int mMaxWorkers;
    double mTimeLimit;
    struct Queued {
        int id;
        std::string task;
    };
    std::deque<Queued> mQueue;
    int mNextId = 0;
    std::vector<Worker> mWorkers;
};

}  // namespace Experiment
