/*
 * Converts a TableSet to JSON text and back. Writing runs through writeDocument and an
 * IndentedJson: toJson collects the text, writeJson hands it on in pieces, and toJsonDocument
 * builds the same content as a library object. Reading starts in fromJson, which first lets
 * DirectReader fill a TableSet from parser events; if that gives up, the text is parsed again into
 * a document that fromDocument checks field by field, throwing FormatError with a path. A change
 * to the layout, a range or a rule therefore belongs in both writers and both readers.
 */
#include "timetable/table_json.h"
#include "timetable/json_document.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <set>

namespace Timetable {

namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

// Any value other than CRIT_HI is written as LO.
const char* critName(int criticality) { return criticality == CRIT_HI ? "HI" : "LO"; }

// A miss without a job becomes null, which both readers turn back into a default Miss. The name is
// derived from the id for people to read; the readers check that it is a string and then drop it.
ordered_json missToJson(const Miss& m) {
    if (m.job == NO_JOB_ID) return nullptr;
    return {{"job", m.job}, {"name", Job::nameFromId(m.job)}, {"deadline", m.deadline}, {"end", m.end}};
}

// Used for the tables and for the timeline of a failure, so both have the same "jobs" list.
ordered_json slotsToJson(const Table& table) {
    ordered_json jobs = ordered_json::array();
    for (const JobSlots& slots : table.jobs) {
        ordered_json engine = ordered_json::array();
        for (const Interval& iv : slots.engine) engine.push_back({{"start", iv.start}, {"end", iv.end}});
        ordered_json processors = ordered_json::array();
        for (const ProcessorInterval& iv : slots.processors)
            processors.push_back({{"processor", iv.processor}, {"start", iv.start}, {"end", iv.end}});
        jobs.push_back({{"id", slots.id}, {"engine", std::move(engine)}, {"processors", std::move(processors)}});
    }
    return jobs;
}

ordered_json tableToJson(const Table& table) {
    ordered_json jobs = slotsToJson(table);
    ordered_json out = {{"generated", table.generated}};
    // The two fields are left out unless the table is partial, which is why the readers treat them
    // as optional.
    if (table.partial) {
        out["partial"] = true;
        out["miss"] = missToJson(table.miss);
    }
    out["jobs"] = std::move(jobs);
    return out;
}

// A node of the parsed file with its JSON path, for messages.
struct Node {
    // A reference into the parsed document, so a Node must not outlive it.
    const json& value;
    std::string path;

    // Does not return, so the code after a failed check may rely on what was checked. The root has
    // an empty path, shown as "/".
    [[noreturn]] void fail(const std::string& what) const {
        throw FormatError((path.empty() ? std::string("/") : path) + ": " + what);
    }

    static const char* typeName(const json& v) {
        // The integer test must come first, because is_number() is also true for integers. The
        // library's own type name is "number" for both kinds and would not tell 3 from 3.5.
        if (v.is_number_integer()) return "an integer";
        if (v.is_number()) return "a fractional number";
        return v.type_name();
    }

    // The name is added to the path unescaped, which is right for the layout's field names because
    // they hold neither "~" nor "/". Start times thus get paths such as
    // /tables/LO/jobs/0/engine/1/start.
    Node field(const char* name) const {
        if (!value.is_object()) fail(std::string("must be an object, found ") + typeName(value));
        auto it = value.find(name);
        if (it == value.end()) fail(std::string("missing field \"") + name + "\"");
        return Node{*it, path + "/" + name};
    }

    // Does not check the type or the index. Callers go through array() first and stay below its
    // size.
    Node item(std::size_t i) const { return Node{value[i], path + "/" + std::to_string(i)}; }

    const json& array() const {
        if (!value.is_array()) fail(std::string("must be an array, found ") + typeName(value));
        return value;
    }

    std::string string() const {
        if (!value.is_string()) fail(std::string("must be a string, found ") + typeName(value));
        return value.get<std::string>();
    }

    bool boolean() const {
        if (!value.is_boolean()) fail(std::string("must be true or false, found ") + typeName(value));
        return value.get<bool>();
    }

