#include "job.h"

#include <regex.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

// ---------------------------------------------------------------- Job

Job::Job()
    : id(NO_JOB_ID), arrival(NO_TIME), deadline(NO_TIME), criticality(NO_CRIT), lo_wcet(NO_TIME), hi_wcet(NO_TIME) {}

Job::Job(int a, int d, int x, int loWCET, int hiWCET)
    : id(NO_JOB_ID), arrival(a), deadline(d), criticality(x), lo_wcet(loWCET), hi_wcet(hiWCET) {}

void Job::print() {
    printf("%s : id=%d (%d, %d, %d, (%d, %d))\n", name().c_str(), id, arrival, deadline, criticality, lo_wcet,
           hi_wcet);
}

void Job::sanity_check() {
    MCS_CHECK(arrival >= 0, "arrival>=0");
    MCS_CHECK(deadline > arrival, "deadline>arrival");
    MCS_CHECK(criticality == CRIT_LO || criticality == CRIT_HI, "criticality==CRIT_LO || criticality == CRIT_HI");
    MCS_CHECK(lo_wcet > 0, "lo_wcet>0");
    MCS_CHECK(hi_wcet >= lo_wcet, "hi_wcet>=lo_wcet");
    if (criticality == CRIT_LO) MCS_CHECK(hi_wcet == lo_wcet, "hi_wcet==lo_wcet");
    // deadline > arrival >= 0, so the window length fits in an int.
    double window = static_cast<double>(deadline - arrival);
    double density_lo = lo_wcet / window;
    MCS_CHECK(density_lo <= 1, "density_lo <=1");
    if (criticality == CRIT_HI) {
        double density_hi = hi_wcet / window;
        MCS_CHECK(density_hi <= 1, "density_hi <=1");
    }
}

int Job::getWCET(int crit) {
    MCS_CHECK(crit == CRIT_LO || crit == CRIT_HI, "criticality==CRIT_LO || criticality == CRIT_HI");
    return crit == CRIT_LO ? lo_wcet : hi_wcet;
}

void Job::setWCET(int crit, int value) {
    MCS_CHECK(crit == CRIT_LO || crit == CRIT_HI, "criticality==CRIT_LO || criticality == CRIT_HI");
    (crit == CRIT_LO ? lo_wcet : hi_wcet) = value;
}

std::string Job::critStr(int crit) {
    if (crit == CRIT_LO) return "LO";
    if (crit == CRIT_HI) return "HI";
    return "BUG";
}

std::string Job::critStr() { return critStr(criticality); }

std::string Job::toString() {
    return std::to_string(arrival) + " " + std::to_string(deadline) + " " + std::to_string(criticality) + " " +
           std::to_string(lo_wcet) + " " + std::to_string(hi_wcet);
}

using Util::scanInt;

// As sscanf with "%d %d %d %d %d": the blank between the conversions matches
// any run of blanks, also none, which strtol skips by itself.
bool Job::initializeFromString(const std::string& str) {
    *this = Job();
    const char* text = str.c_str();
    for (int* field : {&arrival, &deadline, &criticality, &lo_wcet, &hi_wcet})
        if (!scanInt(&text, field)) return false;
    return true;
}

std::string Job::nameFromId(int id) { return "J" + std::to_string(id + 1); }

int Job::idFromName(const std::string& name) {
    int name_index = 0;
    const char* number = name.c_str() + 1;
    int success_cnt = name[0] == 'J' && scanInt(&number, &name_index) ? 1 : 0;
    MCS_CHECK(success_cnt == 1, "success_cnt==1 && \"Not a job name!\"");
    MCS_CHECK(name_index > 0, "name_index>0 && \"Name must have a strictly positive index!\"");
    return name_index - 1;
}

std::string Job::name() { return nameFromId(id); }

int Job::getDeadline(bool) { return deadline; }

void Job::setDeadline(bool, int value) { deadline = value; }

// ---------------------------------------------------------------- Arc

Arc::Arc() : from_id(NO_JOB_ID), to_id(NO_JOB_ID) {}

Arc::Arc(int a, int b) : from_id(a), to_id(b) {}

std::string Arc::toString() { return "( " + Job::nameFromId(from_id) + " " + Job::nameFromId(to_id) + " )"; }

namespace {

// Tokens separated by runs of " ,\t\n"; no empty tokens.
std::vector<std::string> tokenize(const std::string& s, const char* delims) {
    std::vector<std::string> tokens;
    std::size_t pos = s.find_first_not_of(delims);
    while (pos != std::string::npos) {
        std::size_t end = s.find_first_of(delims, pos);
        tokens.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? end : s.find_first_not_of(delims, end);
    }
    return tokens;
}

}  // namespace

bool Arc::initializeFromString(const std::string& str) {
    *this = Arc();
    int pos = 0;
    for (std::string s : tokenize(str, " ,\t\n")) {
        if (pos == 0) {
            if (s.empty() || s[0] != '(') return false;
            s.erase(0, 1);
            pos = 1;
        }
        if (pos == 1) {
            if (s.empty())
                --pos;  // a lone "(": the next token is the first name
            else
                from_id = Job::idFromName(s);
        } else if (pos == 2) {
            if (!s.empty() && s.back() == ')') {
                s.pop_back();
                pos = 3;
            }
            to_id = Job::idFromName(s);
        } else if (pos == 3) {
            if (s != ")") return false;
        } else {
            return false;
        }
        ++pos;
    }
    return from_id != NO_JOB_ID && to_id != NO_JOB_ID && pos >= 4;
}

// ---------------------------------------------------------------- IdBitRow

void IdBitRow::set(int i) {
    std::size_t w = static_cast<std::size_t>(i) >> 6;
    if (w >= mWords.size()) mWords.resize(w + 1, 0);
    mWords[w] |= std::uint64_t(1) << (i & 63);
}

IdBitRow::Words IdBitRow::nonzeroWords() const {
    Words words;
    for (std::size_t w = 0; w < mWords.size(); ++w)
        if (mWords[w]) words.emplace_back(w, mWords[w]);
    return words;
}

template <class F>
void IdBitRow::orWith(const Words& other, F added) {
    if (!other.empty() && other.back().first >= mWords.size()) mWords.resize(other.back().first + 1, 0);
    for (const auto& word : other) {
        std::uint64_t fresh = word.second & ~mWords[word.first];
        if (!fresh) continue;
        mWords[word.first] |= fresh;
        while (fresh) {
            int b = __builtin_ctzll(fresh);
            added(static_cast<int>(word.first * 64 + b));
            fresh &= fresh - 1;
        }
    }
}

void IdBitRow::orRow(const IdBitRow& other) {
    if (other.mWords.size() > mWords.size()) mWords.resize(other.mWords.size(), 0);
    const std::uint64_t* src = other.mWords.data();
    std::uint64_t* dst = mWords.data();
    for (std::size_t w = 0, n = other.mWords.size(); w < n; ++w) dst[w] |= src[w];
}

bool IdBitRow::none() const {
    for (std::uint64_t w : mWords)
        if (w) return false;
    return true;
}

