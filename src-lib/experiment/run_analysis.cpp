#include "experiment/run_analysis.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "check.h"
#include "delta_load.h"
#include "experiment/external_analysis.h"
#include "experiment/library_verdict.h"
#include "experiment/load_bound.h"
#include "io/files.h"
#include "job.h"
#include "plan.h"
#include "sched_all.h"

namespace Experiment {

double processCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

namespace {

// The process's /proc files for the peak memory, opened once per process: a
// descriptor of /proc/self opened before a fork would show the parent, so a
// forked child opens its own (the flag is cleared in the child at the fork).
void forgetProcFiles();

struct ProcFiles {
    bool opened = false;
    int status = -1;      // /proc/self/status
    int clear_refs = -1;  // /proc/self/clear_refs
    bool resettable = true;
    bool at_peak = false;  // the last reading found the peak equal to the resident memory

    void ensureOpen() {
        if (opened) return;
        static const int registered = pthread_atfork(nullptr, nullptr, [] { forgetProcFiles(); });
        (void)registered;
        if (status >= 0) close(status);
        if (clear_refs >= 0) close(clear_refs);
        opened = true;
        status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        clear_refs = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
        resettable = clear_refs >= 0;
        at_peak = false;
    }
};
ProcFiles s_proc;
void forgetProcFiles() { s_proc.opened = false; }

// VmHWM of /proc/self/status in KiB, or -1.
long statusPeakKiB() {
    s_proc.ensureOpen();
    if (s_proc.status < 0) return -1;
    char text[4096];
    ssize_t n = pread(s_proc.status, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* at = std::strstr(text, "VmHWM:");
    long kib = -1;
    if (at == nullptr || std::sscanf(at, "VmHWM: %ld kB", &kib) != 1) return -1;
    const char* rss = std::strstr(text, "VmRSS:");
    long rss_kib = -1;
    s_proc.at_peak = rss != nullptr && std::sscanf(rss, "VmRSS: %ld kB", &rss_kib) == 1 && rss_kib == kib;
    return kib;
}

// What the rows of one engine time share: the loads (every analysis's rows
// show them) and the tables of the check.
struct DeltaPart {
    double loads_cpu = 0, tables_cpu = 0;
    std::string error;  // a failed check in the loads
    DeltaLoad::SplitLoads split;
    DeltaLoad::MixedLoads mixed;
    bool loads_done = false;
    std::string tables_error;  // a failed check in the tables
    std::unique_ptr<Plan> plan;  // the check's tables, for any processor count
    bool windows_too_small = false;  // a window cannot hold its job's engine time and budget
};

// The verdict of the check on (m, delta), with its time tables: `check` and
// `tables` share it.
struct CheckVerdict {
    double cpu = 0;
    std::string sched, deciding, lo_table, hi_table;
};

// The verdict of an edf analysis on m processors: the same for every engine
// time, so it is computed once.
struct EdfVerdict {
    double cpu = 0;
    std::string sched, deciding;
};


// The instance as an absolute path, so a command started from any folder
// finds it and no name can read as an option.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    std::string relative = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    return IO::joinPath(cwd, relative);
}

// The instance and the parts computed from it so far.
class InstanceState {
public:
    InstanceState(const Manifest& manifest, const ManifestRow& row)
        : mPath(manifest.instancePath(row)),
          mFile(row.file),
          mRowPlace(manifest.path + ":" + std::to_string(row.line)),
          mRowJobs(row.jobs),
          mRowArcs(row.arcs) {}

