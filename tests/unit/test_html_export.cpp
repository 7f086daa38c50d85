/*
 * Renders a small timetable document as an HTML page and checks both the page and the JSON
 * embedded in it. Most tests follow one path: `document` supplies the input, `htmlPage` builds the
 * page, `inlinedData` cuts the embedded text out, and the parsed result is compared with literal
 * columns or with the input. Each call of `document` parses a fresh copy, so a test may edit its
 * own without affecting the others.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ganttChart.h"
#include "timetable/html_export.h"
#include "timetable/viewer_page.h"

using json = nlohmann::ordered_json;

namespace {

// The ids 0, 14 and 15 are not positions in the list, so code that confuses the two shows up. Job
// 14 appears in no table, job 0 runs in two pieces, and the HI table is not generated.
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
      "tables": {
        "LO": { "generated": true, "jobs": [
          { "id": 0, "engine": [ { "start": 0, "end": 1 } ],
            "processors": [ { "processor": 0, "start": 1, "end": 2 }, { "processor": 0, "start": 4, "end": 5 } ] },
          { "id": 15, "engine": [ { "start": 1, "end": 2 } ], "processors": [ { "processor": 0, "start": 2, "end": 4 } ] } ] },
        "HI": { "generated": false, "jobs": [] } }
    })");
}

// The text of the data element of a page.
std::string inlinedData(const std::string& page) {
    // The opening tag is matched letter for letter, so a change to its attributes in the page has
    // to be repeated here.
    const std::string open = "<script type=\"application/json\" id=\"timetable-data\">";
    const std::size_t a = page.find(open);
    EXPECT_NE(a, std::string::npos);
    // The first closing tag after the opening one ends the data. This works only because the
    // embedded text holds no `<` of its own, which a test below checks.
    const std::size_t b = page.find("</script>", a);
    EXPECT_NE(b, std::string::npos);
    return page.substr(a + open.size(), b - a - open.size());
}

}  // namespace

TEST(HtmlExport, InlinesTheDocumentInColumnsWithEachJobsChartColour) {
    const json doc = document();
    const std::string page = Timetable::htmlPage(doc);
    const json data = json::parse(inlinedData(page));
    // The marker is the place where the data goes in; finding it in the finished page would mean
    // it was not replaced.
    EXPECT_EQ(page.find(std::string(Timetable::DATA_MARKER)), std::string::npos);
    EXPECT_EQ(data, Timetable::viewData(doc));

    for (const char* field : {"format", "format_version", "program", "version", "instance", "delta", "processors"})
        EXPECT_EQ(data[field], doc[field]) << field;
    // Jobs are stored as one array per field, and the same index in every array belongs to the
    // same job: index 1 reads id 14, HI, budget 3.
    EXPECT_EQ(data["jobs"]["id"], json::parse("[0, 14, 15]"));
    EXPECT_EQ(data["jobs"]["hi_budget"], json::parse("[2, 3, 3]"));
    EXPECT_EQ(data["jobs"]["criticality"], json::parse(R"(["LO", "HI", "HI"])"));
    // Colours follow the id: ids 0 and 14 share the first, 15 takes the second.
    EXPECT_EQ(data["jobs"]["color"], json::parse(R"(["#0066ff", "#0066ff", "#00cc00"])"));
    // Ties the literal colours above to the palette of the charts, so that a job looks the same in
    // both.
    EXPECT_EQ(data["jobs"]["color"][2], Chart::colorOf(Chart::palette(), 15));

    // One entry per interval, each job's engine interval first, -1 for the engine.
    const json& lo = data["tables"]["LO"];
    EXPECT_EQ(lo["generated"], true);
    // Job 0 has one engine and two processor intervals, hence three entries; job 15 has one of
    // each, hence two. Read across the arrays, index 3 is job 15 on the engine from 1 to 2.
    EXPECT_EQ(lo["job"], json::parse("[0, 0, 0, 15, 15]"));
    EXPECT_EQ(lo["processor"], json::parse("[-1, 0, 0, -1, 0]"));
    EXPECT_EQ(lo["start"], json::parse("[0, 1, 4, 1, 2]"));
    EXPECT_EQ(lo["end"], json::parse("[1, 2, 5, 2, 4]"));
    // A table that was not generated still has its four arrays, all empty.
    EXPECT_EQ(data["tables"]["HI"], json::parse(R"({"generated": false, "job": [], "processor": [], "start": [], "end": []})"));
}

TEST(HtmlExport, PageIsSelfContained) {
    const std::string page = Timetable::htmlPage(document());
    EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
    for (const char* fetching : {"<link", " src=", "https://", "import("}) {
        EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
    }
    // The one address allowed is the SVG namespace name of the view's SVG
    // export, an identifier that nothing fetches.
    const std::string svgNamespace = "http://www.w3.org/2000/svg";
    // Visits each occurrence in turn, moving on by one character, so a foreign address is found
    // even after a permitted one.
    for (std::size_t at = page.find("http://"); at != std::string::npos; at = page.find("http://", at + 1))
        EXPECT_EQ(page.compare(at, svgNamespace.size(), svgNamespace), 0) << page.substr(at, 60);
    EXPECT_NE(page.find("window.__viewer"), std::string::npos) << "the script is inlined";
    EXPECT_NE(page.find("#chart-box"), std::string::npos) << "the style sheet is inlined";
    // The page must be the template with the marker swapped for the escaped data and nothing else,
    // so the lengths have to add up exactly.
    EXPECT_EQ(page.size(), Timetable::viewerPage().size() - Timetable::DATA_MARKER.size() +
                               Timetable::scriptSafeJson(json::parse(inlinedData(page))).size());
}

TEST(HtmlExport, TextThatCouldCloseTheScriptStaysInsideIt) {
    struct Case { const char* text; };
    // HTML ends a script at its closing tag in upper or lower case and with a blank before the
    // `>`. The third text closes nothing, but it puts the HTML parser in a state where the page's
    // real closing tag would no longer end the element.
    for (const Case c : {Case{"</script><script>alert(1)</script>"}, Case{"</SCRIPT >"}, Case{"<!--<script>"}}) {
        json doc = document();
        doc["instance"]["file"] = c.text;
        // The text goes into a job name too, since names reach the page through a column while the
        // file name is carried over as it is.
        doc["jobs"][0]["name"] = std::string("J1") + c.text;
        const std::string page = Timetable::htmlPage(doc);
        const std::string data = inlinedData(page);
        // Banning every `<` covers all these spellings at once. The two checks that follow show
        // that the character is escaped, not lost: parsing gives back the original text.
        EXPECT_EQ(data.find('<'), std::string::npos) << c.text;
        EXPECT_EQ(json::parse(data)["instance"]["file"], c.text);
        EXPECT_EQ(json::parse(data)["jobs"]["name"][0], std::string("J1") + c.text);
    }
}

TEST(HtmlExport, BytesThatAreNotUtf8AreReplacedNotFatal) {
    json doc = document();
    // Storing such bytes raises no error; nlohmann's `dump` throws on them by default, so the
    // trouble would come only when the page is written.
    doc["instance"]["file"] = std::string("bad\xff\xfe.txt");
    const json data = json::parse(inlinedData(Timetable::htmlPage(doc)));
    // Each of the two bad bytes becomes its own U+FFFD, the three bytes EF BF BD, and the text
    // around them is kept.
    EXPECT_EQ(data["instance"]["file"], "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt");
}
