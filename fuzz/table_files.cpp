// The table files `mctable verify` reads. A file that reads (no FormatError,
// no failed check) is written and read again: the second writing must equal
// the first. A file that reads is also unambiguous: it holds no NUL byte, and
// a reader that keeps the first of two equal keys sees the same document as
// one that keeps the last.
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "timetable/table_json.h"

namespace {

using json = nlohmann::json;

// The document as a reader that keeps the first of equal keys in an object sees it.
json firstKeyWins(const std::string& text) {
    std::vector<std::set<std::string>> open;
    return json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                open.emplace_back();
                return true;
            case json::parse_event_t::object_end:
                open.pop_back();
                return true;
            case json::parse_event_t::key:
                return open.back().insert(parsed.get<std::string>()).second;
            default:
                return true;
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    FuzzInput::allowFailedChecks([&] {
        try {
            std::string written = Timetable::toJson(Timetable::fromJson(text));
            if (Timetable::toJson(Timetable::fromJson(written)) != written)
                FuzzInput::finding("a table file does not read back as written");
            if (text.find('\0') != std::string::npos) FuzzInput::finding("a table file with a NUL byte was read");
            if (firstKeyWins(text) != json::parse(text))
                FuzzInput::finding("a table file reads differently when the first of equal keys wins");
        } catch (const Timetable::FormatError&) {
        }
    });
    return 0;
}
