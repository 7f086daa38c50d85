// The task-graph model: jobs, precedence arcs and the job instance with its
// per-criticality dependency sets, read from and written to instance files.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util.h"

enum JOB_CRITICALITY { CRIT_LO = 1, CRIT_HI = 2, CRIT_COUNT = 2 };
enum JOB_MISC { NO_JOB_ID = -1, NO_TIME = -2147483647 - 1, NO_CRIT = -1 };

// One node of the task graph. Plain record; the id is its position in the
// instance and is assigned on insertion.
struct Job {
    int id;
    int arrival;
    int deadline;
    int criticality;
    int lo_wcet;
    int hi_wcet;

    Job();
    Job(int a, int d, int x, int loWCET, int hiWCET);

    void print();                  // "J1 : id=0 (0, 10, 1, (2, 2))"
    void sanity_check();           // validity rules, in order; stops at the first broken one
    int getWCET(int criticality);  // budget of a level
    void setWCET(int criticality, int value);
    static std::string critStr(int criticality);  // "LO", "HI", else "BUG"
    std::string critStr();
    std::string toString();  // the instance-file line: "a d x lo hi"
    bool initializeFromString(const std::string& str);
    static std::string nameFromId(int id);          // id 0 -> "J1"
    static int idFromName(const std::string& name);  // "J1" -> 0; stops on a non-name
    std::string name();
    int getDeadline(bool hi);  // the deadline; equal at both levels
    void setDeadline(bool hi, int value);
};

// Precedence: from_id must finish before to_id may start.
struct Arc {
    int from_id;
    int to_id;

    Arc();
    Arc(int a, int b);
    std::string toString();  // "( J1 J3 )"
    bool initializeFromString(const std::string& str);
};

typedef std::vector<Job>::iterator JobIter;
typedef Util::Set<int>::const_iterator IdIter;

// Dense bit row over job ids. The transitive closures are kept as such rows,
// so keeping them exact on every arc insertion costs word operations.
class IdBitRow {
public:
    bool test(int i) const {
        std::size_t w = static_cast<std::size_t>(i) >> 6;
        return w < mWords.size() && ((mWords[w] >> (i & 63)) & 1u);
    }
    void set(int i);
    // The nonzero words of a row as (word index, bits): or-ing a sparse row
    // into many rows then costs its nonzero words, not its length.
    typedef std::vector<std::pair<std::size_t, std::uint64_t>> Words;
    Words nonzeroWords() const;
    // this |= other; calls added(i) for every bit that was not set before.
    template <class F>
    void orWith(const Words& other, F added);
    // this |= other, word by word.
    void orRow(const IdBitRow& other);
    bool none() const;
    template <class F>
    void forEach(F f) const {
        for (std::size_t w = 0; w < mWords.size(); ++w) {
            std::uint64_t bits = mWords[w];
            while (bits) {
                int b = __builtin_ctzll(bits);
                f(static_cast<int>(w * 64 + b));
                bits &= bits - 1;
            }
        }
    }

private:
    std::vector<std::uint64_t> mWords;
};

class JobInstance {
public:
    JobInstance();
    JobInstance(const JobInstance& other);
    JobInstance& operator=(const JobInstance& other);
    ~JobInstance();

    // Size and access
    int size();
    int numJobs();
    size_t numJobs(int criticality);
    Job* job_at(int id);
    Job* at(int id);
    JobIter begin();
    JobIter end();
    std::vector<Job> copyJobArray();
    Util::Set<int> getAllJobIds();
    Util::Set<int> getJobIds(int criticality);

