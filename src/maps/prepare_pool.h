// Inside the maps module: the pool of worker threads that prepares a batch's pictures ahead of
// their commit, an ordered pool (core/ordered_pool.h) under the batch's admission rule.
//
// Preparations start in picture order on a fixed set of workers; the main thread takes each
// result in the same order and commits it (map name, printed lines, file). A preparation prints
// nothing and records its fatal error, so the order in which preparations run or end cannot be
// seen in what the batch prints or writes.
//
// Memory budget. A preparation is charged with the bytes it holds: from the moment its picture
// is decoded, what it reports through its DecodedHook (the pixel block, about twice that while
// it packs); once it has ended, the image and the lines it hands over, until the main thread has
// committed it. Its size is unknown until its picture is decoded, so
//   - at most one preparation whose picture is not yet decoded runs at any time, and
//   - a preparation starts only while the charges of the pictures started and not yet committed
//     add up to less than the budget, or when none is left uncommitted (so the picture whose
//     turn it is always starts, whatever the budget).
// The pictures held ahead thus never exceed the budget by more than the one picture that was
// being decoded when the budget was reached. A tiny budget gives one picture at a time.
//
// Reads after writes. A preparation may read a file that an earlier picture's commit writes
// (commits_before_preparing tells which). The pool can be given, for each picture, the number
// of commits that must be made before its preparation starts; until then neither it nor any
// later picture starts, since pictures start in order. The picture whose turn it is never
// waits: every commit before it is made.
//
// Stopping. When the pool is destroyed (the batch ended, or a fatal error is unwinding through
// it), no preparation starts any more, one that reaches its DecodedHook is told to stop, and the
// destructor joins every worker before it returns: no thread outlives the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/ordered_pool.h"
#include "maps/batch_steps.h"

namespace vh {

// The batch's admission rule (above): the memory budget and the commits each picture waits for.
class PrepareBudget {
public:
    PrepareBudget(size_t count, int64_t budget, std::vector<size_t> commits_before);

    bool may_start(const PoolState& state) const;
    void started(size_t index);
    void told(size_t index, int64_t held_bytes);  // the picture is decoded
    void ended(size_t index, const Result<PreparedMap>* result);
    void released(size_t index);  // the picture is committed

private:
    void set_charge(size_t index, int64_t bytes);

    const int64_t budget_;
    const std::vector<size_t> commits_before_;
    std::vector<int64_t> charges_;
    std::vector<bool> decoded_;
    int64_t charged_ = 0;
    bool undecoded_running_ = false;
};

class PreparePool {
public:
    // Prepares the picture at `index`; runs on a worker (or on the main thread without workers).
    using Prepare = std::function<Result<PreparedMap>(size_t index, const DecodedHook& decoded)>;

    // A pool for `count` pictures. `threads` workers are started (never more than `count`);
    // with 0, or when the system cannot start a thread, each picture is prepared in take() on
    // the calling thread. `commits_before`, when not empty, holds for each picture the number of
    // commits that must be made before its preparation starts (never more than its index).
    PreparePool(size_t count, Prepare prepare, unsigned threads, int64_t budget,
                std::vector<size_t> commits_before = {});

    // The result for picture `index`, waiting for its preparation to end. Pictures are taken in
    // order, each after the one before was committed. An exception that left the preparation
    // (anything but the failure its result records) is raised here.
    Result<PreparedMap> take(size_t index) { return pool_.take(index); }

    // Picture `index` is committed: its charge leaves the budget.
    void committed(size_t index) { pool_.release(index); }

    // The worker threads that were started.
    unsigned threads() const { return pool_.threads(); }

private:
    OrderedPool<Result<PreparedMap>, PrepareBudget> pool_;
};

}  // namespace vh
