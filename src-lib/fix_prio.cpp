#include "fix_prio.h"

#include <algorithm>
#include <cstring>
#include <iostream>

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
    FILE* file = fopen(filename, "rt");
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
    fclose(file);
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

// Setup, then one pass per time point t (the time of the first pending event):
//  T2 terminations, T3 precedence release, T4 precedence events, T5 arrivals,
//  T6 overruns (the LO->HI switch), T7 selection by the current table,
//  T8 accounting and dispatch, T9 interference and notification,
//  T10 the next completion (and overrun) event.
bool simulate(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, Util::Set<int>* hibids, bool drop,
              Util::Set<int>* uCheckids, Sim::UserCallback* cb, bool persist, int nproc, Util::Set<int>* intjobs,
              int Jleast, Sim::EventList* LOtabevents) {
    SimSteps::RunState s(jobs, jobids, uCheckids, cb, persist, nproc, simDebug());
    s.setPT(fpm->getPT(CRIT_LO));
    if (s.debug) printf("PT = %s\n", PTtoString(&s.PT, jobs).c_str());
    s.Jleast = Jleast;
    if (s.Jleast == NO_JOB_ID) {
        if (!s.PT.empty()) s.Jleast = s.PT.back();
        if (s.debug) printf("no int list\n");
    }
    s.resetProgress();
    registerArrival(jobs, jobids, &s.events);

    std::vector<int> selection;
    std::vector<int> completing;
    while (!s.events.empty() && (persist || !s.checkids.empty())) {
        // T1
        int t = s.events.front().time;
        if (s.debug) printf("---------------\nTime %d:\n", t);

        // T2-T5
        switch (SimSteps::handleTerminations(s, t, LOtabevents, nullptr, MCS_HERE)) {
            case SimSteps::CHECKED_JOB_MISSED:
                return false;
            case SimSteps::ALL_CHECKED_DONE:
                assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
                return true;
            case SimSteps::RUN_ON:
                break;
        }
        SimSteps::releasePrecedences(s, t);
        SimSteps::handlePrecedences(s, MCS_HERE);
        SimSteps::handleArrivals(s, t);

        // T6: only overruns may be left at t.
        for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t;) {
            MCS_CHECK(e->type == Sim::WCET_VIO, "e->type == WCET_VIO");
            e = SimSteps::handleOverrun(s, t, e, drop, fpm);
        }

        // T7
        if (SimSteps::selectReady(s, &selection) == 0) {
            if (s.events.empty()) {
                assertAllJobsTerminated(jobs, uCheckids, &s.progress, s.sw_time, 0);
                return true;
            }
            if (s.debug) printf("Idle time starts\n");
        }
        // T8, T9
        SimSteps::dispatch(s, t, selection, LOtabevents);
        SimSteps::reportInterference(s, t, intjobs);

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
                if (hibids->contains(r)) {
                    overrunning = r;
                    break;
                }
        }
        if (nomore_arrivals || completion <= next_time)
            SimSteps::addCompletions(s, t, completing, completion, overrunning);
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
    FILE* file = fopen(trace_filename, "rt");
    MCS_CHECK(file != nullptr, "file!=__null && \"Cannot open simulation trace file for reading!\"");
    Sim::EventList events;
    char linebuf[1024];
    bool found = false;
    while (!found && fgets(linebuf, sizeof linebuf, file))
        found = strstr(linebuf, "TRACE") != nullptr && strstr(linebuf, name.c_str()) != nullptr;
    if (!found) {
        fclose(file);
        return events;
    }
    int last_time = 0;
    while (fgets(linebuf, sizeof linebuf, file) && strstr(linebuf, "TRACE") == nullptr) {
        int number = 0;
        int start_time = 0;
        int end_time = 0;
        if (sscanf(linebuf, "J%d %d %d", &number, &start_time, &end_time) != 3)
            MCS_CHECK(false, "false && \"Simulation trace format error, expected J%d %d %d\"");
        MCS_CHECK(start_time >= last_time && start_time < end_time, "start_time>=last_time && start_time<end_time");
        if (start_time > last_time) events.push_back(Sim::Event(last_time, Sim::SCHEDULED, NO_JOB_ID));
        events.push_back(Sim::Event(start_time, Sim::SCHEDULED, number - 1));
        last_time = end_time;
    }
    events.push_back(Sim::Event(last_time, Sim::SCHEDULED, NO_JOB_ID));
    fclose(file);
    return events;
}

}  // namespace FixPrio
