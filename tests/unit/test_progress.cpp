// The progress operations exist in FixPrio and in VeskSimulator; every test
// here runs against both sets.
#include <gtest/gtest.h>

#include <functional>

#include "fix_prio.h"
#include "sim_test_util.h"
#include "vesk_simulator.h"

using namespace SimTest;
using FixPrio::ProgressOfJobs;
using Sim::Event;

namespace {

// One set of operations as plain function pointers, so that a test body can loop over both
// implementations and demand the same behaviour. The name appears in failure messages, while file
// and signature are needed because an assertion message carries the place it came from.
struct ProgressOps {
    const char* name;
    const char* file;       // where their failed checks report
    const char* signature;  // of assertAllJobsTerminated, as reported
    bool (*simDebug)();
    void (*resetProgress)(JobInstance*, Util::Set<int>*, ProgressOfJobs*);
    void (*registerArrival)(JobInstance*, Util::Set<int>*, Sim::EventList*);
    void (*removeAllLOEvents)(JobInstance*, Sim::EventList*);
    void (*dropAllPendingLOjobs)(JobInstance*, Util::Set<int>*, ProgressOfJobs*, int, Sim::UserCallback*);
    void (*assertAllJobsTerminated)(JobInstance*, Util::Set<int>*, ProgressOfJobs*, int, int);
};

using ArrivalFn = void (*)(JobInstance*, Util::Set<int>*, Sim::EventList*);
using RemoveFn = void (*)(JobInstance*, Sim::EventList*);

// The entries follow the member order of ProgressOps. The casts spell out the wanted parameter
// lists, which picks one function where a name has several overloads.
const ProgressOps opsSets[] = {
    {"FixPrio", "src-lib/fix_prio.cpp",
     "void FixPrio::assertAllJobsTerminated(JobInstance*, Util::Set<int>*, ProgressOfJobs*, int, int)",
     FixPrio::simDebug, FixPrio::resetProgress, static_cast<ArrivalFn>(FixPrio::registerArrival),
     static_cast<RemoveFn>(FixPrio::removeAllLOEvents), FixPrio::dropAllPendingLOjobs,
     FixPrio::assertAllJobsTerminated},
    {"VeskSimulator", "src-lib/vesk_simulator.cpp",
     "void VeskSimulator::assertAllJobsTerminated(JobInstance*, Util::Set<int>*, ProgressOfJobs*, int, "
     "int)",
     VeskSimulator::simDebug, VeskSimulator::resetProgress, static_cast<ArrivalFn>(VeskSimulator::registerArrival),
     static_cast<RemoveFn>(VeskSimulator::removeAllLOEvents), VeskSimulator::dropAllPendingLOjobs,
     VeskSimulator::assertAllJobsTerminated},
};

// J1 LO, J2 HI, J3 HI; arcs J1->J3 (LO level only) and J2->J3 (both levels).
JobInstance threeJobs() {
    return makeInstance({Job(0, 20, CRIT_LO, 2, 2), Job(1, 20, CRIT_HI, 2, 4), Job(1, 30, CRIT_HI, 3, 5)},
                        {Arc(0, 2), Arc(1, 2)});
}

}  // namespace

