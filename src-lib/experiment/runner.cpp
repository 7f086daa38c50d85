#include "experiment/runner.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "experiment/build_info.h"
#include "experiment/results.h"
#include "experiment/run_analysis.h"
#include "experiment/worker_pool.h"
#include "io/csv.h"
#include "io/file_identity.h"
#include "io/files.h"

namespace Experiment {

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t s_stop_signal = 0;

void onStopSignal(int signo) { s_stop_signal = signo; }

// The shortest text that reads back as `x` (10000001, not 1e+07).
std::string shortestText(double x) {
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, x);
    *r.ptr = '\0';
    return text;
}

// What the results' metadata record of this run: the build, the manifest's
// analyses, the time limit and the workers and threads planned.
std::map<std::string, std::string> runProvenance(const Manifest& manifest, const RunOptions& options,
                                                 const WorkerPlan& plan) {
    const BuildInfo& build = buildInfo();
    std::string analyses;
    std::set<std::string> named;
    for (const ManifestRow& row : manifest.rows)
        for (const AnalysisEntry& a : row.analyses)
            if (named.insert(a.name).second) analyses += (analyses.empty() ? "" : ",") + a.name;
    return {{"tool", build.tool},
            {"commit", build.commit},
            {"build_type", build.build_type},
            {"compiler", build.compiler},
            {"analyses", analyses.empty() ? std::string("none") : analyses},
            {"timeout", shortestText(options.timeout)},
            {"workers", std::to_string(plan.workers)},
            {"threads", std::to_string(plan.threads)}};
}

// "manifest.csv:12: m=2 delta=1 analysis=check": where a row's messages point.
std::string runPlace(const Manifest& manifest, const ManifestRow& row, int combo) {
    return manifest.path + ":" + std::to_string(row.line) + ": m=" + std::to_string(row.processorsOf(combo)) +
           " delta=" + std::to_string(row.deltaOf(combo)) + " analysis=" + row.analysisOf(combo).name;
}

// The rows of one instance still to run, in their fixed order; as a pool
// task: "index combo combo ...".
struct Task {
    int index = 0;
    std::vector<int> combos;
    size_t next = 0;  // position in combos of the row being analysed

    std::string encode() const {
        std::string text = std::to_string(index);
        for (int c : combos) text += " " + std::to_string(c);
        return text;
    }
    static Task decode(const std::string& text) {
        std::istringstream words(text);
        Task task;
        words >> task.index;
        int combo;
        while (words >> combo) task.combos.push_back(combo);
        return task;
    }
};

std::string describeEnd(int status) {
    if (WIFSIGNALED(status))
        return "the analysis process ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "the analysis process exited with status " + std::to_string(WEXITSTATUS(status));
}

class Runner : public WorkerPool::Handler {
public:
    Runner(const RunOptions& options, const Manifest& manifest) : mOpt(options), mManifest(manifest) {}
    int run();

    void message(int task, const std::string& bytes) override;
    void lost(int task, const WorkerPool::Loss& loss) override;
    void tick() override;

private:
    void chooseShard();
    void checkNotAnInput() const;
    // `meta`: this run's, its provenance that of this run alone.
    void prepareOutput(std::vector<std::vector<char>>* done, const ResultsMeta& meta);
    bool resume(std::vector<std::vector<char>>* done);
    void writeRow(const std::string& row, const std::string& status);
    void flushRows();
    void queue(const Task& task, bool first);
    int finish();

    const RunOptions& mOpt;
    void say(const std::string& text) const {
        if (mOpt.note) mOpt.note(text);
    }
    void progress(bool final) const {
        if (mOpt.progress) mOpt.progress(mDone, mTotal, final);
    }
    const Manifest& mManifest;
    std::string mOut;  // the results file: the end of the chain of links of mOpt.out
    std::unique_ptr<IO::ExclusiveLock> mLock;
    Shard mShard;
    std::vector<char> mInShard;
    int mOutFd = -1;
    std::vector<Task> mTasks;  // by pool task id
    WorkerPool* mPool = nullptr;
    Clock::time_point mLastSync;
    long long mDone = 0, mTotal = 0, mErrors = 0, mTimeouts = 0;
    std::string mKeptContent;  // with retry_failed: the file without its failed rows, when it has some
    std::string mPending;      // rows received, not yet written
    std::optional<ResultsMeta> mEarlierMeta;  // with resume: the metadata of the file as found
};

