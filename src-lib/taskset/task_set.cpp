/*
 * Validates a task set, measures its hyperperiod and unrolls it into one job graph with a table
 * that leads back to the tasks. unroll() runs the steps in the order they depend on: check()
 * first, because size() divides by the periods, then size(), then the limits, and only then the
 * building. Sizes are 128-bit and capped, so sets far too large to unroll can still be measured
 * and reported. mapCsv() prints the table, whose rows run parallel to the unrolled jobs.
 */
#include "taskset/task_set.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "io/csv.h"

namespace TaskSet {

namespace {

// The cap lies well below the 128-bit limit, so the sum of two capped values (at most 2^101)
// cannot wrap before it is cut back.
constexpr unsigned __int128 SATURATED = static_cast<unsigned __int128>(1) << 100;

[[noreturn]] void fail(const Set& set, const Task& t, const std::string& reason) {
    std::string place = t.where.empty() ? set.file : t.where;
    throw Error(place + ": task '" + t.name + "': " + reason);
}

// The division tests the product before it is formed, so nothing wraps; zero is handled first
// because b is the divisor.
unsigned __int128 saturatedMul(unsigned __int128 a, unsigned __int128 b) {
    if (a == 0 || b == 0) return 0;
    if (a >= SATURATED || b >= SATURATED || a > SATURATED / b) return SATURATED;
    return a * b;
}

// Digits are taken from the low end and put in front: 305 yields 5, 0, 3. Zero needs its own case,
// as the loop would leave the text empty.
std::string text(unsigned __int128 n) {
    if (n == 0) return "0";
    std::string s;
    for (; n; n /= 10) s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    return s;
}

bool badNameCharacter(char c) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and be
    // taken for control characters.
    return c == ',' || c == '#' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

}  // namespace

std::string grouped(unsigned __int128 n) {
    std::string digits = text(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: 1234567 gets one before index 1
        // (6 left) and index 4 (3 left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n >= SATURATED ? "more than " + out : out;
}

// Stops at the first broken rule. Later tests build on earlier ones, and size(), unroll() and the
// figures index and divide on the strength of them. Cycles are not looked for here.
void check(const Set& set) {
    if (set.tasks.empty()) throw Error(set.file + ": no task");
    std::vector<std::string> names;
    for (const Task& t : set.tasks) {
        if (t.name.empty()) fail(set, t, "the name is empty");
        if (std::any_of(t.name.begin(), t.name.end(), badNameCharacter))
            fail(set, t, "the name may not hold ',', '#', '\"' or control characters");
        names.push_back(t.name);
        if (t.period <= 0 || t.period > INT_MAX)
            fail(set, t, "period " + std::to_string(t.period) + " is not in 1 .. 2147483647");
        if (t.offset < 0) fail(set, t, "offset " + std::to_string(t.offset) + " is negative");
        if (t.deadline <= 0) fail(set, t, "deadline " + std::to_string(t.deadline) + " is not positive");
        // With period 10 and offset 3, a deadline of 7 is accepted and 8 is refused.
        if (t.deadline > t.period - t.offset)
            fail(set, t,
                 "deadline " + std::to_string(t.deadline) + " is beyond period - offset = " + std::to_string(t.period) +
                     " - " + std::to_string(t.offset) + " = " + std::to_string(t.period - t.offset) +
                     " (a copy must end before the next one is released)");
        if (t.graph.jobs.empty()) fail(set, t, "no job");
        // Has to precede the tests below, which look up node names by job index for their
        // messages.
        if (t.nodes.size() != t.graph.jobs.size()) fail(set, t, "the node names do not match the jobs");
        std::string rule;
        int bad = Graph::firstInvalidJob(t.graph, rule);
        if (bad >= 0) fail(set, t, "node '" + t.nodes[static_cast<std::size_t>(bad)] + "': " + rule);
        for (std::size_t i = 0; i < t.graph.jobs.size(); ++i) {
            const Job& j = t.graph.jobs[i];
            // The copy's deadline bounds each job's, which also keeps the shifted deadlines of
            // unroll() inside the hyperperiod.
            if (j.deadline > t.deadline)
                fail(set, t,
                     "node '" + t.nodes[i] + "': its window [" + std::to_string(j.arrival) + ", " +
                         std::to_string(j.deadline) + "] does not fit the task's deadline " +
                         std::to_string(t.deadline));
        }
        for (const Arc& a : t.graph.arcs)
            if (a.from_id < 0 || a.to_id < 0 || static_cast<std::size_t>(a.from_id) >= t.graph.jobs.size() ||
                static_cast<std::size_t>(a.to_id) >= t.graph.jobs.size())
                fail(set, t, "an arc names a job that does not exist");
    }
    // Sorting the copied names puts equal ones side by side and leaves the set's own order alone.
    std::sort(names.begin(), names.end());
    auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end()) throw Error(set.file + ": task '" + *twice + "' is named twice");
}

// Needs positive periods. The hyperperiod is their least common multiple, built up task by task.
Size size(const Set& set) {
    Size s;
    s.hyperperiod = 1;
    for (const Task& t : set.tasks) {
        auto p = static_cast<unsigned __int128>(t.period);
        unsigned __int128 a = s.hyperperiod, b = p;
        // Euclid's algorithm leaves the greatest common divisor in a. For 4 and 6 that is 2, and 4
        // / 2 x 6 = 12; dividing before multiplying keeps the product small. A capped value stays
        // capped, since a divides p.
        while (b) {
            unsigned __int128 r = a % b;
            a = b;
            b = r;
        }
        s.hyperperiod = saturatedMul(s.hyperperiod / a, p);
    }
    // A second pass is needed because the number of copies depends on the final hyperperiod.
    for (const Task& t : set.tasks) {
        unsigned __int128 copies =
            s.hyperperiod >= SATURATED ? SATURATED : s.hyperperiod / static_cast<unsigned __int128>(t.period);
        s.jobs = std::min(SATURATED, s.jobs + saturatedMul(copies, t.graph.jobs.size()));
    }
    return s;
}

Unrolled unroll(const Set& set, std::uint64_t maxJobs) {
    check(set);
    Size s = size(set);
    // Both limits are tested before anything is allocated, so an oversized set costs no memory.
    if (s.jobs > maxJobs)
        throw Error(set.file + ": the hyperperiod " + grouped(s.hyperperiod) + " would hold " + grouped(s.jobs) +
                    " jobs, more than the " + grouped(maxJobs) + " an unrolled instance may hold");
    // Each copy ends within the hyperperiod, so this bound is also what lets the releases and
    // deadlines below fit an int.
    if (s.hyperperiod > INT_MAX)
        throw Error(set.file + ": the hyperperiod " + grouped(s.hyperperiod) +
                    " is beyond the instance time range (2,147,483,647)");
    Unrolled u;
    u.hyperperiod = static_cast<long long>(s.hyperperiod);

    // The copies in release order (then task order), each a (release, task, copy).
    struct Copy {
        long long release;
        int task;
        int copy;
    };
    std::vector<Copy> copies;
    std::size_t count = 0;
    for (const Task& t : set.tasks) count += static_cast<std::size_t>(u.hyperperiod / t.period);
    copies.reserve(count);
    for (std::size_t k = 0; k < set.tasks.size(); ++k) {
        const Task& t = set.tasks[k];
        for (long long c = 0; c < u.hyperperiod / t.period; ++c)
            copies.push_back({c * t.period + t.offset, static_cast<int>(k), static_cast<int>(c)});
    }
    // Stability keeps task order among equal releases: with periods 4 and 6 and no offsets, A and
    // B are released as A0, B0, A4, B6, A8.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const Copy& a, const Copy& b) { return a.release < b.release; });

    auto jobs = static_cast<std::size_t>(s.jobs);
    u.instance.jobs.reserve(jobs);
    u.map.reserve(jobs);
    std::size_t arcs = 0;
    for (const Copy& c : copies) arcs += set.tasks[static_cast<std::size_t>(c.task)].graph.arcs.size();
    u.instance.arcs.reserve(arcs);
    for (const Copy& c : copies) {
        const Task& t = set.tasks[static_cast<std::size_t>(c.task)];
        // Job ids are positions in the instance, so a copy's ids are its local ones plus this
        // base. If five jobs precede the copy, its arc 0 -> 1 becomes 5 -> 6.
        int first = static_cast<int>(u.instance.jobs.size());
        int release = static_cast<int>(c.release);
        int deadline = static_cast<int>(c.release + t.deadline);
        for (std::size_t n = 0; n < t.graph.jobs.size(); ++n) {
            Job j = t.graph.jobs[n];
            j.id = first + static_cast<int>(n);
            j.arrival += release;
            j.deadline += release;
            u.instance.jobs.push_back(j);
            // Pushed together with the job, so row i describes job i. The deadline stored is that
            // of the whole copy, not the job's own.
            u.map.push_back({c.task, c.copy, static_cast<int>(n), release, deadline});
        }
        for (const Arc& a : t.graph.arcs) u.instance.arcs.emplace_back(first + a.from_id, first + a.to_id);
    }
    // The instance file's order: by source, then target.
    std::sort(u.instance.arcs.begin(), u.instance.arcs.end(), [](const Arc& a, const Arc& b) {
        return a.from_id != b.from_id ? a.from_id < b.from_id : a.to_id < b.to_id;
    });
    return u;
}

std::string mapCsv(const Set& set, const Unrolled& u) {
    // Node names are converted once per task, as each copy repeats them.
    std::vector<std::vector<std::string>> plainNodes(set.tasks.size());
    for (std::size_t k = 0; k < set.tasks.size(); ++k)
        for (const std::string& n : set.tasks[k].nodes) plainNodes[k].push_back(IO::plainField(n));
    std::string out = "job,task,copy,node,release,deadline\n";
    out.reserve(out.size() + u.map.size() * 40);
    for (std::size_t i = 0; i < u.map.size(); ++i) {
        const MapRow& r = u.map[i];
        auto task = static_cast<std::size_t>(r.task);
        // Jobs are numbered from 1 in the table: id 0 is J1.
        out += 'J';
        out += std::to_string(i + 1);
        out += ',';
        // The task name goes in unquoted, which works because check() refuses commas, quotes and
        // control characters in it.
        out += set.tasks[task].name;
        out += ',';
        out += std::to_string(r.copy);
        out += ',';
        out += plainNodes[task][static_cast<std::size_t>(r.node)];
        out += ',';
        out += std::to_string(r.release);
        out += ',';
        out += std::to_string(r.deadline);
        out += '\n';
    }
    return out;
}

}  // namespace TaskSet
