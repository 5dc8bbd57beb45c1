// An ordered pool of worker threads: tasks 0 .. count - 1 start in index order on a fixed set
// of workers, and the caller takes their results in that same order. What the caller does with
// the results (print, write) therefore never depends on the order in which tasks run or end.
//
// When the next task may start is an admission rule's decision, a parameter of the pool: the
// map batch keeps its pictures within a memory budget and behind the writes they read, the
// contact sheet keeps a window of maps ahead of the one it writes. The rule lives under the
// pool's lock and is asked whenever anything changes:
//
//   bool may_start(const PoolState& state)     required: may task `state.next` start now?
//   void started(size_t index)                 optional: task `index` started
//   void told(size_t index, Args...)           optional: what task `index` told through tell()
//   void ended(size_t index, const T* result)  optional: the task ended (null: it raised)
//   void released(size_t index)                optional: the caller is done with the result
//
// A task that raises has its exception kept and raised again by take() at its turn; the tasks
// after it go on. Without workers (none asked for, or none the system would start) take() runs
// each task on the calling thread, with the same results; the rule then hears the same starts
// and ends, and is never asked.
//
// Stopping. When the pool is destroyed (the caller is done, or an exception is unwinding
// through it), no task starts any more, tell() answers false to a running task (which should
// then end soon: its result is never taken), and the destructor joins every worker before it
// returns, so no thread outlives the pool.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vh {

// Where the pool stands, as its admission rule sees it.
struct PoolState {
    size_t next = 0;      // the next task to start
    size_t count = 0;     // tasks in all
    size_t taken = 0;     // results the caller has taken: the first `taken`
    size_t released = 0;  // results the caller has released: the first `released`
};

// The contact sheet's rule: at most `ahead` tasks started beyond the last result taken.
struct StartWindow {
    size_t ahead = 1;
    bool may_start(const PoolState& state) const { return state.next < state.taken + ahead; }
};

template <class T, class Rule>
class OrderedPool {
public:
    // What a running task is given: its index and its line to the admission rule.
    class Task {
    public:
        size_t index() const { return index_; }
        // Hands `args` to the rule's told(index, args...) under the pool's lock and lets
        // waiting workers look again. Answers false once the pool is stopping.
        template <class... Args>
        bool tell(Args&&... args) {
            return pool_.tell(index_, std::forward<Args>(args)...);
        }

    private:
        friend class OrderedPool;
        Task(OrderedPool& pool, size_t index) : pool_(pool), index_(index) {}
        OrderedPool& pool_;
        size_t index_;
    };
    using Work = std::function<T(Task& task)>;

    // A pool for `count` tasks running `work` (a callable taking the task's index, or its
    // Task). `threads` workers are started, never more than `count`; with 0, or when the
    // system refuses a thread, each task runs in take() on the calling thread.
    template <class F>
    OrderedPool(size_t count, F work, unsigned threads, Rule rule = Rule{})
        : work_(wrap(std::move(work))), rule_(std::move(rule)), slots_(count) {
        state_.count = count;
        const size_t wanted = std::min<size_t>(threads, count);
        workers_.reserve(wanted);
        for (size_t i = 0; i < wanted; ++i) {
            // The tasks get done on the threads the system gave (or on the calling thread
            // alone): the results are the same either way.
            try {
                workers_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    ~OrderedPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        start_ready_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // The result of task `index`, once it has ended; results are taken in order, each once.
    // An exception that left the task is raised here.
    T take(size_t index) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[index];
        if (workers_.empty()) {
            state_.next = index + 1;
            execute(lock, index, slot);
        }
        result_ready_.wait(lock, [&slot] { return slot.done; });
        state_.taken = std::max(state_.taken, index + 1);
        start_ready_.notify_all();
        if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
        return std::move(slot.result);
    }

    // The caller is done with the result of task `index` (the batch: its map image is written).
    void release(size_t index) {
        {
            std::lock_guard lock(mutex_);
            if constexpr (requires { rule_.released(index); }) rule_.released(index);
            state_.released = std::max(state_.released, index + 1);
        }
        start_ready_.notify_all();
    }

    // The worker threads that were started.
    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

private:
    struct Slot {
        bool done = false;
        T result{};
        std::exception_ptr error;
    };

    template <class F>
    static Work wrap(F work) {
        if constexpr (std::is_invocable_v<F&, Task&>)
            return Work(std::move(work));
        else
            return [work = std::move(work)](Task& task) mutable { return work(task.index()); };
    }

    template <class... Args>
    bool tell(size_t index, Args&&... args) {
        bool go_on = false;
        {
            std::lock_guard lock(mutex_);
            rule_.told(index, std::forward<Args>(args)...);
            go_on = !stopping_;
        }
        start_ready_.notify_all();
        return go_on;
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            start_ready_.wait(lock, [this] {
                return stopping_ || state_.next >= slots_.size() || rule_.may_start(state_);
            });
            if (stopping_ || state_.next >= slots_.size()) return;
            const size_t index = state_.next++;
            execute(lock, index, slots_[index]);
            result_ready_.notify_all();
            start_ready_.notify_all();
        }
    }

    // Runs task `index` into its slot, outside the lock, which is held on entry and on return.
    void execute(std::unique_lock<std::mutex>& lock, size_t index, Slot& slot) {
        if constexpr (requires { rule_.started(index); }) rule_.started(index);
        lock.unlock();
        T result{};
        std::exception_ptr error;
        try {
            Task task(*this, index);
            result = work_(task);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if constexpr (requires { rule_.ended(index, &result); })
            rule_.ended(index, error ? nullptr : &result);
        slot.result = std::move(result);
        slot.error = error;
        slot.done = true;
    }

    const Work work_;
    std::mutex mutex_;
    std::condition_variable start_ready_;   // workers: a task may start, or stop
    std::condition_variable result_ready_;  // the caller: a task ended
    Rule rule_;
    std::vector<Slot> slots_;
    PoolState state_;
    bool stopping_ = false;

    std::vector<std::thread> workers_;  // last: started when everything above is ready
};

}  // namespace vh