void Runner::queue(const Task& task, bool first) {
    size_t id = static_cast<size_t>(mPool->submit(task.encode(), first));
    if (mTasks.size() <= id) mTasks.resize(id + 1);
    mTasks[id] = task;
}

// Rows that arrive in one turn of the pool go to the file in one write at
// the end of the turn (flushRows), each whole.
void Runner::writeRow(const std::string& row, const std::string& status) {
    mPending += row;
    mPending += '\n';
    ++mDone;
    if (status == "error") ++mErrors;
    if (status == "timeout") ++mTimeouts;
}

void Runner::message(int task, const std::string& bytes) {
    Task& t = mTasks[task];
    const ManifestRow& mrow = mManifest.rows[t.index];
    RunMessage m = RunMessage::decode(bytes);
    if (m.record.status == "error") say(runPlace(mManifest, mrow, m.combo) + ": " + IO::plainField(m.record.message));
    writeRow(formatRow(mrow, m.combo, m.record), m.record.status);
    ++t.next;
}

// The worker of `task` is gone (stopped for its time limit, or ended on its
// own): a record stands for its current row, and the task's other rows go
// back to the front of the queue.
void Runner::lost(int task, const WorkerPool::Loss& loss) {
    Task t = mTasks[task];
    if (t.next >= t.combos.size()) return;  // it ended after its last row
    const ManifestRow& mrow = mManifest.rows[t.index];
    int combo = t.combos[t.next];
    RunRecord record;
    record.status = loss.timed_out ? "timeout" : "error";
    record.timed_out = loss.timed_out;
    if (loss.timed_out) {
        char limit[64];
        std::snprintf(limit, sizeof limit, "%g", mOpt.timeout);
        record.message = std::string("stopped after ") + limit + " s (the time limit per row)";
    } else {
        record.message = describeEnd(loss.wait_status);
    }
    record.cpu_s = loss.cpu_s;
    record.peak_kib = loss.peak_kib;
    say(runPlace(mManifest, mrow, combo) + ": " + record.message);
    writeRow(formatRow(mrow, combo, record), record.status);
    Task rest;
    rest.index = t.index;
    rest.combos.assign(t.combos.begin() + static_cast<long>(t.next) + 1, t.combos.end());
    if (!rest.combos.empty()) queue(rest, true);
}

void Runner::flushRows() {
    if (mPending.empty()) return;
    if (!IO::writeAll(mOutFd, mPending)) throw Error("cannot write '" + mOut + "': " + std::strerror(errno));
    mPending.clear();
}

void Runner::tick() {
    flushRows();
    progress(false);
    auto now = Clock::now();
    if (std::chrono::duration<double>(now - mLastSync).count() > 2) {
        fdatasync(mOutFd);
        mLastSync = now;
    }
}

