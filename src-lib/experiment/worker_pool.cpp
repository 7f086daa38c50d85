#include "experiment/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/files.h"

namespace Experiment {

namespace {

using Clock = std::chrono::steady_clock;

// Frames on the pipes: a kind byte, the sender's CPU seconds (a double; 0 from
// the parent) and the length of the payload (32 bits), then the payload.
const char FRAME_TASK = 'T', FRAME_MESSAGE = 'M', FRAME_DONE = 'D';
const size_t FRAME_HEAD = 1 + sizeof(double) + sizeof(uint32_t);

std::string frame(char kind, double cpu_s, const std::string& payload) {
    std::string f(FRAME_HEAD, '\0');
    f[0] = kind;
    uint32_t size = static_cast<uint32_t>(payload.size());
    std::memcpy(&f[1], &cpu_s, sizeof cpu_s);
    std::memcpy(&f[1 + sizeof cpu_s], &size, sizeof size);
    return f + payload;
}

struct Frame {
    char kind = 0;
    double cpu_s = 0;
    std::string payload;
};

// Takes one whole frame from the front of `buffer`; false when it holds none yet.
bool takeFrame(std::string* buffer, Frame* out) {
    if (buffer->size() < FRAME_HEAD) return false;
    uint32_t size;
    std::memcpy(&size, buffer->data() + 1 + sizeof(double), sizeof size);
    if (buffer->size() < FRAME_HEAD + size) return false;
    out->kind = (*buffer)[0];
    std::memcpy(&out->cpu_s, buffer->data() + 1, sizeof(double));
    out->payload = buffer->substr(FRAME_HEAD, size);
    buffer->erase(0, FRAME_HEAD + size);
    return true;
}

bool readFully(int fd, char* data, size_t size) {
    while (size > 0) {
        ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

double cpuSeconds(const struct rusage& ru) {
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

double ownCpuSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return cpuSeconds(ru);
}

// The worker process: reads task frames until its input ends and answers
// each with message frames and a done frame. Never returns.
[[noreturn]] void workerMain(const WorkerPool::Body& body, int task_fd, int result_fd) {
    signal(SIGINT, SIG_IGN);  // the parent stops the workers itself
    signal(SIGTERM, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(0);
    // A group of its own, so that killing the worker also kills the
    // commands it started (external analyses) and their children.
    setpgid(0, 0);
    std::string head(FRAME_HEAD, '\0');
    while (readFully(task_fd, &head[0], FRAME_HEAD)) {
        uint32_t size;
        std::memcpy(&size, head.data() + 1 + sizeof(double), sizeof size);
        std::string task(size, '\0');
        if (!readFully(task_fd, &task[0], size)) break;
        body(task, [&](const std::string& message) {
            if (!IO::writeAll(result_fd, frame(FRAME_MESSAGE, ownCpuSeconds(), message))) _exit(1);
        });
        if (!IO::writeAll(result_fd, frame(FRAME_DONE, ownCpuSeconds(), ""))) _exit(1);
    }
    _exit(0);
}

// Closes every descriptor from 3 up except `a` and `b` (a < b).
void closeAllBut(int a, int b) {
    auto closeRange = [](int from, int to) {  // [from, to]
        if (from > to) return;
        if (close_range(static_cast<unsigned>(from), static_cast<unsigned>(to), 0) == 0) return;
        long max = sysconf(_SC_OPEN_MAX);  // a kernel without close_range
        for (long fd = from; fd <= to && fd < (max > 0 ? max : 1024); ++fd) close(static_cast<int>(fd));
    };
    closeRange(3, a - 1);
    closeRange(a + 1, b - 1);
    closeRange(b + 1, INT_MAX);
}

}  // namespace

struct WorkerPool::Worker {
    pid_t pid = -1;
    int task_fd = -1;
    int result_fd = -1;
    std::string input;  // received, not yet a whole frame
    bool busy = false;
    int task = -1;
    double cpu_done = 0;  // the worker's CPU time at its last message
    Clock::time_point step_start;
};

WorkerPool::WorkerPool(Body body, int workers, double time_limit)
    : mBody(std::move(body)), mMaxWorkers(std::max(1, workers)), mTimeLimit(time_limit) {}

WorkerPool::~WorkerPool() { stopAll(); }

int WorkerPool::submit(std::string task, bool first) {
    int id = mNextId++;
    if (first) mQueue.push_front({id, std::move(task)});
    else mQueue.push_back({id, std::move(task)});
    return id;
}

void WorkerPool::spawn(Worker* w) {
    int to_worker[2], from_worker[2];
    if (pipe2(to_worker, O_CLOEXEC) != 0) throw Error(std::string("cannot start a worker process: ") + strerror(errno));
    if (pipe2(from_worker, O_CLOEXEC) != 0) {
        int err = errno;
        close(to_worker[0]);
        close(to_worker[1]);
        throw Error(std::string("cannot start a worker process: ") + strerror(err));
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        for (int fd : {to_worker[0], to_worker[1], from_worker[0], from_worker[1]}) close(fd);
        throw Error(std::string("cannot start a worker process: ") + strerror(err));
    }
    if (pid == 0) {
        // The worker keeps standard input, output and error and its two pipes,
        // nothing else of the parent's: the other workers' pipes, the file the
        // parent writes, and a lock the parent holds (a descriptor shared with
        // a child would keep the lock past the parent's end).
        int in = to_worker[0], out = from_worker[1];
        closeAllBut(std::min(in, out), std::max(in, out));
        workerMain(mBody, in, out);
    }
    setpgid(pid, pid);  // also here: the group exists before the parent may kill it
    close(to_worker[0]);
    close(from_worker[1]);
    *w = Worker();
    w->pid = pid;
    w->task_fd = to_worker[1];
    w->result_fd = from_worker[0];
    fcntl(w->result_fd, F_SETFL, O_NONBLOCK);
}

void WorkerPool::reap(Worker* w, bool kill_it, int* status, double* cpu_s, long* peak_kib) {
    if (w->pid < 0) return;
    if (kill_it) {
        kill(-w->pid, SIGKILL);
        kill(w->pid, SIGKILL);
    }
    close(w->task_fd);
    close(w->result_fd);
    struct rusage ru = {};
    int st = 0;
    while (wait4(w->pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    if (status) *status = st;
    if (cpu_s) *cpu_s = cpuSeconds(ru) - w->cpu_done;
    if (peak_kib) *peak_kib = ru.ru_maxrss;
    w->pid = -1;
    w->task_fd = w->result_fd = -1;
}

void WorkerPool::dispatch(Worker* w) {
    if (mQueue.empty()) return;
    Queued q = std::move(mQueue.front());
    mQueue.pop_front();
    w->busy = true;
    w->task = q.id;
    w->step_start = Clock::now();
    IO::writeAll(w->task_fd, frame(FRAME_TASK, 0, q.task));  // a worker that died shows as the end of its messages
}

// The worker of `w` is gone: the handler hears of its task when it was busy,
// and a new worker takes the next task.
void WorkerPool::replace(Worker* w, Handler& handler, const Loss* loss) {
    if (w->busy) {
        w->busy = false;
        handler.lost(w->task, *loss);
    }
    spawn(w);
    dispatch(w);
}

void WorkerPool::stopAll() {
    for (Worker& w : mWorkers) reap(&w, true, nullptr, nullptr, nullptr);
}

WorkerPool::End WorkerPool::run(Handler& handler, const volatile std::sig_atomic_t* stop) {
    // A worker that died makes writing its next task fail, not end this process.
    struct sigaction ignore = {}, old_pipe = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe);
    struct Stopper {  // the workers go, and SIGPIPE is restored, whichever way run() ends
        WorkerPool* pool;
        struct sigaction old_pipe;
        ~Stopper() {
            pool->stopAll();
            sigaction(SIGPIPE, &old_pipe, nullptr);
        }
    } stopper{this, old_pipe};
    size_t count = std::min(static_cast<size_t>(mMaxWorkers), mQueue.size());
    mWorkers.clear();
    mWorkers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        mWorkers.emplace_back();
        spawn(&mWorkers.back());
    }
    for (Worker& w : mWorkers) dispatch(&w);

    std::vector<pollfd> fds;
    while (*stop == 0) {
        bool busy = false;
        for (const Worker& w : mWorkers) busy = busy || w.busy;
        if (!busy) break;
        int wait_ms = 1000;
        auto now = Clock::now();
        if (mTimeLimit > 0)
            for (const Worker& w : mWorkers)
                if (w.busy) {
                    // Clamped before the conversion: a limit of days is more milliseconds than an int holds.
                    double left_ms = (mTimeLimit - std::chrono::duration<double>(now - w.step_start).count()) * 1000;
                    wait_ms = std::min(wait_ms, static_cast<int>(std::max(0.0, std::min(1000.0, left_ms + 1))));
                }
        fds.clear();
        for (const Worker& w : mWorkers) fds.push_back({w.result_fd, POLLIN, 0});
        int ready = poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0 && errno != EINTR) throw Error(std::string("poll: ") + std::strerror(errno));
        for (size_t i = 0; i < mWorkers.size() && ready > 0 && *stop == 0; ++i) {
            Worker& w = mWorkers[i];
            if (fds[i].revents == 0) continue;
            char buffer[1 << 16];
            ssize_t n;
            // A read that does not fill the buffer has most likely drained
            // the pipe; what came after it is read on the next turn.
            while ((n = read(w.result_fd, buffer, sizeof buffer)) > 0) {
                w.input.append(buffer, static_cast<size_t>(n));
                if (static_cast<size_t>(n) < sizeof buffer) break;
            }
            bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
            Frame f;
            while (takeFrame(&w.input, &f)) {
                w.cpu_done = f.cpu_s;
                w.step_start = Clock::now();
                if (f.kind == FRAME_MESSAGE) {
                    handler.message(w.task, f.payload);
                } else if (f.kind == FRAME_DONE) {
                    w.busy = false;
                    dispatch(&w);
                }
            }
            if (ended) {
                Loss loss;
                reap(&w, false, &loss.wait_status, &loss.cpu_s, &loss.peak_kib);
                replace(&w, handler, &loss);
            }
        }
        now = Clock::now();
        if (mTimeLimit > 0)
            for (Worker& w : mWorkers)
                if (w.busy && std::chrono::duration<double>(now - w.step_start).count() >= mTimeLimit) {
                    Loss loss;
                    loss.timed_out = true;
                    reap(&w, true, nullptr, &loss.cpu_s, &loss.peak_kib);
                    replace(&w, handler, &loss);
                }
        handler.tick();
    }
    return *stop != 0 ? End::STOPPED : End::DONE;
}

}  // namespace Experiment
