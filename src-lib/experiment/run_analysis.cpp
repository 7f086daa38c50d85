#include "experiment/run_analysis.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "check.h"
#include "delta_load.h"
#include "experiment/load_bound.h"
#include "job.h"
#include "plan_stages.h"
#include "sched_all.h"

namespace Experiment {

double processCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

namespace {

bool s_peak_resettable = true;

// VmHWM of /proc/self/status in KiB, or -1.
long statusPeakKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// What the rows of one engine time share.
struct DeltaPart {
    double cpu = 0;
    std::string error;  // a failed check in the loads or the tables
    DeltaLoad::SplitLoads split;
    DeltaLoad::MixedLoads mixed;
    bool loads_done = false;
    std::unique_ptr<FixPrio::FPM> fpm;
};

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

    DeltaPart& part(int delta) {
        DeltaPart& p = mParts[delta];
        if (p.fpm || !p.error.empty()) return p;
        double t0 = processCpuSeconds();
        try {
            if (!p.loads_done) {
                p.split = DeltaLoad::splitLoads(mJobs, delta);
                p.mixed = DeltaLoad::mixedLoads(mJobs, delta);
                p.loads_done = true;
            }
            p.fpm = PlanStages::priorityTables(mJobs, delta);
        } catch (const Check::Failure& failure) {
            p.error = mFile + ": " + failure.what();
        }
        p.cpu = processCpuSeconds() - t0;
        return p;
    }

    // After a failed check: everything is read and derived again.
    void discard() {
        mRead = false;
        mParts.clear();
    }

    JobInstance* jobs() { return &mJobs; }
    double readCpu() const { return mReadCpu; }
    const std::string& numJobs() const { return mNumJobs; }
    const std::string& numArcs() const { return mNumArcs; }
    const std::string& file() const { return mFile; }

private:
    std::string mPath, mFile, mRowPlace;
    long long mRowJobs, mRowArcs;
    std::string mMismatch;  // set once the file is found not to match its manifest row
    bool mRead = false;
    JobInstance mJobs;
    double mReadCpu = 0;
    std::string mNumJobs, mNumArcs;
    std::map<int, DeltaPart> mParts;
};

void analyseRun(InstanceState* state, const ManifestRow& row, int combo, unsigned threads, RunRecord* r) {
    int m = row.processorsOf(combo);
    int delta = row.deltaOf(combo);
    if (!state->ensureRead(&r->message)) {
        r->status = "error";
        r->cpu_s = state->readCpu();
        state->discard();
        return;
    }
    r->n_jobs = state->numJobs();
    r->n_arcs = state->numArcs();
    DeltaPart& part = state->part(delta);
    r->cpu_s = state->readCpu() + part.cpu;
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
    double t0 = processCpuSeconds();
    try {
        int scenario = PlanStages::decidingScenario(*state->jobs(), *part.fpm, m, threads);
        if (scenario == Sched::ALL_SCENARIOS_PASS) {
            PlanStages::TimeTables tt;
            bool lo = PlanStages::generateLOTable(*state->jobs(), *part.fpm, m, delta, tt);
            bool hi = PlanStages::generateHITable(*state->jobs(), *part.fpm, m, delta, tt);
            r->sched = "1";
            r->lo_table = lo ? "1" : "0";
            r->hi_table = hi ? "1" : "0";
        } else {
            r->sched = "0";
            r->deciding = scenario == Sched::LO_SCENARIO ? "LO" : Job::nameFromId(scenario);
        }
    } catch (const Check::Failure& failure) {
        r->sched.clear();
        r->deciding.clear();
        r->status = "error";
        r->message = state->file() + ": " + failure.what();
        state->discard();
    }
    r->cpu_s += processCpuSeconds() - t0;
}

}  // namespace

void resetPeakMemory() {
    if (!s_peak_resettable) return;
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) {
        s_peak_resettable = false;
        return;
    }
    if (std::fputs("5", refs) < 0) s_peak_resettable = false;
    if (std::fclose(refs) != 0) s_peak_resettable = false;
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
        record.peak_kib = peakKiB();
        emit(combo, record);
    }
}

}  // namespace Experiment