// ---------------------------------------------------------------- JobInstance

JobInstance::Closure::Closure(const Closure& other)
    : rows(other.rows), sets(other.rows.size()), built(other.rows.size(), 0) {}

void JobInstance::Closure::grow(std::size_t n) {
    rows.resize(n);
    sets.resize(n);
    built.resize(n, 0);
}

Util::Set<int>& JobInstance::Closure::set(int id) {
    if (!built[id]) {
        Util::Set<int>& s = sets[id];
        s.clear();
        rows[id].forEach([&s](int m) { s.insert(s.end(), m); });
        built[id] = 1;
    }
    return sets[id];
}

void JobInstance::Closure::addAll(int id, const IdBitRow::Words& bits) {
    if (built[id]) {
        Util::Set<int>& s = sets[id];
        rows[id].orWith(bits, [&s](int m) { s.insert(m); });
    } else {
        rows[id].orWith(bits, [](int) {});
    }
}

void JobInstance::Closure::add(int id, int member) {
    if (rows[id].test(member)) return;
    rows[id].set(member);
    if (built[id]) sets[id].insert(member);
}

JobInstance::JobInstance() : mGraph(std::make_shared<Graph>()) {}

// A copy shares the graph until either side changes it; the ordered views of
// the closures are then made anew on demand instead of being copied.
JobInstance::JobInstance(const JobInstance& other) : mVector(other.mVector), mGraph(other.mGraph) {}

JobInstance& JobInstance::operator=(const JobInstance& other) {
    mVector = other.mVector;
    mGraph = other.mGraph;
    return *this;
}

void JobInstance::unshare() {
    if (mGraph.use_count() > 1) mGraph = std::make_shared<Graph>(*mGraph);
}

JobInstance::~JobInstance() {}

int JobInstance::size() { return static_cast<int>(mVector.size()); }

int JobInstance::numJobs() { return static_cast<int>(mVector.size()); }

size_t JobInstance::numJobs(int criticality) {
    size_t n = 0;
    for (const Job& j : mVector)
        if (j.criticality == criticality) ++n;
    return n;
}

Job* JobInstance::checkedAt(int id, const Check::Site& site) {
    MCS_CHECK_AT(site, id >= 0 && (unsigned)id < mVector.size(), "id>=0 && (unsigned) id < mVector.size()");
    Job* job = &mVector[id];
    MCS_CHECK_AT(site, job->id == id, "job->id == id");
    return job;
}

Job* JobInstance::job_at(int id) { return checkedAt(id, MCS_HERE); }

Job* JobInstance::at(int id) { return checkedAt(id, MCS_HERE); }

JobIter JobInstance::begin() { return mVector.begin(); }

JobIter JobInstance::end() { return mVector.end(); }

std::vector<Job> JobInstance::copyJobArray() { return mVector; }

Util::Set<int> JobInstance::getAllJobIds() {
    Util::Set<int> ids;
    for (const Job& j : mVector) ids.insert(ids.end(), j.id);
    return ids;
}

Util::Set<int> JobInstance::getJobIds(int criticality) {
    Util::Set<int> ids;
    for (const Job& j : mVector)
        if (j.criticality == criticality) ids.insert(ids.end(), j.id);
    return ids;
}

Util::Set<int>& JobInstance::getSuccessors(int id, int crit) { return orderedView(0, id, crit); }

Util::Set<int>& JobInstance::getPredecessors(int id, int crit) { return orderedView(1, id, crit); }

// The ordered sets of a whole level are made at once, under a lock, so that
// threads asking at the same time find them complete.
Util::Set<int>& JobInstance::orderedView(int direction, int id, int crit) {
    OrderedViews& views = mGraph->views[direction][crit - 1];
    if (!views.made.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(views.making);
        if (!views.made.load(std::memory_order_relaxed)) {
            const std::vector<std::vector<int>>& arcs =
                direction == 0 ? mGraph->successors[crit - 1] : mGraph->predecessors[crit - 1];
            views.sets.assign(arcs.size(), Util::Set<int>());
            for (std::size_t i = 0; i < arcs.size(); ++i) views.sets[i].insert(arcs[i].begin(), arcs[i].end());
            views.made.store(true, std::memory_order_release);
        }
    }
    return views.sets[id];
}

Util::Set<int>& JobInstance::getTransitiveSuccessors(int id, int crit) {
    closeLevel(crit - 1);
    return mGraph->transitiveSuccessors[crit - 1].set(id);
}

Util::Set<int>& JobInstance::getTransitivePredecessors(int id, int crit) {
    closeLevel(crit - 1);
    return mGraph->transitivePredecessors[crit - 1].set(id);
}

// Both closures of level index l from its direct arcs: successors' rows in
// reverse topological order, predecessors' rows in topological order, each
// row the union of its direct neighbours and their rows.
void JobInstance::closeLevel(int l) {
    if (mGraph->closed[l]) return;
    int n = size();
    std::vector<int> order;
    order.reserve(n);
    std::vector<int> pending(n);
    for (int i = 0; i < n; ++i) {
        pending[i] = static_cast<int>(mGraph->predecessors[l][i].size());
        if (pending[i] == 0) order.push_back(i);
    }
    for (std::size_t k = 0; k < order.size(); ++k)
        for (int s : mGraph->successors[l][order[k]])
            if (--pending[s] == 0) order.push_back(s);
    Closure& tsucc = mGraph->transitiveSuccessors[l];
    Closure& tpred = mGraph->transitivePredecessors[l];
    tsucc.rows.assign(n, IdBitRow());
    tpred.rows.assign(n, IdBitRow());
    tsucc.sets.assign(n, Util::Set<int>());
    tpred.sets.assign(n, Util::Set<int>());
    tsucc.built.assign(n, 0);
    tpred.built.assign(n, 0);
    for (auto v = order.rbegin(); v != order.rend(); ++v) {
        IdBitRow& row = tsucc.rows[*v];
        for (int s : mGraph->successors[l][*v]) {
            row.orRow(tsucc.rows[s]);
            row.set(s);
        }
    }
    for (int v : order) {
        IdBitRow& row = tpred.rows[v];
        for (int p : mGraph->predecessors[l][v]) {
            row.orRow(tpred.rows[p]);
            row.set(p);
        }
    }
    mGraph->closed[l] = true;
}

const JobInstance::IdLists& JobInstance::successorLists(int crit) { return lists(0, crit); }

const JobInstance::IdLists& JobInstance::predecessorLists(int crit) { return lists(1, crit); }

JobInstance::ListSlots::ListSlots(const ListSlots& other) : any(other.any.load()) {
    for (int d = 0; d < 2; ++d)
        for (int l = 0; l < CRIT_COUNT; ++l) slot[d][l] = std::atomic_load(&other.slot[d][l]);
}

