#include "fix_prio.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <unordered_map>

#include "overrun_scenario.h"
#include "readtrace.h"
#include "sim_steps.h"

namespace FixPrio {

// ---------------------------------------------------------------- priority tables

bool CompareDF::operator()(Job j1, Job j2) const {
    if (j1.deadline != j2.deadline) return j1.deadline < j2.deadline;
    int d1 = j1.deadline - (j1.hi_wcet - j1.lo_wcet);
    int d2 = j2.deadline - (j2.hi_wcet - j2.lo_wcet);
    if (d1 != d2) return d1 < d2;
    return j1.id < j2.id;
}

bool PTLessThan::operator()(int id1, int id2) const {
    MCS_CHECK(id1 == id2 || (*mPP)[id1] != (*mPP)[id2],
              "(id1==id2 || (*mPP)[id1]!=(*mPP)[id2]) && \"To compute PT we need PP with unique priorities!\"");
    return (*mPP)[id1] < (*mPP)[id2];
}

bool CompareArrival::operator()(int id1, int id2) const {
    int a1 = m_jobs->at(id1)->arrival;
    int a2 = m_jobs->at(id2)->arrival;
    if (a1 != a2) return a1 < a2;
    return id1 < id2;
}

void PTfromPP(std::vector<int>* PT, Util::Set<int>* jobids, std::vector<int>* PP) {
    PT->resize(jobids->size(), -1);
    std::copy(jobids->begin(), jobids->end(), PT->begin());
    std::sort(PT->begin(), PT->end(), PTLessThan(PP));
}

std::vector<int> PPfromPT(std::vector<int>* PT) {
    int jobcount = static_cast<int>(PT->size());
    MCS_CHECK(jobcount > 0, "jobcount>0");
    std::vector<int> PP(jobcount, 0);
    std::vector<char> seen(jobcount, 0);
    for (int i = 0; i < jobcount; ++i) {
        int id = (*PT)[i];
        MCS_CHECK(id >= 0 && id < jobcount, "id>=0 && id<jobcount");
        MCS_CHECK(!seen[id], "!jobids.contains(id) && \"The same id twice!\"");
        seen[id] = 1;
        PP[id] = i;
    }
    return PP;
}

std::vector<int> fixedSizePPfromPT(std::vector<int>* PT, int size) {
    int jobcount = size;
    MCS_CHECK(jobcount > 0, "jobcount>0");
    std::vector<int> PP(jobcount, 0);
    std::vector<char> seen(jobcount, 0);
    int p = 1;
    for (int id : *PT) {
        MCS_CHECK(id >= 0 && id < jobcount, "id>=0 && id<jobcount");
        MCS_CHECK(!seen[id], "!jobids.contains(id) && \"The same id twice!\"");
        seen[id] = 1;
        PP[id] = p++;
    }
    for (int i = 0; i < jobcount; ++i)
        if (PP[i] == 0) PP[i] = p++;
    return PP;
}

std::vector<int> PTfromFile(const char* filename, int jobcount) {
    MCS_CHECK(jobcount > 0, "jobcount>0");
    // Closed also when a failed check throws out of the reading.
    std::unique_ptr<FILE, int (*)(FILE*)> owned(fopen(filename, "rt"), fclose);
    FILE* file = owned.get();
    MCS_CHECK(file != nullptr, "file!=__null && \"Priority table file not found!\"");
    std::vector<int> PT;
    std::vector<char> seen(jobcount, 0);
    char linebuf[1024];
    int linecnt = 0;
    while (fgets(linebuf, sizeof linebuf, file)) {
        ++linecnt;
        MCS_CHECK(linecnt <= 2, "linecnt <= 2 && \"More than two lines in PT file!\"");
        for (char* name = strtok(linebuf, " ,\t\n"); name != nullptr; name = strtok(nullptr, " ,\t\n")) {
            MCS_CHECK(linecnt == 1, "linecnt==1 && \"PT text must be in the first line of the file!\"");
            int id = Job::idFromName(name);
            MCS_CHECK(id < jobcount, "id<jobcount && \"Too large job index!\"");
            MCS_CHECK(!seen[id], "!jobids.contains(id) && \"The same index twice!\"");
            seen[id] = 1;
            PT.push_back(id);
        }
    }
    MCS_CHECK(PT.size() != 0, "PT.size()!=0 && \"empty PT file!\"");
    MCS_CHECK(PT.size() == (unsigned)jobcount, "PT.size()==(unsigned) jobcount && \"Not all jobs are listed in PT file!\"");
    return PT;
}

std::string PTtoString(std::vector<int>* PT, JobInstance* jobs) {
    std::string s;
    for (int id : *PT) s += jobs->at(id)->name() + " ";
    return s;
}

void print_priorities(std::vector<int>* PP, Util::Set<int>* jobids) {
    if (jobids == nullptr) {
        for (std::size_t id = 0; id < PP->size(); ++id) printf("PP[%d]=%d ", static_cast<int>(id), (*PP)[id]);
        return;
    }
    for (int id : *jobids) printf("PP[%d]=%d ", id, (*PP)[id]);
}

std::vector<int> prioritiesByEDF(JobInstance* jobs) {
    std::vector<Job> sorted = jobs->copyJobArray();
    std::sort(sorted.begin(), sorted.end(), CompareDF());
    int numjobs = static_cast<int>(sorted.size());
    std::vector<int> PP(numjobs, 0);
    for (int i = 0; i < numjobs; ++i) {
        int id = sorted[i].id;
        MCS_CHECK(id >= 0 && id < numjobs, "id>=0 && id<numjobs");
        PP[id] = i + 1;
    }
    return PP;
}

std::list<int> sortJobsByArrival(JobInstance* jobs, Util::Set<int>* jobids) {
    std::vector<int> ids(jobids->begin(), jobids->end());
    std::sort(ids.begin(), ids.end(), CompareArrival(jobs));
    return std::list<int>(ids.begin(), ids.end());
}

// ---------------------------------------------------------------- job progress

bool simDebug() {
    static const bool debug = SimSteps::debugVariableSet();
    return debug;
}

void resetProgress(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs) {
    SimSteps::resetProgress(jobs, jobids, prjobs);
}

void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventList* events) {
    SimSteps::registerArrival(simDebug(), jobs, jobids, events);
}

