// The ordered pool: results in index order whatever the threads, the admission rule deciding
// each start, an exception raised at its task's turn, and a pool that stops and joins its
// workers when it is destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ordered_pool.h"

namespace vh {
namespace {

using namespace std::chrono_literals;

// Admits every task at once.
struct AnyTime {
    bool may_start(const PoolState&) const { return true; }
};

TEST(OrderedPool, ResultsComeInIndexOrderAndTasksStartInIt) {
    // Admits every task at once and records the order of the starts under the pool's lock.
    struct Recorder {
        std::vector<size_t>* starts;
        bool may_start(const PoolState&) const { return true; }
        void started(size_t i) { starts->push_back(i); }
    };
    for (unsigned threads : {0u, 1u, 4u, 40u}) {
        SCOPED_TRACE(threads);
        constexpr size_t COUNT = 24;
        std::vector<size_t> starts;
        std::vector<std::thread::id> ran_on(COUNT);
        {
            OrderedPool<std::string, Recorder> pool(
                COUNT,
                [&](size_t i) {
                    ran_on[i] = std::this_thread::get_id();
                    // Later tasks end first, so the order of ending is not the order of taking.
                    std::this_thread::sleep_for(std::chrono::microseconds(50 * (COUNT - i)));
                    return "task " + std::to_string(i);
                },
                threads, Recorder{&starts});
            EXPECT_EQ(pool.threads(), std::min<unsigned>(threads, COUNT));
            for (size_t i = 0; i < COUNT; ++i) EXPECT_EQ(pool.take(i), "task " + std::to_string(i));
        }
        ASSERT_EQ(starts.size(), COUNT);
        for (size_t i = 0; i < COUNT; ++i) EXPECT_EQ(starts[i], i);
        // Without workers every task runs on the thread that takes it.
        for (const std::thread::id& id : ran_on) {
            EXPECT_EQ(id == std::this_thread::get_id(), threads == 0);
        }
    }
}

TEST(OrderedPool, AWindowKeepsTheStartsWithinItsReachOfTheLastTaken) {
    // The rule's own view under the pool's lock: how far ahead of the taken results each start
    // was, at most.
    struct Window : StartWindow {
        size_t* farthest;
        bool may_start(const PoolState& state) const {
            const bool yes = StartWindow::may_start(state);
            if (yes) *farthest = std::max(*farthest, state.next + 1 - state.taken);
            return yes;
        }
    };
    size_t farthest = 0;
    std::atomic<size_t> running{0}, most_running{0};
    {
        OrderedPool<size_t, Window> pool(
            30,
            [&](size_t i) {
                const size_t now = ++running;
                size_t seen = most_running.load();
                while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(1ms);
                --running;
                return i;
            },
            8, Window{{3}, &farthest});
        for (size_t i = 0; i < 30; ++i) {
            // A slow taker: the workers run ahead as far as the window lets them.
            std::this_thread::sleep_for(2ms);
            EXPECT_EQ(pool.take(i), i);
        }
    }
    EXPECT_EQ(farthest, 3u);
    EXPECT_LE(most_running.load(), 3u);
    EXPECT_GT(most_running.load(), 1u);
}

TEST(OrderedPool, TheRuleHearsEveryStartReportEndAndRelease) {
    // One task at a time may run before it reports; a task starts only once the one two before
    // it is released. The rule records what it hears, in the order it hears it.
    struct Gate {
        std::vector<std::string>* heard;
        bool unreported = false;
        bool may_start(const PoolState& state) const {
            return !unreported && state.next < state.released + 2;
        }
        void started(size_t i) {
            unreported = true;
            heard->push_back("start " + std::to_string(i));
        }
        void reported(size_t i, int value) {
            unreported = false;
            heard->push_back("report " + std::to_string(i) + " " + std::to_string(value));
        }
        void ended(size_t i, const int* result) {
            heard->push_back("end " + std::to_string(i) +
                             (result ? " " + std::to_string(*result) : std::string(" raised")));
        }
        void released(size_t i) { heard->push_back("release " + std::to_string(i)); }
    };
    using Pool = OrderedPool<int, Gate>;
    std::vector<std::string> heard;
    {
        Pool pool(
            4,
            [](Pool::Task& task) {
                EXPECT_TRUE(task.report(static_cast<int>(task.index()) * 10));
                if (task.index() == 3) throw std::runtime_error("three");
                return static_cast<int>(task.index());
            },
            4, Gate{&heard});
        EXPECT_EQ(pool.take(0), 0);
        EXPECT_EQ(pool.take(1), 1);
        pool.release(0);
        EXPECT_EQ(pool.take(2), 2);
        pool.release(1);
        EXPECT_THROW(pool.take(3), std::runtime_error);
        pool.release(2);
    }
    // Tasks 0 and 1 may run together once 0 has reported; 2 waits for the release of 0, 3 for
    // that of 1.
    std::set<std::string> first_two(heard.begin(), heard.begin() + 6);
    EXPECT_EQ(first_two, (std::set<std::string>{"start 0", "report 0 0", "end 0 0", "start 1",
                                                "report 1 10", "end 1 1"}));
    EXPECT_EQ(heard[0], "start 0");
    EXPECT_EQ(heard[1], "report 0 0");
    const std::vector<std::string> rest(heard.begin() + 6, heard.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"release 0", "start 2", "report 2 20", "end 2 2",
                                              "release 1", "start 3", "report 3 30", "end 3 raised",
                                              "release 2"}));
}

TEST(OrderedPool, AnExceptionOfATaskIsRaisedAtItsTurnAndTheOthersGoOn) {
    for (unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(threads);
        OrderedPool<int, AnyTime> pool(
            5,
            [](size_t i) {
                if (i == 2) throw std::runtime_error("task 2");
                return static_cast<int>(i);
            },
            threads);
        EXPECT_EQ(pool.take(0), 0);
        EXPECT_EQ(pool.take(1), 1);
        try {
            pool.take(2);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task 2");
        }
        EXPECT_EQ(pool.take(3), 3);
        EXPECT_EQ(pool.take(4), 4);
    }
}

TEST(OrderedPool, ADestroyedPoolStartsNothingMoreStopsItsTasksAndJoinsItsWorkers) {
    // A window whose tasks report that they are still at work.
    struct Window : StartWindow {
        void reported(size_t) {}
    };
    using Pool = OrderedPool<int, Window>;
    struct Seen {
        std::mutex mutex;
        std::set<size_t> started;
        std::set<size_t> told_to_stop;
    };
    Seen seen;
    {
        Pool pool(
            50,
            [&](Pool::Task& task) {
                {
                    std::lock_guard lock(seen.mutex);
                    seen.started.insert(task.index());
                }
                // A task that goes on for as long as it is wanted (20 s at most).
                for (int i = 0; i < 20000; ++i) {
                    if (!task.report()) {
                        std::lock_guard lock(seen.mutex);
                        seen.told_to_stop.insert(task.index());
                        break;
                    }
                    std::this_thread::sleep_for(1ms);
                }
                return 0;
            },
            2, Window{{2}});
        std::this_thread::sleep_for(20ms);
        // Nothing is taken: both workers hold a task when the pool goes out of scope.
    }
    // The destructor has joined the workers: nothing changes any more.
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.started, (std::set<size_t>{0, 1}));
    EXPECT_EQ(seen.told_to_stop, (std::set<size_t>{0, 1}));
}

}  // namespace
}  // namespace vh
