// Memory exhausted inside an overrun scenario that runs on a worker thread:
// the exception reaches the thread that asked for the verdict (where a
// program's outermost frame reports it), instead of ending the process.
//
// A program of its own, since it replaces the global operator new: while
// `failOffMainThread` is set, every allocation on a thread other than the
// test's own throws std::bad_alloc; while `recordThreads` is set, every
// thread that allocates is noted, which shows the threads scenarios ran on.
#include <gtest/gtest.h>

#include <pthread.h>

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

// Distinct threads seen allocating; slots are claimed without allocating.
std::atomic<bool> recordThreads{false};
constexpr int MAX_SEEN = 64;
std::atomic<unsigned long> seenThreads[MAX_SEEN];

void noteThread() {
    unsigned long self = static_cast<unsigned long>(pthread_self());
    for (auto& slot : seenThreads) {
        unsigned long seen = slot.load();
        if (seen == self) return;
        if (seen == 0 && slot.compare_exchange_strong(seen, self)) return;
        if (seen == self) return;
    }
}

int threadsSeen() {
    int n = 0;
    for (auto& slot : seenThreads) n += slot.load() != 0;
    return n;
}

}  // namespace

void* operator new(std::size_t size) {
    if (recordThreads.load()) noteThread();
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

// Independent HI jobs whose deadlines are 2 apart: too close for the HI
// work left after an overrun to prove a scenario where it starts, so every
// scenario is simulated.
JobInstance independentHIJobs() {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "0 " + std::to_string(2 * i + 10) + " 2 1 2\n";
    JobInstance ji;
    EXPECT_TRUE(ji.read(Fixtures::writeTemp("independent.txt", text).c_str()));
    return ji;
}

}  // namespace

TEST(ScenarioMemory, ExhaustedMemoryOnAWorkerThreadReachesTheCaller) {
    JobInstance ji = independentHIJobs();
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

TEST(ScenarioMemory, ScenariosRunOnAtMostTheThreadsAsked) {
    // The calling thread counts as one of them: it runs the LO simulation
    // and the scenarios the queue has no room for.
    JobInstance ji = independentHIJobs();
    std::unique_ptr<FixPrio::FPM> fpm(Sched::EDF::sortPT_EDF_DS_HI(&ji, true, true));
    for (unsigned threads : {1u, 2u, 3u}) {
        for (auto& slot : seenThreads) slot = 0;
        recordThreads = true;
        int verdict = decide(ji, fpm.get(), Sched::SCENARIOS_SHARED, threads);
        recordThreads = false;
        EXPECT_EQ(verdict, Sched::ALL_SCENARIOS_PASS) << threads;
        EXPECT_LE(threadsSeen(), static_cast<int>(threads)) << threads;
        EXPECT_GE(threadsSeen(), 1) << threads;
    }
}