// Checks an existing results file against the manifest, the shard and its
// metadata, marks its rows done and drops a cut-short last row; false when
// the file holds not even a whole header, so nothing is kept.
bool Runner::resume(std::vector<std::vector<char>>* done) {
    // The metadata name another manifest or shard before the rows do.
    auto checkMeta = [&] {
        mEarlierMeta = readMeta(mOut);
        const std::optional<ResultsMeta>& meta = mEarlierMeta;
        if (!meta) return;
        if (meta->manifest_hash != mManifest.hash)
            throw Error("'" + mOut + "' holds rows of another manifest (" + meta->manifest + ", as recorded in " +
                        metaPath(mOut) + "), not of '" + mManifest.path + "'");
        if (meta->shard != mShard.k || meta->shards != mShard.n)
            throw Error("'" + mOut + "' holds shard " + std::to_string(meta->shard) + "/" +
                        std::to_string(meta->shards) + ", this run is shard " + std::to_string(mShard.k) + "/" +
                        std::to_string(mShard.n));
    };
    ResultsFile file;
    try {
        file = ResultsFile::load(mOut, &mManifest);
    } catch (const Error&) {
        checkMeta();
        throw;
    }
    if (file.header.empty()) return false;
    checkMeta();
    for (const ResultRow& row : file.rows)
        if (!mInShard[row.index])
            throw Error(mOut, row.line,
                        "index " + std::to_string(row.index) + " is not in shard " + std::to_string(mShard.k) + "/" +
                            std::to_string(mShard.n));
    long long retry_errors = 0, retry_timeouts = 0;
    for (const ResultRow& row : file.rows) {
        bool failed = row.status == "error" || row.status == "timeout";
        if (mOpt.retry_failed && failed) {
            ++(row.status == "error" ? retry_errors : retry_timeouts);
            continue;
        }
        (*done)[row.index][row.combo] = 1;
        ++mDone;
        if (row.status == "error") ++mErrors;
        if (row.status == "timeout") ++mTimeouts;
    }
    if (file.torn) {
        if (truncate(mOut.c_str(), static_cast<off_t>(file.complete_bytes)) != 0)
            throw Error("cannot truncate '" + mOut + "': " + std::strerror(errno));
        say(mOut + ":" + std::to_string(file.torn_line) +
            ": dropped a half-written last row (the run was interrupted while writing it)");
    }
    if (mOpt.retry_failed) {
        say("running again " + std::to_string(retry_errors) + (retry_errors == 1 ? " error row" : " error rows") +
            " and " + std::to_string(retry_timeouts) + (retry_timeouts == 1 ? " timeout" : " timeouts") + " of '" +
            mOut + "'");
        if (retry_errors + retry_timeouts > 0) {
            mKeptContent = file.header + "\n";
            for (const ResultRow& row : file.rows)
                if (row.status != "error" && row.status != "timeout") mKeptContent += row.text + "\n";
        }
    }
    return true;
}