    // An integer in [min, INT_MAX].
    int integer(int min) const {
        if (!value.is_number_integer()) fail(std::string("must be an integer, found ") + typeName(value));
        // The library keeps a non-negative integer as unsigned, so it is compared as unsigned:
        // 18446744073709551615 read as signed would be -1 and be reported as too small instead of
        // too large.
        bool tooLarge = value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                                                   : value.get<std::int64_t>() > INT_MAX;
        if (tooLarge) fail("must be at most " + std::to_string(INT_MAX) + ", found " + value.dump());
        // Past the upper check the value fits a signed 64-bit integer, so this conversion is exact
        // and a negative number keeps its sign.
        if (value.get<std::int64_t>() < min)
            fail("must be at least " + std::to_string(min) + ", found " + value.dump());
        return value.get<int>();
    }
};

// An interval of length zero is refused too: start 4 with end 4 fails, start 4 with end 5 passes.
// `n` is the interval's own node, so the message points at the interval and not at one of its
// fields.
void checkInterval(const Node& n, int start, int end) {
    if (end <= start)
        n.fail("the interval must end after it starts, found start " + std::to_string(start) + " and end " +
               std::to_string(end));
}

// A field that holds null counts as present. "partial": null is therefore not taken as absent, but
// fails the type check that follows.
bool has(const Node& n, const char* name) { return n.value.is_object() && n.value.contains(name); }

// An optional miss: null or { "job", "name", "deadline", "end" }.
Miss missFromJson(const Node& n) {
    Miss m;
    if (n.value.is_null()) return m;
    m.job = n.field("job").integer(0);
    // Read only to check that it is there and is a string; the value is not kept.
    n.field("name").string();
    m.deadline = n.field("deadline").integer(0);
    m.end = n.field("end").integer(0);
    if (m.end <= m.deadline && m.end != INT_MAX)  // INT_MAX: a termination past the int range
        n.fail("a miss ends after the deadline, found deadline " + std::to_string(m.deadline) + " and end " +
               std::to_string(m.end));
    return m;
}

// The "jobs" list of a table into `table`.
void slotsFromJson(const Node& jobs, Table& table) {
    const json& arr = jobs.array();
    for (std::size_t i = 0; i < arr.size(); ++i) {
        Node job = jobs.item(i);
        JobSlots slots;
        slots.id = job.field("id").integer(0);
        Node engine = job.field("engine");
        for (std::size_t k = 0; k < engine.array().size(); ++k) {
            Node iv = engine.item(k);
            // Braces evaluate their elements from left to right, so with both fields wrong the
            // error for "start" is the one reported.
            Interval e{iv.field("start").integer(0), iv.field("end").integer(0)};
            checkInterval(iv, e.start, e.end);
            slots.engine.push_back(e);
        }
        Node procs = job.field("processors");
        for (std::size_t k = 0; k < procs.array().size(); ++k) {
            Node iv = procs.item(k);
            ProcessorInterval p{iv.field("processor").integer(0), iv.field("start").integer(0),
                                iv.field("end").integer(0)};
            checkInterval(iv, p.start, p.end);
            slots.processors.push_back(p);
        }
        table.jobs.push_back(std::move(slots));
    }
}

// Lets through three states: generated, partial, or neither with an empty job list.
// DirectReader::end_object holds the same rule for its TABLE case.
Table tableFromJson(const Node& n) {
    Table table;
    table.generated = n.field("generated").boolean();
    if (has(n, "partial")) table.partial = n.field("partial").boolean();
    if (table.partial && table.generated) n.field("partial").fail("a generated table is not partial");
    if (has(n, "miss")) table.miss = missFromJson(n.field("miss"));
    slotsFromJson(n.field("jobs"), table);
    if (!table.generated && !table.partial && !table.jobs.empty())
        n.fail("a table that was not generated must hold no jobs");
    return table;
}

std::vector<int> idList(const Node& n) {
    std::vector<int> ids;
    // The loop condition calls array() even when there is nothing to loop over, so a value of the
    // wrong type is reported and not taken for an empty list.
    for (std::size_t i = 0; i < n.array().size(); ++i) ids.push_back(n.item(i).integer(0));
    return ids;
}

// The ranges here are those of the JOB case in DirectReader::value. The order of the calls decides
// which of several wrong fields is reported.
JobInfo jobFromJson(const Node& n) {
    JobInfo info;
    info.id = n.field("id").integer(0);
    Node crit = n.field("criticality");
    std::string c = crit.string();
    if (c != "LO" && c != "HI") crit.fail("must be \"LO\" or \"HI\", found \"" + c + "\"");
    info.criticality = c == "HI" ? CRIT_HI : CRIT_LO;
    info.arrival = n.field("arrival").integer(0);
    info.deadline = n.field("deadline").integer(0);
    info.lo_budget = n.field("lo_budget").integer(0);
    info.hi_budget = n.field("hi_budget").integer(0);
    info.predecessors = idList(n.field("predecessors"));
    info.successors = idList(n.field("successors"));
    info.name = n.field("name").string();
    return info;
}

// One step of a JSON path (RFC 6901: "~" is written "~0" and "/" "~1").
std::string pathStep(const std::string& key) {
    std::string step = "/";
    // Each character is replaced on its own, so the "~" of an escape is not escaped again: the key
    // a/b~c becomes /a~1b~0c.
    for (char c : key) step += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return step;
}

// The parser's own document builder with a check beside it: a key that
// appears twice in one object is refused (the built document would keep only
// one of them, while another reader may keep the other). Events go straight
// to the builder, so reading costs what a plain parse does plus one look-up
// per key. Memory only for the objects and arrays still open.
class StrictDocument {
public:
    explicit StrictDocument(json& doc) : mDom(doc) {}

