/*
 * Checks a table file against its job instance and gathers the broken rules as a list of
 * violations instead of stopping at the first. Loading comes first and ends early with a status of
 * its own when a file cannot be read or parsed. The loaded data then passes through one Verifier:
 * the header and platform, each table by itself, and finally the HI* table against the LO table.
 * Each table's job list is first turned into entries indexed by job id, and the interval rules
 * work on those entries. The comparison of the two tables runs only when both could be collected.
 */
#include "timetable/verify.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "io/file_identity.h"
#include "io/files.h"
#include "timetable/content_hash.h"
#include "timetable/table_json.h"

namespace Timetable {

namespace {

std::string J(int id) { return Job::nameFromId(id); }

// Takes long long so that 64-bit sums and container sizes print through the same helper as int
// times.
std::string num(long long v) { return std::to_string(v); }

// Intervals are half-open: [0, 4) and [4, 6) touch at 4 but do not overlap, and the comparisons
// below follow that.
std::string span(int start, int end) { return "[" + num(start) + ", " + num(end) + ")"; }

std::string onProcessor(const ProcessorInterval& iv) {
    return "processor " + num(iv.processor) + " " + span(iv.start, iv.end);
}

const char* critText(int criticality) { return criticality == CRIT_HI ? "HI" : "LO"; }

// One job's place in a table, once the table's list is sorted out.
struct Entry {
    // Points into the table set being verified and stays null for a job the table does not list.
    // The methods below dereference it unchecked, so callers test it first.
    const JobSlots* slots = nullptr;
    // Gives INT_MAX when the job never holds the engine, so that the minimum in start() then falls
    // to the processor intervals.
    int firstEngine() const {
        int t = std::numeric_limits<int>::max();
        for (const Interval& iv : slots->engine) t = std::min(t, iv.start);
        return t;
    }
    // The first interval on any resource.
    int start() const {
        int t = firstEngine();
        for (const ProcessorInterval& iv : slots->processors) t = std::min(t, iv.start);
        return t;
    }
    // Null when the job has no processor interval. Of several pieces the earliest counts, whatever
    // their order in the file.
    const ProcessorInterval* firstRun() const {
        const ProcessorInterval* first = nullptr;
        for (const ProcessorInterval& iv : slots->processors)
            if (!first || iv.start < first->start) first = &iv;
        return first;
    }
    // The end of the job's last processor interval; -1 when it never runs.
    int finish() const {
        // Valid ends are positive, so -1 cannot be mistaken for a time and callers can test
        // finish() < 0 for "never runs".
        int t = -1;
        for (const ProcessorInterval& iv : slots->processors) t = std::max(t, iv.end);
        return t;
    }
};

// Holds references only, so the instance, the table set and the output list must outlive it. Entry
// vectors passed to the public methods must come from collect(), which sizes them to mN; the loops
// index them by job id without a bounds check.
class Verifier {
public:
    Verifier(JobInstance& jobs, const TableSet& t, std::vector<Violation>& out)
        : mJobs(jobs), mT(t), mOut(out), mN(jobs.size()) {}

    // A differing hash does not end the comparison: the job fields are still compared, so the
    // report can also say what differs.
    void instance(const std::string& hash) {
        if (mT.instanceHash != hash)
            add("", "instance",
                "/instance/hash: the table was made from an instance with hash " + mT.instanceHash +
                    ", this instance file has hash " + hash);
        // The loop below reads mT.jobs[id] for every job of the instance, so a shorter list would
        // be read past its end. With unequal counts only the counts are reported.
        if (static_cast<int>(mT.jobs.size()) != mN) {
            add("", "instance",
                "/jobs: the table describes " + num(mT.jobs.size()) + " jobs, the instance has " + num(mN));
            return;
        }
        // Entries are matched by position, and each job adds at most one violation, for its first
        // differing field.
        for (int id = 0; id < mN; ++id) {
            const JobInfo& info = mT.jobs[id];
            Job* j = mJobs.at(id);
            std::string diff = describeDifference(info, *j);
            if (!diff.empty()) add("", "instance", "/jobs/" + num(id) + "/" + diff);
        }
    }

