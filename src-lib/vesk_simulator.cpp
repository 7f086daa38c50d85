#include "vesk_simulator.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iostream>

#include "sim_steps.h"

namespace VeskSimulator {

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

// ---------------------------------------------------------------- engine-access simulations

namespace {

using FixPrio::Progress;
using SimSteps::RunState;

// A terminating job's processor interval goes into the mapper.
class RecordExecution final : public SimSteps::TerminationHook {
public:
    explicit RecordExecution(VeskMapper& mapper) : mMapper(mapper) {}

    void accounted(RunState& s, int id) override {
        if (s.debug) std::cout << "JOB " << id + 1 << " EXECUTED FOR " << s.progress.at(id).exe << "\n";
    }
    void processorFreed(RunState&, int id, int proc, int start, int end) override {
        mMapper.mapJobToProcessor(id, proc, start, end);
    }

private:
    VeskMapper& mMapper;
};

// The engine and the jobs passing through it.
struct Engine {
    bool engine_free = true;
    int holder = NO_JOB_ID;   // sent to the engine and not yet out
    int entry = NO_TIME;      // when the holder entered; NO_TIME while its ENGINE_IN is pending
    std::vector<int> synced;  // out of the engine, not yet on a processor
    std::vector<int> firstPos;  // job id -> its first position in the table in use, -1 if absent

    void followTable(const std::vector<int>& PT, int numJobs) {
        firstPos.assign(numJobs, -1);
        for (int p = static_cast<int>(PT.size()) - 1; p >= 0; --p)
            if (PT[p] >= 0 && PT[p] < numJobs) firstPos[PT[p]] = p;
    }
    bool inTable(int id) const { return id >= 0 && id < static_cast<int>(firstPos.size()) && firstPos[id] >= 0; }

    // `id` is sent to the engine: its ENGINE_IN event at t, handled in the
    // next pass at t.
    void grant(SimSteps::RunState& s, int t, int id) {
        s.events.add(Sim::Event(t, Sim::ENGINE_IN, id));
        engine_free = false;
        holder = id;
        entry = NO_TIME;
    }

    // The SYNCED jobs that the table names, in table order; the others stay.
    std::vector<int> takeSyncedInTableOrder() {
        std::vector<int> placed;
        std::vector<int> kept;
        for (int id : synced) (inTable(id) ? placed : kept).push_back(id);
        std::sort(placed.begin(), placed.end(), [&](int a, int b) { return firstPos[a] < firstPos[b]; });
        synced.swap(kept);
        return placed;
    }
};

// The first ENGINE_IN event at t, and only that one: the job holds the engine
// during [t, t + delta). `allJobsInOrder`: every entering job joins the
// mapper's engine order, not only the HI jobs.
void enterEngine(RunState& s, Engine& engine, int t, int delta, VeskMapper& mapper, bool allJobsInOrder,
                 const Check::Site& site) {
    for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t; ++e) {
        if (e->type != Sim::ENGINE_IN) continue;
        int j = e->id;
        MCS_CHECK_AT(site, s.progress.at(e->id).status == FixPrio::READY,
                     "prjobs->at(e->id).status == READY && \"ENGINE_IN ERROR: job's status was not ready\\n\"");
        if (s.debug) std::cout << "ENGINE_IN: J" << j + 1 << " entered the engine at t = " << t << "\n";
        if (allJobsInOrder || s.jobs->at(j)->criticality == CRIT_HI) mapper.addJobToEngine(j);
        // An exit past the int range stands at INT_MAX: the job's termination
        // then lies past it too and is judged a miss.
        int out = Util::saturatedInt(static_cast<long long>(t) + delta);
        mapper.mapJobToProcessor(j, -1, t, out);
        engine.entry = t;
        s.events.add(Sim::Event(out, Sim::ENGINE_OUT, j));
        s.events.erase(e);
        return;
    }
}

// Every ENGINE_OUT event at t: the job is SYNCED and the engine is free.
void leaveEngine(RunState& s, Engine& engine, int t, const Check::Site& site) {
    for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t;) {
        if (e->type != Sim::ENGINE_OUT) {
            ++e;
            continue;
        }
        int j = e->id;
        MCS_CHECK_AT(site, s.progress.at(e->id).status == FixPrio::READY,
                     "prjobs->at(e->id).status == READY && \"ENGINE_OUT ERROR: job's status was not ready\\n\"");
        if (s.debug) std::cout << "ENGINE_OUT: J" << j + 1 << " left the engine at t = " << t << "\n";
        s.progress.at(j).status = FixPrio::SYNCED;
        engine.engine_free = true;
        engine.holder = NO_JOB_ID;
        engine.synced.push_back(j);
        e = s.events.erase(e);
    }
}