    // enterValue comes first in each value event, so that an element is counted before anything
    // asks for its path.
    bool null() { return enterValue() && mDom.null(); }
    bool boolean(bool v) { return enterValue() && mDom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return enterValue() && mDom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return enterValue() && mDom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) {
        // Counts the value before the check below, since currentPath takes the index to be next -
        // 1. For the third element of an array `next` is 3 by then and the path ends in /2.
        enterValue();
        // The parser takes an integer beyond 64 bits for a double; every
        // number of a table file is an integer, so it is out of range.
        if (s.find_first_of(".eE") == std::string::npos)
            throw FormatError((mOpen.empty() ? std::string("/") : currentPath()) + ": integer out of range, found " + s);
        return mDom.number_float(v, s);
    }
    bool string(json::string_t& v) { return enterValue() && mDom.string(v); }
    bool binary(json::binary_t& v) { return enterValue() && mDom.binary(v); }
    // The new object is itself a value of its parent, so the parent counts it before the object
    // goes on the stack. Counting after the push would leave the parent's index one behind.
    // start_array keeps the same order.
    bool start_object(std::size_t n) {
        enterValue();
        mOpen.emplace_back(false);
        return mDom.start_object(n);
    }
    // The container is dropped with its keys, so the same key may appear again in the next object.
    bool end_object() {
        mOpen.pop_back();
        return mDom.end_object();
    }
    bool start_array(std::size_t n) {
        enterValue();
        mOpen.emplace_back(true);
        return mDom.start_array(n);
    }
    bool end_array() {
        mOpen.pop_back();
        return mDom.end_array();
    }
    bool key(json::string_t& k) {
        // A key event comes only inside an object, so the stack is not empty here and its top is
        // that object.
        if (!mOpen.back().add(k)) {
            std::string path;
            // The innermost object is left out of the loop: its last stored key is the one before
            // the duplicate, because add() did not store the refused key. The duplicate is
            // appended through pathStep instead.
            for (std::size_t i = 0; i + 1 < mOpen.size(); ++i) path += mOpen[i].step();
            throw FormatError(path + pathStep(k) + ": duplicate key; each key may appear once in an object");
        }
        return mDom.key(k);
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        // The library's builder throws here by default, so a syntax error reaches parseDocument as
        // an exception and not as a false result.
        return mDom.parse_error(position, token, e);
    }

private:
    // An open object or array, and where in it the parser is.
    struct Container {
        explicit Container(bool isArray) : array(isArray) {}
        bool array;
        std::size_t next = 0;            // array: the index of the next element
        std::vector<std::string> keys;   // object: its keys so far, the current one last
        std::set<std::string> manyKeys;  // object: the same, once there are many

        // False when `key` is in the object already.
        bool add(const std::string& key) {
            // The first 16 keys are compared one by one. The 17th finds the set empty and copies
            // the 16 into it; from then on the set decides, and the copy is not made again.
            const std::size_t FEW = 16;  // scanning beats a tree for the few keys of a table file's objects
            if (keys.size() < FEW) {
                for (const std::string& k : keys)
                    if (k == key) return false;
            } else {
                if (manyKeys.empty()) manyKeys.insert(keys.begin(), keys.end());
                if (!manyKeys.insert(key).second) return false;
            }
            // Stored in the list even when the set does the check, because step() takes the
            // current key from the end of the list.
            keys.push_back(key);
            return true;
        }
        // Valid only once a value or key of the container has been seen; before that, next - 1
        // would wrap around and keys.back() would have no element.
        std::string step() const { return array ? "/" + std::to_string(next - 1) : pathStep(keys.back()); }
    };

    // The JSON path of the value being read.
    std::string currentPath() const {
        std::string path;
        for (const Container& c : mOpen) path += c.step();
        return path;
    }

    // The result is true in every case, so the call can stand in front of the builder's with &&.
    // An object needs no counting, as its position is its last key.
    bool enterValue() {
        if (!mOpen.empty() && mOpen.back().array) ++mOpen.back().next;
        return true;
    }

    // A class from the library's internal namespace, not its public interface, so an update of the
    // library may change it.
    nlohmann::detail::json_sax_dom_parser<json> mDom;
    std::vector<Container> mOpen;
};

// Reads a table file straight into a TableSet, event by event, for files that
// keep to the layout: every field once, of its type and range, no other
// field, and the rules between fields kept. At anything else it stops
// (false); the file is then read as a document, which reports what is wrong.
// So a file this reader takes gives the TableSet the document would give, at
// the cost of the parse alone: no document is built.
class DirectReader {
public:
    // Events write straight into the given set. After a refusal it is left half filled and must be
    // thrown away, as fromJson does.
    explicit DirectReader(TableSet& t) : mT(t) {}

    // True once the root object has closed with all its required fields present.
    bool done() const { return mDone; }

