// The older chart writer: draws a map from resource number to executions as a
// gnuplot Gantt chart with fixed titles. Its execution record and map are also
// the per-resource form of a time table from which chart rows are made.
#pragma once

#include <map>
#include <string>
#include <vector>

class Plotter {
public:
    // One execution on a resource.
    class JobExe {
    public:
        int jobID;
        int startT;
        int endT;

        JobExe(int id, int s, int e);
    };

    // Resource number (-1 for the engine, 0, 1, ... for the processors) to the
    // executions on it in the order added. The vectors are created on the heap by
    // addJobExeToMap and belong to whoever built the map (see releaseMap).
    typedef std::map<int, std::vector<JobExe>*> ExeMap;

    Plotter();

    // Appends `je` to resource rID, creating the resource's vector on first use.
    static void addJobExeToMap(ExeMap& rMap, int rID, JobExe je);
    // Deletes the vectors of a map built with addJobExeToMap and empties it.
    static void releaseMap(ExeMap& rMap);
    // "Resource 0: {j1 : [0 - 2) ; }" per resource; the engine prints as Resource 0.
    static void printMap(ExeMap rMap);

    // Prints `resMap`, then draws it from now on (the vectors are shared, not copied).
    void setPlotterMap(ExeMap resMap);
    // Earliest start and latest end over all executions; 0 and 0 without any.
    void getBounds(int& min, int& max) const;
    // Writes temp_gantt.gp for the PDF "plots/<filename>.pdf" and runs gnuplot on
    // it. Returns false, without running gnuplot, when the script could not be
    // written (reported on standard error). The directory is not created.
    bool plot(std::string filename) const;

protected:
    ExeMap rMap;
    std::map<int, std::string> rName;  // kept empty
    std::vector<std::string> colors;

    std::string getColor(int i) const;
};
