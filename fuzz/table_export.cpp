// What mctable export writes, mctable verify accepts: the instance read is
// exported (settings "@ <processors> <engine time>", default 2 and 1; any
// processor count up to INT_MAX), every format is rendered, the JSON file is
// read back (it must write again as it was) and verified against the same
// instance file. The only violations allowed are those of a table that could
// not be generated. Exported with partial tables, the same instance gives a
// file that reads back as written and whose tables break no rule.
#include <climits>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "timetable/content_hash.h"
#include "timetable/export.h"
#include "timetable/table_json.h"
#include "timetable/verify.h"

using namespace Timetable;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    int nproc = FuzzInput::intSetting(in, 0, 1, INT_MAX, 2);
    int delta = FuzzInput::intSetting(in, 1, 1, INT_MAX, 1);
    FuzzInput::MemFile instance(in.content);
    FuzzInput::allowFailedChecks([&] {
        ExportResult r = exportTables(instance.path(), delta, nproc, "mctable");
        if (r.status == ExportStatus::UNREADABLE) FuzzInput::finding("a readable instance was refused: " + r.error);
        ExportResult partial = exportTables(instance.path(), delta, nproc, "mctable", true);
        std::string partialText = render(partial.tables, Format::JSON);
        render(partial.tables, Format::TRACE);
        try {
            if (toJson(fromJson(partialText)) != partialText)
                FuzzInput::finding("a partial table does not read back as written");
        } catch (const FormatError& e) {
            FuzzInput::finding(std::string("a partial table is not a table file: ") + e.what());
        }
        FuzzInput::MemFile partialTable(partialText);
        VerifyResult pv = verifyFiles(instance.path(), partialTable.path(), Platform{delta, nproc});
        for (const Violation& violation : pv.violations) {
            // A HI* table that could not replay a partial LO table, or that of an
            // instance that is not schedulable, is left empty.
            bool leftEmpty = violation.rule == "generated" && violation.table == tableName(HI_TABLE) &&
                             (partial.tables.tables[LO_TABLE].partial || !partial.tables.failure.schedulable);
            if (!leftEmpty) FuzzInput::finding("verify finds a violation in a partial table: " + formatViolation(violation));
        }
        if (r.status == ExportStatus::NOT_SCHEDULABLE) return;
        render(r.tables, Format::CSV);
        render(r.tables, Format::HTML);
        render(r.tables, Format::TRACE);
        std::string text = render(r.tables, Format::JSON);
        TableSet back;
        try {
            back = fromJson(text);
        } catch (const FormatError& e) {
            FuzzInput::finding(std::string("an exported table is not a table file: ") + e.what());
        }
        if (toJson(back) != text) FuzzInput::finding("an exported table does not read back as written");

        std::vector<std::string> expected;
        for (int k = 0; k < TABLE_COUNT; ++k)
            if (!r.tables.tables[k].generated)
                expected.push_back(std::string(tableName(TableKind(k))) +
                                   " generated: the table was not generated; it holds no jobs");
        FuzzInput::MemFile table(text);
        VerifyResult v = verifyFiles(instance.path(), table.path(), Platform{delta, nproc});
        if (v.status != VerifyStatus::CHECKED) FuzzInput::finding("verify did not check an exported table: " + v.error);
        std::vector<std::string> got;
        for (const Violation& violation : v.violations) got.push_back(formatViolation(violation));
        if (got != expected)
            FuzzInput::finding("verify finds a violation in an exported table: " +
                               (got.empty() ? std::string("(none)") : got.front()));
    });
    return 0;
}
