// Helpers shared by the simulation tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "job.h"
#include "simevent.h"

namespace Sim {

inline bool operator==(const Event& a, const Event& b) {
    return a.time == b.time && a.type == b.type && a.id == b.id && a.from_id == b.from_id;
}

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "(" << e.time << ", " << e.type << ", " << e.id << ", " << e.from_id << ")";
}

}  // namespace Sim

namespace SimTest {

// Short names for the event types of expected event lists.
const Sim::Type ARR = Sim::ARRIVAL;
const Sim::Type SCH = Sim::SCHEDULED;
const Sim::Type TER = Sim::TERMINATION;
const Sim::Type PRE = Sim::PRECEDENCE;
const Sim::Type VIO = Sim::WCET_VIO;
const Sim::Type DRP = Sim::DROP;

using Fixtures::FAILED;
using Fixtures::makeInstance;
using Fixtures::slurp;
using Fixtures::tempPath;
using Fixtures::writeTemp;

// A regular expression matching `text` literally.
inline std::string literal(const std::string& text) {
    std::string re;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re;
}

// The report line of a failed check with condition `text` made in `file`.
inline std::string failedCheck(const std::string& file, const std::string& text) {
    return literal(file) + ":[0-9]+: .*Assertion `" + literal(text) + "' failed\\.";
}

inline std::vector<Sim::Event> asVector(const Sim::EventList& list) { return {list.begin(), list.end()}; }

// Observer keeping every notification.
class Recorder : public Sim::UserCallback {
public:
    void notify(Sim::Event e) override { events.push_back(e); }
    std::vector<Sim::Event> events;
};

// Runs `body` in a fresh process with MCS_DEBUG_FIXP_SIM set (the switch is
// read once per process) and returns what it printed on standard output.
// The calling test must use the "threadsafe" death-test style, so the child
// starts a new process instead of inheriting the parent's cached answer.
template <class F>
std::string debugTranscript(const std::string& name, F body) {
    std::string out = tempPath(name + ".debug.txt");
    std::remove(out.c_str());
    EXPECT_EXIT(
        {
            setenv("MCS_DEBUG_FIXP_SIM", "", 1);
            testing::internal::CaptureStdout();
            body();
            std::string text = testing::internal::GetCapturedStdout();
            std::ofstream(out) << text;
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    return slurp(out);
}

}  // namespace SimTest
