/*
 * Holds the steps of an event-driven simulation of fixed-priority scheduling on several
 * processors, where jobs have a LO and a HI budget. RunState carries everything from step to step,
 * and startRun must set it up first. At an event time, handleJobEvents deals with terminations,
 * precedences and arrivals, and handleOverrun switches to HI behavior. Then selectReady picks the
 * jobs, dispatch charges the old ones and puts the new ones on the processors, and
 * earliestCompletions feeds addCompletions, which queues the next events. ReadySet finds ready
 * jobs by priority through a two-level bitmap.
 */
#include "sim_steps.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>

using FixPrio::Progress;
using FixPrio::ProgressOfJobs;

namespace SimSteps {

bool debugVariableSet() { return std::getenv("MCS_DEBUG_FIXP_SIM") != nullptr; }

// ---------------------------------------------------------------- progress operations

void resetProgress(JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs) {
    int num_jobs = jobs->numJobs();
    prjobs->resize(num_jobs);
    const JobInstance::IdLists* predecessors[CRIT_COUNT] = {&jobs->predecessorLists(CRIT_LO),
                                                            &jobs->predecessorLists(CRIT_HI)};
    // One pass serves both sequences, because the set is ordered and i rises. With jobids {1, 3}
    // and 5 jobs, 1 and 3 become WAITING and 0, 2 and 4 BEYOND_SCOPE.
    auto member = jobids->lower_bound(0);
    for (int i = 0; i < num_jobs; ++i) {
        while (member != jobids->end() && *member < i) ++member;
        Progress& p = (*prjobs)[i];
        if (member != jobids->end() && *member == i) {
            p.status = FixPrio::WAITING;
            p.exe = 0;
            // The counts include predecessors outside jobids. Those do not run here and so are not
            // counted down, which would keep their successor from going ready; jobids should
            // therefore contain the predecessors of its jobs.
            for (int crit = CRIT_LO; crit <= CRIT_HI; ++crit)
                p.pendingPredecessorCount(crit) = predecessors[crit - 1]->count(i);
        } else {
            p.status = FixPrio::BEYOND_SCOPE;
            p.exe = NO_TIME;
        }
    }
}

namespace {

template <class Events>
void registerArrivalIn(bool debug, JobInstance* jobs, Util::Set<int>* jobids, Events* events) {
    for (int id : *jobids) {
        Job* job = jobs->at(id);
        Sim::Event e;
        e.type = Sim::ARRIVAL;
        e.time = job->arrival;
        e.id = id;
        if (debug) {
            printf("register arrival: ");
            job->print();
        }
        Sim::addEvent(events, e);
    }
}

// The test for NO_JOB_ID comes first because an event's from_id may be unset and must not be
// looked up.
bool isLOJob(JobInstance* jobs, int id) { return id != NO_JOB_ID && jobs->at(id)->criticality == CRIT_LO; }

// Removes events for a LO job and also those coming from one, such as a precedence to a HI job.
// RULE_CHANGE events stay whatever ids they carry. Removal yields the next iterator, so the loop
// advances itself only past events it keeps.
template <class Events>
void removeAllLOEventsIn(bool debug, JobInstance* jobs, Events* events) {
    for (Sim::EventIter e = events->begin(); e != events->end();) {
        if (e->type != Sim::RULE_CHANGE && isLOJob(jobs, e->id)) {
            if (debug)
                printf("clearing LO event %d for LO job %s at time %d\n", e->type, Job::nameFromId(e->id).c_str(),
                       e->time);
            e = Sim::removeEvent(events, e);
        } else if (e->type != Sim::RULE_CHANGE && isLOJob(jobs, e->from_id)) {
            if (debug)
                printf("clearing LO event %d coming from LO job %s at time %d\n", e->type,
                       Job::nameFromId(e->from_id).c_str(), e->time);
            e = Sim::removeEvent(events, e);
        } else {
            ++e;
        }
    }
}

}  // namespace

void registerArrival(bool debug, JobInstance* jobs, Util::Set<int>* jobids, Sim::EventList* events) {
    registerArrivalIn(debug, jobs, jobids, events);
}

void registerArrival(bool debug, JobInstance* jobs, Util::Set<int>* jobids, Sim::EventQueue* events) {
    registerArrivalIn(debug, jobs, jobids, events);
}

void removeAllLOEvents(bool debug, JobInstance* jobs, Sim::EventList* events) {
    removeAllLOEventsIn(debug, jobs, events);
}

void removeAllLOEvents(bool debug, JobInstance* jobs, Sim::EventQueue* events) {
    removeAllLOEventsIn(debug, jobs, events);
}

namespace {

template <class Ids>
void dropPendingLOIn(bool debug, JobInstance* jobs, const Ids& jobids, ProgressOfJobs* prjobs, int time,
                     Sim::UserCallback* ucb) {
    for (int id : jobids) {
        if (jobs->at(id)->criticality != CRIT_LO) continue;
        Progress& p = prjobs->at(id);
        // A running job still has status READY, so it is dropped here as well; taking it off its
        // processor is left to the caller. Terminated jobs and those beyond the scope keep their
        // status.
        if (p.status != FixPrio::WAITING && p.status != FixPrio::ARRIVED && p.status != FixPrio::READY) continue;
        if (debug) printf("dropping %s\n", Job::nameFromId(id).c_str());
        p.status = FixPrio::DROPPED;
        if (ucb) {
            Sim::Event e;
            e.type = Sim::DROP;
            e.time = time;
            e.id = id;
            ucb->notify(e);
        }
    }
}

}  // namespace

void dropAllPendingLOjobs(bool debug, JobInstance* jobs, Util::Set<int>* jobids, ProgressOfJobs* prjobs, int time,
                          Sim::UserCallback* ucb) {
    dropPendingLOIn(debug, jobs, *jobids, prjobs, time, ucb);
}

void dropAllPendingLOjobs(bool debug, JobInstance* jobs, const std::vector<int>& jobids, ProgressOfJobs* prjobs,
                          int time, Sim::UserCallback* ucb) {
    dropPendingLOIn(debug, jobs, jobids, prjobs, time, ucb);
}

void assertAllJobsTerminated(const Check::Site& site, bool debug, JobInstance* jobs, Util::Set<int>* uCheckids,
                             ProgressOfJobs* prjobs, int sw_time, int delta) {
    // Each checked job must have been dropped, or have ended by its deadline after executing
    // exactly one of its budgets. The parameter delta shifts the expected execution time for both
    // budgets.
    for (auto id = uCheckids->begin(); id != uCheckids->end(); ++id) {
        Job* job = jobs->at(*id);
        if (prjobs->at(*id).status == FixPrio::TERMINATED) {
            MCS_CHECK_AT(site, prjobs->at(*id).lastsched <= job->deadline,
                         "prjobs->at(*id).lastsched <= job->deadline");
            // The comparison is strict: with a switch at 10, a job that ended at 9 must have used
            // its LO budget, but one that ended at 10 its HI budget.
            bool loBudget = prjobs->at(*id).lastsched < sw_time;
            // A switch time of INT_MAX also stands for "no switch": a job that
            // ends there may have run either budget.
            if (prjobs->at(*id).lastsched == INT_MAX && sw_time == INT_MAX)
                loBudget = prjobs->at(*id).exe == job->getWCET(CRIT_LO) + delta;
            if (loBudget)
                MCS_CHECK_AT(site, prjobs->at(*id).exe == job->getWCET(CRIT_LO) + delta,
                             "prjobs->at(*id).exe == job->getWCET( CRIT_LO)+delta");
            else
                MCS_CHECK_AT(site, prjobs->at(*id).exe == job->getWCET(CRIT_HI) + delta,
                             "prjobs->at(*id).exe == job->getWCET( CRIT_HI)+delta");
            if (debug) printf("Checking: Job %s met its deadline.\n", job->name().c_str());
        } else {
            if (debug) printf("Checking if Job %s was dropped.\n", job->name().c_str());
            MCS_CHECK_AT(site, prjobs->at(*id).status == FixPrio::DROPPED,
                         "prjobs->at(*id).status == DROPPED && \"checked job must be either dropped or terminated!\"");
            if (debug) printf("Checking: Job %s was dropped.\n", job->name().c_str());
        }
    }
}

// ---------------------------------------------------------------- ReadySet

std::shared_ptr<const ReadySet::Index> ReadySet::indexOf(const std::vector<int>& table, int numJobs) {
    // A known table is recognised by its address and sizes, not by its contents, so a table must
    // stay unchanged and in place for as long as this set is used with it.
    for (const auto& known : mKnown)
        if (known->source == &table && known->table.size() == table.size() &&
            static_cast<int>(known->firstPos.size()) == numJobs + 1)
            return known;
    auto index = std::make_shared<Index>();
    index->source = &table;
    index->table = table;
    int n = static_cast<int>(table.size());
    // Positions per id (a table may name an id twice; each position counts).
    std::vector<int>& firstPos = index->firstPos;
    // Counting sort of positions by id: after the prefix sums, the positions of an id are
    // pos[firstPos[id]] up to but not including pos[firstPos[id + 1]]. For table {2, 0, 2} and 3
    // jobs, firstPos is {0, 1, 1, 3} and pos is {1, 0, 2}.
    firstPos.assign(numJobs + 1, 0);
    for (int id : table)
        if (id >= 0 && id < numJobs) ++firstPos[id + 1];
    for (int i = 0; i < numJobs; ++i) firstPos[i + 1] += firstPos[i];
    index->pos.assign(firstPos[numJobs], 0);
    // Next free slot per id; the last element of firstPos is the total and is left out.
    std::vector<int> fill(firstPos.begin(), firstPos.end() - 1);
    for (int p = 0; p < n; ++p) {
        if (table[p] >= 0 && table[p] < numJobs)
            index->pos[fill[table[p]]++] = p;
        else
            index->outside.push_back(p);
    }
    mKnown.push_back(index);
    return index;
}

// Builds the index ahead of time, so that a later setTable with the same table finds it ready.
void ReadySet::know(const std::vector<int>& table, int numJobs) { indexOf(table, numJobs); }

// Without a ready list every position becomes a candidate. A candidate is thus a position that may
// be ready, not proof that its job is, and the job's status still has to be asked.
void ReadySet::setTable(const std::vector<int>& table, int numJobs, const std::vector<int>* ready) {
    mIndex = indexOf(table, numJobs);
    int n = static_cast<int>(table.size());
    // One bit per position, and in the summary one bit per word. A table of 130 entries takes 3
    // words and 1 summary word.
    mWords.assign((n + 63) / 64, 0);
    mSummary.assign((mWords.size() + 63) / 64, 0);
    if (ready) {
        for (int id : *ready) add(id);
        // add() cannot reach positions whose id is out of range, so they are made candidates here.
        for (int p : mIndex->outside) setCandidate(p);
    } else {
        for (int p = 0; p < n; ++p) setCandidate(p);
    }
}

// Marks every position the table gives to id. Repeating it changes nothing, and an id that is out
// of range is ignored.
void ReadySet::add(int id) {
    const Index& x = index();
    if (id < 0 || id + 1 >= static_cast<int>(x.firstPos.size())) return;
    for (int k = x.firstPos[id]; k < x.firstPos[id + 1]; ++k) setCandidate(x.pos[k]);
}

void ReadySet::forget(int id) {
    const Index& x = index();
    if (id < 0 || id + 1 >= static_cast<int>(x.firstPos.size())) return;
    for (int k = x.firstPos[id]; k < x.firstPos[id + 1]; ++k) clearCandidate(x.pos[k]);
}

// Position 4170 is bit 10 of word 65, and word 65 is bit 1 of summary word 1.
void ReadySet::setCandidate(int p) {
    mWords[p >> 6] |= std::uint64_t(1) << (p & 63);
    mSummary[p >> 12] |= std::uint64_t(1) << ((p >> 6) & 63);
}

void ReadySet::clearCandidate(int p) {
    std::uint64_t& w = mWords[p >> 6];
    w &= ~(std::uint64_t(1) << (p & 63));
    // A summary bit is set exactly when its word is not zero, so it goes when the last bit of the
    // word goes. nextCandidate depends on this.
    if (w == 0) mSummary[p >> 12] &= ~(std::uint64_t(1) << ((p >> 6) & 63));
}

// Returns the smallest candidate position at or after from, which must not be negative, or -1.
// Calling it again with the result plus one walks the table in order.
int ReadySet::nextCandidate(int from) const {
    int nwords = static_cast<int>(mWords.size());
    int w = from >> 6;
    if (w >= nwords) return -1;
    // Hides the bits below from: for 70 that is word 1 without its bits 0 to 5.
    std::uint64_t bits = mWords[w] & (~std::uint64_t(0) << (from & 63));
    if (bits) return (w << 6) + __builtin_ctzll(bits);
    // The next non-empty word after w, through the summary.
    int next = w + 1;
    for (int s = next >> 6; s < static_cast<int>(mSummary.size()); ++s) {
        std::uint64_t sbits = mSummary[s];
        // Only the first summary word can hold bits for words before next, so only that one is
        // masked.
        if (s == (next >> 6)) sbits &= ~std::uint64_t(0) << (next & 63);
        if (sbits) {
            int word = (s << 6) + __builtin_ctzll(sbits);
            // The word cannot be zero here because its summary bit is set; __builtin_ctzll is
            // undefined for zero.
            return (word << 6) + __builtin_ctzll(mWords[word]);
        }
    }
    return -1;
}

// ---------------------------------------------------------------- IdFlags

IdFlags::IdFlags(const Util::Set<int>& ids) : mCount(ids.size()) {
    // The set is ordered, so its last element fixes the size: ids {2, 5} need six flags.
    if (!ids.empty() && *ids.rbegin() >= 0) mFlags.assign(static_cast<std::size_t>(*ids.rbegin()) + 1, 0);
    for (int id : ids)
        if (id >= 0) mFlags[id] = 1;
}

// Returns the number of ids removed, as a set's erase does. handleTerminations uses it to tell
// whether the ending job was still on the checked list.
std::size_t IdFlags::erase(int id) {
    if (!contains(id)) return 0;
    mFlags[id] = 0;
    --mCount;
    return 1;
}

// ---------------------------------------------------------------- RunState

RunState::RunState(JobInstance* jobs_, Util::Set<int>* jobids_, Util::Set<int>* uCheckids, Sim::UserCallback* cb_,
                   bool persist_, int nproc_, bool debug_)
    : jobs(jobs_),
      jobids(jobids_),
      ids(std::make_shared<const std::vector<int>>(jobids_->begin(), jobids_->end())),
      cb(cb_),
      persist(persist_),
      nproc(nproc_),
      debug(debug_),
      checkids(*uCheckids),
      curr(nproc_ > 0 ? nproc_ : 0, NO_JOB_ID) {
    // These point into the job instance, which must outlive the run. The checked ids, in contrast,
    // were copied, so ticking off finished jobs leaves the caller's set alone.
    for (int crit = CRIT_LO; crit <= CRIT_HI; ++crit) successors[crit - 1] = &jobs->successorLists(crit);
}

// Keeps a pointer to the table, so the caller must not pass a temporary. All positions become
// candidates again.
void RunState::setPT(const std::vector<int>& table) {
    PT = &table;
    ready.setTable(table, jobs->numJobs());
}

// A new scope vector is made instead of changing the old one, so a holder of the old pointer keeps
// what it had. The scope must be read right after the reset, while each status still tells just
// whether the job takes part.
void RunState::resetProgress() {
    SimSteps::resetProgress(jobs, jobids, &progress);
    auto scope = std::make_shared<std::vector<char>>(progress.size(), 0);
    pastRange.assign(progress.size(), 0);
    for (std::size_t i = 0; i < progress.size(); ++i) (*scope)[i] = progress[i].status != FixPrio::BEYOND_SCOPE;
    inScope = std::move(scope);
}

// Status and candidate bit belong together: a READY job whose position is not a candidate would be
// passed over by selectReady.
void RunState::makeReady(int id) {
    progress.at(id).status = FixPrio::READY;
    ready.add(id);
}

namespace {

// True from arrival until the job ends or is dropped, as dispatching a job does not change its
// status.
bool arrivedOrReady(FixPrio::Status status) { return status == FixPrio::ARRIVED || status == FixPrio::READY; }

}  // namespace

// A lean run lists its arrived jobs so that an overrun need not walk all ids. Entries of jobs that
// have left stay until a clean-up, so readers must test the status. With 10 live jobs the clean-up
// comes at 84 entries.
void RunState::arrived(int id) {
    if (!lean) return;
    ++activeLive;
    // Those that have left go once they outnumber the live ones: O(1) amortised.
    if (active.size() >= 2 * activeLive + 64)
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [this](int j) { return !arrivedOrReady(progress[j].status); }),
                     active.end());
    active.push_back(id);
}