// Puts job j on processor p at t: RUNNING from t with nothing executed yet.
void startOnProcessor(RunState& s, int j, int p, int t) {
    s.curr[p] = j;
    Progress& pr = s.progress.at(j);
    pr.status = FixPrio::RUNNING;
    pr.lastsched = t;
    pr.exe = 0;
}

void debugMissedDeadline(RunState& s, int j, long long end) {
    if (s.debug && end > s.jobs->at(j)->deadline)
        std::cout << "\n\n-----------MISSED DEADLINE!!! Job " << j + 1
                  << " will miss its deadline ------------------\n\n";
}

// HI budgets for the jobs on processors: each pending termination moves to
// the job's start plus its HI budget. At the switch itself the overruns still
// pending are removed too: they would switch a second time and move the
// switch time past terminations already judged by it.
void applyHIBudgets(RunState& s, bool atSwitch) {
    std::vector<int> moved;
    for (Sim::EventIter e = s.events.begin(); e != s.events.end();) {
        if (atSwitch && e->type == Sim::WCET_VIO) {
            e = s.events.erase(e);
            continue;
        }
        if (e->type == Sim::TERMINATION) {
            const Progress& p = s.progress.at(e->id);
            long long hiEnd = static_cast<long long>(p.lastsched) + s.jobs->at(e->id)->getWCET(CRIT_HI);
            bool pastRange = hiEnd > INT_MAX;
            if (p.status == FixPrio::RUNNING &&
                (Util::saturatedInt(hiEnd) != e->time || s.pastRange[e->id] != pastRange)) {
                moved.push_back(e->id);
                e = s.events.erase(e);
                continue;
            }
        }
        ++e;
    }
    for (int j : moved) {
        Job* job = s.jobs->at(j);
        int start = s.progress.at(j).lastsched;
        int end = SimSteps::terminationTime(s, j, static_cast<long long>(start) + job->getWCET(CRIT_HI));
        if (s.debug)
            printf("Job %s will terminate at time %d = %d+(%d-%d)\n", job->name().c_str(), end, start,
                   job->getWCET(CRIT_HI), 0);
        s.events.add(Sim::Event(end, Sim::TERMINATION, j));
    }
}

// The overrun at the front of the events: the switch to HI behaviour. With
// `drop`, LO jobs in the engine or on a processor go with the pending ones:
// those on a processor are handed to the drop as READY, which also frees
// their processor; the mapper keeps what each held until now.
void switchToHI(RunState& s, Engine& engine, int t, bool drop, FixPrio::FPM* fpm, VeskMapper& mapper) {
    struct Held {
        int job, proc, start;
    };
    std::vector<Held> running;
    if (drop) {
        for (int i = 0; i < s.nproc; ++i) {
            int j = s.curr[i];
            if (j == NO_JOB_ID || s.jobs->at(j)->criticality != CRIT_LO) continue;
            running.push_back(Held{j, i, s.progress.at(j).lastsched});
            s.makeReady(j);
        }
    }
    SimSteps::handleOverrun(s, t, s.events.begin(), drop, fpm);
    for (const Held& h : running)
        if (h.start < t) mapper.mapJobToProcessor(h.job, h.proc, h.start, t);
    if (drop && engine.holder != NO_JOB_ID && s.progress.at(engine.holder).status == FixPrio::DROPPED) {
        if (engine.entry != NO_TIME) mapper.mapJobToProcessor(engine.holder, -1, engine.entry, t);
        engine.holder = NO_JOB_ID;
        engine.engine_free = true;
    }
    engine.followTable(*s.PT, s.jobs->numJobs());
    applyHIBudgets(s, true);
}

}  // namespace

