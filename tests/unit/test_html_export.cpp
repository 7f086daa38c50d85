#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ganttChart.h"
#include "timetable/html_export.h"
#include "timetable/viewer_page.h"

using nlohmann::json;

namespace {

json document() {
    return json::parse(R"({
      "format": "mcsched-timetable", "format_version": 1, "program": "mctable", "version": "1.0.0",
      "instance": { "file": "a.txt", "hash": "fnv1a64:0123456789abcdef" },
      "delta": 1, "processors": 1,
      "jobs": [
        { "id": 0, "name": "J1", "criticality": "LO", "arrival": 0, "deadline": 9, "lo_budget": 2,
          "hi_budget": 2, "predecessors": [], "successors": [] },
        { "id": 14, "name": "J15", "criticality": "HI", "arrival": 0, "deadline": 9, "lo_budget": 2,
          "hi_budget": 3, "predecessors": [], "successors": [] },
        { "id": 15, "name": "J16", "criticality": "HI", "arrival": 0, "deadline": 9, "lo_budget": 2,
          "hi_budget": 3, "predecessors": [], "successors": [] }
      ],
      "tables": { "LO": { "generated": true, "jobs": [] }, "HI": { "generated": false, "jobs": [] } }
    })");
}

// The text of the data element of a page.
std::string inlinedData(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"timetable-data\">";
    const std::size_t a = page.find(open);
    EXPECT_NE(a, std::string::npos);
    const std::size_t b = page.find("</script>", a);
    EXPECT_NE(b, std::string::npos);
    return page.substr(a + open.size(), b - a - open.size());
}

}  // namespace

TEST(HtmlExport, InlinesTheDocumentWithEachJobsChartColour) {
    const json doc = document();
    const std::string page = Timetable::htmlPage(doc);
    const json data = json::parse(inlinedData(page));

    const std::string marker(Timetable::DATA_MARKER);
    EXPECT_EQ(page.find(marker), std::string::npos);
    json expected = doc;
    for (auto& j : expected["jobs"]) j["color"] = Chart::colorOf(Chart::palette(), j["id"].get<int>());
    EXPECT_EQ(data, expected);
    // Colours follow the id: ids 0 and 14 share the first, 15 takes the second.
    EXPECT_EQ(data["jobs"][0]["color"], "#0066ff");
    EXPECT_EQ(data["jobs"][1]["color"], "#0066ff");
    EXPECT_EQ(data["jobs"][2]["color"], "#00cc00");
    EXPECT_FALSE(doc["jobs"][0].contains("color")) << "the caller's document is left as it was";
}

TEST(HtmlExport, PageIsSelfContained) {
    const std::string page = Timetable::htmlPage(document());
    EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
    for (const char* fetching : {"<link", " src=", "http://", "https://", "import("}) {
        EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
    }
    EXPECT_NE(page.find("window.__viewer"), std::string::npos) << "the script is inlined";
    EXPECT_NE(page.find("#chart-box"), std::string::npos) << "the style sheet is inlined";
    EXPECT_EQ(page.size(), Timetable::viewerPage().size() - Timetable::DATA_MARKER.size() +
                               Timetable::scriptSafeJson(json::parse(inlinedData(page))).size());
}

TEST(HtmlExport, TextThatCouldCloseTheScriptStaysInsideIt) {
    struct Case { const char* text; };
    for (const Case c : {Case{"</script><script>alert(1)</script>"}, Case{"</SCRIPT >"}, Case{"<!--<script>"}}) {
        json doc = document();
        doc["instance"]["file"] = c.text;
        doc["jobs"][0]["name"] = std::string("J1") + c.text;
        const std::string page = Timetable::htmlPage(doc);
        const std::string data = inlinedData(page);
        EXPECT_EQ(data.find('<'), std::string::npos) << c.text;
        EXPECT_EQ(json::parse(data)["instance"]["file"], c.text);
        EXPECT_EQ(json::parse(data)["jobs"][0]["name"], std::string("J1") + c.text);
    }
}

TEST(HtmlExport, BytesThatAreNotUtf8AreReplacedNotFatal) {
    json doc = document();
    doc["instance"]["file"] = std::string("bad\xff\xfe.txt");
    const json data = json::parse(inlinedData(Timetable::htmlPage(doc)));
    EXPECT_EQ(data["instance"]["file"], "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt");
}