TEST(Progress, ResetProgress) {
    for (const ProgressOps& ops : opsSets) {
        JobInstance ji = threeJobs();
        // Starts with one record for three jobs, so the reset also has to add records. The preset
        // 7 shows that an existing lastsched survives, while added records get NO_TIME.
        ProgressOfJobs prjobs(1);
        prjobs[0].lastsched = 7;
        // Job 1 is left out on purpose: it must be marked BEYOND_SCOPE and still count as a
        // predecessor of job 2.
        Util::Set<int> ids{0, 2};
        ops.resetProgress(&ji, &ids, &prjobs);
        // An assertion and not an expectation, because the lines after it index up to record 2.
        ASSERT_EQ(prjobs.size(), 3u) << ops.name;
        EXPECT_EQ(prjobs[0].status, FixPrio::WAITING);
        EXPECT_EQ(prjobs[0].exe, 0);
        EXPECT_EQ(prjobs[0].lastsched, 7) << "kept";
        EXPECT_EQ(prjobs[1].status, FixPrio::BEYOND_SCOPE);
        EXPECT_EQ(prjobs[1].exe, NO_TIME);
        EXPECT_EQ(prjobs[1].lastsched, NO_TIME);
        EXPECT_EQ(prjobs[2].status, FixPrio::WAITING);
        EXPECT_EQ(prjobs[2].lastsched, NO_TIME);
        // The HI job with a LO and a HI predecessor (the LO one outside the set counts too).
        EXPECT_EQ(prjobs[2].pendingPredecessorCount(CRIT_LO), 2);
        // At HI level the arc from the LO job 0 does not count, which leaves job 1 alone.
        EXPECT_EQ(prjobs[2].pendingPredecessorCount(CRIT_HI), 1);
        EXPECT_EQ(prjobs[0].pendingPredecessorCount(CRIT_HI), 0);
    }
}

TEST(Progress, RegisterArrivalAndRemoveLOEvents) {
    for (const ProgressOps& ops : opsSets) {
        // All three arrive at 0, so the result shows the order among equal times: an event
        // registered later goes in front of the earlier ones, giving 2, 1, 0.
        JobInstance same = makeInstance(std::vector<Job>(3, Job(0, 9, CRIT_LO, 1, 1)));
        Util::Set<int> all{0, 1, 2};
        Sim::EventList arrivals;
        ops.registerArrival(&same, &all, &arrivals);
        EXPECT_EQ(asVector(arrivals), std::vector<Event>({Event(0, Sim::ARRIVAL, 2), Event(0, Sim::ARRIVAL, 1),
                                                          Event(0, Sim::ARRIVAL, 0)}))
            << ops.name;

        JobInstance ji = threeJobs();
        // The last argument of a PRECEDENCE event is the job it comes from, and that job decides:
        // the event from LO job 0 goes although its target is HI, and the one from job 1 stays.
        // RULE_CHANGE stays even for a LO job, and SCHEDULED with -1 names no job at all, so it
        // stays too.
        Sim::EventList events{Event(1, Sim::PRECEDENCE, 2, 0), Event(1, Sim::PRECEDENCE, 2, 1),
                              Event(2, Sim::RULE_CHANGE, 0),  Event(2, Sim::ARRIVAL, 0),
                              Event(3, Sim::SCHEDULED, -1),   Event(4, Sim::TERMINATION, 1),
                              Event(5, Sim::WCET_VIO, 0)};
        ops.removeAllLOEvents(&ji, &events);
        EXPECT_EQ(asVector(events), std::vector<Event>({Event(1, Sim::PRECEDENCE, 2, 1), Event(2, Sim::RULE_CHANGE, 0),
                                                        Event(3, Sim::SCHEDULED, -1), Event(4, Sim::TERMINATION, 1)}))
            << ops.name;
    }
}