    // Reads the instance unless read; false with the row's error message,
    // also when the file is not the one the manifest row describes.
    bool ensureRead(std::string* error) {
        if (!mMismatch.empty()) {
            *error = mMismatch;
            return false;
        }
        if (mRead) return true;
        double t0 = processCpuSeconds();
        mJobs = JobInstance();
        bool opened = false;
        try {
            errno = 0;
            opened = mJobs.read(mPath.c_str());
        } catch (const Check::Failure& failure) {
            mReadCpu = processCpuSeconds() - t0;
            *error = mFile + ": " + failure.what();
            return false;
        }
        mReadCpu = processCpuSeconds() - t0;
        if (!opened) {
            *error = "cannot open instance file '" + mFile + "': " + std::strerror(errno ? errno : ENOENT);
            return false;
        }
        mRead = true;
        mNumJobs = std::to_string(mJobs.numJobs());
        mNumArcs = std::to_string(mJobs.getAllArcs().size());
        // A manifest left from another generation (one stopped while it wrote
        // the instances) names files whose content it does not describe.
        if (static_cast<long long>(mJobs.numJobs()) != mRowJobs ||
            static_cast<long long>(mJobs.getAllArcs().size()) != mRowArcs) {
            mMismatch = mRowPlace + " says jobs=" + std::to_string(mRowJobs) + " arcs=" + std::to_string(mRowArcs) +
                        " but the instance file '" + mPath + "' has " + mNumJobs + " jobs and " + mNumArcs +
                        " arcs: the manifest does not describe this file (is it from another generation?)";
            *error = mMismatch;
            return false;
        }
        return true;
    }

    DeltaPart& loads(int delta) {
        DeltaPart& p = mParts[delta];
        if (p.loads_done || !p.error.empty()) return p;
        double t0 = processCpuSeconds();
        try {
            p.split = DeltaLoad::splitLoads(mJobs, delta);
            p.mixed = DeltaLoad::mixedLoads(mJobs, delta);
            p.loads_done = true;
        } catch (const Check::Failure& failure) {
            p.error = mFile + ": " + failure.what();
        }
        p.loads_cpu = processCpuSeconds() - t0;
        return p;
    }

    // The check's tables of the engine-access instance; after loads(delta).
    DeltaPart& checkTables(int delta) {
        DeltaPart& p = mParts[delta];
        if (p.plan || !p.tables_error.empty() || p.windows_too_small) return p;
        double t0 = processCpuSeconds();
        try {
            p.plan.reset(new Plan(mJobs, delta, 1));
        } catch (const Check::Failure& failure) {
            // The instance was read, so a window check that fails here is
            // one of the engine-access instance: a job's window (as read or
            // narrowed by its neighbours') cannot hold the engine time and
            // its budget, so no schedule with engine access exists.
            if (isWindowCheck(failure.condition()))
                p.windows_too_small = true;
            else
                p.tables_error = mFile + ": " + failure.what();
        }
        p.tables_cpu = processCpuSeconds() - t0;
        return p;
    }

    // The verdict of edf analysis `a` on m processors; a failed check throws.
    const EdfVerdict& edf(const LibraryAnalysis& a, int m, unsigned threads) {
        auto key = std::make_pair(std::string(a.name), m);
        auto found = mEdf.find(key);
        if (found != mEdf.end()) return found->second;
        double t0 = processCpuSeconds();
        EdfVerdict v;
        FixPrio::FPM* fpm = nullptr;
        if (a.kind == AnalysisKind::EDF_CHECK) {
            // The tables are kept for the other processor counts.
            EdfTables& tables = mEdfTables[a.name];
            if (!tables.fpm) {
                double t1 = processCpuSeconds();
                tables.fpm = edfTables(a, mJobs);
                tables.cpu = processCpuSeconds() - t1;
            } else {
                t0 -= tables.cpu;  // each verdict counts the tables it uses
            }
            fpm = tables.fpm.get();
        }
        LibraryVerdict verdict = edfVerdict(a, mJobs, fpm, m, threads);
        v.sched = verdict.schedulable ? "1" : "0";
        v.deciding = verdict.deciding;
        v.cpu = processCpuSeconds() - t0;
        return mEdf.emplace(key, v).first->second;
    }

    // The processor jobs' own LO load of the engine-access instance on m
    // processors (DeltaLoad::processorLoad); a failed check throws.
    double processorLoad(int delta, int m) {
        auto key = std::make_pair(delta, m);
        auto found = mProcessorLoads.find(key);
        if (found != mProcessorLoads.end()) return found->second;
        return mProcessorLoads[key] = DeltaLoad::processorLoad(mJobs, delta, m);
    }