// Setup, then passes at t = the time of the first pending event; a pass that
// sends a job to the engine leaves an event at t, so t is handled again.
//  E2 terminations, E3-E5 precedences and arrivals, E6 overruns,
//  E7 engine entry, E8 engine exit, E9 placement, E10 notification,
//  E11 engine grant.
bool simulateVesk(JobInstance* jobs, Util::Set<int>* jobids, FixPrio::FPM* fpm, Util::Set<int>* hibids, bool drop,
                  Util::Set<int>* uCheckids, VeskMapper& mapper, Sim::UserCallback* cb, bool persist, int nproc,
                  Util::Set<int>* intjobs, int Jleast, Sim::EventList* LOtabevents, int delta) {
    (void)intjobs;
    RunState s(jobs, jobids, uCheckids, cb, persist, nproc, simDebug());
    SimSteps::startRun(s, fpm->getPT(CRIT_LO), Jleast);
    Engine engine;
    engine.followTable(*s.PT, jobs->numJobs());
    RecordExecution record(mapper);
    // Earliest pending overrun while in LO behaviour; none is later than every
    // event time, INT_MAX included.
    long long firstOverrun = LLONG_MAX;

    while (!s.events.empty() && (persist || !s.checkids.empty())) {
        // E1
        int t = s.events.front().time;
        if (s.debug) printf("---------------\nTime %d:\n", t);

        // An overrun at t switches before the terminations at t are judged:
        // a job due at t with its LO budget goes on with its HI budget.
        if (s.curr_criticality == CRIT_LO && firstOverrun == t) applyHIBudgets(s, false);

        // E2-E5
        SimSteps::TerminationOutcome outcome = SimSteps::handleJobEvents(s, t, LOtabevents, &record, MCS_HERE);
        if (outcome == SimSteps::CHECKED_JOB_MISSED) return false;
        if (outcome == SimSteps::ALL_CHECKED_DONE) {
            VeskSimulator::assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
            return true;
        }

        // E6: overruns standing first among the events left at t.
        while (!s.events.empty() && s.events.front().time == t && s.events.front().type == Sim::WCET_VIO)
            switchToHI(s, engine, t, drop, fpm, mapper);

        // E7, E8
        enterEngine(s, engine, t, delta, mapper, false, MCS_HERE);
        leaveEngine(s, engine, t, MCS_HERE);

        // E9: a job out of the engine takes the lowest idle processor and runs
        // its budget without preemption.
        for (int j : engine.takeSyncedInTableOrder()) {
            int emptyProc = -1;
            for (int i = 0; i < s.nproc && emptyProc < 0; ++i)
                if (s.curr[i] == NO_JOB_ID) emptyProc = i;
            MCS_CHECK(emptyProc >= 0, "emptyProc >= 0 && \"job is synced but there is no empty processor for it\"");
            startOnProcessor(s, j, emptyProc, t);
            Job* job = jobs->at(j);
            int budget = job->getWCET(s.curr_criticality);
            long long exactEnd = static_cast<long long>(t) + budget;
            debugMissedDeadline(s, j, exactEnd);
            if (s.curr_criticality == CRIT_LO && hibids->contains(j)) {
                int overrun = Util::saturatedInt(exactEnd);
                s.events.add(Sim::Event(overrun, Sim::WCET_VIO, j));
                firstOverrun = std::min<long long>(firstOverrun, overrun);
                exactEnd = static_cast<long long>(t) + job->getWCET(CRIT_HI);
            }
            int end = SimSteps::terminationTime(s, j, exactEnd);
            if (s.debug)
                printf("Job %s will terminate at time %d = %d+(%d-%d)\n", job->name().c_str(), end, t, budget, 0);
            s.events.add(Sim::Event(end, Sim::TERMINATION, j));
            if (s.debug) printf("%s will be executed on processor %d\n", job->name().c_str(), emptyProc);
            if (LOtabevents) s.recorded.add(LOtabevents, Sim::Event(t, Sim::SCHEDULED, j));
        }

        // E10
        SimSteps::reportInterference(s, t, nullptr);

        // E11: the first READY job of the table enters the engine while a
        // processor is idle (in the next pass at t).
        bool idle = false;
        for (int i = 0; i < s.nproc && !idle; ++i) idle = s.curr[i] == NO_JOB_ID;
        if (engine.engine_free && idle) {
            int chosen = NO_JOB_ID;
            s.ready.forEachReady(s.progress, [&](int id) {
                chosen = id;
                return false;
            });
            if (chosen != NO_JOB_ID) engine.grant(s, t, chosen);
        }
    }
    VeskSimulator::assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
    return true;
}

