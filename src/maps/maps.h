// Map conversion: the map batch, the one operation the maps layer offers (its steps are in
// batch_steps.h, inside the layer).
//
// A map picture coast.map becomes the map image coast.vhm. The batch lists the pictures,
// compares date stamps and converts every picture when any map image is out of date, taking
// each map's name from its existing map image or asking for it; a pool of workers prepares
// pictures ahead without changing a byte of what is printed or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

#include "core/result.h"

namespace vh {

// What pictures prepared ahead of their commit may hold, in bytes. 1 GiB: fifteen workers on
// 4096 x 4096 maps hold about 0.5 GiB while they pack, so a machine's cores are kept busy on
// large maps, while a batch of huge pictures cannot multiply its peak memory by the number of
// cores. The rule that keeps to it is described in prepare_pool.h.
constexpr int64_t PREPARE_BUDGET = int64_t{1} << 30;

// What the preparation of one picture needs to know of the run. It travels with each
// preparation to whichever thread runs it.
struct ConvertSettings {
    bool compress_output = true;  // pack the GFX image (off with -nozip)
};

// What the batch needs to know of the run.
struct BatchSettings {
    // Convert every picture whatever the date stamps say (-notest, -onlymaps).
    bool process_always = false;
    ConvertSettings convert;
    // Worker threads that may prepare pictures ahead of their commit (a batch starts
    // platform::batch_workers of them). 0: no thread; each picture is prepared on the main
    // thread in its turn, one at a time.
    unsigned workers = 0;
    // Bytes that pictures prepared but not yet committed may hold (never fewer than one picture).
    int64_t budget = PREPARE_BUDGET;
};

// The settings of a run before the command line is applied: one worker per CPU the process may
// use (platform::usable_cpus of what the system tells), PREPARE_BUDGET, compression on, date
// stamps compared.
BatchSettings default_batch_settings();

// What a batch did: the counts tests and benchmarks read (nothing of it is printed).
struct BatchSummary {
    size_t converted = 0;   // map images written
    size_t compressed = 0;  // of them, with an image packed anew
    size_t kept = 0;        // of them, with the PACK container of the map image they replaced
    unsigned workers = 0;   // worker threads the batch started
};

// The map batch: lists *.map pictures, compares date stamps and, when any map image is out of
// date or process_always is on, converts every picture. Map names that are not stored in an
// existing map image are read from `names_in`. What is printed, read and written is the same,
// byte for byte, whatever the number of workers. A batch without work converts nothing and
// starts no worker. A batch ends at its first failure (a damaged picture, a failed write,
// game data that vhpack refuses), which is its result's, after everything printed before it;
// the summary then counts what was done up to there.
Result<BatchSummary> process_maps(const BatchSettings& settings, std::istream& names_in);

}  // namespace vh