    CheckVerdict* checkVerdict(int m, int delta) {
        auto found = mCheck.find(std::make_pair(m, delta));
        return found == mCheck.end() ? nullptr : &found->second;
    }
    CheckVerdict* keepCheckVerdict(int m, int delta, const CheckVerdict& v) {
        return &(mCheck[std::make_pair(m, delta)] = v);
    }

    // After a failed check: everything is read and derived again.
    void discard() {
        mRead = false;
        mParts.clear();
        mEdf.clear();
        mEdfTables.clear();
        mProcessorLoads.clear();
        mCheck.clear();
    }

    JobInstance* jobs() { return &mJobs; }
    double readCpu() const { return mReadCpu; }
    const std::string& numJobs() const { return mNumJobs; }
    const std::string& numArcs() const { return mNumArcs; }
    const std::string& file() const { return mFile; }
    const std::string& path() const { return mPath; }

private:
    std::string mPath, mFile, mRowPlace;
    long long mRowJobs, mRowArcs;
    std::string mMismatch;  // set once the file is found not to match its manifest row
    bool mRead = false;
    JobInstance mJobs;
    double mReadCpu = 0;
    std::string mNumJobs, mNumArcs;
    std::map<int, DeltaPart> mParts;
    std::map<std::pair<std::string, int>, EdfVerdict> mEdf;
    std::map<std::pair<int, int>, double> mProcessorLoads;  // by (delta, m)
    std::map<std::pair<int, int>, CheckVerdict> mCheck;      // by (m, delta)
    struct EdfTables {
        std::unique_ptr<FixPrio::FPM> fpm;
        double cpu = 0;
    };
    std::map<std::string, EdfTables> mEdfTables;  // by analysis name
};

// mcplan's check and, when it passes, its time tables.
void runCheck(InstanceState* state, int m, int delta, unsigned threads, RunRecord* r) {
    DeltaPart& part = state->checkTables(delta);
    r->cpu_s += part.tables_cpu;
    if (part.windows_too_small) {
        r->sched = "0";
        r->deciding = WINDOWS_DECIDE;
        return;
    }
    if (!part.tables_error.empty()) {
        r->status = "error";
        r->message = part.tables_error;
        state->discard();
        return;
    }
    // check and tables share the verdict of one (m, delta); each row counts its cost.
    CheckVerdict* known = state->checkVerdict(m, delta);
    if (known == nullptr) {
        const double t0 = processCpuSeconds();
        CheckVerdict v;
        Plan plan = part.plan->withProcessors(m);
        int scenario = plan.decidingScenario(threads);
        if (scenario == Sched::ALL_SCENARIOS_PASS) {
            bool lo = plan.generateLOTable();
            bool hi = plan.generateHITable();
            v.sched = "1";
            v.lo_table = lo ? "1" : "0";
            v.hi_table = hi ? "1" : "0";
        } else {
            v.sched = "0";
            v.deciding = decidingName(scenario);
        }
        v.cpu = processCpuSeconds() - t0;
        known = state->keepCheckVerdict(m, delta, v);
    } else {
        r->cpu_s += known->cpu;  // the caller's clock counts only the lookup
    }
    r->sched = known->sched;
    r->deciding = known->deciding;
    r->lo_table = known->lo_table;
    r->hi_table = known->hi_table;
}

void runExternal(InstanceState* state, const AnalysisEntry& listed, int m, int delta, unsigned threads, RunRecord* r) {
    std::vector<std::string> args = fillCommand(listed.command, absolutePath(state->path()), m, delta, threads);
    ExternalVerdict v = runExternalAnalysis(listed.name, args);
    r->cpu_s += v.cpu_s;
    r->peak_kib = v.peak_kib;
    if (v.kind == ExternalVerdict::FAILED) {
        r->status = "error";
        r->message = v.message;
        return;
    }
    r->sched = v.kind == ExternalVerdict::SCHEDULABLE ? "1" : "0";
}

void analyseRun(InstanceState* state, const ManifestRow& row, int combo, unsigned threads, RunRecord* r) {
    int m = row.processorsOf(combo);
    int delta = row.deltaOf(combo);
    const AnalysisEntry& listed = row.analysisOf(combo);
    if (!state->ensureRead(&r->message)) {
        r->status = "error";
        r->cpu_s = state->readCpu();
        state->discard();
        return;
    }
    r->n_jobs = state->numJobs();
    r->n_arcs = state->numArcs();
    DeltaPart& part = state->loads(delta);
    r->cpu_s = state->readCpu() + part.loads_cpu;
    if (part.loads_done) {
        r->load_engine = loadText(part.split.engine);
        r->load_lo = loadText(part.split.lo);
        r->load_hi = loadText(part.split.hi);
        r->load_engine_mix = loadText(part.mixed.engine);
        r->load_mix = loadText(part.mixed.mix);
    }
    if (!part.error.empty()) {
        r->status = "error";
        r->message = part.error;
        state->discard();
        return;
    }
    // The steps of this row alone are timed here; an edf verdict times
    // itself (it may be another row's), and the load bound's two comparisons
    // cost nothing worth a clock reading.
    double t0 = 0;
    bool timed = false;
    auto startClock = [&] {
        t0 = processCpuSeconds();
        timed = true;
    };
    try {
        switch (kindOf(listed)) {
            case AnalysisKind::CHECK:
            case AnalysisKind::TABLES:
                startClock();
                runCheck(state, m, delta, threads, r);
                // The engine-aware verdict: both time tables with engine access exist.
                if (kindOf(listed) == AnalysisKind::TABLES && r->sched == "1" &&
                    (r->lo_table != "1" || r->hi_table != "1")) {
                    r->sched = "0";
                    r->deciding = TABLES_DECIDE;
                }
                break;
            case AnalysisKind::LOAD_BOUND:
                // The engine load as the row shows it (as the charts read it
                // back), and the processor jobs' own load on m processors.
                startClock();
                r->sched = loadBoundAccepts(r->load_engine, r->load_lo, m) &&
                                   state->processorLoad(delta, m) <= static_cast<double>(m)
                               ? "1"
                               : "0";
                break;
            case AnalysisKind::EDF_CHECK:
            case AnalysisKind::EDF_ALL_HI: {
                const EdfVerdict& v = state->edf(*findLibraryAnalysis(listed.name), m, threads);
                r->sched = v.sched;
                r->deciding = v.deciding;
                r->cpu_s += v.cpu;
                break;
            }
            case AnalysisKind::EXTERNAL:
                startClock();
                runExternal(state, listed, m, delta, threads, r);
                break;
        }
    } catch (const Check::Failure& failure) {
        r->sched.clear();
        r->deciding.clear();
        r->lo_table.clear();
        r->hi_table.clear();
        r->status = "error";
        r->message = state->file() + ": " + failure.what();
        state->discard();
    }
    if (timed) r->cpu_s += processCpuSeconds() - t0;
}

}  // namespace

void resetPeakMemory() {
    s_proc.ensureOpen();
    // A peak that was the resident memory when last read needs no reset:
    // the peak from then on is the one of what follows. (A reset makes the
    // kernel walk the process's pages; most rows need none.)
    if (!s_proc.resettable || s_proc.at_peak) return;
    if (write(s_proc.clear_refs, "5", 1) != 1) s_proc.resettable = false;
}

long peakKiB() {
    long kib = statusPeakKiB();
    if (kib >= 0) return kib;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void analyseRuns(const Manifest& manifest, const ManifestRow& row, const std::vector<int>& combos, unsigned threads,
                 const std::function<void(int combo, const RunRecord&)>& emit) {
    Check::ThrowOnFailure throwing;
    InstanceState state(manifest, row);
    for (int combo : combos) {
        resetPeakMemory();
        RunRecord record;
        analyseRun(&state, row, combo, std::max(1u, threads), &record);
        record.peak_kib = std::max(record.peak_kib, peakKiB());  // an external command's own peak may be higher
        emit(combo, record);
    }
}

}  // namespace Experiment