void registerArrival(JobInstance* jobs, Util::Set<int>* jobids, Sim::EventQueue* events) {
    SimSteps::registerArrival(simDebug(), jobs, jobids, events);
}

void removeAllLOEvents(JobInstance* jobs, Sim::EventList* events) {
    SimSteps::removeAllLOEvents(simDebug(), jobs, events);
}

void removeAllLOEvents(JobInstance* jobs, Sim::EventQueue* events) {
    SimSteps::removeAllLOEvents(simDebug(), jobs, events);
}

void dropAllPendingLOjobs(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs, int time,
                          Sim::UserCallback* ucb) {
    SimSteps::dropAllPendingLOjobs(simDebug(), jobs, jobids, prjobs, time, ucb);
}

void assertAllJobsTerminated(JobInstance* jobs, Util::Set<int>* uCheckids, ProgressOfJobs* prjobs, int sw_time,
                             int delta) {
    SimSteps::assertAllJobsTerminated(MCS_HERE, simDebug(), jobs, uCheckids, prjobs, sw_time, delta);
}

// ---------------------------------------------------------------- simulation

class ScenarioMemo;
struct ScenarioTrail;

// What a run of simulate needs besides its state.
struct SimulateArgs {
    FPM* fpm;
    Util::Set<int>* hibids;
    bool drop;
    Util::Set<int>* uCheckids;
    Util::Set<int>* intjobs;
    Sim::EventList* LOtabevents;
    ScenarioMemo* memo = nullptr;     // overrun scenarios evaluated together: their shared outcomes
    ScenarioTrail* trail = nullptr;   // this scenario's way through them
};

// A proof that an overrun scenario passes, without simulating it to its end.
// After the switch only HI jobs run, each for its HI budget. When every job
// takes part in the run and both tables are permutations of the ids, a
// processor is idle after the switch only while a HI job has still to arrive:
// of the unfinished HI jobs, one that no unfinished HI job precedes is READY
// once it has arrived. So from a time point t in HI behaviour on, with W the
// HI work left (the HI budgets of the HI jobs not terminated, less what they
// have run), every job terminates by max(t, last HI arrival) + W. When that
// is no later than the earliest deadline of a checked HI job not terminated,
// no checked job misses its deadline, the checks of the steps all hold, and
// the run passes once the jobs terminated so far pass the final check.
// What a run has left for DeadlineBound: the HI budgets of its HI jobs not
// terminated, and the first job by deadline not terminated. Kept up to date
// from the run's log of terminated jobs (`logged` entries counted); a copy of
// the run goes on from where the original stood.
struct WorkLeft {
    long long hiBudgets = 0;
    std::size_t logged = 0;
    std::size_t firstLive = 0;
    // For the memo (ScenarioMemo::checkedLO): the checked LO jobs before this
    // position have left the checked set (it only shrinks, also in a copy).
    std::size_t firstCheckedLO = 0;
};