// To be called once per job that leaves ARRIVED or READY. Both callers test the old status first,
// otherwise activeLive would be lowered twice.
void RunState::left() {
    if (lean) --activeLive;
}

// Completes the drop that handleOverrun leaves half done in a lean run. It must run before anyone
// relies on the status of a LO job that had not arrived by the switch. The flag makes further
// calls harmless.
void finishDrop(RunState& s) {
    if (!s.dropPending) return;
    s.dropPending = false;
    for (int id : *s.ids) {
        FixPrio::Progress& p = s.progress.at(id);
        if (p.status == FixPrio::WAITING && isLOJob(s.jobs, id)) p.status = FixPrio::DROPPED;
    }
}

// ---------------------------------------------------------------- steps

TerminationOutcome handleTerminations(RunState& s, int t, Sim::EventList* LOtabevents, TerminationHook* hook,
                                      const Check::Site& site) {
    s.terminated.clear();
    // The list is ordered by time, so the walk ends at the first event of another time. Events
    // before t must already be gone, or nothing would be handled.
    for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t;) {
        if (e->type != Sim::TERMINATION) {
            ++e;
            continue;
        }
        int j = e->id;
        if (s.debug) printf("Job %s terminated\n", Job::nameFromId(j).c_str());
        if (LOtabevents) s.recorded.add(LOtabevents, *e);
        if (s.cb) s.cb->notify(*e);

        Progress& p = s.progress.at(j);
        // Saved for the hook, since lastsched is about to be overwritten with the end time.
        int start = p.lastsched;
        if (arrivedOrReady(p.status)) s.left();
        p.status = FixPrio::TERMINATED;
        // dispatch has charged the job up to lastsched, so just the last stretch is missing:
        // scheduled at 4 and ending at 9 adds 5.
        p.exe += t - p.lastsched;
        p.lastsched = t;
        if (s.terminationLog) s.terminationLog->push_back(j);
        if (hook) hook->accounted(s, j);

        int i = 0;
        while (i < s.nproc && s.curr[i] != j) ++i;
        // A job can only end while it occupies a processor.
        MCS_CHECK_AT(site, i < s.nproc, "i<nproc");
        s.curr[i] = NO_JOB_ID;
        if (hook) hook->processorFreed(s, j, i, start, t);

        Job* job = s.jobs->at(j);
        // Ending exactly at the deadline is in time. The pastRange flag covers an end beyond
        // INT_MAX, whose event time was clamped and may look no later than the deadline.
        if (job->deadline < t || s.pastRange[j]) {
            if (s.checkids.contains(j)) {
                if (s.debug) printf("ERROR DEADLINE MISS!!!\n\n");
                return CHECKED_JOB_MISSED;
            }
            if (s.debug) printf("NOTE: DEADLINE MISS.\n");
        } else if (s.checkids.erase(j) > 0) {
            // The current event is still in the list, so a size above 1 means that others remain.
            // If this was the last one, the run takes the normal path instead of stopping early.
            if (!s.persist && s.checkids.empty() && s.events.size() > 1) {
                if (s.debug) printf("Not persistent. All checked jobs met their deadlines.\n");
                return ALL_CHECKED_DONE;
            }
        }
        s.terminated.push_back(j);
        e = s.events.erase(e);
    }
    return RUN_ON;
}

