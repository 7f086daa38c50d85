#include "experiment/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "experiment/csv_file.h"
#include "experiment/progress.h"
#include "experiment/results.h"
#include "experiment/run_analysis.h"

namespace Experiment {

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t s_stop_signal = 0;

void onStopSignal(int signo) { s_stop_signal = signo; }

void say(const std::string& text) { std::fprintf(stderr, "mcexp run: %s\n", text.c_str()); }

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// "manifest.csv:12: m=2 delta=1": where a row's messages point.
std::string runPlace(const Manifest& manifest, const ManifestRow& row, int combo) {
    return manifest.path + ":" + std::to_string(row.line) + ": m=" + std::to_string(row.processorsOf(combo)) +
           " delta=" + std::to_string(row.deltaOf(combo));
}

// The rows of one instance still to run, in their fixed order.
struct Task {
    int index = 0;
    std::vector<int> combos;
};

// ------------------------------------------------------------ worker side

// Reads tasks ("index combo combo ...") until its input ends; answers one line
// per row: "combo cpu_total row". Never returns.
[[noreturn]] void workerMain(const Manifest& manifest, int task_fd, int result_fd) {
    signal(SIGINT, SIG_IGN);  // the runner stops the workers itself
    signal(SIGTERM, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(0);
    FILE* in = fdopen(task_fd, "r");
    char* line = nullptr;
    size_t capacity = 0;
    while (in != nullptr && getline(&line, &capacity, in) > 0) {
        std::istringstream words(line);
        Task task;
        words >> task.index;
        int combo;
        while (words >> combo) task.combos.push_back(combo);
        const ManifestRow& row = manifest.rows[task.index];
        analyseRuns(manifest, row, task.combos, [&](int c, const RunRecord& record) {
            char cpu[32];
            std::snprintf(cpu, sizeof cpu, "%.6f", processCpuSeconds());
            if (!writeAll(result_fd, std::to_string(c) + " " + cpu + " " + formatRow(row, c, record) + "\n"))
                _exit(1);
        });
    }
    _exit(0);
}

// ------------------------------------------------------------ runner side

struct Worker {
    pid_t pid = -1;
    int task_fd = -1;
    int result_fd = -1;
    std::string input;  // received, not yet a whole line
    bool busy = false;
    Task task;
    size_t next = 0;       // position in task.combos of the row being analysed
    double cpu_done = 0;   // the worker's CPU time when it finished its last row
    Clock::time_point row_start;
};

class Runner {
public:
    Runner(const RunOptions& options, const Manifest& manifest) : mOpt(options), mManifest(manifest) {
        std::string error;
        mLayout.fromHeader(resultsHeader(manifest), &error);
    }
    int run();

private:
    bool prepareOutput(std::vector<std::vector<char>>* done, long long* done_count);
    bool spawn(Worker* w);
    void stopWorker(Worker* w, bool kill_it, struct rusage* usage, int* status);
    bool dispatch(Worker* w);
    bool writeRow(const std::string& row, const std::string& status);
    bool handleLine(Worker* w, const std::string& line);
    bool abandonRow(Worker* w, RunRecord record);
    int finish();

    const RunOptions& mOpt;
    const Manifest& mManifest;
    ResultsLayout mLayout;
    Shard mShard;
    std::vector<char> mInShard;
    int mOutFd = -1;
    std::deque<Task> mPending;
    std::vector<Worker> mWorkers;
    long long mDone = 0, mTotal = 0, mErrors = 0, mTimeouts = 0;
};

bool Runner::spawn(Worker* w) {
    int to_worker[2], from_worker[2];
    if (pipe2(to_worker, O_CLOEXEC) != 0) return false;
    if (pipe2(from_worker, O_CLOEXEC) != 0) {
        close(to_worker[0]);
        close(to_worker[1]);
        return false;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {to_worker[0], to_worker[1], from_worker[0], from_worker[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        for (const Worker& other : mWorkers) {
            if (other.task_fd >= 0) close(other.task_fd);
            if (other.result_fd >= 0) close(other.result_fd);
        }
        close(mOutFd);
        close(to_worker[1]);
        close(from_worker[0]);
        workerMain(mManifest, to_worker[0], from_worker[1]);
    }
    close(to_worker[0]);
    close(from_worker[1]);
    *w = Worker();
    w->pid = pid;
    w->task_fd = to_worker[1];
    w->result_fd = from_worker[0];
    fcntl(w->result_fd, F_SETFL, O_NONBLOCK);
    return true;
}

void Runner::stopWorker(Worker* w, bool kill_it, struct rusage* usage, int* status) {
    if (w->pid < 0) return;
    if (kill_it) kill(w->pid, SIGKILL);
    close(w->task_fd);
    close(w->result_fd);
    struct rusage ru;
    int st = 0;
    while (wait4(w->pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    if (usage) *usage = ru;
    if (status) *status = st;
    w->pid = -1;
    w->task_fd = w->result_fd = -1;
}

bool Runner::dispatch(Worker* w) {
    if (mPending.empty()) return true;
    w->task = mPending.front();
    mPending.pop_front();
    w->busy = true;
    w->next = 0;
    w->row_start = Clock::now();
    std::string line = std::to_string(w->task.index);
    for (int c : w->task.combos) line += " " + std::to_string(c);
    writeAll(w->task_fd, line + "\n");  // a worker that died shows as the end of its results
    return true;
}

bool Runner::writeRow(const std::string& row, const std::string& status) {
    if (!writeAll(mOutFd, row + "\n")) {
        say("cannot write '" + mOpt.out + "': " + std::strerror(errno));
        return false;
    }
    ++mDone;
    if (status == "error") ++mErrors;
    if (status == "timeout") ++mTimeouts;
    return true;
}

bool Runner::handleLine(Worker* w, const std::string& line) {
    size_t a = line.find(' ');
    size_t b = line.find(' ', a + 1);
    double cpu = std::strtod(line.c_str() + a + 1, nullptr);
    std::string row = line.substr(b + 1);
    const ManifestRow& mrow = mManifest.rows[w->task.index];
    std::vector<std::string> fields = splitCsvLine(row);
    std::string status = fields[mLayout.c_status];
    if (status == "error") {
        int combo = w->task.combos[w->next];
        say(runPlace(mManifest, mrow, combo) + ": " + fields[mLayout.c_status + 1]);
    }
    if (!writeRow(row, status)) return false;
    w->cpu_done = cpu;
    w->row_start = Clock::now();
    if (++w->next == w->task.combos.size()) {
        w->busy = false;
        dispatch(w);
    }
    return true;
}

// The worker of `w` is gone (stopped for its time limit, or ended on its
// own): `record` stands for its current row, the task's other rows go back
// to the front of the queue, and a new worker starts.
bool Runner::abandonRow(Worker* w, RunRecord record) {
    const ManifestRow& mrow = mManifest.rows[w->task.index];
    int combo = w->task.combos[w->next];
    say(runPlace(mManifest, mrow, combo) + ": " + record.message);
    if (!writeRow(formatRow(mrow, combo, record), record.status)) return false;
    Task rest;
    rest.index = w->task.index;
    rest.combos.assign(w->task.combos.begin() + w->next + 1, w->task.combos.end());
    if (!rest.combos.empty()) mPending.push_front(rest);
    if (!spawn(w)) {
        say(std::string("cannot start a worker process: ") + std::strerror(errno));
        return false;
    }
    return dispatch(w);
}

std::string describeEnd(int status) {
    if (WIFSIGNALED(status))
        return "the analysis process ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "the analysis process exited with status " + std::to_string(WEXITSTATUS(status));
}

double cpuOf(const struct rusage& ru) {
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

bool Runner::prepareOutput(std::vector<std::vector<char>>* done, long long* done_count) {
    std::string header = resultsHeader(mManifest);
    std::string error;
    struct stat st;
    bool exists = stat(mOpt.out.c_str(), &st) == 0;
    if (exists && !mOpt.resume && !mOpt.force) {
        say("'" + mOpt.out + "' exists; give --resume to continue it or --force to replace it");
        return false;
    }
    *done_count = 0;
    TextLines text;
    bool fresh = true;
    if (exists && mOpt.resume) {
        if (!readTextLines(mOpt.out, &text, &error)) {
            say(error);
            return false;
        }
        fresh = text.lines.empty();  // not even a whole header: nothing to keep
    }
    if (!fresh) {
        ResultsMeta meta;
        bool missing = false;
        if (readMeta(mOpt.out, &meta, &missing, &error)) {
            if (meta.manifest_hash != mManifest.hash) {
                say("'" + mOpt.out + "' holds rows of another manifest (" + meta.manifest +
                    ", as recorded in " + metaPath(mOpt.out) + "), not of '" + mManifest.path + "'");
                return false;
            }
            if (meta.shard != mShard.k || meta.shards != mShard.n) {
                say("'" + mOpt.out + "' holds shard " + std::to_string(meta.shard) + "/" +
                    std::to_string(meta.shards) + ", this run is shard " + std::to_string(mShard.k) + "/" +
                    std::to_string(mShard.n));
                return false;
            }
        } else if (!missing) {
            say(error);
            return false;
        }
        if (text.lines[0] != header) {
            say(mOpt.out + ":1: the header is not the one for '" + mManifest.path +
                "'; it was written for another manifest");
            return false;
        }
        ResultsLayout layout;
        layout.fromHeader(header, &error);
        std::vector<std::vector<int>> line_of(mManifest.rows.size());
        for (size_t i = 1; i < text.lines.size(); ++i) {
            int line = static_cast<int>(i) + 1;
            ResultRow row;
            auto bad = [&](const std::string& what) {
                say(mOpt.out + ":" + std::to_string(line) + ": " + what);
                return false;
            };
            if (!layout.parse(text.lines[i], line, &row, &error)) return bad(error);
            int combo;
            if (!matchManifest(mManifest, row, &combo, &error)) return bad(error);
            const ManifestRow& mrow = mManifest.rows[row.index];
            if (!mInShard[row.index])
                return bad("index " + std::to_string(row.index) + " is not in shard " + std::to_string(mShard.k) +
                           "/" + std::to_string(mShard.n));
            if (line_of[row.index].empty()) line_of[row.index].assign(mrow.comboCount(), 0);
            if (line_of[row.index][combo] != 0)
                return bad("the same row as line " + std::to_string(line_of[row.index][combo]));
            line_of[row.index][combo] = line;
            (*done)[row.index][combo] = 1;
            ++*done_count;
            if (row.status == "error") ++mErrors;
            if (row.status == "timeout") ++mTimeouts;
        }
        if (text.torn) {
            if (truncate(mOpt.out.c_str(), static_cast<off_t>(text.complete_bytes)) != 0) {
                say("cannot truncate '" + mOpt.out + "': " + std::strerror(errno));
                return false;
            }
            say(mOpt.out + ":" + std::to_string(text.lines.size() + 1) +
                ": dropped a half-written last row (the run was interrupted while writing it)");
        }
        mOutFd = open(mOpt.out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } else {
        mOutFd = open(mOpt.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (mOutFd < 0) {
        say("cannot open '" + mOpt.out + "': " + std::strerror(errno));
        return false;
    }
    if (fresh && !writeAll(mOutFd, header + "\n")) {
        say("cannot write '" + mOpt.out + "': " + std::strerror(errno));
        return false;
    }
    return true;
}

int Runner::run() {
    std::string error;
    mShard = mOpt.shard;
    if (!mOpt.shard_given) {
        bool found = false;
        if (!shardFromEnvironment(&mShard, &found, &error)) {
            say(error);
            return RUN_FAILED;
        }
        if (!found) mShard = Shard();
    }
    std::vector<int> mine = shardInstances(mManifest, mShard);
    mInShard.assign(mManifest.rows.size(), 0);
    std::vector<std::vector<char>> done(mManifest.rows.size());
    for (int i : mine) {
        mInShard[i] = 1;
        done[i].assign(mManifest.rows[i].comboCount(), 0);
        mTotal += mManifest.rows[i].comboCount();
    }
    long long already = 0;
    if (!prepareOutput(&done, &already)) return RUN_FAILED;
    mDone = already;
    ResultsMeta meta;
    meta.manifest = mManifest.path;
    meta.manifest_hash = mManifest.hash;
    meta.manifest_rows = static_cast<long long>(mManifest.rows.size());
    meta.total_runs = mManifest.totalRuns();
    meta.shard = mShard.k;
    meta.shards = mShard.n;
    meta.shard_runs = mTotal;
    if (!writeMeta(mOpt.out, meta, &error)) {
        say(error);
        close(mOutFd);
        return RUN_FAILED;
    }
    for (int i : mine) {
        Task task;
        task.index = i;
        for (int c = 0; c < mManifest.rows[i].comboCount(); ++c)
            if (!done[i][c]) task.combos.push_back(c);
        if (!task.combos.empty()) mPending.push_back(task);
    }

    struct sigaction stop = {}, old_int = {}, old_term = {}, ignore = {}, old_pipe = {};
    stop.sa_handler = onStopSignal;  // no SA_RESTART: poll returns at once
    ignore.sa_handler = SIG_IGN;
    s_stop_signal = 0;
    sigaction(SIGINT, &stop, &old_int);
    sigaction(SIGTERM, &stop, &old_term);
    sigaction(SIGPIPE, &ignore, &old_pipe);

    Progress progress(stderr, mTotal, mDone, mOpt.progress_interval);
    int jobs = mOpt.jobs > 0 ? mOpt.jobs : availableProcessors();
    size_t count = std::min(static_cast<size_t>(jobs), mPending.size());
    mWorkers.reserve(count);
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        Worker w;
        ok = spawn(&w);
        if (!ok) say(std::string("cannot start a worker process: ") + std::strerror(errno));
        mWorkers.push_back(w);
    }
    for (Worker& w : mWorkers)
        if (ok) dispatch(&w);

    auto last_sync = Clock::now();
    std::vector<pollfd> fds;
    while (ok && s_stop_signal == 0) {
        bool busy = false;
        for (const Worker& w : mWorkers) busy = busy || w.busy;
        if (!busy) break;
        int wait_ms = 1000;
        auto now = Clock::now();
        if (mOpt.timeout > 0)
            for (const Worker& w : mWorkers)
                if (w.busy) {
                    double left = mOpt.timeout - std::chrono::duration<double>(now - w.row_start).count();
                    wait_ms = std::min(wait_ms, std::max(0, static_cast<int>(left * 1000) + 1));
                }
        fds.clear();
        for (const Worker& w : mWorkers) fds.push_back({w.result_fd, POLLIN, 0});
        int ready = poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0 && errno != EINTR) {
            say(std::string("poll: ") + std::strerror(errno));
            ok = false;
            break;
        }
        for (size_t i = 0; i < mWorkers.size() && ok && s_stop_signal == 0; ++i) {
            Worker& w = mWorkers[i];
            if (ready <= 0 || fds[i].revents == 0) continue;
            char buffer[1 << 16];
            ssize_t n;
            bool ended = false;
            while ((n = read(w.result_fd, buffer, sizeof buffer)) > 0) w.input.append(buffer, n);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) ended = true;
            size_t eol;
            while (ok && (eol = w.input.find('\n')) != std::string::npos) {
                std::string line = w.input.substr(0, eol);
                w.input.erase(0, eol + 1);
                ok = handleLine(&w, line);
            }
            if (ok && ended) {
                int status = 0;
                struct rusage ru;
                stopWorker(&w, false, &ru, &status);
                if (w.busy) {
                    RunRecord record;
                    record.status = "error";
                    record.message = describeEnd(status);
                    record.cpu_s = cpuOf(ru) - w.cpu_done;
                    record.peak_kib = ru.ru_maxrss;
                    ok = abandonRow(&w, record);
                } else {
                    ok = spawn(&w) && dispatch(&w);
                }
            }
        }
        now = Clock::now();
        if (mOpt.timeout > 0)
            for (Worker& w : mWorkers)
                if (ok && w.busy && std::chrono::duration<double>(now - w.row_start).count() >= mOpt.timeout) {
                    struct rusage ru;
                    stopWorker(&w, true, &ru, nullptr);
                    RunRecord record;
                    record.status = "timeout";
                    record.timed_out = true;
                    char limit[64];
                    std::snprintf(limit, sizeof limit, "%g", mOpt.timeout);
                    record.message = std::string("stopped after ") + limit + " s (the time limit per row)";
                    record.cpu_s = cpuOf(ru) - w.cpu_done;
                    record.peak_kib = ru.ru_maxrss;
                    ok = abandonRow(&w, record);
                }
        progress.update(mDone);
        if (std::chrono::duration<double>(now - last_sync).count() > 2) {
            fdatasync(mOutFd);
            last_sync = now;
        }
    }
    for (Worker& w : mWorkers) stopWorker(&w, true, nullptr, nullptr);
    progress.finish(mDone);
    fdatasync(mOutFd);
    close(mOutFd);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    if (!ok) return RUN_FAILED;
    if (s_stop_signal != 0) {
        say("interrupted: " + std::to_string(mDone) + " of " + std::to_string(mTotal) + " rows are in '" + mOpt.out +
            "'; run again with --resume to continue");
        return RUN_INTERRUPTED;
    }
    return finish();
}

int Runner::finish() {
    std::string error;
    if (!putInFixedOrder(mOpt.out, mManifest, &error)) {
        say(error);
        return RUN_FAILED;
    }
    ResultsMeta meta;
    bool missing = false;
    if (!readMeta(mOpt.out, &meta, &missing, &error)) {
        say(error);
        return RUN_FAILED;
    }
    meta.complete = true;
    if (!writeMeta(mOpt.out, meta, &error)) {
        say(error);
        return RUN_FAILED;
    }
    std::string summary = std::to_string(mDone) + " rows in '" + mOpt.out + "'";
    if (mErrors > 0 || mTimeouts > 0)
        summary += " (" + std::to_string(mErrors) + " error rows, " + std::to_string(mTimeouts) + " timeouts)";
    say(summary);
    return mErrors > 0 ? RUN_ERROR_ROWS : RUN_OK;
}

}  // namespace

int availableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool putInFixedOrder(const std::string& path, const Manifest& manifest, std::string* error) {
    TextLines text;
    if (!readTextLines(path, &text, error)) return false;
    if (text.lines.empty() || text.torn) {
        *error = path + ": not a complete results file";
        return false;
    }
    ResultsLayout layout;
    if (!layout.fromHeader(text.lines[0], error)) {
        *error = path + ":1: " + *error;
        return false;
    }
    struct Keyed {
        long long index;
        int combo;
        size_t line;
    };
    std::vector<Keyed> keys;
    keys.reserve(text.lines.size());
    bool sorted = true;
    for (size_t i = 1; i < text.lines.size(); ++i) {
        ResultRow row;
        int combo;
        if (!layout.parse(text.lines[i], static_cast<int>(i) + 1, &row, error) ||
            !matchManifest(manifest, row, &combo, error)) {
            *error = path + ":" + std::to_string(i + 1) + ": " + *error;
            return false;
        }
        keys.push_back({row.index, combo, i});
        if (keys.size() > 1) {
            const Keyed& p = keys[keys.size() - 2];
            const Keyed& k = keys.back();
            if (p.index > k.index || (p.index == k.index && p.combo > k.combo)) sorted = false;
        }
    }
    if (sorted) return true;
    std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        return a.index != b.index ? a.index < b.index : a.combo < b.combo;
    });
    std::string content = text.lines[0] + "\n";
    for (const Keyed& k : keys) content += text.lines[k.line] + "\n";
    return writeFileAtomically(path, content, error);
}

int runExperiment(const RunOptions& options) {
    Manifest manifest;
    std::string error;
    if (!readManifest(options.manifest, &manifest, &error)) {
        say(error);
        return RUN_FAILED;
    }
    Runner runner(options, manifest);
    return runner.run();
}

}  // namespace Experiment