class DeadlineBound {
public:
    DeadlineBound(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, const Util::Set<int>& checked, int nproc)
        : mJobs(jobs) {
        int n = jobs->numJobs();
        mUsable = nproc >= 1 && static_cast<int>(jobids->size()) == n &&
                  (n == 0 || (*jobids->begin() == 0 && *jobids->rbegin() == n - 1)) &&
                  (checked.empty() || (*checked.begin() >= 0 && *checked.rbegin() < n)) &&
                  permutation(fpm->getPT(CRIT_LO), n) && permutation(fpm->getPT(CRIT_HI), n);
        if (!mUsable) return;
        for (int id = 0; id < n; ++id) {
            Job* job = jobs->at(id);
            if (job->criticality != CRIT_HI) continue;
            mLastHIArrival = std::max(mLastHIArrival, static_cast<long long>(job->arrival));
            mHIBudgets += job->getWCET(CRIT_HI);
            if (checked.contains(id)) mByDeadline.push_back(id);
        }
        std::stable_sort(mByDeadline.begin(), mByDeadline.end(),
                         [jobs](int a, int b) { return jobs->at(a)->deadline < jobs->at(b)->deadline; });
    }

    bool usable() const { return mUsable; }

    WorkLeft start() const { return WorkLeft{mHIBudgets, 0, 0}; }

    // Takes the jobs of the run's termination log beyond those counted.
    void account(const std::vector<int>& log, WorkLeft& left) const {
        for (; left.logged < log.size(); ++left.logged) {
            Job* job = mJobs->at(log[left.logged]);
            if (job->criticality == CRIT_HI) left.hiBudgets -= job->getWCET(CRIT_HI);
        }
    }

    // Whether the run of `s` passes when, from time point t on (after its
    // dispatch), the running jobs run on until `at` and the switch to HI
    // behaviour happens there (at = t for a run already in HI behaviour).
    bool proves(SimSteps::RunState& s, const std::vector<int>& log, WorkLeft& left, int t, int at) const {
        account(log, left);
        while (left.firstLive < mByDeadline.size() && s.progress[mByDeadline[left.firstLive]].status == TERMINATED)
            ++left.firstLive;
        long long work = left.hiBudgets;
        for (int i = 0; i < s.nproc; ++i) {
            int r = s.curr[i];
            if (r != NO_JOB_ID && mJobs->at(r)->criticality == CRIT_HI)
                work -= s.progress[r].exe + static_cast<long long>(at - t);
        }
        long long end = std::max(static_cast<long long>(at), mLastHIArrival) + work;
        long long deadline = left.firstLive < mByDeadline.size() ? mJobs->at(mByDeadline[left.firstLive])->deadline
                                                                 : static_cast<long long>(INT_MAX);
        return end <= deadline;
    }

private:
    static bool permutation(const std::vector<int>& table, int n) {
        if (static_cast<int>(table.size()) != n) return false;
        std::vector<char> seen(n, 0);
        for (int id : table) {
            if (id < 0 || id >= n || seen[id]) return false;
            seen[id] = 1;
        }
        return true;
    }

    JobInstance* mJobs;
    bool mUsable = false;
    long long mLastHIArrival = LLONG_MIN;
    long long mHIBudgets = 0;
    std::vector<int> mByDeadline;  // the checked HI jobs, earliest deadline first
};

// Overrun scenarios with drop share their ends. Once a scenario is in HI
// behaviour and, after a time point's dispatch, no job is READY or running,
// its state is fixed by the time of its next event A alone: the LO jobs are
// dropped or terminated, the pending events are the arrivals of HI jobs from
// A on, and a HI job that arrived before A has terminated exactly when every
// HI predecessor has (by induction along the arcs), else waits for one; no
// job has run partly. Only two things differ between scenarios idle before
// the same A: whether a dropped checked job keeps the checked set from ever
// emptying, and the jobs that terminated before, which matter only to the
// final check of terminated jobs. So scenarios idle before the same A with
// the same first flag and terminated jobs that all pass that final check end
// the same way: the same verdict or the same failed check. The memo keeps,
// per (A, flag), the end of the first scenario that got there.
class ScenarioMemo {
public:
    ScenarioMemo(JobInstance* jobs, const Util::Set<int>& checked, const DeadlineBound& bound)
        : mChecked(jobs->numJobs(), 0), mBound(bound) {
        for (int id : checked)
            if (id >= 0 && id < jobs->numJobs()) mChecked[id] = 1;
        for (int id = 0; id < jobs->numJobs(); ++id)
            if (mChecked[id] && jobs->at(id)->criticality == CRIT_LO) mCheckedLO.push_back(id);
    }

    bool checked(int id) const { return id >= 0 && static_cast<std::size_t>(id) < mChecked.size() && mChecked[id]; }
    const std::vector<int>& checkedLO() const { return mCheckedLO; }
    const DeadlineBound& bound() const { return mBound; }