// When no job is named for the interference report, the last entry of the table is taken, which is
// the lowest priority. With an empty table Jleast remains NO_JOB_ID and reportInterference
// collects nothing.
void chooseTable(RunState& s, const std::vector<int>& table, int Jleast) {
    s.setPT(table);
    if (s.debug) printf("PT = %s\n", FixPrio::PTtoString(const_cast<std::vector<int>*>(s.PT), s.jobs).c_str());
    s.Jleast = Jleast;
    if (s.Jleast == NO_JOB_ID) {
        if (!s.PT->empty()) s.Jleast = s.PT->back();
        if (s.debug) printf("no int list\n");
    }
}

void startRun(RunState& s, const std::vector<int>& table, int Jleast) {
    chooseTable(s, table, Jleast);
    s.resetProgress();
    // Arrivals can be deferred only if the event list is still empty and no debug output is
    // wanted; otherwise the run gives up being lean before the first arrival is handled.
    if (!s.lean || s.debug || !s.events.empty()) {
        s.lean = false;
        registerArrival(s.debug, s.jobs, s.jobids, &s.events);
        return;
    }
    // The arrivals in the order registerArrival adds them, LO ones droppable.
    std::vector<Sim::Event> arrivals;
    std::vector<char> lo;
    arrivals.reserve(s.ids->size());
    lo.reserve(s.ids->size());
    for (int id : *s.ids) {
        arrivals.push_back(Sim::Event(s.jobs->at(id)->arrival, Sim::ARRIVAL, id));
        lo.push_back(isLOJob(s.jobs, id) ? 1 : 0);
    }
    // The flags run parallel to the arrivals and tell which of them an overrun may discard.
    s.events.defer(std::make_shared<const Sim::DeferredEvents>(arrivals, lo));
}

