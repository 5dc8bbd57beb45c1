// Batches prepared ahead on worker threads: the same batches run one at a time and with several
// workers (and budgets) print the same bytes, read the same answers and leave the same files;
// and the preparation pool itself: its budget, its parallelism, its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "formats/map_image.h"
#include "maps/prepare_pool.h"
#include "support/batch_run.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// ---- The same batch, one at a time and in parallel ----

struct BatchCase {
    const char* what;
    std::function<void()> setup;  // fills the working directory
    std::string input;            // standard input
    bool compress = true;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.what; }

// Everything a batch run leaves behind: what it printed (a fatal error as main prints it), what
// it left unread on its input, and every file below the working directory.
struct BatchRun {
    std::string out;
    std::string unread;
    std::map<std::string, Bytes> files;
};

// How a batch runs its preparations: workers and budget.
struct Limits {
    unsigned workers;
    int64_t budget;
};

BatchRun run_batch(const BatchCase& c, const Limits& limits) {
    test::TempDir dir;
    c.setup();
    BatchSettings settings;
    settings.process_always = true;
    settings.convert.compress_output = c.compress;
    settings.workers = limits.workers;
    settings.budget = limits.budget;
    BatchRun run;
    const test::BatchOutput output = test::run_process_maps(settings, c.input);
    run.out = output.out;
    run.unread = output.unread;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        if (entry.is_regular_file())
            run.files[entry.path().generic_string()] = test::read_file(entry.path());
        else
            run.files[entry.path().generic_string() + "/"] = {};
    }
    return run;
}

void pcx(const std::string& path, int width, int height, int seed) {
    test::write_file(path, test::make_pcx(width, height, seed));
}

// A picture a decoder refuses: a PCX of version 3.
void damaged_pcx(const std::string& path) {
    Bytes bad = test::make_pcx(40, 30, 9);
    bad[1] = 3;
    test::write_file(path, bad);
}

// A map image with a stored name (its GFX part is not looked at).
void stored(const std::string& path, const std::string& name) {
    test::write_file(path, test::map_image(name, 1, 1, Bytes(779, 0)));
}

// Twelve pictures of several sizes, PCX and IFF: stored names, an empty stored name and
// pictures without a map image, so that names are read back and asked for in turn.
void mixed_pictures() {
    for (int i = 0; i < 12; ++i) {
        const std::string base = "m" + std::to_string(10 + i);
        const int width = 64 + 37 * i, height = 200 - 11 * i;
        if (i % 4 == 3)
            test::write_file(base + ".map", test::make_ilbm(width, height, i));
        else
            pcx(base + ".map", width, height, i);
        if (i % 3 == 0) stored(base + ".vhm", "Stored " + std::to_string(i));
    }
    stored("m14.vhm", "");
    pcx("tiny.map", 1, 1, 5);
}