    // Dependencies per level; references to ordered sets kept by the
    // instance, for reading. The arcs are stored as flat sorted lists; the
    // ordered sets of a level are made in one pass on the first request,
    // O(n + arcs) (several threads may ask at once), then O(1) and kept in
    // step with every arc inserted. Code that only walks the arcs uses
    // successorLists / predecessorLists instead.
    Util::Set<int>& getSuccessors(int id, int crit);
    Util::Set<int>& getPredecessors(int id, int crit);
    // The closures of a level are built in bulk on the first request (one pass
    // in topological order, 64 ids per word operation: O(arcs x n / 64)) and
    // from then on kept exact by every arc insertion. An ordered set is made
    // on its first request, O(its size).
    Util::Set<int>& getTransitiveSuccessors(int id, int crit);
    Util::Set<int>& getTransitivePredecessors(int id, int crit);
    // The direct arcs of a level as flat lists, for walks in hot loops: the
    // members of job i are ids[first[i]] .. ids[first[i + 1] - 1], ascending.
    struct IdLists {
        std::vector<int> first;
        std::vector<int> ids;
        const int* begin(int i) const { return ids.data() + first[i]; }
        const int* end(int i) const { return ids.data() + first[i + 1]; }
        int count(int i) const { return first[i + 1] - first[i]; }
    };
    // Made on the first request after a change of the arcs or jobs, O(n +
    // arcs), then O(1); several threads may ask at once. The reference holds
    // until the instance changes.
    const IdLists& successorLists(int crit);
    const IdLists& predecessorLists(int crit);
    std::vector<Arc> getAllArcs();  // sorted by source, then target
    size_t numArcs();

    // Changing the instance
    void insert(Job job);
    // The cycle check keeps a topological order of the LO arcs (dynamic
    // topological sort): O(log) for an arc that agrees with the order, else
    // O(the jobs between its two ends in the order, and their arcs); the
    // direct lists take the arc in O(the degree of its ends). Closures
    // already built are kept exact: O(ancestors x nonzero words of the
    // descendants' row + descendants x nonzero words of the ancestors' row)
    // per level.
    void insert(Arc arc);
    // The arcs in their order, as if each went through insert(Arc): the same
    // instance, and the same failed check at the same arc. O(jobs + arcs) when
    // no closure has been built yet (a list that receives ids out of order
    // is sorted once, O(its length x log)); a failing batch costs a search over its
    // prefixes, O((jobs + arcs) log arcs). With a closure built, insert(Arc)
    // one by one.
    void insertArcs(const std::vector<Arc>& arcs);
    void remove(JobIter job);
    void append(JobInstance* other);

    // Output
    void print_jobs();
    void dumpDependencies();

    // Instance file
    // Replaces the content with the file's instance; false (instance empty,
    // errno telling why) when the file cannot be opened or read.
    bool read(const char* filename);
    void write(const char* filename);

    // Instance archive: named instances, each behind a marker line. write_jobstar
    // appends one entry at the file's current position; read_jobstar returns, call
    // after call, the next entry whose name ends with a match of the POSIX basic
    // regular expression (null once at the end of the file, then it starts over).
    // The scan position and the compiled expression are kept for the process.
    void write_jobstar(std::string jobsname, FILE* jobstarfile);
    static JobInstance* read_jobstar(const std::string& jobsnameexpr, FILE* jobstarfile, std::string& jobsname,
                                     bool rewind);

    // Window propagation without budgets along the transitive dependencies of a
    // level: arrivals rise to the latest arrival of any predecessor, deadlines fall
    // to the earliest deadline of any successor. True when a window changed.
    bool propagate_arrivals(int crit);   // O(n^2/64 + closure size)
    bool propagate_deadlines(int crit);  // O(n^2/64 + closure size)

    // Load measures: the largest demand density over the windows spanned by an
    // arrival and a later deadline of the jobs in `jobids` (null: all jobs), on
    // `np` processors; the largest double when the jobs do not all fit into their
    // windows propagated with budgets. The instance is not changed.
    // O(copy + propagation + n log n + A x (n + D)), A and D the distinct arrivals
    // and deadlines.
    double getLoad(int load_criticality, bool mixed);
    double getStress(int load_criticality, bool mixed, int np, std::set<int>* jobids);

private:
    // The ordered sets of one level and direction, made on the first request.
    // A copy of the graph makes its own on demand.
    struct OrderedViews {
        std::vector<Util::Set<int>> sets;
        std::atomic<bool> made{false};
        std::mutex making;
        OrderedViews() = default;
        OrderedViews(const OrderedViews&) {}
        OrderedViews& operator=(const OrderedViews&) = delete;
    };

