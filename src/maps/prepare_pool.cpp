// The preparation pool: workers take the next picture in order whenever the budget allows it,
// run its preparation outside the lock and leave the result in the picture's slot, where the
// main thread collects it in order. The rules are described in prepare_pool.h.
#include "maps/prepare_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vh {

namespace {

// What a finished preparation hands over and the pool holds until its commit.
int64_t held_bytes(const PreparedMap& prepared) {
    return int64_t{prepared.image.size()} + static_cast<int64_t>(prepared.output.size());
}

}  // namespace

PreparePool::PreparePool(size_t count, Prepare prepare, unsigned threads, int64_t budget,
                         std::vector<size_t> commits_before)
    : prepare_(std::move(prepare)),
      budget_(budget),
      commits_before_(std::move(commits_before)),
      slots_(count) {
    const size_t wanted = std::min<size_t>(threads, count);
    workers_.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        // A system that refuses a thread gets the batch done on the threads it gave (or on the
        // main thread alone): the output is the same either way.
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

PreparePool::~PreparePool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    start_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

bool PreparePool::may_start() const {
    if (undecoded_running_) return false;
    // A picture that reads what an earlier commit writes waits for that commit.
    if (next_start_ < commits_before_.size() && commits_before_[next_start_] > committed_)
        return false;
    // The picture whose turn it is always starts: the batch is never held below one picture.
    return charged_ < budget_ || next_start_ == committed_;
}

void PreparePool::set_charge(Slot& slot, int64_t bytes) {
    charged_ += bytes - slot.charge;
    slot.charge = bytes;
}

void PreparePool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        start_ready_.wait(
            lock, [this] { return stopping_ || next_start_ >= slots_.size() || may_start(); });
        if (stopping_ || next_start_ >= slots_.size()) return;
        const size_t index = next_start_++;
        undecoded_running_ = true;
        lock.unlock();

        PreparedMap result;
        std::exception_ptr error;
        try {
            result =
                prepare_(index, [this, index](int64_t bytes) { return on_decoded(index, bytes); });
        } catch (...) {
            // Fatal errors are recorded in the result; anything else (the C++ library out of
            // memory) waits in the slot and is raised on the main thread at this picture's turn.
            error = std::current_exception();
        }

        lock.lock();
        Slot& slot = slots_[index];
        if (!slot.decoded) undecoded_running_ = false;
        set_charge(slot, error ? 0 : held_bytes(result));
        slot.result = std::move(result);
        slot.error = error;
        slot.done = true;
        result_ready_.notify_all();
        start_ready_.notify_all();
    }
}

bool PreparePool::on_decoded(size_t index, int64_t bytes) {
    bool go_on = false;
    {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[index];
        if (!slot.decoded) {
            slot.decoded = true;
            undecoded_running_ = false;
        }
        set_charge(slot, std::max<int64_t>(bytes, 0));
        go_on = !stopping_;
    }
    start_ready_.notify_all();
    return go_on;
}

PreparedMap PreparePool::take(size_t index) {
    if (workers_.empty()) return prepare_(index, [](int64_t) { return true; });
    std::unique_lock lock(mutex_);
    result_ready_.wait(lock, [this, index] { return slots_[index].done; });
    Slot& slot = slots_[index];
    if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
    return std::move(slot.result);
}

void PreparePool::committed(size_t index) {
    {
        std::lock_guard lock(mutex_);
        set_charge(slots_[index], 0);
        committed_ = std::max(committed_, index + 1);
    }
    start_ready_.notify_all();
}

}  // namespace vh