// Preparation (LO jobs dropped at 0), then one iteration per pending time,
// handled again while events of it are left:
//  1 debug, 2 terminations, 3-5 precedences and arrivals, 6 unblocking,
//  7 TT rules, 8 engine entry, 9 engine exit, 10 placement on the job's LO
//  processor, 11 notification and engine grant in the LO engine order.
bool simulateTTVesk(JobInstance* jobs, Util::Set<int>* jobids, FixPrio::FPM* fpm, Sim::EventList* LOevents,
                    Util::Set<int>* hibids, Util::Set<int>* uCheckids, VeskMapper& mapper, VeskMapper& simMap,
                    Sim::UserCallback* cb, bool persist, int nproc, Util::Set<int>* intjobs, int Jleast, int delta) {
    (void)LOevents;
    (void)hibids;
    (void)intjobs;
    RunState s(jobs, jobids, uCheckids, cb, persist, nproc, simDebug());
    s.curr_criticality = CRIT_HI;
    s.live_criticality = CRIT_HI;
    s.sw_time = 0;
    SimSteps::startRun(s, fpm->getPT(CRIT_HI), Jleast);
    VeskSimulator::removeAllLOEvents(jobs, &s.events);
    VeskSimulator::dropAllPendingLOjobs(jobs, jobids, &s.progress, 0, cb);

    Engine engine;
    engine.followTable(*s.PT, jobs->numJobs());
    RecordExecution record(mapper);
    const std::vector<int>& loOrder = simMap.getEngineOrder();
    // Jobs that passed the TT rules while READY and never placed: their LO
    // execution has begun, so the rules cannot hold them back again.
    std::vector<char> passedRules(jobs->numJobs(), 0);

    while (!s.events.empty() && (persist || !s.checkids.empty())) {
        // 1
        int t = s.events.front().time;
        if (s.debug) {
            printf("---------------\nTime %d:\n", t);
            Sim::print_events(&s.events);
        }

        // 2-5
        SimSteps::TerminationOutcome outcome = SimSteps::handleJobEvents(s, t, nullptr, &record, MCS_HERE);
        if (outcome == SimSteps::CHECKED_JOB_MISSED) return false;
        if (outcome == SimSteps::ALL_CHECKED_DONE) {
            VeskSimulator::assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
            return true;
        }

        // 6: jobs whose LO execution begins at t are released.
        for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t;) {
            if (e->type != Sim::LOW_LAG) {
                ++e;
                continue;
            }
            MCS_CHECK(s.progress.at(e->id).status == FixPrio::PASSIVE,
                      "prjobs->at(e->id).status == PASSIVE && \"UNBLOCKING ERROR: job's status was not PASSIVE\\n\"");
            s.makeReady(e->id);
            if (s.debug) std::cout << "UNBLOCKING: J" << e->id + 1 << "\n";
            e = s.events.erase(e);
        }

        // 7: a READY job is held back (PASSIVE) until its next execution in the
        // LO table when it is behind there, or level with it and not executing
        // there at t.
        // A job that passed stays out of this walk (the walk is all the
        // ready set serves here), so that a wide layer of waiting jobs is not
        // walked again at every time point.
        bool neverReleased = false;
        s.ready.forEachReady(s.progress, [&](int j) {
            if (passedRules[j]) {
                s.ready.forget(j);
                return true;
            }
            Progress& p = s.progress.at(j);
            int hiexe = p.lastsched != NO_TIME ? t - p.lastsched : 0;
            int loexe = simMap.getExeTime(j, t);
            int unblockTime = simMap.getNextExeTime(j, t);
            if (!(loexe < hiexe || (loexe == hiexe && unblockTime != t))) {
                if (p.lastsched == NO_TIME) {
                    passedRules[j] = 1;
                    s.ready.forget(j);
                }
                return true;
            }
            p.status = FixPrio::PASSIVE;
            if (s.debug) std::cout << "BLOCKING: J" << j + 1 << "\n";
            if (unblockTime <= 0) {
                // No later execution in the LO table (it may be incomplete):
                // the HI* table cannot be completed.
                if (s.debug) std::cout << "Job J" << j + 1 << " blocked by TT rules but is never unblocked!\n";
                neverReleased = true;
                return false;
            }
            s.events.add(Sim::Event(unblockTime, Sim::LOW_LAG, j));
            return true;
        });
        if (neverReleased) return false;

        // 8, 9
        enterEngine(s, engine, t, delta, mapper, true, MCS_HERE);
        leaveEngine(s, engine, t, MCS_HERE);

        // 10: on its processor of the LO table, for its HI budget.
        for (int j : engine.takeSyncedInTableOrder()) {
            int procID = simMap.getJobProcessor(j);
            MCS_CHECK(procID >= 0 && procID < s.nproc && s.curr[procID] == NO_JOB_ID,
                      "curr[procID] == NO_JOB_ID && \"job is synced but there is no empty processor for it\"");
            startOnProcessor(s, j, procID, t);
            Job* job = jobs->at(j);
            long long exactEnd = static_cast<long long>(t) + job->getWCET(CRIT_HI);
            debugMissedDeadline(s, j, exactEnd);
            int end = SimSteps::terminationTime(s, j, exactEnd);
            if (s.debug)
                printf("Job %s will terminate at time %d = %d+(%d-%d)\n", job->name().c_str(), end, t,
                       job->getWCET(CRIT_HI), 0);
            s.events.add(Sim::Event(end, Sim::TERMINATION, j));
            if (s.debug) printf("%s will be executed on processor %d\n", job->name().c_str(), procID);
        }

        // 11: the engine goes to the next job of the LO engine order once it is
        // READY and its LO processor is idle. Only that job can match, so it is
        // looked at directly instead of walking the table.
        SimSteps::reportInterference(s, t, nullptr);
        std::size_t k = mapper.getEngineOrder().size();
        if (engine.engine_free && k < loOrder.size()) {
            int next = loOrder[k];
            if (engine.inTable(next) && s.progress.at(next).status == FixPrio::READY) {
                int p = simMap.getJobProcessor(next);
                if (p >= 0 && p < s.nproc && s.curr[p] == NO_JOB_ID) engine.grant(s, t, next);
            }
        }
    }
    VeskSimulator::assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
    return true;
}

}  // namespace VeskSimulator