    bool null() { return value(NUL_VALUE, 0, nullptr, false); }
    bool boolean(bool v) { return value(BOOL_VALUE, 0, nullptr, v); }
    bool number_integer(json::number_integer_t v) { return value(INT_VALUE, v, nullptr, false); }
    bool number_unsigned(json::number_unsigned_t v) {
        // The range is tested while the value is still unsigned; a number above the signed range
        // could otherwise turn negative in the conversion.
        return v <= static_cast<json::number_unsigned_t>(INT_MAX) &&
               value(INT_VALUE, static_cast<long long>(v), nullptr, false);
    }
    // Refuses 1.0 as well as 1.5. Integers beyond 64 bits arrive here too, and the second pass
    // words the error.
    bool number_float(json::number_float_t, const json::string_t&) { return false; }
    bool string(json::string_t& v) { return value(STRING_VALUE, 0, &v, false); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return value(OBJECT_VALUE, 0, nullptr, false); }
    bool start_array(std::size_t) { return value(ARRAY_VALUE, 0, nullptr, false); }
    // Turns the name into its index in fieldNames. That index is the bit in `seen`, and `field`
    // keeps it for the value event that follows. An unknown name gives false, which ends this
    // reader but not the reading: fromDocument ignores extra fields.
    bool key(json::string_t& k) {
        Frame& f = mStack.back();
        const std::vector<const char*>& names = fieldNames(f.place);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (k != names[i]) continue;
            if (f.seen & (1u << i)) return false;  // a duplicate
            f.seen |= 1u << i;
            f.field = static_cast<int>(i);
            return true;
        }
        return false;
    }
    bool end_object() {
        // A copy, since pop_back destroys the frame that is still needed below.
        Frame f = mStack.back();
        mStack.pop_back();
        const std::vector<const char*>& names = fieldNames(f.place);
        // One bit for each name. The root has ten names, so `all` is 1023; without "partial"
        // `seen` is 511, and the optional bit 512 fills the gap. A missing required field leaves
        // its bit at zero and the comparison fails.
        unsigned all = (1u << names.size()) - 1;
        if ((f.seen | optionalFields(f.place)) != all) return false;
        // Rules between fields wait until the object closes, because JSON members may come in any
        // order: "end" may be read before "start".
        switch (f.place) {
            case ROOT:
                mDone = true;
                return true;
            case TABLE:
                return !(mTable->partial && mTable->generated) &&
                       (mTable->generated || mTable->partial || mTable->jobs.empty());
            case MISS:
                return mMiss->end > mMiss->deadline || mMiss->end == INT_MAX;
            case ENGINE_INTERVAL:
                // The interval just closed is still the last one of the last job, as a new one is
                // appended only when the next element begins.
                return mTable->jobs.back().engine.back().end > mTable->jobs.back().engine.back().start;
            case PROCESSOR_INTERVAL:
                return mTable->jobs.back().processors.back().end > mTable->jobs.back().processors.back().start;
            case PARTIAL:
                mT.failure.present = true;
                mT.failure.timeline.miss = mT.failure.miss;
                return true;
            case TIMELINE:
                mT.failure.timeline.partial = true;
                return true;
            default:
                return true;
        }
    }
    bool end_array() {
        // Nothing is left to check: each element was checked as it was read, and an empty array is
        // allowed.
        mStack.pop_back();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    // The places of the layout: objects and arrays.
    enum Place {
        // Arrays and the objects in them are separate places: ENGINE is the list and
        // ENGINE_INTERVAL one element of it. The place on top of the stack tells value() what the
        // next event means.
        ROOT, INSTANCE, JOBS, JOB, IDS, TABLES, TABLE, MISS, SLOTS, SLOT, ENGINE, ENGINE_INTERVAL, PROCESSORS,
        PROCESSOR_INTERVAL, PARTIAL, TIMELINE
    };
    enum Kind { NUL_VALUE, BOOL_VALUE, INT_VALUE, STRING_VALUE, OBJECT_VALUE, ARRAY_VALUE };
    struct Frame {
        Place place;
        // An unsigned is wide enough, as the longest list in fieldNames has ten names.
        unsigned seen;  // objects: the fields read so far, one bit each
        int field;      // objects: the field whose value comes next
    };

    // The position of a name has a meaning in two other functions: it is the case number in
    // value() and the bit in optionalFields(). Inserting or moving a name means changing both. The
    // lists are built once, at the first call.
    static const std::vector<const char*>& fieldNames(Place p) {
        static const std::vector<const char*> none;
        static const std::vector<const char*> root = {"format", "format_version", "program", "version", "instance",
                                                      "delta", "processors", "jobs", "tables", "partial"};
        static const std::vector<const char*> instance = {"file", "hash"};
        static const std::vector<const char*> job = {"id", "criticality", "arrival", "deadline", "lo_budget",
                                                     "hi_budget", "predecessors", "successors", "name"};
        static const std::vector<const char*> tables = {"LO", "HI"};
        static const std::vector<const char*> table = {"generated", "partial", "miss", "jobs"};
        static const std::vector<const char*> miss = {"job", "name", "deadline", "end"};
        static const std::vector<const char*> slot = {"id", "engine", "processors"};
        static const std::vector<const char*> engine = {"start", "end"};
        static const std::vector<const char*> processor = {"processor", "start", "end"};
        static const std::vector<const char*> partial = {"schedulable", "scenario", "overrun", "switch", "miss",
                                                         "timeline"};
        static const std::vector<const char*> timeline = {"jobs"};
        switch (p) {
            case ROOT: return root;
            case INSTANCE: return instance;
            case JOB: return job;
            case TABLES: return tables;
            case TABLE: return table;
            case MISS: return miss;
            case SLOT: return slot;
            case ENGINE_INTERVAL: return engine;
            case PROCESSOR_INTERVAL: return processor;
            case PARTIAL: return partial;
            case TIMELINE: return timeline;
            default: return none;
        }
    }

    // The bits of fields that may be missing, counted from the start of the lists in fieldNames.
    // For a TABLE, bits 1 and 2 give 6, so only "generated" and "jobs" are required.
    static unsigned optionalFields(Place p) {
        if (p == ROOT) return 1u << 9;                   // partial
        if (p == TABLE) return (1u << 1) | (1u << 2);  // partial, miss
        if (p == PARTIAL) return 1u << 5;              // timeline
        return 0;
    }

    // An integer of the layout: from `min` to INT_MAX.
    static bool integer(Kind kind, long long v, int min, int* out) {
        // On a refusal `out` is left as it was.
        if (kind != INT_VALUE || v < min || v > INT_MAX) return false;
        *out = static_cast<int>(v);
        return true;
    }

    bool open(Kind kind, Place place) {
        // The five list places need an array and all others an object; any other kind of value is
        // refused before a frame is pushed.
        if (kind != (place == JOBS || place == IDS || place == SLOTS || place == ENGINE || place == PROCESSORS
                         ? ARRAY_VALUE
                         : OBJECT_VALUE))
            return false;
        mStack.push_back(Frame{place, 0, -1});
        return true;
    }

    // A miss: null, or an object read into `miss`.
    bool miss(Kind kind, Miss* m) {
        if (kind == NUL_VALUE) {
            *m = Miss();
            return true;
        }
        // Remembers the target, as the fields arrive in later events. Both a table's miss and the
        // failure's miss are filled through this pointer.
        mMiss = m;
        return open(kind, MISS);
    }

    bool value(Kind kind, long long v, json::string_t* text, bool flag) {
        // With nothing open only the root may come, and only once.
        if (mStack.empty()) return !mDone && open(kind, ROOT);
        // The reference ends with the next push onto the stack, which may move the frames. So each
        // case reads f.field before it calls open() and does not touch `f` afterwards.
        Frame& f = mStack.back();
        switch (f.place) {
            case ROOT:
                switch (f.field) {
                    case 0: return kind == STRING_VALUE && *text == FORMAT_NAME;
                    case 1: return kind == INT_VALUE && v == FORMAT_VERSION;
                    // The assignment runs only when the kind fits, and the comma makes the whole
                    // expression true. The same form is used for the other strings and flags
                    // below.
                    case 2: return kind == STRING_VALUE && (mT.program = *text, true);
                    case 3: return kind == STRING_VALUE && (mT.version = *text, true);
                    case 4: return open(kind, INSTANCE);
                    case 5: return integer(kind, v, 1, &mT.delta);
                    case 6: return integer(kind, v, 1, &mT.processors);
                    case 7: return open(kind, JOBS);
                    case 8: return open(kind, TABLES);
                    case 9: return open(kind, PARTIAL);
                }
                return false;
            case INSTANCE:
                if (kind != STRING_VALUE) return false;
                (f.field == 0 ? mT.instanceFile : mT.instanceHash) = *text;
                return true;
            case JOBS:
                // Appended before the kind is known. If the element is not an object a spare entry
                // stays behind, which does no harm because the set is then discarded.
                mT.jobs.push_back(JobInfo{});
                return open(kind, JOB);
            case JOB: {
                JobInfo& j = mT.jobs.back();
                switch (f.field) {
                    case 0: return integer(kind, v, 0, &j.id);
                    case 1:
                        if (kind != STRING_VALUE || (*text != "LO" && *text != "HI")) return false;
                        j.criticality = *text == "HI" ? CRIT_HI : CRIT_LO;
                        return true;
                    case 2: return integer(kind, v, 0, &j.arrival);
                    case 3: return integer(kind, v, 0, &j.deadline);
                    case 4: return integer(kind, v, 0, &j.lo_budget);
                    case 5: return integer(kind, v, 0, &j.hi_budget);
                    // Points into the last job. The pointer holds while the list is read, because
                    // mT.jobs grows only after this job has closed.
                    case 6: mIds = &j.predecessors; return open(kind, IDS);
                    case 7: mIds = &j.successors; return open(kind, IDS);
                    case 8: return kind == STRING_VALUE && (j.name = *text, true);
                }
                return false;
            }
            case IDS: {
                int id = 0;
                if (!integer(kind, v, 0, &id)) return false;
                mIds->push_back(id);
                return true;
            }
            case TABLES:
                // Everything below a table, its miss and its slots, is stored through mTable, so
                // it must be set before the table opens.
                mTable = &mT.tables[f.field == 0 ? LO_TABLE : HI_TABLE];
                return open(kind, TABLE);
            case TABLE:
                switch (f.field) {
                    case 0: return kind == BOOL_VALUE && (mTable->generated = flag, true);
                    case 1: return kind == BOOL_VALUE && (mTable->partial = flag, true);
                    case 2: return miss(kind, &mTable->miss);
                    case 3: return open(kind, SLOTS);
                }
                return false;
            case MISS:
                switch (f.field) {
                    case 0: return integer(kind, v, 0, &mMiss->job);
                    case 1: return kind == STRING_VALUE;
                    case 2: return integer(kind, v, 0, &mMiss->deadline);
                    case 3: return integer(kind, v, 0, &mMiss->end);
                }
                return false;
            case SLOTS:
                mTable->jobs.push_back(JobSlots{});
                return open(kind, SLOT);
            case SLOT:
                switch (f.field) {
                    case 0: return integer(kind, v, 0, &mTable->jobs.back().id);
                    case 1: return open(kind, ENGINE);
                    case 2: return open(kind, PROCESSORS);
                }
                return false;
            case ENGINE:
                // The entry is made first and its fields fill it in whatever order they come. The
                // zeros do not survive, since end_object asks for every field.
                mTable->jobs.back().engine.push_back(Interval{0, 0});
                return open(kind, ENGINE_INTERVAL);
            case ENGINE_INTERVAL: {
                Interval& iv = mTable->jobs.back().engine.back();
                return integer(kind, v, 0, f.field == 0 ? &iv.start : &iv.end);
            }
            case PROCESSORS:
                mTable->jobs.back().processors.push_back(ProcessorInterval{0, 0, 0});
                return open(kind, PROCESSOR_INTERVAL);
            case PROCESSOR_INTERVAL: {
                ProcessorInterval& iv = mTable->jobs.back().processors.back();
                // The order of the tests follows the name list of this place: 0 is the processor,
                // 1 the start, 2 the end.
                return integer(kind, v, 0, f.field == 0 ? &iv.processor : f.field == 1 ? &iv.start : &iv.end);
            }
            case PARTIAL: {
                Failure& fl = mT.failure;
                switch (f.field) {
                    case 0: return kind == BOOL_VALUE && (fl.schedulable = flag, true);
                    case 1: return kind == STRING_VALUE && (fl.scenario = *text, true);
                    // Null and a number are both valid here: null stores the marker that
                    // toJsonDocument and writeDocument write as null, and a number must be at
                    // least 0.
                    case 2: return kind == NUL_VALUE ? (fl.overrunJob = NO_JOB_ID, true) : integer(kind, v, 0, &fl.overrunJob);
                    case 3: return kind == NUL_VALUE ? (fl.switchTime = NO_TIME, true) : integer(kind, v, 0, &fl.switchTime);
                    case 4: return miss(kind, &fl.miss);
                    case 5: return open(kind, TIMELINE);
                }
                return false;
            }
            case TIMELINE:
                // Sends the slots to the failure's timeline through the same cases as a table's.
                // No earlier value has to be restored, since "partial" and "tables" are separate
                // members of the root and neither lies inside the other.
                mTable = &mT.failure.timeline;
                return open(kind, SLOTS);
        }
        return false;
    }

    TableSet& mT;
    std::vector<Frame> mStack;
    bool mDone = false;
    Table* mTable = nullptr;          // the table being read
    Miss* mMiss = nullptr;            // the miss being read
    std::vector<int>* mIds = nullptr;  // the id list being read
};

}  // namespace