    // The end recorded for `key`, if any (true: *end set, and *failure when
    // that end was a failed check).
    bool find(long long key, bool* end, std::shared_ptr<Check::Failure>* failure) {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mEnds.find(key);
        if (it == mEnds.end()) return false;
        *failure = it->second.failure;
        *end = it->second.verdict;
        return true;
    }
    // The end of a scenario that went through `keys`.
    void record(const std::vector<long long>& keys, bool verdict, const Check::Failure* failure) {
        if (keys.empty()) return;
        std::lock_guard<std::mutex> lock(mMutex);
        for (long long key : keys) {
            End& end = mEnds[key];
            if (end.set) continue;
            end.set = true;
            end.verdict = verdict;
            if (failure) end.failure = std::make_shared<Check::Failure>(*failure);
        }
    }

private:
    struct End {
        bool set = false;
        bool verdict = false;
        std::shared_ptr<Check::Failure> failure;
    };
    std::vector<char> mChecked;
    std::vector<int> mCheckedLO;
    const DeadlineBound mBound;
    std::mutex mMutex;
    std::unordered_map<long long, End> mEnds;
};

// One scenario's way through the memo: its terminated jobs since it left the
// LO run, whether all terminated jobs so far pass the final check, and the
// keys it went through.
struct ScenarioTrail {
    std::vector<int> terminated;
    std::size_t judged = 0;
    bool pastOK = true;
    int droppedChecked = -1;  // -1 not yet known
    std::vector<long long> keys;
    WorkLeft left;  // for the proof of DeadlineBound
};

namespace {

std::atomic<unsigned long> sharedEnds{0};
std::atomic<unsigned long> provedEnds{0};

// The final check of terminated job `id` (assertAllJobsTerminated), as a value.
bool passesFinalCheck(SimSteps::RunState& s, int id) {
    Job* job = s.jobs->at(id);
    const Progress& p = s.progress[id];
    if (p.lastsched > job->deadline) return false;
    bool loBudget = p.lastsched < s.sw_time;
    if (p.lastsched == INT_MAX && s.sw_time == INT_MAX) loBudget = p.exe == job->getWCET(CRIT_LO);
    return p.exe == job->getWCET(loBudget ? CRIT_LO : CRIT_HI);
}

// At the end of a time point: when DeadlineBound proves that the scenario
// passes, true with *verdict set; when the scenario's state is one the memo
// describes (see ScenarioMemo) and its end is known, that end (true, *verdict
// set, or the failed check raised); otherwise the key is kept on the trail.
bool sharedEnd(SimSteps::RunState& s, int t, const SimulateArgs& a, bool* verdict) {
    ScenarioTrail& trail = *a.trail;
    if (s.curr_criticality != CRIT_HI || s.live_criticality != CRIT_HI) return false;
    for (; trail.judged < trail.terminated.size() && trail.pastOK; ++trail.judged) {
        int id = trail.terminated[trail.judged];
        if (a.memo->checked(id) && !passesFinalCheck(s, id)) trail.pastOK = false;
    }
    if (!trail.pastOK) return false;
    const DeadlineBound& bound = a.memo->bound();
    if (bound.usable() && bound.proves(s, trail.terminated, trail.left, t, t)) {
        ++provedEnds;
        *verdict = true;
        return true;
    }
    if (s.events.empty()) return false;
    for (int i = 0; i < s.nproc; ++i)
        if (s.curr[i] != NO_JOB_ID) return false;
    if (trail.droppedChecked < 0) {
        trail.droppedChecked = 0;
        const std::vector<int>& checkedLO = a.memo->checkedLO();
        for (std::size_t k = trail.left.firstCheckedLO; k < checkedLO.size(); ++k)
            if (s.checkids.contains(checkedLO[k])) {
                trail.droppedChecked = 1;
                break;
            }
    }
    long long key = static_cast<long long>(s.events.front().time) * 2 + trail.droppedChecked;
    std::shared_ptr<Check::Failure> failure;
    if (a.memo->find(key, verdict, &failure)) {
        ++sharedEnds;
        if (failure) Check::raise(*failure);
        return true;
    }
    trail.keys.push_back(key);
    return false;
}

// The final check of a run that has ended (assertAllJobsTerminated).
void finalCheck(SimSteps::RunState& s, const SimulateArgs& a) {
    SimSteps::finishDrop(s);
    assertAllJobsTerminated(s.jobs, a.uCheckids, &s.progress, s.sw_time, 0);
}

// Called in LO behaviour where the completions of running jobs are about to
// become events (before they do): the state, the time point, the completing
// jobs and their completion time.
typedef std::function<void(const SimSteps::RunState&, int, const std::vector<int>&, int)> CompletionHook;

// One pass per time point t (the time of the first pending event), from the
// state `s` of a started run:
//  T2 terminations, T3 precedence release, T4 precedence events, T5 arrivals,
//  T6 overruns (the LO->HI switch), T7 selection by the current table,
//  T8 accounting and dispatch, T9 interference and notification,
//  T10 the next completion (and overrun) event.
bool runTimePoints(SimSteps::RunState& s, const SimulateArgs& a, const CompletionHook* atCompletions) {
    std::vector<int> selection;
    std::vector<int> completing;
    while (!s.events.empty() && (s.persist || !s.checkids.empty())) {
        // T1
        int t = s.events.front().time;
        if (s.debug) printf("---------------\nTime %d:\n", t);

        // T2-T5
        SimSteps::TerminationOutcome outcome = SimSteps::handleJobEvents(s, t, a.LOtabevents, nullptr, MCS_HERE);
        if (outcome == SimSteps::CHECKED_JOB_MISSED) return false;
        if (outcome == SimSteps::ALL_CHECKED_DONE) {
            finalCheck(s, a);
            return true;
        }

        // T6: only overruns may be left at t.
        for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t;) {
            MCS_CHECK(e->type == Sim::WCET_VIO, "e->type == WCET_VIO");
            e = SimSteps::handleOverrun(s, t, e, a.drop, a.fpm);
        }

        // T7
        if (SimSteps::selectReady(s, &selection) == 0) {
            if (s.events.empty()) {
                finalCheck(s, a);
                return true;
            }
            if (s.debug) printf("Idle time starts\n");
        }
        // T8, T9
        SimSteps::dispatch(s, t, selection, a.LOtabevents);
        SimSteps::reportInterference(s, t, a.intjobs);
        bool shared;
        if (a.memo && sharedEnd(s, t, a, &shared)) return shared;

        // T10: the earliest completion becomes an event unless another event
        // comes first; an overrunning job stops at its LO budget with WCET_VIO.
        int completion = SimSteps::earliestCompletions(s, t, &completing, MCS_HERE);
        bool nomore_arrivals = s.events.empty();
        int next_time = 0;
        if (!nomore_arrivals) {
            const Sim::Event& e = s.events.front();
            MCS_CHECK(nomore_arrivals || ((e.time > t) && (e.type == Sim::ARRIVAL || e.type == Sim::PRECEDENCE)),
                      "nomore_arrivals || ( (e->time > t) && (e->type==ARRIVAL||e->type==PRECEDENCE))");
            next_time = e.time;
        }
        int overrunning = NO_JOB_ID;
        if (s.curr_criticality == CRIT_LO) {
            for (int r : completing)
                if (a.hibids->contains(r)) {
                    overrunning = r;
                    break;
                }
        }
        if (nomore_arrivals || completion <= next_time) {
            if (atCompletions && s.curr_criticality == CRIT_LO) (*atCompletions)(s, t, completing, completion);
            SimSteps::addCompletions(s, t, completing, completion, overrunning);
        }
    }
    finalCheck(s, a);
    return true;
}

}  // namespace

