/*
 * Builds the viewer page by putting a document's data, rearranged into columns, in place of a
 * marker in a page template. htmlPage drives the path: viewData copies the document and replaces
 * its job lists with parallel arrays, scriptSafeJson writes that as text, and the text is spliced
 * between the two halves of the template. The document itself is never changed.
 */
#include "timetable/html_export.h"

#include "check.h"
#include "ganttChart.h"
#include "timetable/viewer_page.h"

namespace Timetable {

namespace {

using ordered_json = nlohmann::ordered_json;

// Each name is read with at() from every job, so a document lacking one of them throws; the order
// here is also the order of the columns.
const char* const JOB_FIELDS[] = {"id",        "name",      "criticality",  "arrival",   "deadline",
                                  "lo_budget", "hi_budget", "predecessors", "successors"};

// The intervals of a list of table jobs as columns into `out`.
void slotColumns(const ordered_json& jobs, ordered_json& out) {
    // The four arrays grow together, so one index describes one interval. Job 3 with engine 0 to 2
    // and processor 1 from 2 to 7 gives job [3,3], processor [-1,1], start [0,2], end [2,7].
    ordered_json job = ordered_json::array(), processor = ordered_json::array();
    ordered_json start = ordered_json::array(), end = ordered_json::array();
    auto add = [&](const ordered_json& id, const ordered_json& iv, int proc) {
        job.push_back(id);
        processor.push_back(proc);
        start.push_back(iv.at("start"));
        end.push_back(iv.at("end"));
    };
    for (const ordered_json& j : jobs) {
        for (const ordered_json& iv : j.at("engine")) add(j.at("id"), iv, -1);
        for (const ordered_json& iv : j.at("processors")) add(j.at("id"), iv, iv.at("processor").get<int>());
    }
    out["job"] = std::move(job);
    out["processor"] = std::move(processor);
    out["start"] = std::move(start);
    out["end"] = std::move(end);
}

ordered_json tableColumns(const ordered_json& table) {
    ordered_json out{{"generated", table.at("generated")}};
    if (table.contains("partial")) {
        out["partial"] = table.at("partial");
        out["miss"] = table.at("miss");
    }
    slotColumns(table.at("jobs"), out);
    return out;
}

}  // namespace

ordered_json viewData(const ordered_json& doc) {
    ordered_json data = ordered_json::object();
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "jobs" && it.key() != "tables") data[it.key()] = it.value();
    if (data.contains("partial") && data["partial"].contains("timeline")) {
        ordered_json columns = ordered_json::object();
        // The columns are built in a separate value first, because the timeline being read is the
        // one overwritten next.
        slotColumns(data["partial"]["timeline"].at("jobs"), columns);
        data["partial"]["timeline"] = std::move(columns);
    }

    ordered_json jobs = ordered_json::object();
    for (const char* field : JOB_FIELDS) jobs[field] = ordered_json::array();
    jobs["color"] = ordered_json::array();
    const auto& colors = Chart::palette();
    for (const ordered_json& j : doc.at("jobs")) {
        for (const char* field : JOB_FIELDS) jobs[field].push_back(j.at(field));
        // The colour depends on the id and not on the position in the list.
        jobs["color"].push_back(Chart::colorOf(colors, j.at("id").get<int>()));
    }
    data["jobs"] = std::move(jobs);

    ordered_json tables = ordered_json::object();
    for (auto it = doc.at("tables").begin(); it != doc.at("tables").end(); ++it)
        tables[it.key()] = tableColumns(it.value());
    data["tables"] = std::move(tables);
    return data;
}

std::string scriptSafeJson(const ordered_json& data) {
    // An indent of -1 gives compact text, and the replace handler keeps invalid UTF-8 from
    // throwing.
    const std::string text = data.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    std::string out;
    // Each escape adds five bytes, so the spare 1/64 is only a guess that saves most
    // reallocations; the string still grows when it is exceeded.
    out.reserve(text.size() + text.size() / 64);
    for (char c : text) {
        // A '<' can only stand inside a JSON string, where \u003c means the same.
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

std::string htmlPage(const ordered_json& doc) {
    const std::string_view page = viewerPage();
    const std::size_t at = page.find(DATA_MARKER);
    // Without the marker there is no place for the data, and substr below would be given a
    // position past the end.
    MCS_CHECK(at != std::string_view::npos, "viewer page holds the data marker");
    const std::string json = scriptSafeJson(viewData(doc));
    std::string out;
    out.reserve(page.size() + json.size());
    out.append(page.substr(0, at));
    out.append(json);
    out.append(page.substr(at + DATA_MARKER.size()));
    return out;
}

}  // namespace Timetable