// The order matters: terminations yield the precedences, and these lower the counts before
// arrivals read them. If the checked jobs have already decided the run, the rest of the events at
// t stay unhandled.
TerminationOutcome handleJobEvents(RunState& s, int t, Sim::EventList* LOtabevents, TerminationHook* hook,
                                   const Check::Site& site) {
    TerminationOutcome outcome = handleTerminations(s, t, LOtabevents, hook, site);
    if (outcome != RUN_ON) return outcome;
    releasePrecedences(s, t);
    handlePrecedences(s, site);
    handleArrivals(s, t);
    return RUN_ON;
}

// Sorting by id makes the order of the precedences independent of the order in which the
// terminations were handled. Successors are taken at the live level, and those outside the scope
// are left out, as they have no counts to lower.
void releasePrecedences(RunState& s, int t) {
    std::sort(s.terminated.begin(), s.terminated.end());
    s.terminated.erase(std::unique(s.terminated.begin(), s.terminated.end()), s.terminated.end());
    s.precedences.clear();
    for (int j : s.terminated)
        for (const int* succ = s.successors[s.live_criticality - 1]->begin(j);
             succ != s.successors[s.live_criticality - 1]->end(j); ++succ)
            if ((*s.inScope)[*succ]) s.precedences.push_back(Sim::Event(t, Sim::PRECEDENCE, *succ, j));
}