namespace {

// A NUL byte ends the parser's input as if the text ended there, so anything
// behind it would pass unseen; a table file holds none.
void refuseNul(const std::string& text) {
    std::size_t nul = text.find('\0');
    if (nul == std::string::npos) return;
    std::size_t line = 1 + std::count(text.begin(), text.begin() + nul, '\n');
    std::size_t lineStart = text.rfind('\n', nul);
    std::size_t column = lineStart == std::string::npos ? nul + 1 : nul - lineStart;
    throw FormatError("parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
                      ": NUL byte; a table file is JSON text and holds none");
}

}  // namespace

// Builds in memory what writeDocument writes as text. ordered_json keeps members in the order of
// insertion, so the order here must be the order there.
ordered_json toJsonDocument(const TableSet& t) {
    ordered_json jobs = ordered_json::array();
    for (const JobInfo& j : t.jobs) {
        jobs.push_back({{"id", j.id},
                        {"name", j.name.empty() ? Job::nameFromId(j.id) : j.name},
                        {"criticality", critName(j.criticality)},
                        {"arrival", j.arrival},
                        {"deadline", j.deadline},
                        {"lo_budget", j.lo_budget},
                        {"hi_budget", j.hi_budget},
                        {"predecessors", j.predecessors},
                        {"successors", j.successors}});
    }
    ordered_json tables = ordered_json::object();
    for (int k = 0; k < TABLE_COUNT; ++k) tables[tableKey(TableKind(k))] = tableToJson(t.tables[k]);
    ordered_json doc = {{"format", FORMAT_NAME},
                        {"format_version", FORMAT_VERSION},
                        {"program", t.program},
                        {"version", t.version},
                        {"instance", {{"file", t.instanceFile}, {"hash", t.instanceHash}}},
                        {"delta", t.delta},
                        {"processors", t.processors},
                        {"jobs", std::move(jobs)}};
    // Added before "tables", which is why the tables are built earlier but attached only at the
    // end.
    if (t.failure.present) {
        const Failure& f = t.failure;
        doc["partial"] = {{"schedulable", f.schedulable},
                          {"scenario", f.scenario},
                          {"overrun", f.overrunJob == NO_JOB_ID ? ordered_json(nullptr) : ordered_json(f.overrunJob)},
                          {"switch", f.switchTime == NO_TIME ? ordered_json(nullptr) : ordered_json(f.switchTime)},
                          {"miss", missToJson(f.miss)}};
        // The timeline's own `partial` flag decides whether it is written. Both readers set that
        // flag when the field is present, so it survives a round trip.
        if (f.timeline.partial) doc["partial"]["timeline"] = {{"jobs", slotsToJson(f.timeline)}};
    }
    doc["tables"] = std::move(tables);
    return doc;
}

