// The batch's admission rule over the ordered pool: the charges of the pictures prepared and
// not yet committed, and the commits each picture waits for. The rules are described in
// prepare_pool.h; the pool calls every function here under its lock.
#include "maps/prepare_pool.h"

#include <algorithm>
#include <utility>

namespace vh {

namespace {

// What a finished preparation hands over and the pool holds until its commit.
int64_t held_bytes(const Result<PreparedMap>& prepared) {
    return int64_t{prepared->image.size()} + static_cast<int64_t>(prepared->output.size());
}

}  // namespace

PrepareBudget::PrepareBudget(size_t count, int64_t budget, std::vector<size_t> commits_before)
    : budget_(budget),
      commits_before_(std::move(commits_before)),
      charges_(count, 0),
      decoded_(count, false) {}

bool PrepareBudget::may_start(const PoolState& state) const {
    if (undecoded_running_) return false;
    // A picture that reads what an earlier commit writes waits for that commit.
    if (state.next < commits_before_.size() && commits_before_[state.next] > state.released)
        return false;
    // The picture whose turn it is always starts: the batch is never held below one picture.
    return charged_ < budget_ || state.next == state.released;
}

void PrepareBudget::started(size_t) { undecoded_running_ = true; }

void PrepareBudget::told(size_t index, int64_t held) {
    if (!decoded_[index]) {
        decoded_[index] = true;
        undecoded_running_ = false;
    }
    set_charge(index, std::max<int64_t>(held, 0));
}

void PrepareBudget::ended(size_t index, const Result<PreparedMap>* result) {
    if (!decoded_[index]) undecoded_running_ = false;
    // A preparation that raised (the C++ library out of memory) hands over nothing.
    set_charge(index, result != nullptr ? held_bytes(*result) : 0);
}

void PrepareBudget::released(size_t index) { set_charge(index, 0); }

void PrepareBudget::set_charge(size_t index, int64_t bytes) {
    charged_ += bytes - charges_[index];
    charges_[index] = bytes;
}

PreparePool::PreparePool(size_t count, Prepare prepare, unsigned threads, int64_t budget,
                         std::vector<size_t> commits_before)
    : pool_(
          count,
          [prepare =
               std::move(prepare)](OrderedPool<Result<PreparedMap>, PrepareBudget>::Task& task) {
              return prepare(task.index(), [&task](int64_t held) { return task.tell(held); });
          },
          threads, PrepareBudget(count, budget, std::move(commits_before))) {}

}  // namespace vh
