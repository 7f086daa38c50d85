// The runner's worker pool on its own: messages reach the handler per task,
// a step past its time limit and a worker that crashes or exits cost only
// their task, the stop flag and a failing handler end the run at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "experiment/runner.h"
#include "experiment/worker_pool.h"

using Experiment::WorkerPool;

namespace {

// Tasks are "<steps> <how>": the worker sends "step i" messages, pausing
// `how`'s time between them, and ends as `how` says after the last.
void body(const std::string& task, const WorkerPool::Send& send) {
    int steps = std::atoi(task.c_str());
    std::string how = task.substr(task.find(' ') + 1);
    for (int i = 0; i < steps; ++i) {
        if (how == "paced") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        send("step " + std::to_string(i));
    }
    if (how == "hang") std::this_thread::sleep_for(std::chrono::seconds(60));
    if (how == "abort") std::abort();
    if (how == "exit") _exit(3);
}

struct Recorder : WorkerPool::Handler {
    std::map<int, std::vector<std::string>> messages;
    std::map<int, WorkerPool::Loss> losses;
    std::function<void(int, const std::string&)> onMessage;
    std::function<void(int)> onLost;
    std::function<void()> onTick;

    void message(int task, const std::string& m) override {
        messages[task].push_back(m);
        if (onMessage) onMessage(task, m);
    }
    void lost(int task, const WorkerPool::Loss& loss) override {
        EXPECT_EQ(losses.count(task), 0u) << "task " << task << " lost twice";
        losses[task] = loss;
        if (onLost) onLost(task);
    }
    void tick() override {
        if (onTick) onTick();
    }
};

volatile std::sig_atomic_t s_no_stop = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> steps(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("step " + std::to_string(i));
    return v;
}

}  // namespace

TEST(WorkerPool, EveryTaskAnswersInOrderWhateverTheNumberOfWorkers) {
    for (int workers : {1, 3}) {
        WorkerPool pool(body, workers, 0);
        for (int t = 0; t < 7; ++t) EXPECT_EQ(pool.submit(std::to_string(t) + " fast"), t);
        Recorder r;
        EXPECT_EQ(pool.run(r, &s_no_stop), WorkerPool::End::DONE);
        for (int t = 0; t < 7; ++t) EXPECT_EQ(r.messages[t], steps(t)) << "task " << t << ", " << workers << " workers";
        EXPECT_TRUE(r.losses.empty());
    }
}

TEST(WorkerPool, LostWorkersCostOnlyTheirTaskAndAreReplaced) {
    WorkerPool pool(body, 2, 1.0);
    // Tasks 0-2 are lost in three ways; each loss queues a follow-up task
    // first, which a fresh worker runs.
    int hang = pool.submit("2 hang"), abort = pool.submit("1 abort"), exit = pool.submit("0 exit");
    // 0.3 s per step, 1.5 s per task: the limit of 1 s counts from the last message.
    for (int t = 0; t < 4; ++t) pool.submit("5 paced");
    Recorder r;
    std::vector<int> follow_ups;
    r.onLost = [&](int) { follow_ups.push_back(pool.submit("1 fast", true)); };
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pool.run(r, &s_no_stop), WorkerPool::End::DONE);
    EXPECT_LT(secondsSince(start), 20) << "a hanging worker held up the pool";

    ASSERT_EQ(r.losses.size(), 3u);
    EXPECT_TRUE(r.losses[hang].timed_out);
    EXPECT_EQ(r.messages[hang], steps(2)) << "messages before the limit arrive";
    EXPECT_FALSE(r.losses[abort].timed_out);
    EXPECT_TRUE(WIFSIGNALED(r.losses[abort].wait_status));
    EXPECT_EQ(WTERMSIG(r.losses[abort].wait_status), SIGABRT);
    EXPECT_EQ(r.messages[abort], steps(1));
    EXPECT_TRUE(WIFEXITED(r.losses[exit].wait_status));
    EXPECT_EQ(WEXITSTATUS(r.losses[exit].wait_status), 3);
    for (const auto& [task, loss] : r.losses) {
        EXPECT_GE(loss.cpu_s, 0) << task;
        EXPECT_GT(loss.peak_kib, 0) << task;
    }
    for (int t = 3; t < 7; ++t) EXPECT_EQ(r.messages[t], steps(5)) << "task " << t;
    ASSERT_EQ(follow_ups.size(), 3u);
    for (int t : follow_ups) EXPECT_EQ(r.messages[t], steps(1)) << "follow-up " << t;
}

TEST(WorkerPool, TheStopFlagAndAFailingHandlerEndTheRunAtOnce) {
    static volatile std::sig_atomic_t stop = 0;
    {
        WorkerPool pool(body, 2, 0);
        pool.submit("1 hang");
        pool.submit("1 hang");
        Recorder r;
        r.onMessage = [](int, const std::string&) { stop = 1; };
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(pool.run(r, &stop), WorkerPool::End::STOPPED);
        EXPECT_LT(secondsSince(start), 20);
    }
    {
        WorkerPool pool(body, 1, 0);
        pool.submit("1 hang");
        Recorder r;
        r.onMessage = [](int, const std::string&) { throw Experiment::Error("disk full"); };
        auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(pool.run(r, &s_no_stop), Experiment::Error);
        EXPECT_LT(secondsSince(start), 20);
    }
    // No worker is left behind either way.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(WorkerPool, WaitingOnALongTimeLimitSleeps) {
    // A limit of 30 days is more milliseconds than an int holds; the wait for
    // the next message must still block, not spin.
    for (double limit : {2592000.0, Experiment::MAX_TIMEOUT_S}) {
        WorkerPool pool(body, 1, limit);
        pool.submit("5 paced");  // 1.5 s of the worker sleeping
        Recorder r;
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        EXPECT_EQ(pool.run(r, &s_no_stop), WorkerPool::End::DONE);
        getrusage(RUSAGE_SELF, &after);
        auto seconds = [](const struct rusage& u) {
            return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
        };
        EXPECT_EQ(r.messages[0], steps(5));
        EXPECT_LT(seconds(after) - seconds(before), 0.3) << "CPU time of the waiting parent, limit " << limit;
    }
}

TEST(WorkerPool, AWorkerKeepsNoFileOfTheParent) {
    // A descriptor shared with a worker would, say, keep the parent's lock on
    // a results file alive after a kill -9 of the parent.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 3);
    WorkerPool pool(
        [](const std::string& task, const WorkerPool::Send& send) {
            send(fcntl(std::atoi(task.c_str()), F_GETFD) == -1 && errno == EBADF ? "closed" : "open");
            send(write(2, "", 0) == 0 ? "stderr" : "no stderr");
        },
        1, 0);
    pool.submit(std::to_string(fd));
    Recorder r;
    EXPECT_EQ(pool.run(r, &s_no_stop), WorkerPool::End::DONE);
    EXPECT_EQ(r.messages[0], std::vector<std::string>({"closed", "stderr"}));
    close(fd);
}
