// Batches in which a picture's preparation reads a file that an earlier picture's commit
// rewrites: two pictures with one map image, and pictures or map images that are links to an
// earlier picture's map image. Run one at a time, each preparation reads what the commits before
// it wrote; prepared ahead on workers it must read the same. Every case runs many times with
// several workers and must print and leave exactly what the one-at-a-time run does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "maps/prepare_pool.h"
#include "support/batch_run.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Everything a batch leaves behind: what it printed (a fatal error as main prints it), what it
// left unread on its input, every file and link below the working directory.
struct BatchRun {
    std::string out;
    std::string unread;
    std::map<std::string, Bytes> files;
};

BatchRun run_batch(const std::function<void()>& setup, const std::string& input, unsigned workers) {
    test::TempDir dir;
    setup();
    BatchSettings settings;
    settings.process_always = true;
    settings.workers = workers;
    BatchRun run;
    const test::BatchOutput output = test::run_process_maps(settings, input);
    run.out = output.out;
    run.unread = output.unread;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        const std::string path = entry.path().generic_string();
        if (entry.is_symlink())
            run.files[path + " ->"] = test::text_bytes(fs::read_symlink(entry.path()).string());
        else if (entry.is_regular_file())
            run.files[path] = test::read_file(entry.path());
    }
    return run;
}

// What a case needs of the file system, checked in a scratch directory.
bool links_work() {
    test::TempDir dir;
    std::error_code error;
    fs::create_symlink("target", "link", error);
    return !error;
}

bool names_keep_letter_case() {
    test::TempDir dir;
    test::write_file("a.MAP", "x");
    return !fs::exists("a.map");
}

// A map image holding the GfxImage of picture (width, height, seed) in a level-9 stream with a
// 512-byte window: one that the batch keeps when it holds the new image, and that differs from
// the stream a fresh compression writes.
Bytes small_window_image(const std::string& map_name, int width, int height, int seed) {
    const Bytes gfx = test::gfx_image(width, height, seed);
    return test::map_image(map_name, width, height,
                           test::pack_container_around(test::zlib_deflate(gfx, 9, 9),
                                                       static_cast<uint32_t>(gfx.size())));
}

void pcx(const std::string& path, int width, int height, int seed) {
    test::write_file(path, test::make_pcx(width, height, seed));
}

void link(const std::string& target, const std::string& path) { fs::create_symlink(target, path); }

struct SharedCase {
    const char* what;
    std::function<void()> setup;
    std::string input;
    // What the one-at-a-time run shows: the later picture read what the earlier commit wrote.
    std::function<void(const BatchRun&)> check;
    bool needs_links = false;
    bool needs_letter_case = false;
};

// The later picture b.map read the map image a.map's commit wrote, which is no picture.
void read_the_new_map_image(const BatchRun& run) {
    const std::string tail = "converting file 'b.map'...\nfile 'b.map' size " +
                             std::to_string(run.files.at("./a.vhm").size()) +
                             " bytes\ncorrupt or not 256 color PCX picture\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

// The map image at `path` holds picture (60 x 40, seed 1) compressed anew, not the old stream.
void compressed_anew(const BatchRun& run, const std::string& path) {
    EXPECT_EQ(run.files.at(path), test::expected_map_image("Shared", 60, 40, 1, true));
    EXPECT_NE(run.files.at(path), small_window_image("Shared", 60, 40, 1));
}

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.what; }

// In every case the earlier picture is a large one, so that its packing leaves the later
// preparation all the time it needs to read ahead.
const std::vector<SharedCase> SHARED_CASES = {
    // a.MAP comes first (letter case ignored, ties in byte order) and replaces a.vhm, which
    // held a.map's image: a.map then finds a.MAP's image there and is compressed anew.
    {"two pictures with one map image",
     [] {
         pcx("a.MAP", 500, 400, 2);
         pcx("a.map", 60, 40, 1);
         test::write_file("a.vhm", small_window_image("Shared", 60, 40, 1));
         pcx("z.map", 30, 20, 3);
     },
     "", [](const BatchRun& run) { compressed_anew(run, "./a.vhm"); }, false, true},
    // b.map reads a.vhm: the picture it held before the batch, the map image after a.map.
    {"a picture that is a link to an earlier picture's map image",
     [] {
         pcx("a.map", 500, 400, 2);
         pcx("a.vhm", 50, 30, 4);
         link("a.vhm", "b.map");
         pcx("c.map", 30, 20, 3);
     },
     "First\nSecond\nThird\n", read_the_new_map_image, true},
    // Before a.map's commit b.map leads nowhere; after it, to the new map image.
    {"a picture that is a link to a map image the batch creates",
     [] {
         pcx("a.map", 500, 400, 2);
         link("a.vhm", "b.map");
     },
     "First\nSecond\n", read_the_new_map_image, true},
    // b.vhm is a.vhm under another name: a.map's commit puts a.map's image there, so b.map is
    // compressed anew, and its stored name is the one a.map's commit wrote.
    {"a map image that is a link to an earlier picture's map image",
     [] {
         pcx("a.map", 500, 400, 2);
         pcx("b.map", 60, 40, 1);
         test::write_file("a.vhm", small_window_image("Shared", 60, 40, 1));
         link("a.vhm", "b.vhm");
     },
     "", [](const BatchRun& run) { compressed_anew(run, "./b.vhm"); }, true},
    // The same through vhdata/, where the map images are written.
    {"in vhdata/: a map image that is a link to an earlier picture's map image",
     [] {
         fs::create_directory("vhdata");
         pcx("a.map", 500, 400, 2);
         pcx("b.map", 60, 40, 1);
         test::write_file("vhdata/a.vhm", small_window_image("Shared", 60, 40, 1));
         link("a.vhm", "vhdata/b.vhm");
     },
     "", [](const BatchRun& run) { compressed_anew(run, "./vhdata/b.vhm"); }, true},
};

