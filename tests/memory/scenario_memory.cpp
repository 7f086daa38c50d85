// Memory exhausted inside an overrun scenario that runs on a worker thread:
// the exception reaches the thread that asked for the verdict (where a
// program's outermost frame reports it), instead of ending the process.
//
// A program of its own, since it replaces the global operator new: while
// `failOffMainThread` is set, every allocation on a thread other than the
// test's own throws std::bad_alloc.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "fixtures.h"
#include "sched_all.h"

namespace {

std::atomic<bool> failOffMainThread{false};
const std::thread::id mainThread = std::this_thread::get_id();

}  // namespace

void* operator new(std::size_t size) {
    if (failOffMainThread.load() && std::this_thread::get_id() != mainThread) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Every form of new and delete goes through malloc and free, so none is
// paired with a form the sanitizers' runtime provides.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

int decide(JobInstance& ji, FixPrio::FPM* fpm, Sched::ScenarioEvaluation how, unsigned threads) {
    Util::Set<int> all = ji.getAllJobIds();
    return Sched::firstFailingScenario(&ji, fpm, &all, &all, nullptr, 2, how, threads);
}

}  // namespace

TEST(ScenarioMemory, ExhaustedMemoryOnAWorkerThreadReachesTheCaller) {
    // Independent HI jobs whose deadlines are 2 apart: too close for the HI
    // work left after an overrun to prove a scenario where it starts, so
    // every scenario is simulated on a worker thread.
    std::string text;
    for (int i = 0; i < 60; ++i) text += "0 " + std::to_string(2 * i + 10) + " 2 1 2\n";
    JobInstance ji;
    ASSERT_TRUE(ji.read(Fixtures::writeTemp("independent.txt", text).c_str()));
    std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
    // Every HI scenario runs to its end only when the instance passes them all.
    ASSERT_EQ(decide(ji, fpm.get(), Sched::SCENARIOS_SEQUENTIAL, 1), Sched::ALL_SCENARIOS_PASS);
    ASSERT_GT(ji.getJobIds(CRIT_HI).size(), 20u);

    for (unsigned threads : {2u, 4u}) {
        failOffMainThread = true;
        EXPECT_THROW(decide(ji, fpm.get(), Sched::SCENARIOS_SHARED, threads), std::bad_alloc) << threads;
        failOffMainThread = false;
        // Nothing of the failed evaluation is left behind.
        EXPECT_EQ(decide(ji, fpm.get(), Sched::SCENARIOS_SHARED, threads), Sched::ALL_SCENARIOS_PASS) << threads;
    }
}
