// The mixed-criticality scenarios of FixPrio::simulate() evaluated together:
// each HI job's overrun scenario starts from the LO run's state where the two
// part. Above the shared simulation steps (a scenario holds their run state)
// and the progress records; the simulation itself runs them (fix_prio.cpp).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "job.h"
#include "util.h"

namespace SimSteps {
struct RunState;
}

namespace FixPrio {

class FPM;  // fix_prio.h; the simulation there (fix_prio.cpp) runs these scenarios

// The mixed-criticality scenarios of simulate() with drop, not persistent,
// without observer, interference list or recorded schedule: the LO run (no
// job overruns), and for every job j of `overrunners` the run in which j alone
// overruns (hibids = {j}). The run of j equals the LO run up to the time
// point where j's completion is first to become an event; there it is taken
// from a copy of the LO run's state and handed to `scenario`, which may run
// it at once or later, on any thread. A job whose completion never becomes an
// event in the LO run has a run equal to it and is not handed over. Returns
// the LO run's verdict. O(LO run + scenarios x (jobs + pending events)) for
// the copies.
//
// A scenario is decided without a copy when its switch comes where a bound on
// the HI work left proves that every job meets its deadline (DeadlineBound in
// fix_prio.cpp); the same proof ends a running scenario at the first time
// point it holds.
//
// The scenarios share their ends: once a scenario in HI behaviour has no job
// READY or running, its state is fixed by the time of its next event (and two
// flags, see ScenarioMemo in fix_prio.cpp); a scenario that gets to a state
// another scenario has already been in takes that scenario's end (verdict or
// failed check) instead of simulating on.
struct SimulateArgs;
class ScenarioMemo;
struct ScenarioTrail;
struct WorkLeft;
class OverrunScenario {
public:
    OverrunScenario(OverrunScenario&& other) noexcept;
    ~OverrunScenario();
    int job() const { return mJob; }
    bool decided() const { return !mState; }  // run() only hands out the verdict
    // The verdict simulate() gives with hibids = {job()}; failed checks as there.
    bool run();

private:
    friend bool simulateWithOverrunScenarios(JobInstance*, Util::Set<int>*, FPM*, Util::Set<int>*, int,
                                             const Util::Set<int>&, const std::function<void(OverrunScenario&&)>&);
    OverrunScenario(const SimSteps::RunState& state, const SimulateArgs& args, int job, int t,
                    const std::vector<int>& completing, int completion, std::shared_ptr<ScenarioMemo> memo,
                    bool pastOK, const WorkLeft& left);
    OverrunScenario(int job, bool verdict);  // decided without a run state
    std::unique_ptr<SimSteps::RunState> mState;
    std::unique_ptr<SimulateArgs> mArgs;
    std::shared_ptr<ScenarioMemo> mMemo;
    std::unique_ptr<ScenarioTrail> mTrail;
    int mJob;
    int mTime;
    std::vector<int> mCompleting;
    int mCompletion;
    Util::Set<int> mHibids;
    bool mVerdict = false;  // the verdict of a scenario decided without a run state
};
// How many scenarios have taken their end from another one in this process
// so far, and how many were proved to pass before their end (for tests and
// measurements).
unsigned long sharedScenarioEnds();
unsigned long provedScenarioEnds();

bool simulateWithOverrunScenarios(JobInstance* jobs, Util::Set<int>* jobids, FPM* fpm, Util::Set<int>* uCheckids,
                                  int nproc, const Util::Set<int>& overrunners,
                                  const std::function<void(OverrunScenario&&)>& scenario);

}  // namespace FixPrio