// The events of releasePrecedences all have the current time and are the only
// PRECEDENCE events of it; an event list would hold them at the front of that
// time, newest first, so they are handled here in reverse order of creation
// without passing through the queue.
void handlePrecedences(RunState& s, const Check::Site& site) {
    for (auto e = s.precedences.rbegin(); e != s.precedences.rend(); ++e) {
        if (s.cb) s.cb->notify(*e);
        Job* succ = s.jobs->at(e->id);
        Job* from = s.jobs->at(e->from_id);
        // A precedence counts up to the lower criticality of its two jobs. One from a LO job to a
        // HI job lowers just the LO count, because at HI level the LO job does not hold its
        // successor back.
        int crit_bound = Util::minimum(from->criticality, succ->criticality);
        MCS_CHECK_AT(site, crit_bound >= s.live_criticality,
                     "crit_bound >= live_criticality && \"Should not look at dropped precedences\"");
        std::string name = s.debug ? succ->name() : std::string();
        if (s.debug)
            printf("%s [%s] receives precedence from %s at levels up to %s \n", name.c_str(),
                   Job::critStr(succ->criticality).c_str(), from->name().c_str(), Job::critStr(crit_bound).c_str());
        Progress& p = s.progress.at(e->id);
        int pending_count = INT_MAX;
        int lvl = s.live_criticality;
        // The three loops share lvl and cover the levels in turn: counts this precedence lowers,
        // counts it leaves alone, and levels above the job, which must be zero. A HI job with
        // counts 2 at LO and 1 at HI has 1 and 1 after a LO predecessor ends, and 0 and 0 after
        // the HI one.
        for (; lvl <= crit_bound; ++lvl) {
            int new_pending_count = --p.pendingPredecessorCount(lvl);
            MCS_CHECK_AT(site, new_pending_count <= pending_count,
                         "new_pending_count<=pending_count && \"dependencies should not increase at increasing levels\"");
            MCS_CHECK_AT(site, new_pending_count >= 0,
                         "new_pending_count>=0 && \"the current dependency should have been counted as pending\"");
            pending_count = new_pending_count;
            if (s.debug)
                printf("%s: %d predecessors (so, one less) remain pending at level %s  \n", name.c_str(), pending_count,
                       Job::critStr(lvl).c_str());
        }
        for (; lvl <= succ->criticality; ++lvl) {
            int new_pending_count = p.pendingPredecessorCount(lvl);
            MCS_CHECK_AT(site, new_pending_count <= pending_count,
                         "new_pending_count<=pending_count && \"dependencies should not increase at increasing levels\"");
            pending_count = new_pending_count;
            if (s.debug)
                printf("%s: %d predecessors remain pending at level %s  \n", name.c_str(), pending_count,
                       Job::critStr(lvl).c_str());
        }
        for (; lvl <= CRIT_COUNT; ++lvl) {
            int new_pending_count = p.pendingPredecessorCount(lvl);
            MCS_CHECK_AT(site, new_pending_count == 0,
                         "new_pending_count==0 && \"should not have dependencies higher than own level\"");
        }
        // A job that is still WAITING is not made ready here; handleArrivals finds its count at
        // zero when it arrives.
        if (p.pendingPredecessorCount(s.live_criticality) == 0 && p.status == FixPrio::ARRIVED) {
            if (s.debug) printf("%s, arrived in the past, now goes ready! \n", name.c_str());
            s.makeReady(e->id);
        }
    }
    s.precedences.clear();
}

