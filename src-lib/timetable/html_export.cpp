#include "timetable/html_export.h"

#include "check.h"
#include "ganttChart.h"
#include "timetable/viewer_page.h"

namespace Timetable {

std::string scriptSafeJson(const nlohmann::json& doc) {
    const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    for (char c : text) {
        // A '<' can only stand inside a JSON string, where \u003c means the same.
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

std::string htmlPage(const nlohmann::json& doc) {
    nlohmann::json data = doc;
    if (data.contains("jobs") && data["jobs"].is_array()) {
        const auto& colors = Chart::palette();
        for (auto& job : data["jobs"]) {
            if (job.is_object() && job.contains("id") && job["id"].is_number_integer()) {
                job["color"] = Chart::colorOf(colors, job["id"].get<int>());
            }
        }
    }
    const std::string_view page = viewerPage();
    const std::size_t at = page.find(DATA_MARKER);
    MCS_CHECK(at != std::string_view::npos, "viewer page holds the data marker");
    const std::string json = scriptSafeJson(data);
    std::string out;
    out.reserve(page.size() + json.size());
    out.append(page.substr(0, at));
    out.append(json);
    out.append(page.substr(at + DATA_MARKER.size()));
    return out;
}

}  // namespace Timetable
