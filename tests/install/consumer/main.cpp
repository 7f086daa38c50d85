// Prints the library version, then the loads demandgauge prints for the same
// instance and engine time, computed through the installed headers and library.
#include <mcsched/delta_load.h>
#include <mcsched/job.h>
#include <mcsched/mcs_version.h>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: consumer instance_file delta\n";
        return 1;
    }
    JobInstance instance;
    if (!instance.read(argv[1])) {
        std::cerr << "consumer: cannot open " << argv[1] << "\n";
        return 1;
    }
    int delta = std::atoi(argv[2]);
    double engineLoad = 0.0;
    double lo = DeltaLoad::getDeltaLoad(instance, CRIT_LO, false, 1, delta, &engineLoad);
    double hi = DeltaLoad::getDeltaLoad(instance, CRIT_HI, false, 1, delta, nullptr);
    std::cout << "mcsched " << MCS_VERSION << "\n";
    std::cout << "Load Engine: " << engineLoad << "\n";
    std::cout << "Load LO:     " << lo << "\n";
    std::cout << "Load HI:     " << hi << "\n";
    return 0;
}