bool simulate(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, Util::Set<int>* hibids, bool drop,
              Util::Set<int>* uCheckids, Sim::UserCallback* cb, bool persist, int nproc, Util::Set<int>* intjobs,
              int Jleast, Sim::EventList* LOtabevents) {
    SimSteps::RunState s(jobs, jobids, uCheckids, cb, persist, nproc, simDebug());
    SimSteps::startRun(s, fpm->getPT(CRIT_LO), Jleast);
    SimulateArgs a{fpm, hibids, drop, uCheckids, intjobs, LOtabevents};
    return runTimePoints(s, a, nullptr);
}

// ---------------------------------------------------------------- overrun scenarios

OverrunScenario::OverrunScenario(const SimSteps::RunState& state, const SimulateArgs& args, int job, int t,
                                 const std::vector<int>& completing, int completion,
                                 std::shared_ptr<ScenarioMemo> memo, bool pastOK, const WorkLeft& left)
    : mState(new SimSteps::RunState(state)),
      mArgs(new SimulateArgs(args)),
      mMemo(std::move(memo)),
      mTrail(new ScenarioTrail),
      mJob(job),
      mTime(t),
      mCompleting(completing),
      mCompletion(completion) {
    mHibids.insert(job);
    mTrail->pastOK = pastOK;
    mTrail->left = left;
    mTrail->left.logged = 0;  // the trail logs from here on
    mArgs->hibids = &mHibids;
    mArgs->memo = mMemo.get();
    mArgs->trail = mTrail.get();
    mState->terminationLog = &mTrail->terminated;
}

OverrunScenario::OverrunScenario(OverrunScenario&& other) noexcept
    : mState(std::move(other.mState)),
      mArgs(std::move(other.mArgs)),
      mMemo(std::move(other.mMemo)),
      mTrail(std::move(other.mTrail)),
      mJob(other.mJob),
      mTime(other.mTime),
      mCompleting(std::move(other.mCompleting)),
      mCompletion(other.mCompletion),
      mHibids(std::move(other.mHibids)),
      mVerdict(other.mVerdict) {
    if (mArgs) mArgs->hibids = &mHibids;
}

OverrunScenario::OverrunScenario(int job, bool verdict) : mJob(job), mTime(0), mCompletion(0), mVerdict(verdict) {}

OverrunScenario::~OverrunScenario() = default;

