#include <algorithm>
#include <memory>
#include <vector>

#include "sched_all.h"

namespace Sched {
namespace EDF {

namespace {

// Densities strictly above this put a job in the upper class.
const double treshold = 0.85;

// The ids of the jobs of `instance` sorted with `compare`.
std::vector<int> sortedIds(JobInstance* instance, CompareEDF_DS compare) {
    std::vector<Job> job_array = instance->copyJobArray();
    std::sort(job_array.begin(), job_array.end(), compare);
    std::vector<int> PT(job_array.size());
    for (std::size_t i = 0; i < job_array.size(); ++i) PT[i] = job_array[i].id;
    return PT;
}

// The LO table: LO arcs and budgets, HI deadlines shortened when asked.
std::vector<int> loTable(JobInstance* jobs, CompareEDF_DS compare, bool modified_deadline) {
    JobInstance alapcopy(*jobs);
    if (modified_deadline) {
        for (JobIter job = alapcopy.begin(); job != alapcopy.end(); ++job)
            // deadline + lo_wcet - hi_wcet, in an order that cannot leave the int range.
            if (job->criticality == CRIT_HI) job->deadline = job->deadline - (job->hi_wcet - job->lo_wcet);
    }
    propagateALAP(&alapcopy, CRIT_LO);
    return sortedIds(&alapcopy, compare);
}

}  // namespace

CompareEDF_DS::CompareEDF_DS(bool density_separation, int crit)
    : m_density_separation(density_separation), criticality(crit) {}

// The window is taken in double precision: exact for every pair of ints, and a
// window that propagation stretched to the ends of the int range cannot wrap.
double CompareEDF_DS::getDensity(Job job) {
    return static_cast<double>(getJobWCET(&job, criticality)) /
           (static_cast<double>(job.deadline) - static_cast<double>(job.arrival));
}

bool CompareEDF_DS::operator()(Job j1, Job j2) {
    if (m_density_separation) {
        // A NaN density (0/0) compares false with everything; "not above" puts
        // it in the lower class, so each job belongs to exactly one class.
        bool above1 = getDensity(j1) > treshold;
        bool above2 = getDensity(j2) > treshold;
        if (above1 != above2) return above1;
    }
    if (j1.deadline != j2.deadline) return j1.deadline < j2.deadline;
    if (j1.criticality != j2.criticality) return j1.criticality > j2.criticality;
    return j1.id < j2.id;
}

FixPrio::FPM* sortPT_EDF_DS(JobInstance* jobs, bool density_separation, bool modified_deadline) {
    std::vector<int> PT = loTable(jobs, CompareEDF_DS(density_separation, CRIT_LO), modified_deadline);
    return new FixPrio::FPM(&PT);
}

FixPrio::FPM* sortPT_EDF_DS_HI(JobInstance* jobs, bool density_separation, bool modified_deadline) {
    CompareEDF_DS compare(density_separation, CRIT_LO);
    std::vector<int> PT = loTable(jobs, compare, modified_deadline);

    JobInstance alapcopy_hi(*jobs);
    propagateALAP(&alapcopy_hi, CRIT_HI);
    compare.criticality = CRIT_HI;
    std::vector<int> PT_HI = sortedIds(&alapcopy_hi, compare);
    return new FixPrio::FPM(&PT, &PT_HI);
}

// The drivers derive their own table map and free it before returning.

bool run(JobInstance* jobs, FixPrio::FPM* /*fpm*/, int nproc, bool density_separation, FixPrio::SimTrace* trace,
         bool modified_deadline) {
    std::unique_ptr<FixPrio::FPM> fpm(sortPT_EDF_DS(jobs, density_separation, modified_deadline));
    Util::Set<int> alljobids = jobs->getAllJobIds();
    Util::Set<int> hijobids = jobs->getJobIds(CRIT_HI);
    Util::Set<int>* simulated_jobids = &alljobids;
    Util::Set<int>* deadl_check_jobids = &alljobids;
    Util::Set<int>* hi_switchids = &hijobids;
    bool drop = true;
    bool edf_at_drop = false;
    return FixPrio::simulate(jobs, simulated_jobids, fpm.get(), hi_switchids, drop, deadl_check_jobids, trace,
                             edf_at_drop, nproc, nullptr, NO_JOB_ID, nullptr);
}

bool run_Drop(JobInstance* jobs, FixPrio::FPM* /*fpm*/, int nproc, bool density_separation, FixPrio::SimTrace* trace,
              bool modified_deadline, bool two_tables) {
    std::unique_ptr<FixPrio::FPM> fpm(two_tables ? sortPT_EDF_DS_HI(jobs, density_separation, modified_deadline)
                                                 : sortPT_EDF_DS(jobs, density_separation, modified_deadline));
    Util::Set<int> alljobids = jobs->getAllJobIds();
    return Sched::checkMCSchedulability(jobs, fpm.get(), &alljobids, &alljobids, trace, nproc);
}

}  // namespace EDF
}  // namespace Sched
