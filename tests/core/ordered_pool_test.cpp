// The ordered pool: results in index order whatever the threads, the admission rule deciding
// each start, an exception raised at its task's turn, and a pool that stops and joins its
// workers when it is destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

TEST(OrderedPool, AWindowFillsAndNoTaskStartsBeyondIt) {
    constexpr size_t COUNT = 12;
    constexpr size_t AHEAD = 3;
    std::mutex mutex;
    std::condition_variable changed;
    std::set<size_t> running;
    size_t most_running = 0;
    bool open = false;
    OrderedPool<size_t, StartWindow> pool(
        COUNT,
        [&](size_t i) {
            std::unique_lock lock(mutex);
            running.insert(i);
            most_running = std::max(most_running, running.size());
            changed.notify_all();
            changed.wait_for(lock, 20s, [&] { return open; });
            running.erase(i);
            return i;
        },
        8, StartWindow{AHEAD});
    {
        // Nothing is taken yet: the first three tasks start and hold on, and no other may start
        // beside them.
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 20s, [&] { return running.size() == AHEAD; }));
        changed.wait_for(lock, 50ms, [&] { return running.size() > AHEAD; });
        EXPECT_EQ(running, (std::set<size_t>{0, 1, 2}));
        open = true;
    }
    changed.notify_all();
    for (size_t i = 0; i < COUNT; ++i) EXPECT_EQ(pool.take(i), i);
    // Every task that runs is started and not yet taken: never more than the window.
    std::lock_guard lock(mutex);
    EXPECT_EQ(most_running, AHEAD);
}

TEST(OrderedPool, TheRuleHearsEveryStartReportEndAndRelease) {
    // One task at a time may run before it tells; a task starts only once the one two before
    // it is released. The rule records what it hears, in the order it hears it.
    struct Gate {
        std::vector<std::string>* heard;
        bool untold = false;
        bool may_start(const PoolState& state) const {
            return !untold && state.next < state.released + 2;
        }
        void started(size_t i) {
            untold = true;
            heard->push_back("start " + std::to_string(i));
        }
        void told(size_t i, int value) {
            untold = false;
            heard->push_back("told " + std::to_string(i) + " " + std::to_string(value));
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
                EXPECT_TRUE(task.tell(static_cast<int>(task.index()) * 10));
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
    // Tasks 0 and 1 may run together once 0 has told; 2 waits for the release of 0, 3 for
    // that of 1.
    std::set<std::string> first_two(heard.begin(), heard.begin() + 6);
    EXPECT_EQ(first_two, (std::set<std::string>{"start 0", "told 0 0", "end 0 0", "start 1",
                                                "told 1 10", "end 1 1"}));
    EXPECT_EQ(heard[0], "start 0");
    EXPECT_EQ(heard[1], "told 0 0");
    const std::vector<std::string> rest(heard.begin() + 6, heard.end());
    EXPECT_EQ(rest,
              (std::vector<std::string>{"release 0", "start 2", "told 2 20", "end 2 2", "release 1",
                                        "start 3", "told 3 30", "end 3 raised", "release 2"}));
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
    // A window whose tasks tell that they are still at work.
    struct Window : StartWindow {
        void told(size_t) {}
    };
    using Pool = OrderedPool<int, Window>;
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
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
                seen.changed.notify_all();
                // A task that goes on for as long as it is wanted (20 s at most).
                for (int i = 0; i < 20000; ++i) {
                    if (!task.tell()) {
                        std::lock_guard lock(seen.mutex);
                        seen.told_to_stop.insert(task.index());
                        break;
                    }
                    std::this_thread::sleep_for(1ms);
                }
                return 0;
            },
            2, Window{{2}});
        // Nothing is taken: both workers hold a task when the pool goes out of scope.
        std::unique_lock lock(seen.mutex);
        EXPECT_TRUE(seen.changed.wait_for(lock, 20s, [&] { return seen.started.size() == 2; }));
    }
    // The destructor has joined the workers: nothing changes any more.
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.started, (std::set<size_t>{0, 1}));
    EXPECT_EQ(seen.told_to_stop, (std::set<size_t>{0, 1}));
}

}  // namespace
}  // namespace vh