// The overrunning job is the first completing job of {job}: job itself. The
// end is recorded for every state the scenario went through.
bool OverrunScenario::run() {
    if (!mState) return mVerdict;
    bool verdict;
    try {
        SimSteps::addCompletions(*mState, mTime, mCompleting, mCompletion, mJob);
        verdict = runTimePoints(*mState, *mArgs, nullptr);
    } catch (const Check::Failure& failure) {
        mMemo->record(mTrail->keys, false, &failure);
        throw;
    }
    mMemo->record(mTrail->keys, verdict, nullptr);
    return verdict;
}

unsigned long sharedScenarioEnds() { return sharedEnds.load(); }
unsigned long provedScenarioEnds() { return provedEnds.load(); }

bool simulateWithOverrunScenarios(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, Util::Set<int>* uCheckids,
                                  int nproc, const Util::Set<int>& overrunners,
                                  const std::function<void(OverrunScenario&&)>& scenario) {
    Util::Set<int> none;
    SimSteps::RunState s(jobs, jobids, uCheckids, nullptr, false, nproc, simDebug());
    s.lean = true;
    SimSteps::startRun(s, fpm->getPT(CRIT_LO), NO_JOB_ID);
    s.ready.know(fpm->getPT(CRIT_HI), jobs->numJobs());  // for the scenarios' switch, once
    SimulateArgs a{fpm, &none, true, uCheckids, nullptr, nullptr};
    auto memo = std::make_shared<ScenarioMemo>(jobs, *uCheckids, DeadlineBound(jobs, jobids, fpm, *uCheckids, nproc));
    const DeadlineBound& bound = memo->bound();
    WorkLeft left = bound.start();
    // Whether the jobs the LO run has terminated so far pass the final check
    // (the scenarios switch later than each of them terminated).
    std::vector<int> terminated;
    std::size_t judged = 0;
    bool pastOK = true;
    s.terminationLog = &terminated;
    CompletionHook fork = [&](const SimSteps::RunState& state, int t, const std::vector<int>& completing,
                              int completion) {
        for (; judged < terminated.size() && pastOK; ++judged)
            if (memo->checked(terminated[judged]) && !passesFinalCheck(s, terminated[judged])) pastOK = false;
        // The switch comes at `completion`, where the completing jobs that
        // keep their termination terminate: in their windows, the bound
        // decides every scenario of this time point without a copy.
        bool proved = false;
        if (bound.usable()) bound.account(terminated, left);
        const std::vector<int>& checkedLO = memo->checkedLO();
        while (left.firstCheckedLO < checkedLO.size() && !s.checkids.contains(checkedLO[left.firstCheckedLO]))
            ++left.firstCheckedLO;
        if (bound.usable() && pastOK && completion < INT_MAX) {
            proved = true;
            for (int r : completing)
                if (s.jobs->at(r)->deadline < completion) proved = false;
            proved = proved && bound.proves(s, terminated, left, t, completion);
        }
        for (int r : completing) {
            if (!overrunners.contains(r)) continue;
            if (proved) {
                ++provedEnds;
                scenario(OverrunScenario(r, true));
            } else {
                scenario(OverrunScenario(state, a, r, t, completing, completion, memo, pastOK, left));
            }
        }
    };
    return runTimePoints(s, a, &fork);
}

// ---------------------------------------------------------------- time-triggered simulation

namespace {

void printRecord(const Sim::EventList& events) {
    for (const Sim::Event& e : events) printf("event: time = %d\tid = %d\ttype = %d\n", e.time, e.id, e.type);
}

// The TT rules for READY job j at t: held back (PASSIVE) when the LO table has
// not terminated it, has executed it exactly as much as here, and is not
// executing it. Returns whether j was held back.
bool holdBack(SimSteps::RunState& s, const TraceIndex& lo, int t, int j) {
    Progress& p = s.progress.at(j);
    int hiexe = p.exe;
    for (int k = 0; k < s.nproc; ++k) {
        if (s.curr[k] == j) {
            hiexe += t - p.lastsched;
            break;
        }
    }
    bool loTerminated = lo.terminated(j, t);
    int loexe = lo.exe_time(j, t);
    bool loExecuting = lo.executing(j, t);
    if (s.debug) {
        if (!loTerminated)
            printf("%d not terminated - BLOCKING\n", j);
        else
            printf("%d  terminated\n", j);
        if (loexe == hiexe)
            printf("%d has exexuted in LO as much as in HI*  - BLOCKING\n", j);
        else
            printf("%d has NOT executed in LO as much as in HI* - LO = %d HI*=%d\n", j, loexe, hiexe);
        if (!loExecuting)
            printf("%d not executing in LO - BLOCKING\n", j);
        else
            printf("%d  executing in LO\n", j);
    }
    if (loTerminated || loexe != hiexe || loExecuting) return false;
    p.status = PASSIVE;
    if (s.debug) printf("Job %s blocked by TT rules\n", Job::nameFromId(j).c_str());
    return true;
}

// The running jobs, in processor order, that the LO table neither executes
// nor has terminated at t, and whose execution here reaches their LO
// execution earliest; returns that time (INT_MAX if none).
int earliestCatchUps(SimSteps::RunState& s, const TraceIndex& lo, int t, std::vector<int>* collected) {
    collected->clear();
    int earliest = INT_MAX;
    for (int i = 0; i < s.nproc; ++i) {
        int r = s.curr[i];
        if (r == NO_JOB_ID || lo.executing(r, t) || lo.terminated(r, t)) continue;
        long long exact = static_cast<long long>(t) + lo.exe_time(r, t) - s.progress.at(r).exe;
        if (exact > INT_MAX) continue;  // no catch-up within the int range
        int catchup = Util::saturatedInt(exact);
        if (catchup < earliest) {
            earliest = catchup;
            collected->clear();
        }
        if (catchup == earliest) collected->push_back(r);
    }
    return earliest;
}

}  // namespace