namespace {

// Writes a document member by member, in the layout of the library's
// dump(2): each member of a container on a line of its own, indented two
// blanks a level, "key": value, an empty container as {} or []. Strings of
// plain printable ASCII are written as they are; any other goes through the
// library, which escapes it and puts U+FFFD for each invalid UTF-8 sequence.
class IndentedJson {
public:
    // With `emit`, drain() hands the text so far on once it is large.
    explicit IndentedJson(std::string& out, const std::function<void(const std::string&)>* emit = nullptr)
        : mOut(out), mEmit(emit) {}

    // The buffer may be emptied between any two members, because commas and indentation depend on
    // mEmpty and not on the text written so far. A piece can be larger than the limit, as the size
    // is looked at only when a caller asks.
    void drain() {
        if (mEmit == nullptr || mOut.size() < DRAIN_BYTES) return;
        (*mEmit)(mOut);
        mOut.clear();
    }

    void open(char bracket) {
        mOut += bracket;
        mEmpty.push_back(true);
    }
    void close(char bracket) {
        // The level is removed before the line break, so the bracket lines up with the line that
        // opened the container. An empty container gets no line break and stays {} or [].
        bool empty = mEmpty.back();
        mEmpty.pop_back();
        if (!empty) newline();
        mOut += bracket;
    }
    // Starts the next member of the innermost container; `key` for an object's.
    IndentedJson& member(const char* key = nullptr) {
        // The comma belongs to the member that follows, so none is left behind the last one.
        if (!mEmpty.back()) mOut += ',';
        mEmpty.back() = false;
        newline();
        // The key is written without escaping, so it must be plain text with no quotes or
        // backslashes.
        if (key) {
            mOut += '"';
            mOut += key;
            mOut += "\": ";
        }
        return *this;
    }
    void number(long long v) { mOut += std::to_string(v); }
    void boolean(bool b) { mOut += b ? "true" : "false"; }
    void null() { mOut += "null"; }
    void string(const std::string& text) {
        // Bytes from 0x80 up fail this test whether char is signed or not: signed they are
        // negative and below 0x20, unsigned they are above 0x7f.
        bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
        if (plain) {
            mOut += '"';
            mOut += text;
            mOut += '"';
        } else {
            // With the replace handler the library does not throw on invalid UTF-8, as it would by
            // default. The `false` leaves valid non-ASCII characters unescaped.
            mOut += ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        }
    }
    void numbers(const std::vector<int>& values) {
        open('[');
        for (int v : values) member().number(v);
        close(']');
    }

private:
    // 1048576 bytes.
    static constexpr std::size_t DRAIN_BYTES = std::size_t(1) << 20;
    std::string& mOut;
    const std::function<void(const std::string&)>* mEmit;
    std::vector<bool> mEmpty;  // per open container: no member yet

