/*
 * Maps an analysis kind to the computation that answers it and reduces the outcome to a yes or no
 * plus the text of what decided it. Plan-based kinds build a Plan and ask for its deciding
 * scenario, the load bound compares loads with their limits, and the EDF kinds go through
 * edfVerdict, with tables from edfTables where the kind needs them.
 */
#include "experiment/library_verdict.h"

#include "check.h"
#include "delta_load.h"
#include "experiment/load_bound.h"
#include "plan.h"
#include "sched_all.h"

namespace Experiment {

// Compares whole strings, spacing included, so a check condition worded differently is not
// recognised and libraryVerdict throws it on.
bool isWindowCheck(const std::string& condition) {
    return condition == "deadline>arrival" || condition == "density_lo <=1" || condition == "density_hi <=1";
}

const char* const WINDOWS_DECIDE = "windows";
const char* const TABLES_DECIDE = "tables";

std::string decidingName(int scenario) {
    if (scenario == Sched::ALL_SCENARIOS_PASS) return "";
    return scenario == Sched::LO_SCENARIO ? "LO" : Job::nameFromId(scenario);
}

// The sort functions return a raw pointer; wrapping it here hands the tables to the caller, who
// must keep them alive while edfVerdict uses them.
std::unique_ptr<FixPrio::FPM> edfTables(const LibraryAnalysis& a, JobInstance& jobs) {
    return std::unique_ptr<FixPrio::FPM>(
        a.two_tables ? Sched::EDF::sortPT_EDF_DS_HI(&jobs, a.density_separation, a.modified_deadline)
                     : Sched::EDF::sortPT_EDF_DS(&jobs, a.density_separation, a.modified_deadline));
}

LibraryVerdict edfVerdict(const LibraryAnalysis& a, JobInstance& jobs, FixPrio::FPM* tables, int m,
                          unsigned threads) {
    LibraryVerdict v;
    int np = PlanStages::simulatedProcessors(jobs, m);
    // This kind has no single deciding scenario to report, so `deciding` stays empty even when the
    // verdict is negative.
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
        case AnalysisKind::CHECK:
        case AnalysisKind::TABLES: {
            // Declared outside the try so that the plan outlives it, while only a failure of the
            // construction is caught.
            std::unique_ptr<Plan> made;
            try {
                made.reset(new Plan(jobs, delta, m));
            } catch (const Check::Failure& failure) {
                if (!isWindowCheck(failure.condition())) throw;
                v.deciding = WINDOWS_DECIDE;
                break;
            }
            Plan& plan = *made;
            int scenario = plan.decidingScenario(threads);
            v.schedulable = scenario == Sched::ALL_SCENARIOS_PASS;
            v.deciding = decidingName(scenario);
            // The engine-aware verdict also needs both time tables with engine access.
            if (a.kind == AnalysisKind::TABLES && v.schedulable) {
                bool lo = plan.generateLOTable();
                bool hi = plan.generateHITable();
                // The scenarios have passed at this point, so `deciding` is still empty and is
                // replaced by the tables' marker.
                if (!lo || !hi) {
                    v.schedulable = false;
                    v.deciding = TABLES_DECIDE;
                }
            }
            break;
        }
        case AnalysisKind::LOAD_BOUND: {
            // On the loads as a results row shows them, and the processor
            // jobs' own load on m processors, as the runner decides it.
            DeltaLoad::SplitLoads loads = DeltaLoad::splitLoads(jobs, delta);
            // Going through loadText rounds the loads as in a results file, so a verdict derived
            // from a stored row sees the same numbers. The processor load is computed only when
            // the rounded loads pass.
            v.schedulable = loadBoundAccepts(loadText(loads.engine), loadText(loads.lo), m) &&
                            DeltaLoad::processorLoad(jobs, delta, m) <= static_cast<double>(m);
            break;
        }
        case AnalysisKind::EDF_CHECK:
        case AnalysisKind::EDF_ALL_HI: {
            std::unique_ptr<FixPrio::FPM> tables;
            // EDF_ALL_HI leaves the pointer null, which edfVerdict never reads for that kind.
            if (a.kind == AnalysisKind::EDF_CHECK) tables = edfTables(a, jobs);
            v = edfVerdict(a, jobs, tables.get(), m, threads);
            break;
        }
        // Nothing is computed here: the result keeps its defaults, not schedulable and no deciding
        // text.
        case AnalysisKind::EXTERNAL:
            break;
    }
    return v;
}

}  // namespace Experiment