// Setup: the events of the LO table become RULE_CHANGE markers beside the
// arrivals, and the switch to HI behaviour happens at 0 (the LO jobs'
// arrivals go, the LO jobs are dropped). Then one pass per time point t:
//  1 LOW_LAG markers at t erased,
//  2-6 terminations, precedence release and events, arrivals (as simulate),
//  7 the TT rules hold jobs back (PASSIVE) for this time point,
//  8 RULE_CHANGE markers at t erased,
//  9-11 selection by the HI table, dispatch, interference and notification,
//  12 the next completion or catch-up with the LO execution (LOW_LAG),
//  13 the held jobs READY again.
// The LO table is asked through an index built once, which gives the answers
// of exe_time, terminated and executing without walking the table each time.
bool simulateTT(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, Sim::EventList* LOevents, Util::Set<int>* hibids,
                Util::Set<int>* uCheckids, Sim::UserCallback* cb, bool persist, int nproc, Util::Set<int>* intjobs,
                int Jleast) {
    (void)hibids;
    SimSteps::RunState s(jobs, jobids, uCheckids, cb, persist, nproc, simDebug());
    s.curr_criticality = CRIT_HI;
    s.live_criticality = CRIT_HI;
    s.sw_time = 0;

    if (s.debug) printRecord(*LOevents);
    SimSteps::chooseTable(s, fpm->getPT(CRIT_HI), Jleast);
    for (const Sim::Event& e : *LOevents) Sim::addEvent(&s.events, e);
    for (Sim::Event& e : s.events) e.type = Sim::RULE_CHANGE;
    s.resetProgress();
    registerArrival(jobs, jobids, &s.events);
    if (s.debug) printRecord(s.events.list());

    if (s.debug) Sim::print_events(&s.events);
    removeAllLOEvents(jobs, &s.events);
    dropAllPendingLOjobs(jobs, jobids, &s.progress, 0, cb);
    if (fpm->prioritySwitch()) {
        s.setPT(fpm->getPT(CRIT_HI));
        if (s.debug) {
            printf("Switching to priority at level %s.\n", Job::critStr(CRIT_HI).c_str());
            printf("PT = %s\n", PTtoString(const_cast<std::vector<int>*>(s.PT), jobs).c_str());
        }
    }
    if (s.debug) Sim::print_events(&s.events);

    const TraceIndex lo(*LOevents);
    std::vector<int> selection;
    std::vector<int> completing;
    std::vector<int> catching;
    std::vector<int> held;
    while (!s.events.empty() && (persist || !s.checkids.empty())) {
        int t = s.events.front().time;
        if (s.debug) printf("---------------\nTime %d:\n", t);
        SimSteps::eraseAt(s, t, Sim::LOW_LAG);

        SimSteps::TerminationOutcome outcome = SimSteps::handleJobEvents(s, t, nullptr, nullptr, MCS_HERE);
        if (outcome == SimSteps::CHECKED_JOB_MISSED) return false;
        if (outcome == SimSteps::ALL_CHECKED_DONE) {
            assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
            return true;
        }

        held.clear();
        s.ready.forEachReady(s.progress, [&](int j) {
            if (holdBack(s, lo, t, j)) held.push_back(j);
            return true;
        });
        SimSteps::eraseAt(s, t, Sim::RULE_CHANGE);

        if (SimSteps::selectReady(s, &selection) == 0) {
            if (s.events.empty()) {
                if (s.debug) printf("No events\n");
                assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
                return true;
            }
            if (s.debug) printf("Idle time starts\n");
        }
        SimSteps::dispatch(s, t, selection, nullptr);
        SimSteps::reportInterference(s, t, intjobs);

        // The earlier of the next completion and the next catch-up becomes an
        // event (both when they coincide) unless another event comes first.
        int completion = SimSteps::earliestCompletions(s, t, &completing, MCS_HERE);
        int catchup = earliestCatchUps(s, lo, t, &catching);
        if (catchup < completion) completing.clear();
        if (catchup > completion) catching.clear();
        bool limited = !s.events.empty();
        int next_time = limited ? s.events.front().time : 0;
        if (!limited || completion <= next_time) SimSteps::addCompletions(s, t, completing, completion, NO_JOB_ID);
        if (!limited || catchup <= next_time) {
            // In a LO table in time order a running job never leads its LO
            // execution where the table does not run it; one out of order can
            // make it lead, and the catch-up would lie in the past.
            if (!catching.empty())
                MCS_CHECK(catchup >= t, "catchup>=t && \"LO table events must be in time order!\"");
            for (int r : catching) {
                if (s.debug)
                    printf("Job %s will reach execution of lo table  at time %d = %d+(%d-%d)\n",
                           Job::nameFromId(r).c_str(), catchup, t, lo.exe_time(r, t), s.progress.at(r).exe);
                Sim::addEvent(&s.events, Sim::Event(catchup, Sim::LOW_LAG, r));
            }
        }

        for (int j : held) s.makeReady(j);
    }
    assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
    return true;
}