const std::vector<BatchCase> BATCH_CASES = {
    {"mixed pictures, names stored and typed", mixed_pictures,
     "North\n\nEast coast\r\nWest\nIsles\nSouth\nBay\nLakes\n", true},
    {"mixed pictures, -nozip, input ends early", mixed_pictures, "North\nEast\n", false},
    {"a damaged picture in the middle",
     [] {
         for (int i = 0; i < 9; ++i) pcx("p" + std::to_string(i) + ".map", 180, 120, i);
         damaged_pcx("p4.map");
         stored("p6.vhm", "Kept");
     },
     "a\nb\nc\nd\ne\nf\ng\nh\ni\n", true},
    {"a damaged picture in the middle, -nozip",
     [] {
         for (int i = 0; i < 9; ++i) pcx("p" + std::to_string(i) + ".map", 180, 120, i);
         damaged_pcx("p3.map");
     },
     "a\nb\nc\nd\n", false},
    {"a listed picture that is no file",
     [] {
         for (int i = 0; i < 6; ++i)
             if (i != 2) pcx("p" + std::to_string(i) + ".map", 150, 100, i);
         fs::create_directory("p2.map");
     },
     "a\nb\nc\n", true},
    {"a damaged map image in the middle fails on the main thread",
     [] {
         for (int i = 0; i < 8; ++i) pcx("p" + std::to_string(i) + ".map", 180, 120, i);
         test::write_file("p3.vhm",
                          test::pack_container_around(test::text_bytes("not a zlib stream"), 500));
     },
     "a\nb\nc\nd\ne\n", true},
    {"unchanged map images among changed ones",
     [] {
         for (int i = 0; i < 10; ++i) {
             const std::string base = "u" + std::to_string(i);
             pcx(base + ".map", 160 - 7 * i, 90 + 5 * i, i);
             // Even pictures have the map image they give; the others an older one.
             const int seed = i % 2 == 0 ? i : i + 20;
             test::write_file(base + ".vhm",
                              test::expected_map_image("Map " + std::to_string(i), 160 - 7 * i,
                                                       90 + 5 * i, seed, true));
         }
     },
     "", true},
    {"pictures only in vhgfx, images into vhdata",
     [] {
         fs::create_directory("vhgfx");
         fs::create_directory("vhdata");
         for (int i = 0; i < 6; ++i) pcx("vhgfx/g" + std::to_string(i) + ".map", 120, 90, i);
         stored("vhdata/g2.vhm", "In vhdata");
     },
     "one\ntwo\nthree\nfour\nfive\n", true},
    {"game data that fails comes before any picture",
     [] {
         for (int i = 0; i < 6; ++i) pcx("p" + std::to_string(i) + ".map", 120, 90, i);
         test::write_file("vhdata.dat",
                          test::pack_container_around(test::text_bytes("garbage"), 100));
     },
     "a\n", true},
};

const BatchCase& batch_case(std::string_view what) {
    for (const BatchCase& c : BATCH_CASES)
        if (what == c.what) return c;
    throw std::logic_error("no such batch case");
}

class SameBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(SameBatch, OneAtATimeAndInParallelLeaveTheSameBytes) {
    const BatchRun reference = run_batch(GetParam(), Limits{0, PREPARE_BUDGET});
    ASSERT_FALSE(reference.out.empty());
    const BatchSettings run_settings = default_batch_settings();
    const std::vector<std::pair<const char*, Limits>> variants = {
        {"1 worker", {1, PREPARE_BUDGET}},
        {"8 workers", {8, PREPARE_BUDGET}},
        {"8 workers, budget of 1 byte", {8, 1}},
        {"3 workers, budget of 100 000 bytes", {3, 100'000}},
        {"the run's own limits", {run_settings.workers, run_settings.budget}},
    };
    for (const auto& [what, limits] : variants) {
        const BatchRun run = run_batch(GetParam(), limits);
        EXPECT_EQ(run.out, reference.out) << what;
        EXPECT_EQ(run.unread, reference.unread) << what;
        EXPECT_EQ(run.files, reference.files) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SameBatch, ::testing::ValuesIn(BATCH_CASES));

// The reference runs really show what the comparison is about: the fatal message ends the
// output, and nothing after the damaged picture was written.
TEST(SameBatchReference, StopsAtTheDamagedPictureAndTheFailedGameData) {
    const BatchRun damaged =
        run_batch(batch_case("a damaged picture in the middle"), Limits{8, PREPARE_BUDGET});
    const std::string tail = "converting file 'p4.map'...\nfile 'p4.map' size " +
                             std::to_string(test::make_pcx(40, 30, 9).size()) +
                             " bytes\ncorrupt or not 256 color PCX picture\n";
    ASSERT_GE(damaged.out.size(), tail.size());
    EXPECT_EQ(damaged.out.substr(damaged.out.size() - tail.size()), tail);
    EXPECT_EQ(damaged.unread, "f\ng\nh\ni\n");
    std::set<std::string> images;
    for (const auto& [path, bytes] : damaged.files)
        if (path.ends_with(".vhm")) images.insert(path);
    EXPECT_EQ(images,
              (std::set<std::string>{"./p0.vhm", "./p1.vhm", "./p2.vhm", "./p3.vhm", "./p6.vhm"}));
    EXPECT_EQ(damaged.files.at("./p6.vhm"), test::map_image("Kept", 1, 1, Bytes(779, 0)));

    const BatchRun no_data = run_batch(batch_case("game data that fails comes before any picture"),
                                       Limits{8, PREPARE_BUDGET});
    EXPECT_EQ(no_data.out.find("converting"), std::string::npos) << no_data.out;
    EXPECT_EQ(no_data.out.find("picture"), std::string::npos) << no_data.out;
    for (const auto& [path, bytes] : no_data.files) EXPECT_FALSE(path.ends_with(".vhm")) << path;
}

// ---- The pool ----

PreparedMap prepared_of(int32_t bytes) {
    PreparedMap prepared;
    prepared.image = must_alloc(bytes);
    return prepared;
}

// Counts the preparations started and not yet committed, as the test's own preparations and
// commits see them, and keeps the largest count.
class Uncommitted {
public:
    void started() {
        std::lock_guard lock(mutex_);
        peak_ = std::max(peak_, ++count_);
    }
    void committed() {
        std::lock_guard lock(mutex_);
        --count_;
    }
    int peak() const {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    mutable std::mutex mutex_;
    int count_ = 0;
    int peak_ = 0;
};

TEST(PreparePool, ATinyBudgetPreparesOnePictureAtATime) {
    test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("p" + std::to_string(i) + ".map");
        pcx(names.back(), 100, 80, i);
    }
    Uncommitted uncommitted;
    PreparePool pool(
        names.size(),
        [&](size_t i, const DecodedHook& decoded) {
            uncommitted.started();
            return prepare_map(names[i], {}, decoded);
        },
        8, 1);
    for (size_t i = 0; i < names.size(); ++i) {
        Result<PreparedMap> prepared = pool.take(i);
        EXPECT_EQ(prepared->picture_name, names[i]);
        EXPECT_TRUE(prepared.ok());
        EXPECT_TRUE(prepared->image.valid());
        uncommitted.committed();
        pool.committed(i);
    }
    EXPECT_EQ(uncommitted.peak(), 1);
}

TEST(PreparePool, ChargesStayUnderTheBudgetPlusOnePictureAndOneSizeIsUnknownAtATime) {
    // Sizes reported once "decoded", and the sizes of the finished images.
    const std::vector<int64_t> decoded = {500, 100, 900, 50,  700,  300,
                                          800, 200, 600, 400, 1000, 10};
    const std::vector<int32_t> finished = {100, 20, 300, 10, 150, 60, 200, 40, 120, 80, 250, 5};
    const int64_t budget = 1000;
    std::atomic<int> undecoded{0}, most_undecoded{0};
    Uncommitted uncommitted;
    // The bytes each picture holds as the pool is told them: the decoded size from the hook,
    // the finished image until its commit.
    std::mutex charge_mutex;
    std::vector<int64_t> charge(decoded.size(), 0);
    int64_t charged = 0, peak_charge = 0;
    auto set_charge = [&](size_t i, int64_t bytes) {
        std::lock_guard lock(charge_mutex);
        charged += bytes - charge[i];
        charge[i] = bytes;
        peak_charge = std::max(peak_charge, charged);
    };
    PreparePool pool(
        decoded.size(),
        [&](size_t i, const DecodedHook& hook) {
            uncommitted.started();
            int now = ++undecoded;
            int seen = most_undecoded.load();
            while (now > seen && !most_undecoded.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --undecoded;
            set_charge(i, decoded[i]);
            EXPECT_TRUE(hook(decoded[i]));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            set_charge(i, finished[i]);
            return prepared_of(finished[i]);
        },
        8, budget);
    for (size_t i = 0; i < decoded.size(); ++i) {
        // The main thread is slow, so the workers run ahead as far as the budget lets them.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(pool.take(i)->image.size(), finished[i]);
        set_charge(i, 0);
        uncommitted.committed();
        pool.committed(i);
    }
    EXPECT_EQ(most_undecoded.load(), 1);
    EXPECT_LT(peak_charge, budget + *std::max_element(decoded.begin(), decoded.end()));
    EXPECT_GT(uncommitted.peak(), 1);
}

TEST(PreparePool, DecodedPicturesArePreparedAtOnce) {
    // Each preparation waits until all four run together: this ends only if four run at once.
    constexpr int COUNT = 4;
    std::mutex mutex;
    std::condition_variable all_in;
    int running = 0;
    PreparePool pool(
        COUNT,
        [&](size_t, const DecodedHook& hook) {
            hook(1);
            std::unique_lock lock(mutex);
            ++running;
            all_in.notify_all();
            bool together =
                all_in.wait_for(lock, std::chrono::seconds(20), [&] { return running == COUNT; });
            EXPECT_TRUE(together);
            return prepared_of(1);
        },
        COUNT, PREPARE_BUDGET);
    for (size_t i = 0; i < COUNT; ++i) {
        (void)pool.take(i);
        pool.committed(i);
    }
}

TEST(PreparePool, AnExceptionOfAPreparationIsRaisedAtItsTurn) {
    for (unsigned threads : {0u, 3u}) {
        PreparePool pool(
            4,
            [](size_t i, const DecodedHook&) {
                if (i == 2) throw std::runtime_error("picture 2");
                return prepared_of(static_cast<int32_t>(i));
            },
            threads, PREPARE_BUDGET);
        EXPECT_EQ(pool.take(0)->image.size(), 0);
        pool.committed(0);
        EXPECT_EQ(pool.take(1)->image.size(), 1);
        pool.committed(1);
        try {
            (void)pool.take(2);
            ADD_FAILURE() << "no exception with " << threads << " threads";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "picture 2");
        }
    }
}

TEST(PreparePool, AnAbandonedBatchStartsNothingMoreAndJoinsItsWorkers) {
    std::mutex mutex;
    std::set<size_t> started;
    {
        PreparePool pool(
            50,
            [&](size_t i, const DecodedHook& hook) {
                {
                    std::lock_guard lock(mutex);
                    started.insert(i);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                hook(1);
                return prepared_of(1);
            },
            2, 1);
        (void)pool.take(0);
        pool.committed(0);
        // The commit of picture 1 fails: the pool goes out of scope with picture 1 under way.
    }
    // Only the picture after the committed one may have started; the workers are joined, so
    // nothing changes any more.
    std::lock_guard lock(mutex);
    EXPECT_LE(started.size(), 2u);
    EXPECT_TRUE(started.count(0));
    for (size_t i : started) EXPECT_LE(i, 1u);
}

TEST(PrepareMap, ReportsItsSizeOnceDecodedAndStopsWhenTold) {
    test::TempDir dir;
    pcx("coast.map", 30, 20, 1);
    std::vector<int64_t> reports;
    Result<PreparedMap> stopped = prepare_map("coast.map", {}, [&](int64_t bytes) {
        reports.push_back(bytes);
        return false;
    });
    EXPECT_EQ(reports, (std::vector<int64_t>{2 * (GFX_HEADER_SIZE + 600)}));
    EXPECT_FALSE(stopped->image.valid());
    EXPECT_TRUE(stopped.ok());
    EXPECT_EQ(stopped->output.find("compressed"), std::string::npos) << stopped->output;

    reports.clear();
    Result<PreparedMap> plain =
        prepare_map("coast.map", ConvertSettings{false}, [&](int64_t bytes) {
            reports.push_back(bytes);
            return true;
        });
    EXPECT_EQ(reports, (std::vector<int64_t>{GFX_HEADER_SIZE + 600}));
    EXPECT_EQ(plain->image.size(), GFX_HEADER_SIZE + 600);

    // A picture that cannot be decoded never reports a size.
    damaged_pcx("bad.map");
    reports.clear();
    Result<PreparedMap> bad = prepare_map("bad.map", {}, [&](int64_t bytes) {
        reports.push_back(bytes);
        return true;
    });
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vh