// Refuses a results file that is the manifest or one of its instances (by
// device and inode, so also through a link or another spelling), and one
// whose metadata file would be the manifest.
void Runner::checkNotAnInput() const {
    auto refuse = [&](const std::string& input) {
        return Error("--out '" + mOpt.out + "' is " + input + "; a run never writes over its input");
    };
    if (FileIdentity::sameFile(mOut, mManifest.path)) throw refuse("the manifest '" + mManifest.path + "'");
    if (FileIdentity::sameFile(metaPath(mOut), mManifest.path))
        throw refuse("beside the manifest: its metadata file would be the manifest '" + mManifest.path + "'");
    struct stat out;
    if (stat(mOut.c_str(), &out) != 0) return;
    for (const ManifestRow& row : mManifest.rows) {
        struct stat in;
        const std::string path = mManifest.instancePath(row);
        if (stat(path.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw refuse("the instance file of " + mManifest.path + ":" + std::to_string(row.line) + " ('" + path +
                         "')");
    }
}

// Opens the results file for appending rows: the rows of an existing file are
// kept with --resume, else it is started afresh with its header. The metadata
// say "not complete" before the rows change, so a run stopped in between
// never leaves a file that claims to be finished.
void Runner::prepareOutput(std::vector<std::vector<char>>* done, const ResultsMeta& meta) {
    struct stat st;
    bool exists = stat(mOut.c_str(), &st) == 0;
    if (mOpt.retry_failed && mOpt.force)
        throw Error("--retry-failed keeps the rows of '" + mOut + "' and --force replaces them: give one of them");
    if (mOpt.retry_failed && !exists)
        throw Error("--retry-failed: '" + mOut + "' does not exist; there are no rows to run again");
    if (exists && !mOpt.resume && !mOpt.retry_failed && !mOpt.force)
        throw Error("'" + mOut + "' exists; give --resume to continue it or --force to replace it");
    bool kept = exists && (mOpt.resume || mOpt.retry_failed) && resume(done);
    if (mOpt.retry_failed && !kept)
        throw Error("--retry-failed: '" + mOut + "' holds no header line; there are no rows to run again");
    // The provenance of the rows kept (unknown when their run recorded none)
    // and of this run when it has rows to write.
    ResultsMeta written = meta;
    written.provenance.clear();
    if (kept && mDone > 0) addProvenance(&written, mEarlierMeta ? &*mEarlierMeta : nullptr);
    if (mDone < mTotal || written.provenance.empty()) addProvenance(&written, &meta);
    writeMeta(mOut, written);
    // The failed rows leave the file only after the metadata say "not complete".
    if (!mKeptContent.empty()) IO::writeFileAtomic(mOut, mKeptContent, IO::Sync::YES);
    if (kept) mOutFd = open(mOut.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    else mOutFd = open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (mOutFd < 0) throw Error("cannot open '" + mOut + "': " + std::strerror(errno));
    mLock->follow();  // the file now written, which may be new
    if (!kept && !IO::writeAll(mOutFd, resultsHeader(mManifest) + "\n"))
        throw Error("cannot write '" + mOut + "': " + std::strerror(errno));
}

void Runner::chooseShard() {
    mShard = mOpt.shard;
    if (mOpt.shard_given) return;
    std::string error;
    bool found = false;
    if (!shardFromEnvironment(&mShard, &found, &error)) throw Error(error);
    if (!found) mShard = Shard();
}

int Runner::run() {
    std::vector<int> mine;
    std::vector<std::vector<char>> done(mManifest.rows.size());
    const int allowed = availableProcessors();
    const WorkerPlan plan = planWorkers(allowed, mOpt.jobs, mOpt.threads);
    try {
        mOut = IO::writeTarget(mOpt.out);
        checkNotAnInput();
        try {
            mLock = std::make_unique<IO::ExclusiveLock>(mOut);
        } catch (const Error& e) {
            if (e.code() != EWOULDBLOCK) throw;
            say(std::string(e.what()) + "; nothing done");
            return RUN_BUSY;
        }
        chooseShard();
        mine = shardInstances(mManifest, mShard);
        mInShard.assign(mManifest.rows.size(), 0);
        for (int i : mine) {
            mInShard[i] = 1;
            done[i].assign(mManifest.rows[i].comboCount(), 0);
            mTotal += mManifest.rows[i].comboCount();
        }
        ResultsMeta meta;
        meta.manifest = mManifest.path;
        meta.manifest_hash = mManifest.hash;
        meta.manifest_rows = static_cast<long long>(mManifest.rows.size());
        meta.total_runs = mManifest.totalRuns();
        meta.shard = mShard.k;
        meta.shards = mShard.n;
        meta.shard_runs = mTotal;
        meta.provenance = runProvenance(mManifest, mOpt, plan);
        prepareOutput(&done, meta);
    } catch (const Error& e) {
        say(e.what());
        if (mOutFd >= 0) close(mOutFd);
        return RUN_FAILED;
    }

    const Manifest& manifest = mManifest;
    say(std::to_string(plan.workers) + (plan.workers == 1 ? " worker" : " workers") + " x " +
        std::to_string(plan.threads) + (plan.threads == 1 ? " analysis thread" : " analysis threads") + " (" +
        std::to_string(allowed) + (allowed == 1 ? " processor" : " processors") + " allowed)");
    const unsigned threads = static_cast<unsigned>(plan.threads);
    WorkerPool pool(
        [&manifest, threads](const std::string& bytes, const WorkerPool::Send& send) {
            Task task = Task::decode(bytes);
            analyseRuns(manifest, manifest.rows[task.index], task.combos, threads, [&](int combo, const RunRecord& record) {
                RunMessage m;
                m.combo = combo;
                m.record = record;
                send(m.encode());
            });
        },
        plan.workers, mOpt.timeout);
    mPool = &pool;
    for (int i : mine) {
        Task task;
        task.index = i;
        for (int c = 0; c < mManifest.rows[i].comboCount(); ++c)
            if (!done[i][c]) task.combos.push_back(c);
        if (!task.combos.empty()) queue(task, false);
    }

    struct sigaction stop = {}, old_int = {}, old_term = {};
    stop.sa_handler = onStopSignal;  // no SA_RESTART: the pool's wait returns at once
    s_stop_signal = 0;
    sigaction(SIGINT, &stop, &old_int);
    sigaction(SIGTERM, &stop, &old_term);

    progress(false);
    mLastSync = Clock::now();
    bool ok = true;
    try {
        pool.run(*this, &s_stop_signal);
        flushRows();
    } catch (const Error& e) {
        say(e.what());
        ok = false;
        try {
            flushRows();  // the rows that arrived are kept when the file can still be written
        } catch (const Error&) {
        }
    }
    progress(true);
    fdatasync(mOutFd);
    close(mOutFd);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    if (!ok) return RUN_FAILED;
    if (s_stop_signal != 0) {
        say("interrupted: " + std::to_string(mDone) + " of " + std::to_string(mTotal) + " rows are in '" + mOut +
            "'; run again with --resume to continue");
        return RUN_INTERRUPTED;
    }
    return finish();
}

int Runner::finish() {
    try {
        putInFixedOrder(mOut, mManifest, mShard);
        std::optional<ResultsMeta> meta = readMeta(mOut);
        if (!meta) throw Error(metaPath(mOut), 0, "missing");
        meta->complete = true;
        writeMeta(mOut, *meta);
    } catch (const Error& e) {
        say(e.what());
        return RUN_FAILED;
    }
    std::string summary = std::to_string(mDone) + " rows in '" + mOut + "'";
    if (mErrors > 0 || mTimeouts > 0)
        summary += " (" + std::to_string(mErrors) + " error rows, " + std::to_string(mTimeouts) + " timeouts)";
    say(summary);
    return mErrors > 0 ? RUN_ERROR_ROWS : RUN_OK;
}

}  // namespace

int availableProcessors() {
    int cpus = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpus = std::max(1, CPU_COUNT(&set));
    } else {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        if (n > 0) cpus = static_cast<int>(std::min<long>(n, INT_MAX));
    }
    // Slurm's share for the task, when it is below the mask (a mask is not
    // always set for the task's CPUs).
    if (const char* text = std::getenv("SLURM_CPUS_PER_TASK")) {
        char* end = nullptr;
        errno = 0;
        long given = std::strtol(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && given > 0 && given < cpus) cpus = static_cast<int>(given);
    }
    return cpus;
}

WorkerPlan planWorkers(int allowed, int jobs, int threads) {
    WorkerPlan plan;
    allowed = std::max(1, allowed);
    plan.workers = jobs > 0 ? jobs : allowed;
    plan.threads = std::max(1, allowed / plan.workers);
    if (threads > 0) plan.threads = std::min(plan.threads, threads);
    return plan;
}

void putInFixedOrder(const std::string& path, const Manifest& manifest, const Shard& shard) {
    ResultsFile file = ResultsFile::load(path, &manifest);
    if (file.header.empty() || file.torn) throw Error(path, 0, "not a complete results file");
    std::vector<char> in_shard(manifest.rows.size(), 0);
    long long expected = 0;
    for (int i : shardInstances(manifest, shard)) {
        in_shard[i] = 1;
        expected += manifest.rows[i].comboCount();
    }
    const std::string which = "shard " + std::to_string(shard.k) + "/" + std::to_string(shard.n) + " of '" +
                              manifest.path + "'";
    for (const ResultRow& row : file.rows)
        if (!in_shard[row.index]) throw Error(path, row.line, "row " + row.run() + " is not in " + which);
    // No row twice (load refuses that) and none of another shard: the count tells whether any is missing.
    if (static_cast<long long>(file.rows.size()) != expected)
        throw Error(path, 0,
                    std::to_string(file.rows.size()) + " rows, " + which + " has " + std::to_string(expected) +
                        ": rows are missing (was the file changed while the run wrote it?)");
    auto before = [](const ResultRow& a, const ResultRow& b) {
        return a.index != b.index ? a.index < b.index : a.combo < b.combo;
    };
    if (std::is_sorted(file.rows.begin(), file.rows.end(), before)) return;
    std::sort(file.rows.begin(), file.rows.end(), before);
    std::string content = file.header + "\n";
    for (const ResultRow& row : file.rows) content += row.text + "\n";
    IO::writeFileAtomic(path, content, IO::Sync::YES);
}

int runExperiment(const RunOptions& options) {
    if (!(options.timeout >= 0 && options.timeout <= MAX_TIMEOUT_S)) {  // NaN too
        if (options.note)
            options.note("--timeout " + shortestText(options.timeout) + ": the time limit per row must be from 0 (none) to " +
            std::to_string(static_cast<long long>(MAX_TIMEOUT_S)) + " seconds");
        return RUN_FAILED;
    }
    Manifest manifest;
    try {
        manifest = readManifest(options.manifest);
    } catch (const Error& e) {
        if (options.note) options.note(e.what());
        return RUN_FAILED;
    }
    Runner runner(options, manifest);
    return runner.run();
}

}  // namespace Experiment