// Because precedences of the same time are done, a job whose last predecessor ends at its own
// arrival time goes ready here directly and does not pass through ARRIVED.
void handleArrivals(RunState& s, int t) {
    for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t;) {
        if (e->type != Sim::ARRIVAL) {
            ++e;
            continue;
        }
        if (s.cb) s.cb->notify(*e);
        int j = e->id;
        Progress& p = s.progress.at(j);
        if (p.pendingPredecessorCount(s.live_criticality) != 0) {
            if (s.debug) printf("Job %s arrived, will go ready by precedence later on.\n", Job::nameFromId(j).c_str());
            p.status = FixPrio::ARRIVED;
        } else {
            if (s.debug) printf("%s, arrives and goes ready immediately.\n", Job::nameFromId(j).c_str());
            s.makeReady(j);
        }
        s.arrived(j);
        e = s.events.erase(e);
    }
}

// Switches the run to HI behavior and returns where the caller's walk over the events must go on;
// event itself is erased and no longer usable. Without drop, LO jobs, their events and their
// precedences stay in force and only budgets, and possibly priorities, change.
Sim::EventIter handleOverrun(RunState& s, int t, Sim::EventIter event, bool drop, FixPrio::FPM* fpm) {
    s.sw_time = t;
    if (s.cb) s.cb->notify(*event);
    if (s.debug)
        printf("Job %s violates WCET %s\n", Job::nameFromId(event->id).c_str(),
               drop ? "dropping all LO_JOBs" : " keeping LO_JOBs");
    s.curr_criticality = CRIT_HI;
    Sim::EventIter next = s.events.erase(event);
    if (drop) {
        // Set apart from curr_criticality: this one selects which precedences count, the other
        // which budget and table apply.
        s.live_criticality = CRIT_HI;
        removeAllLOEvents(s.debug, s.jobs, &s.events);
        s.events.dropDeferred();  // a lean run's arrivals still deferred: the LO ones are droppable
        if (s.lean) {
            // The LO jobs that have arrived now; those still WAITING can no
            // longer arrive and are marked by finishDrop.
            for (int id : s.active) {
                Progress& p = s.progress[id];
                if (!arrivedOrReady(p.status) || !isLOJob(s.jobs, id)) continue;
                // Unlike the full run below, a lean run sends no DROP event to the callback.
                p.status = FixPrio::DROPPED;
                s.left();
            }
            s.dropPending = true;
        } else {
            dropAllPendingLOjobs(s.debug, s.jobs, *s.ids, &s.progress, t, s.cb);
        }
        // Frees the processors of dropped jobs. If one stayed in curr, the next dispatch would go
        // on charging it time and earliestCompletions would plan its end.
        for (int i = 0; i < s.nproc; ++i) {
            if (s.curr[i] == NO_JOB_ID) continue;
            Progress& p = s.progress.at(s.curr[i]);
            if (p.status != FixPrio::DROPPED) continue;
            p.lastsched = t;
            s.curr[i] = NO_JOB_ID;
        }
        // The saved iterator may point to a LO event that has just been removed, so the walk
        // restarts at the front.
        next = s.events.begin();
        // Only jobs that have arrived can go ready (a lean run keeps them; the
        // order does not matter without debug output).
        const std::vector<int>& candidates = s.lean ? s.active : *s.ids;
        // The counts of the HI level apply from now on. A job with 1 pending predecessor at LO and
        // 0 at HI was held back until here and can run at once.
        for (int id : candidates) {
            Progress& p = s.progress.at(id);
            if (p.status == FixPrio::ARRIVED && p.pendingPredecessorCount(s.live_criticality) == 0) {
                if (s.debug) printf("Job %s goes ready due to dropping its predecessors.\n", Job::nameFromId(id).c_str());
                s.makeReady(id);
            }
        }
    }
    if (fpm->prioritySwitch()) {
        if (s.lean) {
            // Only jobs that have arrived can be READY.
            s.PT = &fpm->getPT(s.curr_criticality);
            // Entries of active that have already left merely add candidates whose status rules
            // them out.
            s.ready.setTable(*s.PT, s.jobs->numJobs(), &s.active);
        } else {
            s.setPT(fpm->getPT(s.curr_criticality));
        }
        if (s.debug) {
            printf("Switching to priority at level %s.\n", Job::critStr(s.curr_criticality).c_str());
            printf("PT = %s\n", FixPrio::PTtoString(const_cast<std::vector<int>*>(s.PT), s.jobs).c_str());
        }
    }
    return next;
}