    // The target platform the caller pinned: engine time and processor count.
    void platform(const Platform& target) {
        // A value of zero or less means that the caller does not pin this property, and the check
        // is skipped.
        if (target.delta > 0 && target.delta != mT.delta)
            add("", "platform",
                "/delta: the table is made for engine time " + num(mT.delta) + ", the target has engine time " +
                    num(target.delta));
        if (target.processors > 0 && target.processors != mT.processors)
            add("", "platform",
                "/processors: the table is made for " + num(mT.processors) + " processor(s), the target has " +
                    num(target.processors));
    }

    // Sorts the table's list into entries by job id, reporting the entries
    // that cannot be used; false when the table was not generated.
    bool collect(TableKind k, std::vector<Entry>& entries) {
        const Table& table = mT.tables[k];
        // A partial table goes on to the checks although it was not generated; only one that is
        // neither has nothing to look at.
        if (!table.generated && !table.partial) {
            add(tableName(k), "generated", "the table was not generated; it holds no jobs");
            return false;
        }
        // One empty entry per job of the instance, so a job that the table leaves out keeps null
        // slots and the budget rule can report it.
        entries.assign(mN, Entry());
        for (const JobSlots& slots : table.jobs) {
            // Only the upper bound is tested, as the JSON reader admits no negative ids. A table
            // set built in another way has to keep that rule, because the id is used as an index
            // next.
            if (slots.id >= mN) {
                add(tableName(k), "job",
                    "id " + num(slots.id) + " is not a job of the instance (" + num(mN) + " jobs, ids 0 to " +
                        num(mN - 1) + ")");
                continue;
            }
            // The first listing wins. The second is reported and dropped, so its intervals take no
            // part in the later rules.
            if (entries[slots.id].slots) {
                add(tableName(k), "job", J(slots.id) + " is listed twice");
                continue;
            }
            entries[slots.id].slots = &slots;
            // The LO job keeps its entry after the report: the per-job rules skip it, but its
            // intervals still count in the overlap checks.
            if (k == HI_TABLE && mJobs.at(slots.id)->criticality != CRIT_HI)
                add(tableName(k), "job", J(slots.id) + " is a LO job; the HI* table holds HI jobs only");
        }
        return true;
    }

    // The rules that concern one table.
    // A partial table holds what was recorded up to its miss: a job may be
    // missing or hold the engine only, and the miss itself is the one interval
    // allowed past its deadline.
    void table(TableKind k, const std::vector<Entry>& entries) {
        const char* name = tableName(k);
        // The level picks both the budget a job must run for and the predecessor lists it must
        // respect.
        int level = k == LO_TABLE ? CRIT_LO : CRIT_HI;
        const Table& t = mT.tables[k];
        if (t.partial) recordedMiss(name, t.miss, entries);
        for (int id = 0; id < mN; ++id) {
            Job* j = mJobs.at(id);
            if (k == HI_TABLE && j->criticality != CRIT_HI) continue;
            // A job with no processor interval yet, or the miss cut at INT_MAX
            // (its termination lies past the int range), has not run its budget.
            bool unfinished = !entries[id].slots || entries[id].slots->processors.empty() ||
                              (t.miss.job == id && t.miss.end == INT_MAX);
            // Comes before the null test below because budget() is the rule that reports a job
            // missing from the table.
            if (!(t.partial && unfinished)) budget(name, level, *j, entries[id]);
            if (!entries[id].slots) continue;
            // A job of a partial table with no processor interval had not
            // terminated when the miss stopped the simulation: it may hold
            // the engine past its deadline (it would have missed later), but
            // not after the table stopped.
            bool running = t.partial && entries[id].slots->processors.empty();
            // Stands in for the deadline test, which the next call switches off for such a job.
            if (running) engineAfterStop(name, *j, entries[id], t.miss);
            // The last argument is the latest end tolerated past the deadline. INT_MAX tolerates
            // any end, the miss's end covers the missed job, and -1 tolerates nothing. With
            // deadline 6 and a miss ending at 8, an interval of that job ending at 8 passes and
            // one ending at 9 is reported.
            window(name, *j, entries[id], running ? INT_MAX : t.partial && t.miss.job == id ? t.miss.end : -1);
            runs(name, *j, entries[id]);
            // A job listed with no intervals at all has no start to compare with its predecessors.
            if (!entries[id].slots->engine.empty() || !entries[id].slots->processors.empty())
                precedence(name, level, id, entries);
        }
        // The overlap rules compare jobs with each other, so they run once per table, and they
        // also see the entries skipped in the loop above.
        engineOverlap(name, entries);
        processors(name, entries);
    }