TEST(Progress, DropPendingLOJobs) {
    for (const ProgressOps& ops : opsSets) {
        // Four LO jobs and a HI job; the LO jobs in every status a drop may meet.
        JobInstance ji = makeInstance({Job(0, 9, CRIT_LO, 1, 1), Job(0, 9, CRIT_LO, 1, 1), Job(0, 9, CRIT_LO, 1, 1),
                                       Job(0, 9, CRIT_LO, 1, 1), Job(0, 9, CRIT_HI, 1, 2), Job(0, 9, CRIT_LO, 1, 1)});
        Util::Set<int> ids{0, 1, 2, 3, 4, 5};
        ProgressOfJobs prjobs(6);
        // Entry 4 belongs to the HI job; the other entries are LO.
        const FixPrio::Status before[] = {FixPrio::TERMINATED, FixPrio::WAITING, FixPrio::READY,
                                          FixPrio::RUNNING,    FixPrio::READY,   FixPrio::ARRIVED};
        for (int i = 0; i < 6; ++i) prjobs[i].status = before[i];
        Recorder rec;
        ops.dropAllPendingLOjobs(&ji, &ids, &prjobs, 4, &rec);
        // Waiting, ready and arrived LO jobs are dropped. The terminated and the running LO job
        // keep their status, as does the HI job although it is READY like job 2.
        const FixPrio::Status after[] = {FixPrio::TERMINATED, FixPrio::DROPPED, FixPrio::DROPPED,
                                         FixPrio::RUNNING,    FixPrio::READY,   FixPrio::DROPPED};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(prjobs[i].status, after[i]) << ops.name << " job " << i;
        // The observer gets one DROP event for each dropped job, in id order and stamped with the
        // time passed in, 4.
        EXPECT_EQ(rec.events, std::vector<Event>({Event(4, Sim::DROP, 1), Event(4, Sim::DROP, 2),
                                                  Event(4, Sim::DROP, 5)}))
            << ops.name;
        ops.dropAllPendingLOjobs(&ji, &ids, &prjobs, 5, nullptr);  // no observer: nothing to report to
    }
}

TEST(Progress, FinalCheck) {
    for (const ProgressOps& ops : opsSets) {
        JobInstance ji = threeJobs();  // budgets J1 2/2, J2 2/4, J3 3/5
        // Sets just the three fields the final check is tested on and leaves the rest of the
        // record at its defaults.
        auto progress = [](FixPrio::Status s, int exe, int lastsched) {
            FixPrio::Progress p;
            p.status = s;
            p.exe = exe;
            p.lastsched = lastsched;
            return p;
        };
        Util::Set<int> none;
        Util::Set<int> all{0, 1, 2};
        ProgressOfJobs ok{progress(FixPrio::DROPPED, 0, 0), progress(FixPrio::TERMINATED, 4, 9),
                          progress(FixPrio::TERMINATED, 3, 8)};
        // With no ids nothing is checked: J2 has run 4 units, and with the switch at INT_MAX its
        // LO budget of 2 would otherwise be demanded.
        ops.assertAllJobsTerminated(&ji, &none, &ok, INT_MAX, 0);
        // J2 ends at the switch time 9: its HI budget counts; J3 ends before it: LO.
        ops.assertAllJobsTerminated(&ji, &all, &ok, 9, 0);
        // A delta of 1 is added to each budget: 2 + 1, 2 + 1 and 3 + 1 give the run times 3, 3 and
        // 4.
        ProgressOfJobs withDelta{progress(FixPrio::TERMINATED, 3, 2), progress(FixPrio::TERMINATED, 3, 5),
                                 progress(FixPrio::TERMINATED, 4, 6)};
        ops.assertAllJobsTerminated(&ji, &all, &withDelta, INT_MAX, 1);

        // Each case should trip one assertion. In "late" J1 ends at 21 after its deadline 20; J2's
        // 4 units would fail as well, but J1 comes first in the set. In "HI budget" J3 ends
        // exactly at the switch time 8, so it needs 5 units and has 3; with the switch at 9 the
        // same record passed.
        struct Case {
            const char* what;
            ProgressOfJobs progress;
            int sw_time;
            const char* text;
        } cases[] = {
            {"late", {progress(FixPrio::TERMINATED, 2, 21), ok[1], ok[2]}, INT_MAX,
             "prjobs->at(*id).lastsched <= job->deadline"},
            {"LO budget", {ok[0], progress(FixPrio::TERMINATED, 4, 9), ok[2]}, INT_MAX,
             "prjobs->at(*id).exe == job->getWCET( CRIT_LO)+delta"},
            {"HI budget", {ok[0], ok[1], progress(FixPrio::TERMINATED, 3, 8)}, 8,
             "prjobs->at(*id).exe == job->getWCET( CRIT_HI)+delta"},
            {"neither", {ok[0], progress(FixPrio::READY, 1, 3), ok[2]}, INT_MAX,
             "prjobs->at(*id).status == DROPPED && \"checked job must be either dropped or terminated!\""},
        };
        for (Case& c : cases) {
            // The pattern is anchored at both ends and names file and signature, so a report from
            // the other implementation would not match.
            EXPECT_EXIT(ops.assertAllJobsTerminated(&ji, &all, &c.progress, c.sw_time, 0),
                        testing::ExitedWithCode(FAILED),
                        "^unit_tests: " + literal(ops.file) + ":[0-9]+: " + literal(ops.signature) + ": Assertion `" +
                            literal(c.text) + "' failed\\.\n$")
                << ops.name << ": " << c.what;
        }
        // A checked job outside the records.
        Util::Set<int> beyond{3};
        // Either wording of the bounds check is accepted, since what matters is that id 3 is
        // refused with three records present.
        EXPECT_EXIT(ops.assertAllJobsTerminated(&ji, &beyond, &ok, INT_MAX, 0), testing::ExitedWithCode(FAILED),
                    "id>=0 && \\(unsigned\\) id < size\\(\\)|id>=0 && \\(unsigned\\) id < mVector");
    }
}

