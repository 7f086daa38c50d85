// Test tool: writes the HTML view of a time-table document read from a JSON file.
//   timetable_page TABLE.json PAGE.html
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "timetable/html_export.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: timetable_page TABLE.json PAGE.html\n";
        return 1;
    }
    // Both files are opened in binary mode, so bytes pass through without line-end translation.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "timetable_page: cannot open " << argv[1] << "\n";
        return 1;
    }
    std::string page;
    try {
        page = Timetable::htmlPage(nlohmann::ordered_json::parse(in));
    } catch (const nlohmann::ordered_json::exception& e) {
        std::cerr << "timetable_page: " << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    // Opened only once the page is complete: a document that raises a JSON exception leaves an
    // existing PAGE.html untouched.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << page;
    // Closing flushes the buffer, so a late failure such as a full disk reaches the test below, as
    // does a failed open.
    out.close();
    if (!out) {
        std::cerr << "timetable_page: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