const JobInstance::IdLists& JobInstance::lists(int direction, int crit) {
    std::shared_ptr<const IdLists>& slot = mGraph->lists.slot[direction][crit - 1];
    std::shared_ptr<const IdLists> made = std::atomic_load(&slot);
    if (made) return *made;
    const std::vector<std::vector<int>>& arcs =
        direction == 0 ? mGraph->successors[crit - 1] : mGraph->predecessors[crit - 1];
    auto fresh = std::make_shared<IdLists>();
    fresh->first.assign(arcs.size() + 1, 0);
    for (std::size_t i = 0; i < arcs.size(); ++i) fresh->first[i + 1] = fresh->first[i] + static_cast<int>(arcs[i].size());
    fresh->ids.reserve(fresh->first.back());
    for (const std::vector<int>& a : arcs) fresh->ids.insert(fresh->ids.end(), a.begin(), a.end());
    // Two threads may both make the lists; the first stored is kept.
    std::shared_ptr<const IdLists> expected;
    std::shared_ptr<const IdLists> desired = fresh;
    mGraph->lists.any.store(true);
    if (!std::atomic_compare_exchange_strong(&slot, &expected, desired)) return *expected;
    return *desired;
}

void JobInstance::dropLists() {
    if (!mGraph->lists.any.load()) return;
    for (auto& direction : mGraph->lists.slot)
        for (auto& level : direction) std::atomic_store(&level, std::shared_ptr<const IdLists>());
    mGraph->lists.any.store(false);
}

std::vector<Arc> JobInstance::getAllArcs() {
    std::vector<Arc> arcs;
    for (int from = 0; from < size(); ++from)
        for (int to : mGraph->successors[CRIT_LO - 1][from]) arcs.push_back(Arc(from, to));
    return arcs;
}

size_t JobInstance::numArcs() {
    size_t n = 0;
    for (const std::vector<int>& s : mGraph->successors[CRIT_LO - 1]) n += s.size();
    return n;
}

void JobInstance::insert(Job job) {
    job.sanity_check();
    unshare();
    job.id = size();
    mVector.push_back(job);
    mGraph->order.push_back(job.id);
    mGraph->mark.push_back(0);
    dropLists();
    for (int l = 0; l < CRIT_COUNT; ++l) {
        mGraph->successors[l].resize(mVector.size());
        mGraph->predecessors[l].resize(mVector.size());
        for (auto& direction : mGraph->views)
            if (direction[l].made.load()) direction[l].sets.resize(mVector.size());
        if (!mGraph->closed[l]) continue;  // rows are made when the level is closed
        mGraph->transitiveSuccessors[l].grow(mVector.size());
        mGraph->transitivePredecessors[l].grow(mVector.size());
    }
}

void JobInstance::insert(Arc arc) {
    unshare();
    int from_id = arc.from_id;
    int to_id = arc.to_id;
    MCS_CHECK(from_id >= 0 && from_id < numJobs(), "from_id >=0 && from_id < numJobs()");
    MCS_CHECK(to_id >= 0 && to_id < numJobs(), "to_id >=0 && to_id < numJobs()");
    bool acyclic = from_id != to_id && orderForArc(from_id, to_id);
    MCS_CHECK(acyclic,
              "from_id!=to_id && getTransitivePredecessors(from_id, CRIT_LO).contains(to_id)==false && \"Cyclic path "
              "in task graph!\"");
    int crit_bound = Util::minimum(mVector[from_id].criticality, mVector[to_id].criticality);
    for (int lvl = CRIT_LO; lvl <= crit_bound; ++lvl) insertArcAtLevel(from_id, to_id, lvl);
}

namespace {

// Kahn's algorithm over the arcs `from` -> `to[k]` held as lists per job
// (first[i] .. first[i+1]); the jobs in a topological order, fewer than all of
// them when the arcs hold a cycle.
std::vector<int> topologicalOrder(const std::vector<int>& first, const std::vector<int>& to) {
    int n = static_cast<int>(first.size()) - 1;
    std::vector<int> pending(n, 0);
    for (int t : to) ++pending[t];
    std::vector<int> order;
    order.reserve(n);
    for (int i = 0; i < n; ++i)
        if (pending[i] == 0) order.push_back(i);
    for (std::size_t k = 0; k < order.size(); ++k)
        for (int e = first[order[k]]; e < first[order[k] + 1]; ++e)
            if (--pending[to[e]] == 0) order.push_back(to[e]);
    return order;
}

}  // namespace

void JobInstance::insertArcs(const std::vector<Arc>& arcs) {
    unshare();
    if (mGraph->closed[0] || mGraph->closed[1]) {
        for (const Arc& a : arcs) insert(a);
        return;
    }
    int n = size();
    // The first arc that fails a check of its own (ids out of range, a
    // self-loop): the arcs before it are all that can be inserted.
    std::size_t valid = 0;
    while (valid < arcs.size() && arcs[valid].from_id >= 0 && arcs[valid].from_id < n && arcs[valid].to_id >= 0 &&
           arcs[valid].to_id < n && arcs[valid].from_id != arcs[valid].to_id)
        ++valid;
    // The LO arcs held now and the first `count` new arcs as lists per job.
    std::vector<int> first, to;
    auto collect = [&](std::size_t count) {
        first.assign(n + 1, 0);
        for (int i = 0; i < n; ++i) first[i + 1] = static_cast<int>(mGraph->successors[CRIT_LO - 1][i].size());
        for (std::size_t k = 0; k < count; ++k) ++first[arcs[k].from_id + 1];
        for (int i = 0; i < n; ++i) first[i + 1] += first[i];
        to.assign(first[n], 0);
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int i = 0; i < n; ++i)
            for (int s : mGraph->successors[CRIT_LO - 1][i]) to[fill[i]++] = s;
        for (std::size_t k = 0; k < count; ++k) to[fill[arcs[k].from_id]++] = arcs[k].to_id;
    };
    collect(valid);
    std::vector<int> order = topologicalOrder(first, to);
    if (static_cast<int>(order.size()) < n) {
        // Some arc closes a cycle: find the first (the shortest cyclic
        // prefix), insert the arcs before it and let it fail its check.
        std::size_t acyclic = 0, cyclic = valid;  // prefix lengths
        while (cyclic - acyclic > 1) {
            std::size_t mid = acyclic + (cyclic - acyclic) / 2;
            collect(mid);
            if (static_cast<int>(topologicalOrder(first, to).size()) < n)
                cyclic = mid;
            else
                acyclic = mid;
        }
        insertArcs(std::vector<Arc>(arcs.begin(), arcs.begin() + acyclic));
        insert(arcs[acyclic]);
        return;
    }
    addDirectArcs(arcs, valid);
    for (int pos = 0; pos < n; ++pos) mGraph->order[order[pos]] = pos;
    if (valid < arcs.size()) insert(arcs[valid]);
}

