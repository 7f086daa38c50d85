/*
 * Turns a map of executions per resource into console text and a gnuplot Gantt chart. A map filled
 * through addJobExeToMap goes to setPlotterMap, which prints it and keeps the same vector
 * pointers. plot then takes the time axis from getBounds, writes the script through Chart and
 * starts gnuplot. Since the vectors stay shared, releaseMap may run on the source map only after
 * the last plot or getBounds.
 */
#include "plotter.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "ganttChart.h"

Plotter::JobExe::JobExe(int id, int s, int e) : jobID(id), startT(s), endT(e) {}

Plotter::Plotter() : colors(Chart::palette()) {}

void Plotter::addJobExeToMap(ExeMap& rMap, int rID, JobExe je) {
    std::vector<JobExe>*& list = rMap[rID];
    // A new key starts with a null pointer; `list` is a reference into the map, so this assignment
    // stores the vector there.
    if (list == nullptr) list = new std::vector<JobExe>();
    list->push_back(je);
}

void Plotter::releaseMap(ExeMap& rMap) {
    for (auto& r : rMap) delete r.second;
    rMap.clear();
}

void Plotter::printMap(ExeMap rMap) {
    for (const auto& r : rMap) {
        std::cout << "Resource" << " " << r.first + 1 << ": {";
        for (const JobExe& e : *r.second)
            std::cout << "j" << e.jobID + 1 << " : [" << e.startT << " - " << e.endT << ") ; ";
        std::cout << "}\n";
    }
}

void Plotter::setPlotterMap(ExeMap resMap) {
    printMap(resMap);
    rMap = resMap;
}

void Plotter::getBounds(int& min, int& max) const {
    // Taken over all executions, whichever resource holds the first one.
    bool seeded = false;
    min = max = 0;
    for (const auto& r : rMap) {
        for (const JobExe& e : *r.second) {
            // The first execution replaces the zeros, so a schedule running from 5 to 9 gives 5
            // and 9, not 0 and 9.
            if (!seeded) {
                min = e.startT;
                max = e.endT;
                seeded = true;
            }
            if (e.startT < min) min = e.startT;
            if (max < e.endT) max = e.endT;
        }
    }
}

std::string Plotter::getColor(int i) const { return Chart::colorOf(colors, i); }

bool Plotter::plot(std::string filename) const {
    int min, max;
    getBounds(min, max);
    const int n = static_cast<int>(rMap.size());

    std::ostringstream ytics;
    ytics << "(";
    // Rows are numbered downwards in key order: with keys -1, 0 and 1 the engine gets 3, at the
    // top, and processor 1 gets 1.
    int pos = n;
    for (const auto& r : rMap) {
        if (pos != n) ytics << ", ";
        if (r.first == -1)
            ytics << "\"Engine\" " << pos;
        else
            ytics << "\"Proc " << r.first << "\" " << pos;
        --pos;
    }
    ytics << ")";

    std::string pdfPath = "plots/" + filename + ".pdf";
    Chart::FileWriter os(Chart::SCRIPT_FILE);
    Chart::beginScript(os, pdfPath);
    os << "set xrange [" << min << ".000000: " << max << ".000000]\n"
       << "set yrange [0.350000:" << n << ".650000]\n"
       << "set xtics scale 1\n"
       << "set xlabel \"time\"\n"
       << "set ylabel \"Resources\"\n"
       << "set title \"Gantt Chart\" \n"
       << "set ytics " << ytics.str() << "\n"
       << "set key outside width +2\n"
       << "set grid xtics\n"
       << "set palette model RGB\n"
       << "unset colorbox\n";

    // Restarts the same countdown so that bars meet their tick labels; row 3 spans 2.65 to 3.35.
    pos = n;
    for (const auto& r : rMap) {
        std::cout << "\n";
        int count = 1;
        for (const JobExe& e : *r.second) {
            // Object and label numbers are the row number followed by the count: row 3, second bar -> 32.
            os << "set object " << pos << count << " rectangle from " << e.startT << ".000000, " << pos - 1
               << ".65 to " << e.endT << ".000000, " << pos << ".35 fillcolor rgb \"" << getColor(e.jobID)
               << "\" fillstyle solid 0.8\n";
            // The label sits at the bar's midpoint, 3.5 for 2 to 5; the cast before subtracting
            // keeps the half and avoids int overflow.
            os << "set label " << pos << count << " at "
               << (e.startT + (static_cast<double>(e.endT) - e.startT) / 2.0) << " , " << pos
               << " rotate by 90 left \"J" << e.jobID + 1 << "\" front center\n";
            ++count;
        }
        --pos;
    }
    Chart::endScript(os, pdfPath);
    if (!os.close()) return false;
    Chart::runGnuplot();
    return true;
}