class SharedFiles : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedFiles, EveryRunWithWorkersIsTheOneAtATimeRun) {
    const SharedCase& c = GetParam();
    if (c.needs_links && !links_work()) GTEST_SKIP() << "no symbolic links here";
    if (c.needs_letter_case && !names_keep_letter_case())
        GTEST_SKIP() << "\"a.MAP\" and \"a.map\" are one file here";
    const BatchRun reference = run_batch(c.setup, c.input, 0);
    c.check(reference);
    if (HasFailure()) return;
    // The race the workers could lose shows in about half the runs; forty leave it no chance.
    for (int run = 0; run < 40; ++run) {
        const unsigned workers = run % 4 == 3 ? 2 : 8;
        SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(workers) + " workers");
        const BatchRun parallel = run_batch(c.setup, c.input, workers);
        ASSERT_EQ(parallel.out, reference.out);
        ASSERT_EQ(parallel.unread, reference.unread);
        ASSERT_EQ(parallel.files, reference.files);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedFiles, ::testing::ValuesIn(SHARED_CASES));

// ---- Which preparations wait, and for what ----

TEST(CommitsBeforePreparing, EachPreparationWaitsForTheLastEarlierWriterOfWhatItReads) {
    const bool links = links_work();
    const bool letter_case = names_keep_letter_case();
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> pictures;
        std::vector<size_t> expected;
        bool compress = true;
        bool needs_links = false;
        bool needs_letter_case = false;
    };
    auto pictures = [](std::vector<std::string> names) {
        return [names] {
            for (const std::string& name : names) pcx(name, 4, 3, 1);
        };
    };
    const std::vector<Case> cases = {
        {"nothing shared",
         [&] {
             pictures({"p0.map", "p1.map", "p2.map"})();
             test::write_file("p1.vhm", "old");
         },
         {"p0.map", "p1.map", "p2.map"},
         {0, 0, 0}},
        {"three pictures with one map image name",
         pictures({"a.MAP", "a.Map", "a.map", "z.map"}),
         {"a.MAP", "a.Map", "a.map", "z.map"},
         {0, 1, 2, 0},
         true,
         false,
         true},
        // One file where names ignore letter case: the later one waits wherever it runs.
        {"two map image names that differ only in letter case",
         pictures({"A.map", "a.map"}),
         {"A.map", "a.map"},
         {0, 1},
         true,
         false,
         true},
        // Without compression the replaced map image is not read, so nothing waits for it.
        {"one map image name, -nozip",
         pictures({"a.MAP", "a.map"}),
         {"a.MAP", "a.map"},
         {0, 0},
         false,
         false,
         true},
        {"a picture that is a link to an earlier picture's map image",
         [&] {
             pictures({"a.map", "c.map"})();
             test::write_file("a.vhm", "old");
             link("a.vhm", "b.map");
         },
         {"a.map", "b.map", "c.map"},
         {0, 1, 0},
         false,
         true},
        // The commit's rename leaves a hard link's file as it was; the identity cannot tell.
        {"a picture that is a hard link of an earlier picture's map image",
         [&] {
             pictures({"a.map"})();
             test::write_file("a.vhm", "old");
             fs::create_hard_link("a.vhm", "b.map");
         },
         {"a.map", "b.map"},
         {0, 1}},
        // A later commit is made after the preparation in any case.
        {"a picture that is a link to a later picture's map image",
         [&] {
             pictures({"b.map"})();
             test::write_file("b.vhm", "old");
             link("b.vhm", "a.map");
         },
         {"a.map", "b.map"},
         {0, 0},
         true,
         true},
        {"a candidate of the search that leads nowhere waits for every earlier commit",
         [&] {
             pictures({"p0.map", "p1.map", "p2.map"})();
             fs::create_directory("vhgfx");
             link("nowhere", "vhgfx/p2.map");
         },
         {"p0.map", "p1.map", "p2.map"},
         {0, 0, 2},
         true,
         true},
        {"a map image that is a link to an earlier picture's map image in vhdata/",
         [&] {
             pictures({"a.map", "b.map"})();
             fs::create_directory("vhdata");
             test::write_file("vhdata/a.vhm", "old");
             link("a.vhm", "vhdata/b.vhm");
         },
         {"a.map", "b.map"},
         {0, 1},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.needs_links && !links) || (c.needs_letter_case && !letter_case)) continue;
        test::TempDir dir;
        c.setup();
        EXPECT_EQ(commits_before_preparing(c.pictures, ConvertSettings{c.compress}), c.expected);
    }
}

TEST(PreparePool, APreparationStartsOnlyAfterTheCommitsItWaitsFor) {
    const std::vector<size_t> before = {0, 0, 2, 0, 4, 4, 0};
    std::atomic<size_t> commits{0};
    std::vector<size_t> seen(before.size(), 0);
    PreparePool pool(
        before.size(),
        [&](size_t i, const DecodedHook& hook) {
            seen[i] = commits.load();
            hook(1);
            return PreparedMap{};
        },
        8, PREPARE_BUDGET, before);
    for (size_t i = 0; i < before.size(); ++i) {
        // The main thread is slow, so the workers run ahead as far as they may.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        (void)pool.take(i);
        commits = i + 1;
        pool.committed(i);
    }
    for (size_t i = 0; i < before.size(); ++i) EXPECT_GE(seen[i], before[i]) << i;
}

}  // namespace
}  // namespace vh