// Fills the slots from processor 0 on in table order, highest priority first, and leaves the
// others at NO_JOB_ID. With 2 processors and 4, 1 and 7 ready in that order, the selection is {4,
// 1}. Returns the number of slots filled.
int selectReady(RunState& s, std::vector<int>* selection) {
    selection->assign(s.curr.size(), NO_JOB_ID);
    int placed = 0;
    if (s.nproc <= 0) return 0;
    s.ready.forEachReady(s.progress, [&](int id) {
        (*selection)[placed++] = id;
        // Remembered for reportInterference, which must follow and clears the flag again.
        if (id == s.Jleast) s.Jleastexe = true;
        return placed < s.nproc;
    });
    return placed;
}

void dispatch(RunState& s, int t, const std::vector<int>& selection, Sim::EventList* LOtabevents) {
    // All old jobs are charged before any new one is stamped. If job 3 has run since 2 on
    // processor 1 and moves to processor 0 at 5, a single loop would set its lastsched to 5 first
    // and lose those 3 units.
    for (int i = 0; i < s.nproc; ++i) {
        int r = s.curr[i];
        if (r == NO_JOB_ID) continue;
        Progress& p = s.progress.at(r);
        p.exe += t - p.lastsched;
        if (s.debug) std::cout << Job::nameFromId(r) << " has executed for " << p.exe << "\n";
    }
    for (int i = 0; i < s.nproc; ++i) {
        int n = selection[i];
        if (n != NO_JOB_ID) {
            if (s.debug) printf("%s will be executed\n", Job::nameFromId(n).c_str());
            if (LOtabevents) s.recorded.add(LOtabevents, Sim::Event(t, Sim::SCHEDULED, n));
            s.progress.at(n).lastsched = t;
        }
        s.curr[i] = n;
    }
}