// ---------------------------------------------------------------- trace files

SimTrace::SimTrace(const char* trace_filename, bool append) : m_curr_id(NO_JOB_ID) {
    m_file = fopen(trace_filename, append ? "at" : "wt");
    if (append)
        MCS_CHECK(m_file != nullptr, "m_file!=__null && \"Cannot open trace file for appending!\"");
    else
        MCS_CHECK(m_file != nullptr, "m_file!=__null && \"Cannot open trace file for writing!\"");
}

SimTrace::~SimTrace() {
    MCS_CHECK(m_curr_id == NO_JOB_ID,
              "m_curr_id==NO_JOB_ID && \"Nothing should be running in the end of tracer object!\"");
    fclose(m_file);
}

void SimTrace::start_new_trace(std::string name) {
    m_curr_trace_name.reset(new std::string(name));
    MCS_CHECK(m_curr_id == NO_JOB_ID,
              "m_curr_id==NO_JOB_ID && \"Nothing should be running in the start of a new trace!\"");
    fprintf(m_file, ">>>>>>>TRACE %s\n", name.c_str());
}

void SimTrace::notify(Sim::Event e) {
    if (!m_curr_trace_name) start_new_trace("DEF");
    bool close = false;
    bool open = false;
    switch (e.type) {
        case Sim::SCHEDULED:
            if (e.id != m_curr_id) {
                open = e.id != NO_JOB_ID;
                close = m_curr_id != NO_JOB_ID;
            }
            break;
        case Sim::TERMINATION:
            close = true;
            break;
        case Sim::DROP:
            close = e.id == m_curr_id;
            break;
        default:
            break;
    }
    // Only an open interval can be closed: a line end without a start would
    // make the file unreadable.
    if (close && m_curr_id != NO_JOB_ID) {
        fprintf(m_file, " %d\n", e.time);
        m_curr_id = NO_JOB_ID;
    }
    if (open) {
        fprintf(m_file, "%s %d", Job::nameFromId(e.id).c_str(), e.time);
        m_curr_id = e.id;
    }
}

Sim::EventList SimTrace::read_trace_from_file(const char* trace_filename, std::string name) {
    // Closed also when a failed check throws out of the reading.
    std::unique_ptr<FILE, int (*)(FILE*)> owned(fopen(trace_filename, "rt"), fclose);
    FILE* file = owned.get();
    MCS_CHECK(file != nullptr, "file!=__null && \"Cannot open simulation trace file for reading!\"");
    Sim::EventList events;
    char linebuf[1024];
    bool found = false;
    while (!found && fgets(linebuf, sizeof linebuf, file))
        found = strstr(linebuf, "TRACE") != nullptr && strstr(linebuf, name.c_str()) != nullptr;
    if (!found) return events;
    int last_time = 0;
    while (fgets(linebuf, sizeof linebuf, file) && strstr(linebuf, "TRACE") == nullptr) {
        int number = 0;
        int start_time = 0;
        int end_time = 0;
        // "J%d %d %d"; a number outside the int range, or a name whose id is
        // not an int (J-2147483648), does not match.
        const char* text = linebuf + 1;
        bool matched = linebuf[0] == 'J' && Util::scanInt(&text, &number) && number != INT_MIN &&
                       Util::scanInt(&text, &start_time) && Util::scanInt(&text, &end_time);
        if (!matched) MCS_CHECK(false, "false && \"Simulation trace format error, expected J%d %d %d\"");
        MCS_CHECK(start_time >= last_time && start_time < end_time, "start_time>=last_time && start_time<end_time");
        if (start_time > last_time) events.push_back(Sim::Event(last_time, Sim::SCHEDULED, NO_JOB_ID));
        events.push_back(Sim::Event(start_time, Sim::SCHEDULED, number - 1));
        last_time = end_time;
    }
    events.push_back(Sim::Event(last_time, Sim::SCHEDULED, NO_JOB_ID));
    return events;
}

}  // namespace FixPrio