    // The rules that relate the HI* table to the LO table.
    void hiAgainstLo(const std::vector<Entry>& lo, const std::vector<Entry>& hi) {
        const char* name = tableName(HI_TABLE);
        for (int id = 0; id < mN; ++id) {
            // The rules here need the job in both tables; a job missing from one of them is left
            // to the budget rule.
            if (!hi[id].slots || !lo[id].slots || mJobs.at(id)->criticality != CRIT_HI) continue;
            const ProcessorInterval* loRun = lo[id].firstRun();
            if (!loRun) continue;  // reported by the LO table's budget rule
            // Each HI* piece is compared with the processor of the first LO run, so a split run is
            // reported once for every piece that lies elsewhere.
            for (const ProcessorInterval& iv : hi[id].slots->processors)
                if (iv.processor != loRun->processor)
                    add(name, "hi-processor",
                        J(id) + " runs on " + onProcessor(iv) + " in the HI* table, on processor " +
                            num(loRun->processor) + " in the LO table");
            // Equality is allowed: if the LO run begins at 5, taking the engine at 5 in the HI*
            // table passes and taking it at 4 is reported.
            if (!hi[id].slots->engine.empty() && hi[id].firstEngine() < loRun->start)
                add(name, "hi-not-ahead",
                    J(id) + " takes the engine at " + num(hi[id].firstEngine()) +
                        " in the HI* table, before its execution in the LO table begins at " + num(loRun->start));
        }
        engineOrder(lo, hi);
    }

private:
    void add(const std::string& table, const char* rule, const std::string& text) {
        mOut.push_back(Violation{table, rule, text});
    }