void reportInterference(RunState& s, int t, Util::Set<int>* intjobs) {
    // The job of interest is ready but got no processor, so whatever runs now interferes with it.
    // This needs the results of both selectReady and dispatch for the same time.
    if (intjobs && s.Jleast != NO_JOB_ID && s.progress.at(s.Jleast).status == FixPrio::READY && !s.Jleastexe) {
        for (int i = 0; i < s.nproc; ++i) {
            intjobs->insert(s.curr[i]);
            if (s.debug)
                printf("Job %s, id %d interfere with Jleast(%s)\n", Job::nameFromId(s.curr[i]).c_str(), s.curr[i],
                       Job::nameFromId(s.Jleast).c_str());
        }
    }
    s.Jleastexe = false;
    // Idle processors are reported as well, with NO_JOB_ID, so the callback gets one event per
    // processor.
    if (s.cb)
        for (int i = 0; i < s.nproc; ++i) s.cb->notify(Sim::Event(t, Sim::SCHEDULED, s.curr[i]));
}

// Finds when the first running job uses up its budget at the current level and collects all jobs
// that tie for it. The execution times must be up to date for t, so dispatch comes first. If all
// processors are idle the result is INT_MAX and the list is empty.
int earliestCompletions(RunState& s, int t, std::vector<int>* collected, const Check::Site& site) {
    collected->clear();
    int earliest = INT_MAX;
    for (int i = 0; i < s.nproc; ++i) {
        if (i >= 1)
            MCS_CHECK_AT(site, s.curr[0] != NO_JOB_ID || s.curr[i] == NO_JOB_ID,
                         "(curr[0]!=NO_JOB_ID || curr[i]==NO_JOB_ID) && \"if proc 0 idle then all must be idle\"");
        int r = s.curr[i];
        if (r == NO_JOB_ID) continue;
        // At time 10, a job with budget 6 that has executed 2 completes at 14. The sum is made in
        // long long because it can exceed an int and is clamped afterwards.
        long long exact = static_cast<long long>(t) + s.jobs->at(r)->getWCET(s.curr_criticality) - s.progress.at(r).exe;
        int completion = Util::saturatedInt(exact);
        if (completion < earliest) {
            earliest = completion;
            collected->clear();
        }
        // Equality also collects a job whose completion was clamped to INT_MAX, which the
        // smaller-than test above would miss.
        if (completion == earliest) collected->push_back(r);
    }
    return earliest;
}

// Clamps the end to the range of int but records in pastRange that it lay beyond, so that
// handleTerminations can still see a missed deadline.
int terminationTime(RunState& s, int id, long long end) {
    s.pastRange.at(id) = end > INT_MAX;
    return Util::saturatedInt(end);
}

void addCompletions(RunState& s, int t, const std::vector<int>& collected, int completion, int overrunning) {
    for (int r : collected) {
        Job* job = s.jobs->at(r);
        int budget = job->getWCET(s.curr_criticality);
        // When a job overruns at this time, another collected job ends here only if the switch
        // leaves it no extra budget. With budgets 4 and 6 for the overrunning job and 4 and 4 for
        // the other, the first gets WCET_VIO and the second TERMINATION. A third job with two
        // different budgets gets no event.
        if (overrunning == NO_JOB_ID || budget == job->getWCET(CRIT_HI)) {
            if (s.debug)
                printf("Job %s will terminate at time %d = %d+(%d-%d)\n", job->name().c_str(), completion, t, budget,
                       s.progress.at(r).exe);
            // Computed anew from the exact values, since completion is already clamped and would
            // hide an end beyond INT_MAX.
            int at = terminationTime(s, r, static_cast<long long>(t) + budget - s.progress.at(r).exe);
            Sim::addEvent(&s.events, Sim::Event(at, Sim::TERMINATION, r));
        }
        if (r == overrunning) Sim::addEvent(&s.events, Sim::Event(completion, Sim::WCET_VIO, r));
    }
}

// Looks only at the events of time t at the front of the list; those of the same type at later
// times stay.
void eraseAt(RunState& s, int t, Sim::Type type) {
    for (Sim::EventIter e = s.events.begin(); e != s.events.end() && e->time == t;)
        e = e->type == type ? s.events.erase(e) : std::next(e);
}

}  // namespace SimSteps