    void newline() {
        mOut += '\n';
        // mEmpty has one entry for each open container, so its size is the depth: three open
        // containers give six blanks.
        mOut.append(2 * mEmpty.size(), ' ');
    }
};

// As missToJson: null, or the job, its name, deadline and end.
void writeMiss(IndentedJson& w, const Miss& m) {
    if (m.job == NO_JOB_ID) {
        w.null();
        return;
    }
    w.open('{');
    w.member("job").number(m.job);
    w.member("name").string(Job::nameFromId(m.job));
    w.member("deadline").number(m.deadline);
    w.member("end").number(m.end);
    w.close('}');
}

// Writes a member, not a whole value, so the caller must have an object open.
void writeSlots(IndentedJson& w, const Table& table) {
    w.member("jobs").open('[');
    for (const JobSlots& slots : table.jobs) {
        w.member().open('{');
        w.member("id").number(slots.id);
        w.member("engine").open('[');
        for (const Interval& iv : slots.engine) {
            w.member().open('{');
            w.member("start").number(iv.start);
            w.member("end").number(iv.end);
            w.close('}');
        }
        w.close(']');
        w.member("processors").open('[');
        for (const ProcessorInterval& iv : slots.processors) {
            w.member().open('{');
            w.member("processor").number(iv.processor);
            w.member("start").number(iv.start);
            w.member("end").number(iv.end);
            w.close('}');
        }
        w.close(']');
        w.close('}');
        // Asked after each job, so when pieces are handed on the buffer holds little more than the
        // limit plus one job's slots.
        w.drain();
    }
    w.close(']');
}

// Writes only the value; the caller has already written the table's key.
void writeTable(IndentedJson& w, const Table& table) {
    w.open('{');
    w.member("generated").boolean(table.generated);
    if (table.partial) {
        w.member("partial").boolean(true);
        w.member("miss");
        writeMiss(w, table.miss);
    }
    writeSlots(w, table);
    w.close('}');
}

}  // namespace

// The document of toJsonDocument as its dump(2) writes it, written directly:
// no document is built for tables of any size. Text that is not valid UTF-8
// (an instance path is any byte string) is written with U+FFFD in place of
// each invalid sequence.
namespace {

// Every open must meet its close in the same function, or the indentation and commas of all that
// follows go wrong. The final newline is left to toJson and writeJson.
void writeDocument(const TableSet& t, IndentedJson& w) {
    w.open('{');
    w.member("format").string(FORMAT_NAME);
    w.member("format_version").number(FORMAT_VERSION);
    w.member("program").string(t.program);
    w.member("version").string(t.version);
    w.member("instance").open('{');
    w.member("file").string(t.instanceFile);
    w.member("hash").string(t.instanceHash);
    w.close('}');
    w.member("delta").number(t.delta);
    w.member("processors").number(t.processors);
    w.member("jobs").open('[');
    for (const JobInfo& j : t.jobs) {
        w.member().open('{');
        w.member("id").number(j.id);
        w.member("name").string(j.name.empty() ? Job::nameFromId(j.id) : j.name);
        w.member("criticality").string(critName(j.criticality));
        w.member("arrival").number(j.arrival);
        w.member("deadline").number(j.deadline);
        w.member("lo_budget").number(j.lo_budget);
        w.member("hi_budget").number(j.hi_budget);
        w.member("predecessors").numbers(j.predecessors);
        w.member("successors").numbers(j.successors);
        w.close('}');
        w.drain();
    }
    w.close(']');
    // The failure comes before the tables, as in toJsonDocument.
    if (t.failure.present) {
        const Failure& f = t.failure;
        w.member("partial").open('{');
        w.member("schedulable").boolean(f.schedulable);
        w.member("scenario").string(f.scenario);
        w.member("overrun");
        if (f.overrunJob == NO_JOB_ID) w.null(); else w.number(f.overrunJob);
        w.member("switch");
        if (f.switchTime == NO_TIME) w.null(); else w.number(f.switchTime);
        w.member("miss");
        writeMiss(w, f.miss);
        if (f.timeline.partial) {
            w.member("timeline").open('{');
            writeSlots(w, f.timeline);
            w.close('}');
        }
        w.close('}');
    }
    w.member("tables").open('{');
    for (int k = 0; k < TABLE_COUNT; ++k) {
        w.member(tableKey(TableKind(k)));
        writeTable(w, t.tables[k]);
    }
    w.close('}');
    w.close('}');
}

}  // namespace