    // The first field of the header's job entry that differs from the
    // instance, as "<field> (J<k>): the table gives ..., the instance ...";
    // empty when the entry matches. The order of an arc list does not matter.
    std::string describeDifference(const JobInfo& info, Job& j) {
        // The text starts with the JSON key so that instance() can put "/jobs/<id>/" in front and
        // get a path, as in "/jobs/0/deadline (J1): the table gives ...".
        auto field = [&](const char* key, const char* what, const std::string& table, const std::string& inst) {
            return std::string(key) + " (" + J(j.id) + "): the table gives " + what + " " + table + ", the instance " +
                   inst;
        };
        if (info.id != j.id) return field("id", "id", num(info.id), num(j.id));
        if (info.name != J(j.id)) return field("name", "name", "\"" + info.name + "\"", J(j.id));
        if (info.criticality != j.criticality)
            return field("criticality", "criticality", critText(info.criticality), critText(j.criticality));
        if (info.arrival != j.arrival) return field("arrival", "arrival", num(info.arrival), num(j.arrival));
        if (info.deadline != j.deadline) return field("deadline", "deadline", num(info.deadline), num(j.deadline));
        if (info.lo_budget != j.lo_wcet) return field("lo_budget", "LO budget", num(info.lo_budget), num(j.lo_wcet));
        if (info.hi_budget != j.hi_wcet) return field("hi_budget", "HI budget", num(info.hi_budget), num(j.hi_wcet));
        auto list = [](const std::vector<int>& ids) {
            std::string s;
            for (int id : ids) s += (s.empty() ? "" : " ") + J(id);
            return "{" + s + "}";
        };
        // Takes the list by value, so the table's own list keeps its order.
        auto sorted = [](std::vector<int> ids) {
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        // The instance's lists are ascending; the table's are compared as they
        // stand when they are, else sorted.
        auto same = [&](const std::vector<int>& given, const JobInstance::IdLists& arcs) {
            const int* b = arcs.begin(j.id);
            const int* e = arcs.end(j.id);
            // This form of std::equal also compares the lengths, so a list that is only the
            // beginning of the other does not match, and neither does {1, 1} against {1}.
            if (std::is_sorted(given.begin(), given.end())) return std::equal(given.begin(), given.end(), b, e);
            std::vector<int> s = sorted(given);
            return std::equal(s.begin(), s.end(), b, e);
        };
        auto ids = [&](const JobInstance::IdLists& arcs) { return std::vector<int>(arcs.begin(j.id), arcs.end(j.id)); };
        // The arcs in the file's header are held against the LO-level lists; the precedence rule
        // picks the lists by table instead.
        const JobInstance::IdLists& pred = mJobs.predecessorLists(CRIT_LO);
        const JobInstance::IdLists& succ = mJobs.successorLists(CRIT_LO);
        if (!same(info.predecessors, pred))
            return field("predecessors", "predecessors", list(sorted(info.predecessors)), list(ids(pred)));
        if (!same(info.successors, succ))
            return field("successors", "successors", list(sorted(info.successors)), list(ids(succ)));
        return std::string();
    }

    // Adds up all pieces, so [1, 3) and [6, 8) together meet a budget of 4. That the run is split
    // is for the one-run rule to report. Running longer than the budget is as much a violation as
    // running shorter.
    void budget(const char* name, int level, Job& j, const Entry& e) {
        int want = level == CRIT_LO ? j.lo_wcet : j.hi_wcet;
        std::string budgetText = std::string("its ") + critText(level) + " budget is " + num(want);
        if (!e.slots) {
            add(name, "budget", J(j.id) + " does not appear in the table; " + budgetText);
            return;
        }
        // Several long pieces can add up to more than an int holds, so the sum is kept in 64 bits.
        std::int64_t got = 0;
        std::string where;
        for (const ProcessorInterval& iv : e.slots->processors) {
            got += static_cast<std::int64_t>(iv.end) - iv.start;
            where += (where.empty() ? "" : ", ") + onProcessor(iv);
        }
        if (got != want)
            add(name, "budget",
                J(j.id) + " runs " + num(got) + " time units" + (where.empty() ? "" : " (" + where + ")") + "; " +
                    budgetText);
    }

    // The recorded miss names a job of the table that finishes at the given
    // time, after its deadline.
    void recordedMiss(const char* name, const Miss& m, const std::vector<Entry>& entries) {
        if (m.job == NO_JOB_ID) return;
        // The id is an index from here on, so an unknown job ends the check.
        if (m.job >= mN) {
            add(name, "miss", "the recorded miss names id " + num(m.job) + ", not a job of the instance");
            return;
        }
        int deadline = mJobs.at(m.job)->deadline;
        if (m.deadline != deadline)
            add(name, "miss",
                "the recorded miss gives " + J(m.job) + " deadline " + num(m.deadline) + ", the instance " +
                    num(deadline));
        // finish() is -1 for a job that is listed but never runs, which differs from any valid
        // end; the message then says "never" instead of printing -1.
        if (!entries[m.job].slots || entries[m.job].finish() != m.end)
            add(name, "miss",
                "the recorded miss has " + J(m.job) + " finish at " + num(m.end) + ", the table " +
                    (entries[m.job].slots && entries[m.job].finish() >= 0 ? "at " + num(entries[m.job].finish())
                                                                          : std::string("never")));
    }

    // `missEnd`: for the job of the recorded miss, when it finishes; its
    // intervals up to then may lie past its deadline.
    void window(const char* name, Job& j, const Entry& e, int missEnd) {
        // Start and end are tested separately, so one interval can give two violations. An end
        // equal to the deadline is in time, as the interval excludes its end.
        auto check = [&](const std::string& what, int start, int end) {
            if (start < j.arrival)
                add(name, "window", J(j.id) + " " + what + " at " + num(start) + ", before its arrival " + num(j.arrival));
            if (end > j.deadline && end > missEnd)
                add(name, "window", J(j.id) + " " + what + " until " + num(end) + ", after its deadline " + num(j.deadline));
        };
        for (const Interval& iv : e.slots->engine) check("holds the engine " + span(iv.start, iv.end), iv.start, iv.end);
        for (const ProcessorInterval& iv : e.slots->processors) check("runs on " + onProcessor(iv), iv.start, iv.end);
    }

    // A job still running when a partial table stopped at `m` took the
    // engine no later than the miss.
    void engineAfterStop(const char* name, Job& j, const Entry& e, const Miss& m) {
        // Without a recorded miss there is no stopping time to compare with.
        if (m.job == NO_JOB_ID) return;
        // Taking the engine exactly at the miss still counts as in time: with a miss ending at 8,
        // [8, 9) passes and [9, 10) is reported.
        for (const Interval& iv : e.slots->engine)
            if (iv.start > m.end)
                add(name, "window",
                    J(j.id) + " holds the engine " + span(iv.start, iv.end) + ", after the table stopped at " +
                        J(m.job) + "'s miss at " + num(m.end));
    }

    // one-run and engine-access.
    void runs(const char* name, Job& j, const Entry& e) {
        const std::vector<Interval>& engine = e.slots->engine;
        const std::vector<ProcessorInterval>& procs = e.slots->processors;
        // Having no piece at all is not reported here, because a partial table may hold such jobs
        // and the budget rule covers the others.
        if (procs.size() > 1) {
            std::string where;
            for (const ProcessorInterval& iv : procs) where += (where.empty() ? "" : ", ") + onProcessor(iv);
            add(name, "one-run", J(j.id) + " runs in " + num(procs.size()) + " pieces (" + where + ")");
        }
        // Anything but one engine interval ends the method, since the checks below read front()
        // and speak of a single access.
        if (engine.size() != 1) {
            std::string where;
            for (const Interval& iv : engine) where += (where.empty() ? "" : ", ") + span(iv.start, iv.end);
            add(name, "engine-access",
                J(j.id) + " holds the engine " + num(engine.size()) + " times" +
                    (where.empty() ? "" : " (" + where + ")") + "; it must hold it once before it runs");
            return;
        }
        const Interval& iv = engine.front();
        if (static_cast<std::int64_t>(iv.end) - iv.start != mT.delta)
            add(name, "engine-access",
                J(j.id) + " holds the engine " + span(iv.start, iv.end) + ", " + num(static_cast<std::int64_t>(iv.end) - iv.start) +
                    " time units instead of delta " + num(mT.delta));
        // The processor must follow the engine without a gap: after the engine [0, 1) the run has
        // to start at 1. With several pieces this is skipped, as one-run has already reported
        // them.
        if (procs.size() == 1 && procs.front().start != iv.end)
            add(name, "engine-access",
                J(j.id) + " leaves the engine at " + num(iv.end) + " but starts on processor " +
                    num(procs.front().processor) + " at " + num(procs.front().start));
    }

    void precedence(const char* name, int level, int id, const std::vector<Entry>& entries) {
        // The earliest start on any resource counts, so the engine access too has to wait: after a
        // predecessor that finishes at 5, the engine may be taken at 5 but not at 4.
        int start = entries[id].start();
        const JobInstance::IdLists& predecessors = mJobs.predecessorLists(level);
        for (const int* it = predecessors.begin(id); it != predecessors.end(id); ++it) {
            int p = *it;
            // Covers a predecessor that is not listed as well as one that holds only the engine.
            // This applies to partial tables too: a job that has begun needs its predecessors to
            // have run.
            if (!entries[p].slots || entries[p].finish() < 0) {
                add(name, "precedence",
                    J(id) + " starts at " + num(start) + " but its predecessor " + J(p) + " never runs in the table");
                continue;
            }
            int finish = entries[p].finish();
            if (start < finish)
                add(name, "precedence",
                    J(id) + " starts at " + num(start) + ", before its predecessor " + J(p) + " finishes at " +
                        num(finish));
        }
    }

    // Sorts the intervals by start and sweeps over them once, comparing each with the one that
    // reaches furthest so far. Given [0, 10), [2, 3) and [5, 6), the third is compared with the
    // first and found to overlap; its direct neighbour [2, 3) would not show that. Each interval
    // is reported at most once, not once for every pair.
    void engineOverlap(const char* name, const std::vector<Entry>& entries) {
        std::vector<std::tuple<int, int, int>> all;  // start, end, id
        for (int id = 0; id < mN; ++id)
            if (entries[id].slots)
                for (const Interval& iv : entries[id].slots->engine) all.emplace_back(iv.start, iv.end, id);
        std::sort(all.begin(), all.end());
        // Points into `all`, which must not grow or be sorted again during the sweep.
        const std::tuple<int, int, int>* holder = nullptr;  // the interval reaching furthest so far
        for (const auto& cur : all) {
            if (holder && std::get<0>(cur) < std::get<1>(*holder))
                add(name, "engine-overlap",
                    J(std::get<2>(*holder)) + " and " + J(std::get<2>(cur)) + " hold the engine together at " +
                        num(std::get<0>(cur)) + " (" + span(std::get<0>(*holder), std::get<1>(*holder)) + " and " +
                        span(std::get<0>(cur), std::get<1>(cur)) + ")");
            // Replaced only by an interval that ends strictly later; on equal ends the earlier one
            // stays the holder.
            if (!holder || std::get<1>(cur) > std::get<1>(*holder)) holder = &cur;
        }
    }

    // processor-range and processor-overlap.
    void processors(const char* name, const std::vector<Entry>& entries) {
        std::vector<std::tuple<int, int, int, int>> all;  // processor, start, end, id
        for (int id = 0; id < mN; ++id) {
            if (!entries[id].slots) continue;
            for (const ProcessorInterval& iv : entries[id].slots->processors) {
                // An interval on a processor out of range is reported but still joins the sweep
                // below, so two jobs sharing such a processor are reported for that as well.
                if (iv.processor >= mT.processors)
                    add(name, "processor-range",
                        J(id) + " runs on " + onProcessor(iv) + "; the table has " + num(mT.processors) +
                            " processors, 0 to " + num(mT.processors - 1));
                all.emplace_back(iv.processor, iv.start, iv.end, id);
            }
        }
        // The processor is the first sort key, so each processor's intervals lie together and one
        // sweep handles them all.
        std::sort(all.begin(), all.end());
        const std::tuple<int, int, int, int>* holder = nullptr;
        for (const auto& cur : all) {
            // A new processor starts without a holder; otherwise [0, 9) on processor 0 would seem
            // to overlap [2, 4) on processor 1.
            if (holder && std::get<0>(*holder) != std::get<0>(cur)) holder = nullptr;
            if (holder && std::get<1>(cur) < std::get<2>(*holder))
                add(name, "processor-overlap",
                    J(std::get<3>(*holder)) + " and " + J(std::get<3>(cur)) + " run on processor " +
                        num(std::get<0>(cur)) + " together at " + num(std::get<1>(cur)) + " (" +
                        span(std::get<1>(*holder), std::get<2>(*holder)) + " and " +
                        span(std::get<1>(cur), std::get<2>(cur)) + ")");
            if (!holder || std::get<2>(cur) > std::get<2>(*holder)) holder = &cur;
        }
    }

    // The HI jobs of a table in the order they take the engine.
    std::vector<std::pair<int, int>> engineSequence(const std::vector<Entry>& entries) {
        // LO jobs are left out because the order is compared with the HI* table, which is meant to
        // hold HI jobs only. Jobs that take the engine at the same time are ordered by id.
        std::vector<std::pair<int, int>> seq;  // first engine start, id
        for (int id = 0; id < mN; ++id)
            if (entries[id].slots && !entries[id].slots->engine.empty() && mJobs.at(id)->criticality == CRIT_HI)
                seq.emplace_back(entries[id].firstEngine(), id);
        std::sort(seq.begin(), seq.end());
        return seq;
    }

    void engineOrder(const std::vector<Entry>& lo, const std::vector<Entry>& hi) {
        std::vector<std::pair<int, int>> loSeq = engineSequence(lo);
        // A job's rank is its place in the LO table's engine order; -1 marks a job that does not
        // take the engine there.
        std::vector<int> rank(mN, -1);
        for (std::size_t r = 0; r < loSeq.size(); ++r) rank[loSeq[r].second] = static_cast<int>(r);
        std::vector<std::pair<int, int>> hiSeq;
        // Jobs without a rank are dropped, which keeps the lookups loSeq[rank[...]] below in
        // range.
        for (const auto& s : engineSequence(hi))
            if (rank[s.second] >= 0) hiSeq.push_back(s);
        // Comparing neighbours is enough to detect any disorder, since ranks that rise at every
        // step rise throughout. It does not list every swapped pair: the ranks 2, 0, 1 give one
        // violation, for 2 before 0.
        for (std::size_t i = 1; i < hiSeq.size(); ++i) {
            int a = hiSeq[i - 1].second, b = hiSeq[i].second;
            if (rank[a] > rank[b])
                add(tableName(HI_TABLE), "hi-engine-order",
                    J(a) + " takes the engine at " + num(hiSeq[i - 1].first) + ", before " + J(b) + " at " +
                        num(hiSeq[i].first) + ", but " + J(b) + " comes first in the LO table's engine order (at " +
                        num(loSeq[rank[b]].first) + ", " + J(a) + " at " + num(loSeq[rank[a]].first) + ")");
        }
    }

    JobInstance& mJobs;
    const TableSet& mT;
    std::vector<Violation>& mOut;
    // The instance's job count, not the table's: the size of the entry vectors and the bound for
    // job ids.
    int mN;
};

}  // namespace

// Handles the instance before the table, and the first failure decides the status, so with two bad
// files only the instance is reported.
VerifyResult verifyFiles(const std::string& instancePath, const std::string& tablePath, const Platform& target) {
    VerifyResult r;
    JobInstance jobs;
    std::string hash;
    if (!FileIdentity::isRegularFile(instancePath, r.error)) {
        r.status = VerifyStatus::UNREADABLE_INSTANCE;
        return r;
    }
    // errno is turned into text straight away, before another library call can change it.
    if (!hashFile(instancePath, hash) || !jobs.read(instancePath.c_str())) {
        r.status = VerifyStatus::UNREADABLE_INSTANCE;
        r.error = strerror(errno);
        return r;
    }
    std::string text;
    if (!FileIdentity::isRegularFile(tablePath, r.error)) {
        r.status = VerifyStatus::UNREADABLE_TABLE;
        return r;
    }
    try {
        // The reader throws, and the error code travels in the exception, so errno is not
        // consulted here.
        text = IO::readFile(tablePath);
    } catch (const IO::Error& e) {
        r.status = VerifyStatus::UNREADABLE_TABLE;
        r.error = strerror(e.code());
        return r;
    }
    TableSet tables;
    // A file that was read but is not a valid table gets a status of its own, and the message
    // carries the position or path of the offending field.
    try {
        tables = fromJson(text);
    } catch (const FormatError& e) {
        r.status = VerifyStatus::MALFORMED_TABLE;
        r.error = e.what();
        return r;
    }
    // Means that the checks ran, not that the tables passed; the outcome is in the violations.
    r.status = VerifyStatus::CHECKED;
    r.violations = verifyTables(jobs, hash, tables, target);
    // The table set is local to this function, so what the caller needs for its report is copied
    // into the result.
    r.failure = tables.failure;
    for (int k = 0; k < TABLE_COUNT; ++k) r.partial[k] = tables.tables[k].partial;
    r.delta = tables.delta;
    r.processors = tables.processors;
    // Counts the entries as listed in the file, including repeated and unknown jobs that the
    // checks set aside.
    for (int k = 0; k < TABLE_COUNT; ++k) r.jobCount[k] = static_cast<int>(tables.tables[k].jobs.size());
    return r;
}

// Header and platform violations have no table name, so their text starts with the rule, as in
// "instance: ..."; the others put the table first.
std::string formatViolation(const Violation& v) {
    return (v.table.empty() ? "" : v.table + " ") + v.rule + ": " + v.text;
}

// Works on data that is already loaded, and the caller supplies the instance's hash. Violations
// come out in the order of the calls below, and a header or platform mismatch does not keep the
// tables from being checked.
std::vector<Violation> verifyTables(JobInstance& jobs, const std::string& instanceHash, const TableSet& tables,
                                    const Platform& target) {
    std::vector<Violation> out;
    Verifier v(jobs, tables, out);
    v.instance(instanceHash);
    v.platform(target);
    // The entries point into `tables`, which therefore has to stay unchanged until the last check
    // is done.
    std::vector<Entry> lo, hi;
    bool haveLo = v.collect(LO_TABLE, lo);
    if (haveLo) v.table(LO_TABLE, lo);
    bool haveHi = v.collect(HI_TABLE, hi);
    if (haveHi) v.table(HI_TABLE, hi);
    if (haveLo && haveHi) v.hiAgainstLo(lo, hi);
    return out;
}

}  // namespace Timetable