    // The flat lists of successorLists / predecessorLists, [0] successors,
    // [1] predecessors, with a flag that tells whether any is made, so that
    // changes drop them without touching the shared pointers.
    struct ListSlots {
        std::shared_ptr<const IdLists> slot[2][CRIT_COUNT];
        std::atomic<bool> any{false};
        ListSlots() = default;
        ListSlots(const ListSlots& other);
        ListSlots& operator=(const ListSlots&) = delete;
    };

    // A level's transitive relation in one direction: bit rows (empty until
    // the level is closed) plus the ordered sets handed out to callers, built
    // on first request. A copy takes the rows; its sets are made anew.
    struct Closure {
        std::vector<IdBitRow> rows;
        mutable std::vector<Util::Set<int>> sets;
        mutable std::vector<char> built;
        Closure() = default;
        Closure(const Closure& other);
        Closure& operator=(const Closure& other) = delete;
        void grow(std::size_t n);
        Util::Set<int>& set(int id);
        void addAll(int id, const IdBitRow::Words& bits);
        void add(int id, int member);
    };

    // The arcs of the instance with all that is derived from them. Copies of
    // an instance share it until one of them changes its jobs or arcs, so a
    // copy made to change windows costs the job vector only.
    struct Graph {
        // Direct arcs per level: entry [l][i] the successors (predecessors)
        // of job i at level l + 1, ascending, no duplicates.
        std::vector<std::vector<int>> successors[CRIT_COUNT];
        std::vector<std::vector<int>> predecessors[CRIT_COUNT];
        OrderedViews views[2][CRIT_COUNT];  // [0] successors, [1] predecessors
        Closure transitiveSuccessors[CRIT_COUNT];
        Closure transitivePredecessors[CRIT_COUNT];
        bool closed[CRIT_COUNT] = {false, false};  // closures of the level built and kept exact
        // Position of each job in a topological order of the LO arcs, and the
        // marks of the searches that keep it.
        std::vector<int> order;
        std::vector<unsigned> mark;
        unsigned markRound = 0;
        ListSlots lists;
    };

    std::vector<Job> mVector;
    std::shared_ptr<Graph> mGraph;

    void unshare();  // before changing the graph
    void dropLists();  // after changing it
    const IdLists& lists(int direction, int crit);
    Util::Set<int>& orderedView(int direction, int id, int crit);
    void addDirectArc(int from, int to, int l);
    void addDirectArcs(const std::vector<Arc>& arcs, std::size_t count);
    void closeLevel(int l);
    bool orderForArc(int from, int to);
    void insertArcAtLevel(int from, int to, int lvl);
    Job* checkedAt(int id, const Check::Site& site);
    void readBody(FILE* file, bool archiveEntry, const Check::Site& site);
    bool propagate_max_arrivalA2B(Job* pred, Job* succ);
    bool propagate_min_deadlineA2B(Job* succ, Job* pred);
};

// ---------------------------------------------------------------- propagation

// Debug output of propagation and loads: on when MCS_DEBUG_PROP is in the
// environment (any value, also empty; looked up once) or after enforcePropDebug().
bool propDebug();
void enforcePropDebug();

// Budget of a level: lo_wcet for CRIT_LO, hi_wcet otherwise (unchecked).
int getJobWCET(Job* job, int criticality);
// CRIT_LO sets both budgets, any other level only hi_wcet.
void setJobWCET(Job* job, int criticality, int value);

// Budget-aware propagation along the arcs of level `crit` with that level's
// budgets, in place. ASAP raises each arrival to the longest path from the
// sources, ALAP lowers each deadline to the latest end that leaves every chain of
// successors its budgets; neither checks that the windows still hold the budgets.
// The compute* steps finish all unvisited predecessors (successors) of one job
// first and then set its window. All O(n + arcs). Return true.
bool propagateASAP(JobInstance* instance, int crit);
bool computeASAP(JobInstance* destInst, int jobid, int criticality, bool* visited);
bool propagateALAP(JobInstance* instance, int crit);
bool computeALAP(JobInstance* destInst, int jobid, int criticality, bool* visited);
bool propagateAlapAndAsap(JobInstance* instance, int crit);  // ALAP, then ASAP

// Earliest start of one job along every path (LO budgets), printing each step;
// the instance is not changed. Exponential in the number of paths.
int simple_computeASAP(JobInstance* jobInst, int jobid, int crit);
