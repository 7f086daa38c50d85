// The table files `mctable verify` reads. A file that reads (no FormatError,
// no failed check) is written and read again: the second writing must equal
// the first.
#include <string>

#include "fuzz_input.h"
#include "timetable/table_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    FuzzInput::allowFailedChecks([&] {
        try {
            std::string written = Timetable::toJson(Timetable::fromJson(text));
            if (Timetable::toJson(Timetable::fromJson(written)) != written)
                FuzzInput::finding("a table file does not read back as written");
        } catch (const Timetable::FormatError&) {
        }
    });
    return 0;
}