// Keeps mGraph->order a topological order of the LO arcs with the arc from -> to
// added (Pearce and Kelly's dynamic topological sort). When `to` stands after
// `from`, nothing moves. Otherwise the jobs reachable from `to` and placed
// before `from`, and the jobs reaching `from` and placed after `to`, are found
// by two bounded searches and take their pooled positions again, the second
// group first. False, with nothing changed, when `to` reaches `from`: the arc
// would close a cycle.
bool JobInstance::orderForArc(int from, int to) {
    int lower = mGraph->order[to];
    int upper = mGraph->order[from];
    if (upper < lower) return true;
    if (++mGraph->markRound == 0) {  // the marks wrapped around: start them afresh
        std::fill(mGraph->mark.begin(), mGraph->mark.end(), 0);
        mGraph->markRound = 1;
    }
    const std::vector<std::vector<int>>& succ = mGraph->successors[CRIT_LO - 1];
    const std::vector<std::vector<int>>& pred = mGraph->predecessors[CRIT_LO - 1];
    std::vector<int> forward{to}, backward{from};
    mGraph->mark[to] = mGraph->mark[from] = mGraph->markRound;
    for (std::size_t k = 0; k < forward.size(); ++k) {
        for (int s : succ[forward[k]]) {
            if (s == from) return false;
            if (mGraph->mark[s] != mGraph->markRound && mGraph->order[s] < upper) {
                mGraph->mark[s] = mGraph->markRound;
                forward.push_back(s);
            }
        }
    }
    for (std::size_t k = 0; k < backward.size(); ++k) {
        for (int p : pred[backward[k]]) {
            if (mGraph->mark[p] != mGraph->markRound && mGraph->order[p] > lower) {
                mGraph->mark[p] = mGraph->markRound;
                backward.push_back(p);
            }
        }
    }
    auto byOrder = [this](int a, int b) { return mGraph->order[a] < mGraph->order[b]; };
    std::sort(forward.begin(), forward.end(), byOrder);
    std::sort(backward.begin(), backward.end(), byOrder);
    std::vector<int> positions;
    positions.reserve(forward.size() + backward.size());
    for (int v : backward) positions.push_back(mGraph->order[v]);
    for (int v : forward) positions.push_back(mGraph->order[v]);
    std::sort(positions.begin(), positions.end());
    std::size_t k = 0;
    for (int v : backward) mGraph->order[v] = positions[k++];
    for (int v : forward) mGraph->order[v] = positions[k++];
    return true;
}

namespace {

// Adds `id` to an ascending list; false when it is there already.
bool addSorted(std::vector<int>& list, int id) {
    if (list.empty() || list.back() < id) {
        list.push_back(id);
        return true;
    }
    std::vector<int>::iterator it = std::lower_bound(list.begin(), list.end(), id);
    if (*it == id) return false;
    list.insert(it, id);
    return true;
}

}  // namespace

void JobInstance::addDirectArc(int from, int to, int l) {
    if (!addSorted(mGraph->successors[l][from], to)) return;
    addSorted(mGraph->predecessors[l][to], from);
    if (mGraph->views[0][l].made.load()) mGraph->views[0][l].sets[from].insert(to);
    if (mGraph->views[1][l].made.load()) mGraph->views[1][l].sets[to].insert(from);
}

// The first `count` arcs into the direct lists of every level they belong to,
// with no closure built: each list grows once to its final size, and only the
// lists that received ids out of order are sorted again. O(n + arcs) for arcs
// given in order (by source, then target), else O(n + arcs log degree).
void JobInstance::addDirectArcs(const std::vector<Arc>& arcs, std::size_t count) {
    int n = size();
    std::vector<int> fresh[2];
    std::vector<char> unsorted[2];
    for (int l = 0; l < CRIT_COUNT; ++l) {
        int lvl = l + 1;
        std::vector<std::vector<int>>* lists[2] = {&mGraph->successors[l], &mGraph->predecessors[l]};
        auto applies = [&](const Arc& a) {
            return lvl <= Util::minimum(mVector[a.from_id].criticality, mVector[a.to_id].criticality);
        };
        for (int d = 0; d < 2; ++d) {
            fresh[d].assign(n, 0);
            unsorted[d].assign(n, 0);
        }
        bool any = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (!applies(arcs[k])) continue;
            ++fresh[0][arcs[k].from_id];
            ++fresh[1][arcs[k].to_id];
            any = true;
        }
        if (!any) continue;
        for (int d = 0; d < 2; ++d)
            for (int i = 0; i < n; ++i)
                if (fresh[d][i]) (*lists[d])[i].reserve((*lists[d])[i].size() + fresh[d][i]);
        for (std::size_t k = 0; k < count; ++k) {
            if (!applies(arcs[k])) continue;
            int ends[2] = {arcs[k].from_id, arcs[k].to_id};
            for (int d = 0; d < 2; ++d) {
                std::vector<int>& list = (*lists[d])[ends[d]];
                int id = ends[1 - d];
                if (!list.empty() && list.back() >= id) unsorted[d][ends[d]] = 1;
                list.push_back(id);
            }
        }
        for (int d = 0; d < 2; ++d) {
            for (int i = 0; i < n; ++i) {
                if (!unsorted[d][i]) continue;
                std::vector<int>& list = (*lists[d])[i];
                std::sort(list.begin(), list.end());
                list.erase(std::unique(list.begin(), list.end()), list.end());
            }
            OrderedViews& views = mGraph->views[d][l];
            if (!views.made.load()) continue;
            for (std::size_t k = 0; k < count; ++k)
                if (applies(arcs[k]))
                    views.sets[d == 0 ? arcs[k].from_id : arcs[k].to_id].insert(d == 0 ? arcs[k].to_id
                                                                                      : arcs[k].from_id);
        }
    }
    dropLists();
}

// Adds the arc to the direct sets of a level and, when the level is closed,
// closes both transitive relations again: every ancestor of `from` (and
// `from`) now reaches every descendant of `to` (and `to`).
void JobInstance::insertArcAtLevel(int from, int to, int lvl) {
    int l = lvl - 1;
    addDirectArc(from, to, l);
    dropLists();
    if (!mGraph->closed[l]) return;

    Closure& tsucc = mGraph->transitiveSuccessors[l];
    Closure& tpred = mGraph->transitivePredecessors[l];
    if (tsucc.rows[from].test(to)) return;  // already reachable: the closures are unchanged

    IdBitRow P = tpred.rows[from];
    P.set(from);
    IdBitRow S = tsucc.rows[to];
    S.set(to);
    IdBitRow::Words pWords = P.nonzeroWords();
    IdBitRow::Words sWords = S.nonzeroWords();
    S.forEach([&](int s) { tpred.addAll(s, pWords); });
    P.forEach([&](int p) { tsucc.addAll(p, sWords); });
}

void JobInstance::remove(JobIter job) {
    unshare();
    for (JobIter it = job + 1; it != mVector.end(); ++it) {
        int i = static_cast<int>(it - mVector.begin());
        MCS_CHECK(mVector[i].id == i, "mVector[i].id == i");
        it->id = i - 1;
    }
    mVector.erase(job);
    MCS_CHECK(getAllArcs().size() == 0, "getAllArcs().size()==0 && \"Function remove does not support arcs yet!\"");
    mGraph->order.resize(mVector.size());
    for (std::size_t i = 0; i < mGraph->order.size(); ++i) mGraph->order[i] = static_cast<int>(i);
    mGraph->mark.assign(mVector.size(), 0);
    dropLists();
    for (int l = 0; l < CRIT_COUNT; ++l) {
        mGraph->successors[l].pop_back();
        mGraph->predecessors[l].pop_back();
        for (auto& direction : mGraph->views)
            if (direction[l].made.load()) direction[l].sets.pop_back();
        if (!mGraph->closed[l]) continue;  // rows are made when the level is closed
        mGraph->transitiveSuccessors[l].grow(mVector.size());
        mGraph->transitivePredecessors[l].grow(mVector.size());
    }
}

