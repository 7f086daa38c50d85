// One row of a Gantt chart: a processor or the engine, with the executions
// placed on it.
#pragma once

#include <string>
#include <vector>

class Resource {
public:
    // One execution interval drawn as a labelled bar.
    class JobExe {
    public:
        int jobID;
        std::string label;
        int startT;
        int endT;

        JobExe(int id, std::string lbl, int s, int e);
    };

    std::string name;  // row label on the y axis
    int id;            // 0 for the engine, processor index + 1 for a processor
    int position;      // y coordinate of the row's centre line
    double height;     // total bar height in y units
    std::vector<JobExe> jobs;

    Resource(std::string label, int iD, int pos, double h);
};