std::string toJson(const TableSet& t) {
    std::string out;
    // Without `emit` drain() does nothing, so the whole text stays in `out`.
    IndentedJson w(out);
    writeDocument(t, w);
    out += '\n';
    return out;
}

// The pieces joined in order are the text of toJson. Each is a reference to the buffer that is
// cleared after the call, so `emit` must use or copy it before it returns.
void writeJson(const TableSet& t, const std::function<void(const std::string&)>& emit) {
    std::string out;
    IndentedJson w(out, &emit);
    writeDocument(t, w);
    out += '\n';
    // Hands on what is left. It is not empty, as the newline was just added, so `emit` is called
    // at least once even for a small set.
    emit(out);
}

namespace {

// The whole file as a document; throws FormatError for malformed JSON.
void parseDocument(const std::string& text, json& doc) {
    try {
        StrictDocument strict(doc);
        // The result is not needed: the builder reports a syntax error by throwing.
        json::sax_parse(text, &strict);
    } catch (const json::exception& e) {
        // A syntax error, or a number beyond the range of a double (out_of_range.406).
        // what() is "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        // or "[json.exception.out_of_range.406] number overflow parsing '1e999'".
        std::string what = e.what();
        // Cuts off the library's bracketed prefix and the blank after it, so that the message
        // begins with the problem itself.
        std::size_t p = what.find("] ");
        throw FormatError(p == std::string::npos ? what : what.substr(p + 2));
    }
}

// The tables of a document; throws FormatError naming the field.
TableSet fromDocument(const json& doc) {
    // With an empty root path the first field gives /format and not //format.
    Node root{doc, ""};
    TableSet t;
    Node format = root.field("format");
    if (format.string() != FORMAT_NAME)
        format.fail(std::string("must be \"") + FORMAT_NAME + "\", found \"" + format.string() + "\"");
    // Format and version are checked before the other fields, so a file of another kind or version
    // is reported as such and not by some field it lacks.
    Node version = root.field("format_version");
    int v = version.integer(0);
    if (v != FORMAT_VERSION)
        version.fail("version " + std::to_string(v) + " is not supported (this program reads version " +
                     std::to_string(FORMAT_VERSION) + ")");
    t.program = root.field("program").string();
    t.version = root.field("version").string();
    Node instance = root.field("instance");
    t.instanceFile = instance.field("file").string();
    t.instanceHash = instance.field("hash").string();
    t.delta = root.field("delta").integer(1);
    t.processors = root.field("processors").integer(1);
    Node jobs = root.field("jobs");
    // array() is called before item(), so a "jobs" value that is no array fails with its path.
    for (std::size_t i = 0; i < jobs.array().size(); ++i) t.jobs.push_back(jobFromJson(jobs.item(i)));
    Node tables = root.field("tables");
    // Both tables must be there; one that was not generated still has its entry, with an empty job
    // list.
    for (int k = 0; k < TABLE_COUNT; ++k) t.tables[k] = tableFromJson(tables.field(tableKey(TableKind(k))));
    if (has(root, "partial")) {
        Node p = root.field("partial");
        Failure& f = t.failure;
        f.present = true;
        f.schedulable = p.field("schedulable").boolean();
        f.scenario = p.field("scenario").string();
        Node overrun = p.field("overrun");
        // On null the field keeps the default of a new Failure, and likewise for the switch time.
        if (!overrun.value.is_null()) f.overrunJob = overrun.integer(0);
        Node sw = p.field("switch");
        if (!sw.value.is_null()) f.switchTime = sw.integer(0);
        f.miss = missFromJson(p.field("miss"));
        if (has(p, "timeline")) {
            // The text has no such flag inside the timeline; being present is what sets it.
            f.timeline.partial = true;
            f.timeline.miss = f.miss;
            slotsFromJson(p.field("timeline").field("jobs"), f.timeline);
        }
    }
    return t;
}

}  // namespace

TableSet fromJson(const std::string& text) {
    // Must come before either reader: the parser would take the NUL for the end of the text, and
    // the direct reader could then accept the part in front of it.
    refuseNul(text);
    {
        // Lives in a block of its own, so a refused, half-filled set is freed before the document
        // is built.
        TableSet direct;
        DirectReader reader(direct);
        bool read = false;
        try {
            // Both conditions are needed: the parser went through the text without a refusal, and
            // the root object was closed.
            read = json::sax_parse(text, &reader) && reader.done();
        } catch (const json::exception&) {
            read = false;
        }
        if (read) return direct;
    }
    // A document's destructor allocates (it takes large values apart on a
    // stack of its own); with memory exhausted that would end the process,
    // so a document that meets std::bad_alloc is left to the end of the
    // process and the exception goes on to the caller.
    auto doc = std::make_unique<json>();
    try {
        // Starts again from the first byte. This pass may still succeed, for example when the only
        // departure was an extra field.
        parseDocument(text, *doc);
        return fromDocument(*doc);
    } catch (const std::bad_alloc&) {
        (void)doc.release();
        throw;
    }
}

}  // namespace Timetable