void JobInstance::append(JobInstance* other) {
    for (const Job& j : other->mVector) insert(j);
    MCS_CHECK(other->getAllArcs().size() == 0,
              "other->getAllArcs().size()==0 && \"Function append does not support arcs yet!\"");
}

void JobInstance::print_jobs() {
    for (Job& j : mVector) j.print();
    for (Arc& a : getAllArcs()) printf("%s\n", a.toString().c_str());
}

void JobInstance::dumpDependencies() {
    for (Job& job : mVector) {
        std::cout << "Job: " << job.name() << "\n";
        for (int lvl = CRIT_LO; lvl <= job.criticality; ++lvl) {
            Util::Set<int>* sets[4] = {&getSuccessors(job.id, lvl), &getTransitiveSuccessors(job.id, lvl),
                                       &getPredecessors(job.id, lvl), &getTransitivePredecessors(job.id, lvl)};
            const char* titles[4] = {"Successors", "Trans Successors", "Predecessors", "Trans Predecessors"};
            if (sets[0]->empty() && sets[1]->empty() && sets[2]->empty() && sets[3]->empty()) {
                std::cout << "\t[" << Job::critStr(lvl) << "]: not connected \n\n";
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                std::cout << "\t" << titles[k] << " [" << Job::critStr(lvl) << " ] :";
                for (int id : *sets[k]) std::cout << Job::nameFromId(id) << " ";
                std::cout << "\n";
            }
            std::cout << "\n";
        }
    }
}

bool JobInstance::read(const char* filename) {
    *this = JobInstance();
    // Closed also when a failed check throws out of the reading.
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(filename, "rt"), fclose);
    if (!file) return false;
    readBody(file.get(), false, MCS_HERE);
    // A path that opens but cannot be read (a directory, an I/O error) is no
    // empty instance: it fails like a file that cannot be opened.
    if (ferror(file.get())) {
        int err = errno;
        file.reset();
        *this = JobInstance();
        errno = err;
        return false;
    }
    return true;
}

