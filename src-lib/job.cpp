#include "job.h"

#include <cstring>
#include <iostream>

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

bool Job::initializeFromString(const std::string& str) {
    *this = Job();
    int n = sscanf(str.c_str(), "%d %d %d %d %d", &arrival, &deadline, &criticality, &lo_wcet, &hi_wcet);
    return n == 5;
}

std::string Job::nameFromId(int id) { return "J" + std::to_string(id + 1); }

int Job::idFromName(const std::string& name) {
    int name_index = 0;
    int success_cnt = sscanf(name.c_str(), "J%d", &name_index);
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

template <class F>
void IdBitRow::orWith(const IdBitRow& other, F added) {
    if (other.mWords.size() > mWords.size()) mWords.resize(other.mWords.size(), 0);
    for (std::size_t w = 0; w < other.mWords.size(); ++w) {
        std::uint64_t fresh = other.mWords[w] & ~mWords[w];
        if (!fresh) continue;
        mWords[w] |= fresh;
        while (fresh) {
            int b = __builtin_ctzll(fresh);
            added(static_cast<int>(w * 64 + b));
            fresh &= fresh - 1;
        }
    }
}

bool IdBitRow::none() const {
    for (std::uint64_t w : mWords)
        if (w) return false;
    return true;
}

// ---------------------------------------------------------------- JobInstance

void JobInstance::Closure::copyRows(const Closure& other) {
    rows = other.rows;
    sets.assign(rows.size(), Util::Set<int>());
    built.assign(rows.size(), 0);
}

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

void JobInstance::Closure::addAll(int id, const IdBitRow& bits) {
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

JobInstance::JobInstance() {}

// Copies are independent; the ordered views of the closures are rebuilt on
// demand instead of being copied.
JobInstance::JobInstance(const JobInstance& other) { *this = other; }

JobInstance& JobInstance::operator=(const JobInstance& other) {
    if (this == &other) return *this;
    mVector = other.mVector;
    for (int l = 0; l < CRIT_COUNT; ++l) {
        mSuccessors[l] = other.mSuccessors[l];
        mPredecessors[l] = other.mPredecessors[l];
        mTransitiveSuccessors[l].copyRows(other.mTransitiveSuccessors[l]);
        mTransitivePredecessors[l].copyRows(other.mTransitivePredecessors[l]);
    }
    return *this;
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

Util::Set<int>& JobInstance::getSuccessors(int id, int crit) { return mSuccessors[crit - 1][id]; }

Util::Set<int>& JobInstance::getPredecessors(int id, int crit) { return mPredecessors[crit - 1][id]; }

Util::Set<int>& JobInstance::getTransitiveSuccessors(int id, int crit) {
    return mTransitiveSuccessors[crit - 1].set(id);
}

Util::Set<int>& JobInstance::getTransitivePredecessors(int id, int crit) {
    return mTransitivePredecessors[crit - 1].set(id);
}

std::vector<Arc> JobInstance::getAllArcs() {
    std::vector<Arc> arcs;
    for (int from = 0; from < size(); ++from)
        for (int to : mSuccessors[CRIT_LO - 1][from]) arcs.push_back(Arc(from, to));
    return arcs;
}

size_t JobInstance::numArcs() {
    size_t n = 0;
    for (const Util::Set<int>& s : mSuccessors[CRIT_LO - 1]) n += s.size();
    return n;
}

void JobInstance::insert(Job job) {
    job.sanity_check();
    job.id = size();
    mVector.push_back(job);
    for (int l = 0; l < CRIT_COUNT; ++l) {
        mSuccessors[l].resize(mVector.size());
        mPredecessors[l].resize(mVector.size());
        mTransitiveSuccessors[l].grow(mVector.size());
        mTransitivePredecessors[l].grow(mVector.size());
    }
}

void JobInstance::insert(Arc arc) {
    int from_id = arc.from_id;
    int to_id = arc.to_id;
    MCS_CHECK(from_id >= 0 && from_id < numJobs(), "from_id >=0 && from_id < numJobs()");
    MCS_CHECK(to_id >= 0 && to_id < numJobs(), "to_id >=0 && to_id < numJobs()");
    MCS_CHECK(from_id != to_id && !mTransitivePredecessors[CRIT_LO - 1].rows[from_id].test(to_id),
              "from_id!=to_id && getTransitivePredecessors(from_id, CRIT_LO).contains(to_id)==false && \"Cyclic path "
              "in task graph!\"");
    int crit_bound = Util::minimum(mVector[from_id].criticality, mVector[to_id].criticality);
    for (int lvl = CRIT_LO; lvl <= crit_bound; ++lvl) insertArcAtLevel(from_id, to_id, lvl);
}

// Adds the arc to the direct sets of a level and closes both transitive
// relations: every ancestor of `from` (and `from`) now reaches every
// descendant of `to` (and `to`).
void JobInstance::insertArcAtLevel(int from, int to, int lvl) {
    int l = lvl - 1;
    mPredecessors[l][to].insert(from);
    mSuccessors[l][from].insert(to);

    Closure& tsucc = mTransitiveSuccessors[l];
    Closure& tpred = mTransitivePredecessors[l];
    if (tsucc.rows[from].test(to)) return;  // already reachable: the closures are unchanged

    IdBitRow P = tpred.rows[from];
    P.set(from);
    IdBitRow S = tsucc.rows[to];
    S.set(to);
    S.forEach([&](int s) { tpred.addAll(s, P); });
    P.forEach([&](int p) { tsucc.addAll(p, S); });
}

void JobInstance::remove(JobIter job) {
    for (JobIter it = job + 1; it != mVector.end(); ++it) {
        int i = static_cast<int>(it - mVector.begin());
        MCS_CHECK(mVector[i].id == i, "mVector[i].id == i");
        it->id = i - 1;
    }
    mVector.erase(job);
    MCS_CHECK(getAllArcs().size() == 0, "getAllArcs().size()==0 && \"Function remove does not support arcs yet!\"");
    for (int l = 0; l < CRIT_COUNT; ++l) {
        mSuccessors[l].pop_back();
        mPredecessors[l].pop_back();
        mTransitiveSuccessors[l].grow(mVector.size());
        mTransitivePredecessors[l].grow(mVector.size());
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
    FILE* file = fopen(filename, "rt");
    if (!file) return false;
    char linebuf[1024];
    bool reading_jobs = true;
    bool reading_arcs = false;
    while (fgets(linebuf, sizeof linebuf, file)) {
        std::string line(linebuf);
        if (reading_jobs) {
            MCS_CHECK(!reading_arcs, "!reading_arcs");
            Job job;
            if (job.initializeFromString(line)) {
                insert(job);
                continue;
            }
            reading_jobs = false;
            reading_arcs = true;
        }
        MCS_CHECK(!reading_jobs, "!reading_jobs");
        Arc arc;
        bool success = arc.initializeFromString(line);
        MCS_CHECK(success, "success && \"Job instance read error!\"");
        insert(arc);
    }
    fclose(file);
    return true;
}

void JobInstance::write(const char* filename) {
    FILE* file = fopen(filename, "wt");
    MCS_CHECK(file, "file");
    for (Job& j : mVector) fprintf(file, "%s\n", j.toString().c_str());
    for (Arc& a : getAllArcs()) fprintf(file, "%s\n", a.toString().c_str());
    // A full disk shows only when the buffers are written out: never let a
    // truncated file pass for a written one.
    bool written = !ferror(file);
    written = (fclose(file) == 0) && written;
    MCS_CHECK(written, "written && \"Instance file write error!\"");
}
