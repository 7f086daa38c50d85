#include "experiment/library_verdict.h"

#include "delta_load.h"
#include "experiment/load_bound.h"
#include "plan.h"
#include "sched_all.h"

namespace Experiment {

std::string decidingName(int scenario) {
    if (scenario == Sched::ALL_SCENARIOS_PASS) return "";
    return scenario == Sched::LO_SCENARIO ? "LO" : Job::nameFromId(scenario);
}

std::unique_ptr<FixPrio::FPM> edfTables(const LibraryAnalysis& a, JobInstance& jobs) {
    return std::unique_ptr<FixPrio::FPM>(
        a.two_tables ? Sched::EDF::sortPT_EDF_DS_HI(&jobs, a.density_separation, a.modified_deadline)
                     : Sched::EDF::sortPT_EDF_DS(&jobs, a.density_separation, a.modified_deadline));
}

LibraryVerdict edfVerdict(const LibraryAnalysis& a, JobInstance& jobs, FixPrio::FPM* tables, int m,
                          unsigned threads) {
    LibraryVerdict v;
    int np = PlanStages::simulatedProcessors(jobs, m);
    if (a.kind == AnalysisKind::EDF_ALL_HI) {
        v.schedulable = Sched::EDF::run(&jobs, nullptr, np, a.density_separation, nullptr, a.modified_deadline);
        return v;
    }
    // The check of Sched::EDF::run_Drop, with the check's threads set here
    // (the driver would use every CPU the process may run on).
    Util::Set<int> all = jobs.getAllJobIds();
    int scenario = Sched::firstFailingScenario(&jobs, tables, &all, &all, nullptr, np, Sched::SCENARIOS_AUTO, threads);
    v.schedulable = scenario == Sched::ALL_SCENARIOS_PASS;
    v.deciding = decidingName(scenario);
    return v;
}

LibraryVerdict libraryVerdict(const LibraryAnalysis& a, JobInstance& jobs, int m, int delta, unsigned threads) {
    LibraryVerdict v;
    switch (a.kind) {
        case AnalysisKind::CHECK: {
            Plan plan(jobs, delta, m);
            int scenario = plan.decidingScenario(threads);
            v.schedulable = scenario == Sched::ALL_SCENARIOS_PASS;
            v.deciding = decidingName(scenario);
            break;
        }
        case AnalysisKind::LOAD_BOUND: {
            // On the loads as a results row shows them.
            DeltaLoad::SplitLoads loads = DeltaLoad::splitLoads(jobs, delta);
            v.schedulable = loadBoundAccepts(loadText(loads.engine), loadText(loads.lo), m);
            break;
        }
        case AnalysisKind::EDF_CHECK:
        case AnalysisKind::EDF_ALL_HI: {
            std::unique_ptr<FixPrio::FPM> tables;
            if (a.kind == AnalysisKind::EDF_CHECK) tables = edfTables(a, jobs);
            v = edfVerdict(a, jobs, tables.get(), m, threads);
            break;
        }
        case AnalysisKind::EXTERNAL:
            break;
    }
    return v;
}

}  // namespace Experiment