namespace {

// Marker line that opens every entry of an instance archive.
const char* const tarmark = "------";

bool isMarkerLine(const char* line) {
    std::size_t n = std::strlen(tarmark);
    return std::strncmp(line, tarmark, n) == 0 && line[n] == '\n' && line[n + 1] == '\0';
}

// Whole lines of any length, each with its newline (the last one may lack it).
// A line holding a NUL byte ends at it, as a C string read by fgets would.
class LineReader {
public:
    explicit LineReader(FILE* file) : mFile(file) {}
    ~LineReader() { std::free(mBuf); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False at the end of the file or on a read error (the stream's error
    // flag tells them apart). Memory exhausted while the line grows is no end
    // of the file: it throws std::bad_alloc.
    bool next(std::string* line) {
        ssize_t n = getline(&mBuf, &mCap, mFile);
        if (n < 0) {
            if (!std::feof(mFile) && !std::ferror(mFile)) throw std::bad_alloc();
            return false;
        }
        line->assign(mBuf, strnlen(mBuf, static_cast<std::size_t>(n)));
        return true;
    }

private:
    FILE* mFile;
    char* mBuf = nullptr;
    std::size_t mCap = 0;
};

// A job number of an arc line as written by write(): 1 to INT_MAX, no sign,
// no leading zero. Advances `p` past it.
bool readJobNumber(const char** p, const char* end, int* number) {
    const char* q = *p;
    if (q == end || *q < '1' || *q > '9') return false;
    long long v = 0;
    for (; q != end && *q >= '0' && *q <= '9'; ++q) {
        v = v * 10 + (*q - '0');
        if (v > INT_MAX) return false;
    }
    *number = static_cast<int>(v);
    *p = q;
    return true;
}

bool readText(const char** p, const char* end, const char* text) {
    std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(end - *p) < n || std::memcmp(*p, text, n) != 0) return false;
    *p += n;
    return true;
}

// An arc line spelt as write() spells it, "( J<from> J<to> )" with its line
// end or at the end of the file, read without the general parser, which
// gives the same arc for it. False for every other spelling, which the
// general parser then reads (and rejects or reports as it does).
bool readUsualArc(const std::string& line, Arc* arc) {
    const char* p = line.data();
    const char* end = p + line.size();
    int from = 0, to = 0;
    if (!readText(&p, end, "( J") || !readJobNumber(&p, end, &from) || !readText(&p, end, " J") ||
        !readJobNumber(&p, end, &to) || !readText(&p, end, " )"))
        return false;
    if (p != end && !(p + 1 == end && *p == '\n')) return false;
    arc->from_id = from - 1;
    arc->to_id = to - 1;
    return true;
}

// Appends the decimal text of `v`.
void appendInt(std::string& out, long long v) {
    char digits[24];
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

}  // namespace

// Job lines until the first line that is not one, then arc lines, read from the
// current position of `file` to its end; in an archive entry only up to the next
// marker line, which is left unread for the next entry. A line is read whole,
// however long. Failed checks report as `site`.
// The arcs go in as one batch at the end (or before a line that fails to
// read), which fails at the same arc as inserting them line by line would,
// without the cost of keeping the order of the graph arc by arc when the arcs
// run against it.
void JobInstance::readBody(FILE* file, bool archiveEntry, const Check::Site& site) {
    LineReader reader(file);
    std::string line;
    bool reading_jobs = true;
    bool reading_arcs = false;
    std::vector<Arc> arcs;
    for (;;) {
        fpos_t pos;
        if (archiveEntry) {
            bool pos_success = fgetpos(file, &pos) == 0;
            MCS_CHECK_AT(site, pos_success, "pos_success");
        }
        if (!reader.next(&line)) break;
        if (archiveEntry && isMarkerLine(line.c_str())) {
            fsetpos(file, &pos);
            break;
        }
        if (reading_jobs) {
            MCS_CHECK_AT(site, !reading_arcs, "!reading_arcs");
            Job job;
            if (job.initializeFromString(line)) {
                insert(job);
                continue;
            }
            reading_jobs = false;
            reading_arcs = true;
        }
        MCS_CHECK_AT(site, !reading_jobs, "!reading_jobs");
        Arc arc;
        bool success = readUsualArc(line, &arc) || arc.initializeFromString(line);
        if (!success) {
            insertArcs(arcs);
            arcs.clear();
        }
        MCS_CHECK_AT(site, success, "success && \"Job instance read error!\"");
        arcs.push_back(arc);
    }
    insertArcs(arcs);
}

void JobInstance::write(const char* filename) {
    FILE* file = fopen(filename, "wt");
    MCS_CHECK(file, "file");
    // The lines of Job::toString and Arc::toString, formatted into a buffer
    // written in large pieces.
    std::string text;
    const std::size_t piece = 1 << 20;
    text.reserve(piece + 64);
    auto flush = [&](std::size_t atLeast) {
        if (text.size() < atLeast) return;
        fwrite(text.data(), 1, text.size(), file);
        text.clear();
    };
    for (const Job& j : mVector) {
        for (int v : {j.arrival, j.deadline, j.criticality, j.lo_wcet, j.hi_wcet}) {
            appendInt(text, v);
            text += ' ';
        }
        text.back() = '\n';
        flush(piece);
    }
    for (int from = 0; from < size(); ++from) {
        for (int to : mGraph->successors[CRIT_LO - 1][from]) {
            text += "( J";
            appendInt(text, static_cast<long long>(from) + 1);
            text += " J";
            appendInt(text, static_cast<long long>(to) + 1);
            text += " )\n";
            flush(piece);
        }
    }
    flush(0);
    // A full disk shows only when the buffers are written out: never let a
    // truncated file pass for a written one.
    bool written = !ferror(file);
    written = (fclose(file) == 0) && written;
    MCS_CHECK(written, "written && \"Instance file write error!\"");
}

// ---------------------------------------------------------------- instance archive

void JobInstance::write_jobstar(std::string jobsname, FILE* jobstarfile) {
    MCS_CHECK(jobstarfile, "jobstarfile");
    fprintf(jobstarfile, "%s\n%s:\n", tarmark, jobsname.c_str());
    for (Job& j : mVector) fprintf(jobstarfile, "%s\n", j.toString().c_str());
    for (Arc& a : getAllArcs()) fprintf(jobstarfile, "%s\n", a.toString().c_str());
}

namespace {

// Scan state of read_jobstar, shared by all its callers for the process.
FILE* prev_jobstarfile = nullptr;
std::string prev_jobsnameexpr;
regex_t search_expression;
bool search_expression_compiled = false;

}  // namespace

JobInstance* JobInstance::read_jobstar(const std::string& jobsnameexpr, FILE* jobstarfile, std::string& jobsname,
                                       bool rewind) {
    MCS_CHECK(jobstarfile, "jobstarfile");
    jobsname.clear();

    bool expression_changed = false;
    if (!search_expression_compiled || jobsnameexpr != prev_jobsnameexpr) {
        prev_jobsnameexpr = jobsnameexpr;
        if (search_expression_compiled) regfree(&search_expression);
        search_expression_compiled = false;
        // The name line ends with a colon and a newline, so the expression
        // selects the names that end with a match of it.
        std::string pattern = jobsnameexpr + ":\n";
        int rc = regcomp(&search_expression, pattern.c_str(), 0);
        MCS_CHECK(rc == 0, "rc==0 && \"jobsnameexpr error\"");
        search_expression_compiled = true;
        expression_changed = true;
    }
    if (jobstarfile != prev_jobstarfile || (expression_changed && rewind)) {
        fseek(jobstarfile, 0, SEEK_SET);
        prev_jobstarfile = jobstarfile;
    }

    char linebuf[1024];
    bool selected = false;
    while (!selected && fgets(linebuf, sizeof linebuf, jobstarfile)) {
        if (!isMarkerLine(linebuf)) continue;
        MCS_CHECK(nullptr != fgets(linebuf, 1024, jobstarfile), "__null!=fgets(linebuf, 1024, jobstarfile)");
        selected = regexec(&search_expression, linebuf, 0, nullptr, 0) == 0;
    }
    if (!selected) {
        MCS_CHECK(feof(prev_jobstarfile), "feof(prev_jobstarfile)");
        prev_jobstarfile = nullptr;
        return nullptr;
    }

    std::unique_ptr<JobInstance> instance(new JobInstance());  // not leaked when a failed check throws
    std::string nameline(linebuf);
    jobsname = nameline.substr(0, nameline.size() - 2);  // without ":\n"
    instance->readBody(jobstarfile, true, MCS_HERE);
    return instance.release();
}

// ---------------------------------------------------------------- propagation

namespace {

bool enforce_prop_debug = false;

}  // namespace

bool propDebug() {
    static const bool env_prop_debug = std::getenv("MCS_DEBUG_PROP") != nullptr;
    return env_prop_debug || enforce_prop_debug;
}

void enforcePropDebug() { enforce_prop_debug = true; }

int getJobWCET(Job* job, int criticality) { return criticality == CRIT_LO ? job->lo_wcet : job->hi_wcet; }

void setJobWCET(Job* job, int criticality, int value) {
    if (criticality == CRIT_LO) {
        job->lo_wcet = value;
        job->hi_wcet = value;
    } else {
        job->hi_wcet = value;
    }
}

namespace {

// Depth-first walk from `jobid` along the direct `neighbours` of a level (the
// predecessors for ASAP, the successors for ALAP): every unvisited neighbour is
// finished, in ascending id order, before the job that reaches it, and marked
// visited once finished; `finish(id)` then sets the job's window from its
// finished neighbours. An explicit stack instead of recursion, so that long
// chains cannot exhaust the call stack.
template <class Finish>
void finishDepthFirst(int jobid, bool* visited, const JobInstance::IdLists& neighbours, Finish finish) {
    struct Frame {
        int id;
        const int* next;
        const int* end;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{jobid, neighbours.begin(jobid), neighbours.end(jobid)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            int id = top.id;
            stack.pop_back();
            finish(id);
            if (!stack.empty()) visited[id] = true;  // the starting job is marked by its caller, if at all
            continue;
        }
        int p = *top.next++;
        if (!visited[p]) stack.push_back(Frame{p, neighbours.begin(p), neighbours.end(p)});
    }
}

}  // namespace

// Window ends moved along long chains of huge budgets (such as a huge engine
// time) can leave the int range; they stop at its ends instead of wrapping. An
// arrival held at the largest int or a deadline held at the smallest still fails
// every fit test, as the exact value would.
using Util::saturatedInt;

bool computeASAP(JobInstance* destInst, int jobid, int criticality, bool* visited) {
    const JobInstance::IdLists& predecessors = destInst->predecessorLists(criticality);
    finishDepthFirst(
        jobid, visited, predecessors,
        [&](int id) {
            Job* job = destInst->at(id);
            int max = job->arrival;
            for (const int* p = predecessors.begin(id); p != predecessors.end(id); ++p) {
                Job* pred = destInst->at(*p);
                int curr = saturatedInt(static_cast<long long>(pred->arrival) + getJobWCET(pred, criticality));
                if (curr > max) max = curr;
            }
            job->arrival = max;
        });
    return true;
}

bool computeALAP(JobInstance* destInst, int jobid, int criticality, bool* visited) {
    const JobInstance::IdLists& successors = destInst->successorLists(criticality);
    finishDepthFirst(
        jobid, visited, successors,
        [&](int id) {
            Job* job = destInst->at(id);
            int min = job->deadline;
            for (const int* s = successors.begin(id); s != successors.end(id); ++s) {
                Job* succ = destInst->at(*s);
                int curr = saturatedInt(static_cast<long long>(succ->deadline) - getJobWCET(succ, criticality));
                if (curr < min) min = curr;
            }
            job->deadline = min;
        });
    return true;
}

bool propagateASAP(JobInstance* instance, int crit) {
    std::unique_ptr<bool[]> visited(new bool[instance->size()]());
    const JobInstance::IdLists& successors = instance->successorLists(crit);
    for (int i = 0; i < instance->size(); ++i)
        if (successors.count(i) == 0) computeASAP(instance, i, crit, visited.get());
    return true;
}

bool propagateALAP(JobInstance* instance, int crit) {
    std::unique_ptr<bool[]> visited(new bool[instance->size()]());
    const JobInstance::IdLists& predecessors = instance->predecessorLists(crit);
    for (int i = 0; i < instance->size(); ++i)
        if (predecessors.count(i) == 0) computeALAP(instance, i, crit, visited.get());
    return true;
}

bool propagateAlapAndAsap(JobInstance* instance, int crit) {
    propagateALAP(instance, crit);
    propagateASAP(instance, crit);
    return true;
}

int simple_computeASAP(JobInstance* jobInst, int jobid, int crit) {
    int max = jobInst->at(jobid)->arrival;
    for (int p : jobInst->getPredecessors(jobid, crit)) {
        printf("Current id %d predecessor %d\n", jobid, p);
        int curr = simple_computeASAP(jobInst, p, crit) + jobInst->at(p)->lo_wcet;
        if (curr > max) max = curr;
    }
    printf("The ASAP time of job with id %d is %d\n", jobid, max);
    return max;
}

bool JobInstance::propagate_arrivals(int crit) {
    closeLevel(crit - 1);
    bool propagated = false;
    for (int id = 0; id < size(); ++id)
        mGraph->transitiveSuccessors[crit - 1].rows[id].forEach(
            [&](int s) { propagated = propagate_max_arrivalA2B(&mVector[id], &mVector[s]) || propagated; });
    if (propagated && propDebug()) {
        std::cout << "[Propagate Arrival] --- Finished: -----" << "\n";
        print_jobs();
        std::cout << "[Propagate Arrival]  ----------------" << "\n";
    }
    return propagated;
}

bool JobInstance::propagate_deadlines(int crit) {
    closeLevel(crit - 1);
    bool propagated = false;
    for (int id = 0; id < size(); ++id)
        mGraph->transitivePredecessors[crit - 1].rows[id].forEach(
            [&](int p) { propagated = propagate_min_deadlineA2B(&mVector[id], &mVector[p]) || propagated; });
    if (propagated && propDebug()) {
        std::cout << "[Propagate Deadline] --- Finished: -----" << "\n";
        print_jobs();
        std::cout << "[Propagate Deadline] -------------------" << "\n";
    }
    return propagated;
}

bool JobInstance::propagate_max_arrivalA2B(Job* pred, Job* succ) {
    if (succ->arrival >= pred->arrival) return false;
    if (propDebug())
        std::cout << "[Propagate Arrival] " << pred->name() << ": " << pred->toString() << " ---> " << succ->name()
                  << ": " << succ->toString() << "\n";
    succ->arrival = pred->arrival;
    if (propDebug()) std::cout << "[Propagate Arrival] " << "\t\t=> " << succ->name() << ": " << succ->toString() << "\n";
    succ->sanity_check();
    return true;
}

bool JobInstance::propagate_min_deadlineA2B(Job* succ, Job* pred) {
    if (succ->deadline >= pred->deadline) return false;
    if (propDebug())
        std::cout << "[Propagate Deadline] " << succ->name() << ": " << succ->toString() << " ---> " << pred->name()
                  << ": " << pred->toString() << "\n";
    pred->deadline = succ->deadline;
    if (propDebug())
        std::cout << "[Propagate Deadline] " << "\t\t=> " << pred->name() << ": " << pred->toString() << "\n";
    pred->sanity_check();
    return true;
}

// ---------------------------------------------------------------- loads

double JobInstance::getLoad(int load_criticality, bool mixed) { return getStress(load_criticality, mixed, 1, nullptr); }

namespace {

struct CountedJob {
    int arrival;
    int deadline;
    int budget;
};

// The largest density candidate over the windows [a, d] with a in `arrivals`,
// d in `deadlines` (both ascending, distinct) and a < d, where a window's
// candidate is (np * T) / ((d - a) * min(k, np)) with T the budget and k the
// number of the counted jobs that lie inside it; 0 when none wins. A window
// without a counted job gives 0/0, which never wins, and a tie keeps the same
// value, so the maximum does not depend on the order in which windows are
// visited. For each arrival one sweep over the deadlines and the counted jobs
// (ascending deadline) accumulates T and k exactly as the sum over all jobs
// would: budgets are integers, so their sum is exact in a 64-bit integer and in
// a double alike. O(|arrivals| x (|jobs| + |deadlines|)).
double largestWindowLoad(const std::vector<int>& arrivals, const std::vector<int>& deadlines,
                         const std::vector<CountedJob>& byDeadline, int np) {
    double load = 0;
    for (int a : arrivals) {
        long long total_budget = 0;
        int total_jobs = 0;
        std::size_t next = 0;
        for (int d : deadlines) {
            for (; next < byDeadline.size() && byDeadline[next].deadline <= d; ++next) {
                if (byDeadline[next].arrival >= a) {
                    total_budget += byDeadline[next].budget;
                    ++total_jobs;
                }
            }
            if (d <= a) continue;
            double total_time = static_cast<double>(total_budget);
            double load_cand =
                (np * total_time) / (static_cast<double>(d - a) * Util::minimum(total_jobs, np));
            if (load_cand > load) load = load_cand;
        }
    }
    return load;
}

// Maxima of a sum over positions under additions to a prefix of them, for
// the sweep of largestDensity: O(log n) per operation.
class PrefixAddMax {
public:
    explicit PrefixAddMax(const std::vector<__int128>& values) : mSize(values.size()), mMax(4 * values.size() + 4), mAdd(4 * values.size() + 4, 0) {
        if (mSize > 0) build(1, 0, mSize - 1, values);
    }
    // Adds v to the positions 0 .. last.
    void add(std::size_t last, __int128 v) { add(1, 0, mSize - 1, last, v); }
    // The largest value at the positions 0 .. last and the first position holding it.
    std::pair<__int128, std::size_t> max(std::size_t last) const { return max(1, 0, mSize - 1, last); }

private:
    struct Best {
        __int128 value;
        std::size_t at;
    };
    std::size_t mSize;
    std::vector<Best> mMax;  // of the node's range, without the additions of its ancestors
    std::vector<__int128> mAdd;