// Both sets print the same debug text, and the switch is read once.
TEST(Progress, DebugTranscript) {
    // In this style a death test starts the test program anew instead of continuing from a fork,
    // so an answer that simDebug() kept during earlier tests is not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ProgressOps& ops : opsSets) {
        std::string out = debugTranscript(ops.name, [&] {
            // If the switch is off, nothing is printed and the comparison with the expected text
            // fails.
            if (!ops.simDebug()) return;
            unsetenv("MCS_DEBUG_FIXP_SIM");
            if (!ops.simDebug()) return;  // the first answer is kept
            JobInstance ji = threeJobs();
            Util::Set<int> all{0, 1, 2};
            ProgressOfJobs prjobs;
            Sim::EventList events;
            // Has to come first: prjobs starts empty, and the later steps index its records.
            ops.resetProgress(&ji, &all, &prjobs);
            ops.registerArrival(&ji, &all, &events);
            // Gives the removal two events to clear, this one coming from LO job J1 and J1's own
            // arrival, which print different texts.
            events.push_front(Event(0, Sim::PRECEDENCE, 2, 0));
            ops.removeAllLOEvents(&ji, &events);
            // J1 is still waiting and gets dropped here, which is what lets it pass the final
            // check.
            ops.dropAllPendingLOjobs(&ji, &all, &prjobs, 0, nullptr);
            for (int id : {1, 2}) {
                prjobs[id].status = FixPrio::TERMINATED;
                // The final check is called with switch time 0, and both jobs end at 9, so their
                // HI budgets are the ones demanded.
                prjobs[id].exe = ji.at(id)->hi_wcet;
                prjobs[id].lastsched = 9;
            }
            ops.assertAllJobsTerminated(&ji, &all, &prjobs, 0, 0);
        });
        // A single expected text serves both sets; just the assertions differ in file and
        // signature.
        EXPECT_EQ(out,
                  "register arrival: J1 : id=0 (0, 20, 1, (2, 2))\n"
                  "register arrival: J2 : id=1 (1, 20, 2, (2, 4))\n"
                  "register arrival: J3 : id=2 (1, 30, 2, (3, 5))\n"
                  "clearing LO event 1 coming from LO job J1 at time 0\n"
                  "clearing LO event 0 for LO job J1 at time 0\n"
                  "dropping J1\n"
                  "Checking if Job J1 was dropped.\n"
                  "Checking: Job J1 was dropped.\n"
                  "Checking: Job J2 met its deadline.\n"
                  "Checking: Job J3 met its deadline.\n")
            << ops.name;
    }
}