    void build(std::size_t node, std::size_t lo, std::size_t hi, const std::vector<__int128>& values) {
        if (lo == hi) {
            mMax[node] = Best{values[lo], lo};
            return;
        }
        std::size_t mid = lo + (hi - lo) / 2;
        build(2 * node, lo, mid, values);
        build(2 * node + 1, mid + 1, hi, values);
        pull(node);
    }
    void pull(std::size_t node) {
        const Best& l = mMax[2 * node];
        const Best& r = mMax[2 * node + 1];
        mMax[node] = r.value > l.value ? r : l;
        mMax[node].value += mAdd[node];
    }
    void add(std::size_t node, std::size_t lo, std::size_t hi, std::size_t last, __int128 v) {
        if (hi <= last) {
            mAdd[node] += v;
            mMax[node].value += v;
            return;
        }
        std::size_t mid = lo + (hi - lo) / 2;
        add(2 * node, lo, mid, last, v);
        if (last > mid) add(2 * node + 1, mid + 1, hi, last, v);
        pull(node);
    }
    std::pair<__int128, std::size_t> max(std::size_t node, std::size_t lo, std::size_t hi, std::size_t last) const {
        if (hi <= last) return {mMax[node].value, mMax[node].at};
        std::size_t mid = lo + (hi - lo) / 2;
        std::pair<__int128, std::size_t> best = max(2 * node, lo, mid, last);
        if (last > mid) {
            std::pair<__int128, std::size_t> right = max(2 * node + 1, mid + 1, hi, last);
            if (right.first > best.first) best = right;
        }
        best.first += mAdd[node];
        return best;
    }
};

// largestWindowLoad for one processor, where a window's candidate is T / (d - a)
// (0/0 without a counted job), found by Dinkelbach's iteration on that ratio
// in exact integers: for the ratio p/q reached so far (0/1 at first), one
// sweep over the deadlines in ascending order finds the window with the
// largest q T - p (d - a); a tree over the arrivals holds q T(a, d) + p a for
// each arrival a, raised over the arrivals up to a job's own when the sweep
// passes its deadline. A positive largest value means that window has a
// larger ratio, the next p/q; zero means p/q is the largest ratio. Rounding a
// quotient is monotonic, so the candidate of that window, computed as the
// plain sweep computes it, is the largest candidate. O((|arrivals| +
// |deadlines| + |jobs|) log |arrivals|) per iteration; the ratio grows at each,
// and few are needed.
double largestDensity(const std::vector<int>& arrivals, const std::vector<int>& deadlines,
                      const std::vector<CountedJob>& byDeadline) {
    if (arrivals.empty()) return 0;
    long long p = 0, q = 1;  // the best ratio so far: budget over window length
    for (;;) {
        std::vector<__int128> start(arrivals.size());
        for (std::size_t i = 0; i < arrivals.size(); ++i) start[i] = static_cast<__int128>(p) * arrivals[i];
        PrefixAddMax tree(start);
        __int128 best = -1;
        long long bestBudget = 0, bestLength = 1;
        std::size_t next = 0;
        for (int d : deadlines) {
            for (; next < byDeadline.size() && byDeadline[next].deadline <= d; ++next) {
                std::size_t upTo = std::upper_bound(arrivals.begin(), arrivals.end(), byDeadline[next].arrival) -
                                   arrivals.begin();
                if (upTo > 0) tree.add(upTo - 1, static_cast<__int128>(q) * byDeadline[next].budget);
            }
            std::size_t before = std::lower_bound(arrivals.begin(), arrivals.end(), d) - arrivals.begin();
            if (before == 0) continue;
            std::pair<__int128, std::size_t> m = tree.max(before - 1);
            __int128 value = m.first - static_cast<__int128>(p) * d;
            if (value > best) {
                best = value;
                int a = arrivals[m.second];
                bestBudget = static_cast<long long>((m.first - static_cast<__int128>(p) * a) / q);
                bestLength = static_cast<long long>(d) - a;
            }
        }
        if (best <= 0 || bestBudget == 0) break;
        p = bestBudget;
        q = bestLength;
    }
    if (p == 0) return 0;
    double total_time = static_cast<double>(p);
    return (1 * total_time) / (static_cast<double>(q) * 1);
}

}  // namespace

double JobInstance::getStress(int load_criticality, bool mixed, int np, std::set<int>* jobids) {
    JobInstance copy(*this);
    if (propDebug()) {
        std::cout << "[Propagate/modify] -- getLoad: Job instance before modification: -----" << "\n";
        copy.print_jobs();
    }
    MCS_CHECK(!mixed || load_criticality == CRIT_LO,
              "(!mixed || load_criticality==CRIT_LO) && \"mixed defined only for LO!\"");
    if (mixed) {
        // The feasibility test leaves HI jobs only the room of their LO budget
        // before the point where they would need their HI budget. The difference
        // of the budgets is taken first: deadline + lo_wcet could leave the int
        // range for a deadline near its top, the result never does.
        for (Job& j : copy.mVector)
            if (j.criticality >= load_criticality) j.deadline = j.deadline - (j.hi_wcet - j.lo_wcet);
        if (propDebug()) {
            std::cout << "[Propagate/modify] -- getLoad: Job instance after HI modification for MIXED load: -----"
                      << "\n";
            copy.print_jobs();
        }
    }
    // The propagation indexes the dependency sets by level: an unknown level
    // must stop here, before it is used as an index.
    MCS_CHECK(load_criticality == CRIT_LO || load_criticality == CRIT_HI,
              "criticality==CRIT_LO || criticality == CRIT_HI");
    propagateAlapAndAsap(&copy, load_criticality);
    for (Job& j : copy.mVector)
        if (j.deadline < static_cast<long long>(j.arrival) + j.getWCET(load_criticality)) return DBL_MAX;

    // Windows and sums use the windows as they stand in this instance.
    std::vector<int> arrivals, deadlines;
    std::vector<CountedJob> counted;
    auto take = [&](Job& job) {
        arrivals.push_back(job.arrival);
        deadlines.push_back(job.deadline);
        if (job.criticality >= load_criticality)
            counted.push_back(CountedJob{job.arrival, job.deadline, job.getWCET(load_criticality)});
    };
    if (jobids == nullptr) {  // every job: no id to check
        for (Job& job : mVector) take(job);
    } else {
        for (std::set<int>::iterator it = jobids->begin(); it != jobids->end(); ++it) {
            MCS_CHECK(*it < this->size(),
                      "*it < this->size() && \"GetStress() an id in jobids is greater than the instance size!! \"");
            take(*job_at(*it));  // also stops on a negative id
        }
    }
    std::sort(arrivals.begin(), arrivals.end());
    arrivals.erase(std::unique(arrivals.begin(), arrivals.end()), arrivals.end());
    std::sort(deadlines.begin(), deadlines.end());
    deadlines.erase(std::unique(deadlines.begin(), deadlines.end()), deadlines.end());
    std::sort(counted.begin(), counted.end(),
              [](const CountedJob& x, const CountedJob& y) { return x.deadline < y.deadline; });
    return np == 1 ? largestDensity(arrivals, deadlines, counted) : largestWindowLoad(arrivals, deadlines, counted, np);
}
