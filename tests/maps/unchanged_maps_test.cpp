// Unchanged maps are not compressed again: a batch writes the PACK container of the map image it
// replaces when that container holds exactly the new GfxImage at level 9, and compresses in
// every other case. Each run is compared with a full conversion of the same directory, in which
// the old containers are made unusable without changing a byte of what is printed (their zlib
// header declares level 6 instead of 9): what is printed and every file must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/messages.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/sniff.h"
#include "maps/batch_steps.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Everything a batch leaves behind.
struct BatchRun {
    std::string out;
    std::map<std::string, Bytes> files;
    BatchSummary summary;
};

BatchSettings forced(bool compress = true, unsigned workers = 0) {
    BatchSettings settings;
    settings.process_always = true;
    settings.convert.compress_output = compress;
    settings.workers = workers;
    return settings;
}

// A map image with the PACK container after its HeadBlock declaring level 6, its
// header check kept valid: it still unpacks to the same bytes, but is no longer taken over.
// Anything else is returned as it is.
Bytes declaring_level_6(Bytes image) {
    const int64_t head = head_block_size(image);
    const size_t flg = static_cast<size_t>(head) + PACK_HEADER_SIZE + 1;
    if (head == 0 || image.size() <= flg ||
        sniff(std::span(image).subspan(head)) != FileKind::pack_container)
        return image;
    uint8_t& f = image[flg];
    f = static_cast<uint8_t>((f & 0x20) | (2 << 6));
    f = static_cast<uint8_t>(f + (31 - (image[flg - 1] * 256 + f) % 31) % 31);
    return image;
}

// Runs a batch in a fresh directory filled by `setup`. With `full`, the map images at those
// paths are made unusable first (their date stamps kept), so that the run is a full
// conversion; those the batch did not replace are put back afterwards.
BatchRun run_batch(const std::function<void()>& setup, const std::string& input,
                   const BatchSettings& settings, const std::vector<std::string>& full = {}) {
    test::TempDir dir;
    setup();
    std::map<std::string, std::pair<Bytes, Bytes>> made_unusable;  // path: before, after
    for (const std::string& path : full) {
        if (!fs::exists(path)) continue;
        const auto stamp = fs::last_write_time(path);
        Bytes before = test::read_file(path);
        Bytes after = declaring_level_6(before);
        test::write_file(path, after);
        fs::last_write_time(path, stamp);
        made_unusable[path] = {std::move(before), std::move(after)};
    }
    std::istringstream in(input);
    BatchRun run;
    {
        OutputCapture capture;
        run.summary = process_maps(settings, in).value_or_raise();
        run.out = capture.take();
    }
    for (const auto& [path, bytes] : made_unusable)
        if (test::read_file(path) == bytes.second) test::write_file(path, bytes.first);
    for (const auto& entry : fs::recursive_directory_iterator("."))
        if (entry.is_regular_file())
            run.files[entry.path().generic_string()] = test::read_file(entry.path());
    return run;
}

// The picture p.map and the GfxImage it gives, and variants of it for old map images.
constexpr int W = 40, H = 30, SEED = 1;
const Bytes PIXELS = test::picture_pixels(W, H, SEED);
const Bytes PALETTE = test::picture_palette(SEED);
const Bytes GFX = test::gfx_image(W, H, SEED);

void picture() { test::write_file("p.map", test::make_pcx(W, H, SEED)); }

Bytes pack_with(const Bytes& stream, uint32_t stored = static_cast<uint32_t>(GFX.size())) {
    Bytes p;
    test::put_text(p, "PACK");
    test::put_be32(p, stored);
    test::put_be16(p, 10);
    p.insert(p.end(), stream.begin(), stream.end());
    return p;
}

// A picture and, at `path`, an old map image named "Isle" holding `part` after its HeadBlock.
std::function<void()> old_image(Bytes part, std::string path = "p.vhm", std::string name = "Isle",
                                int width = W, int height = H) {
    return [=] {
        picture();
        if (path.find('/') != std::string::npos)
            fs::create_directories(fs::path(path).parent_path());
        test::write_file(path, test::map_image(name, width, height, part));
    };
}

Bytes with(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

struct OldImageCase {
    const char* what;
    std::function<void()> setup;
    bool kept;                                  // the old container is written again
    std::string input = "";                     // typed map names
    std::string map_name = "Isle";              // the name the new map image carries
    std::string written = "p.vhm";              // where it is written
    std::vector<std::string> full = {"p.vhm"};  // made unusable for the full conversion
    bool compress = true;
};

void PrintTo(const OldImageCase& c, std::ostream* os) { *os << c.what; }

const Bytes SAME = test::pack_container(GFX);

const std::vector<OldImageCase> OLD_IMAGE_CASES = {
    {"unchanged", old_image(SAME), true},
    {"one pixel differs",
     old_image(test::pack_container(
         test::gfx_image(W, H, with(PIXELS, [](Bytes& p) { p[523] ^= 1; }), PALETTE))),
     false},
    {"one palette entry differs",
     old_image(test::pack_container(test::gfx_image(
         W, H, PIXELS, with(PALETTE, [](Bytes& p) { p[3 * 77 + 1] ^= 0x10; })))),
     false},
    {"its size differs (the same pixels as 30 x 40)",
     old_image(test::pack_container(test::gfx_image(H, W, PIXELS, PALETTE)), "p.vhm", "Isle", H, W),
     false},
    {"a new map name over an unchanged picture", old_image(SAME, "p.vhm", ""), true, "Harbour\n",
     "Harbour"},
    {"level-6 stream", old_image(pack_with(test::zlib_deflate(GFX, 6))), false},
    {"damaged: wrong Adler-32", old_image(with(SAME, [](Bytes& p) { p.back() ^= 1; })), false},
    {"damaged: stream cut short",
     old_image(with(SAME, [](Bytes& p) { p.resize(p.size() - 3); })), false},
    {"damaged: a byte after the container",
     old_image(with(SAME, [](Bytes& p) { p.push_back(0); })), false},
    {"damaged: its header claims another size",
     old_image(pack_with(test::zlib_compress9(GFX), GFX.size() + 1)), false},
    {"damaged: a HeadBlock longer than the file",
     [] {
         old_image(SAME)();
         Bytes image = test::read_file("p.vhm");
         put_u32_be(0x7FFFFFF0u, image.data() + 4);
         test::write_file("p.vhm", image);
     },
     false},
    {"damaged: a file shorter than a HeadBlock",
     [] {
         picture();
         test::write_file("p.vhm", "HEAD\0");
     },
     false, "Typed\n", "Typed"},
    {"unpacked old image", old_image(GFX), false},
    {"unchanged in vhdata/", old_image(SAME, "vhdata/p.vhm"), true, "", "Isle", "vhdata/p.vhm",
     {"vhdata/p.vhm"}},
    // The copy in vhdata/ is the one the write replaces; the other one is not looked at.
    {"vhdata/ copy differs, working-directory copy unchanged",
     [] {
         old_image(SAME)();
         old_image(test::pack_container(test::gfx_image(
                       W, H, PIXELS, with(PALETTE, [](Bytes& p) { p[0] ^= 1; }))),
                   "vhdata/p.vhm")();
     },
     false, "", "Isle", "vhdata/p.vhm", {"vhdata/p.vhm"}},
    // With vhdata/ present but no map image in it, the one beside the picture is offered.
    {"vhdata/ without the map image, working-directory copy unchanged",
     [] {
         old_image(SAME)();
         fs::create_directory("vhdata");
     },
     true, "", "Isle", "vhdata/p.vhm", {"p.vhm"}},
    // A member of base.pak gives the map name but is never replaced by a write.
    {"unchanged map image only inside base.pak",
     [] {
         picture();
         test::write_file("base.pak",
                          test::pak_archive({{"p.vhm", test::map_image("Isle", W, H, SAME)}}));
     },
     false, "", "Isle", "p.vhm", {}},
    {"-nozip over an unchanged packed image", old_image(SAME), false, "", "Isle", "p.vhm",
     {"p.vhm"}, false},
};

class OldImages : public ::testing::TestWithParam<OldImageCase> {};

TEST_P(OldImages, KeptOnlyWhenExactlyTheSameAndAlwaysTheBytesOfAFullConversion) {
    const OldImageCase& c = GetParam();
    const BatchRun run = run_batch(c.setup, c.input, forced(c.compress));
    const BatchRun full = run_batch(c.setup, c.input, forced(c.compress), c.full);
    EXPECT_EQ(full.summary.kept, 0u);
    EXPECT_EQ(run.summary.converted, 1u);
    EXPECT_EQ(run.summary.kept, c.kept ? 1u : 0u);
    EXPECT_EQ(run.summary.compressed, c.compress && !c.kept ? 1u : 0u);
    EXPECT_EQ(run.out, full.out);
    EXPECT_EQ(run.files, full.files);
    ASSERT_TRUE(run.files.count("./" + c.written)) << c.written;
    EXPECT_EQ(run.files.at("./" + c.written),
              test::expected_map_image(c.map_name, W, H, SEED, c.compress));
}

INSTANTIATE_TEST_SUITE_P(Cases, OldImages, ::testing::ValuesIn(OLD_IMAGE_CASES));

TEST(UnchangedMaps, AnotherDeflatersStreamIsKeptAsItIs) {
    const Bytes foreign = pack_with(test::zlib_deflate(GFX, 9, 12, 9));
    ASSERT_NE(foreign, SAME);
    const BatchRun run = run_batch(old_image(foreign), "", forced());
    EXPECT_EQ(run.summary.kept, 1u);
    EXPECT_EQ(run.files.at("./p.vhm"), test::map_image("Isle", W, H, foreign));
    const std::string line = std::to_string(GFX.size()) + " bytes compressed to " +
                             std::to_string(foreign.size() - PACK_HEADER_SIZE) + "\n";
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
}

// Six maps converted once; then one picture changes and the batch runs on its date stamps.
void batch_with_one_edited() {
    for (int i = 0; i < 6; ++i)
        test::write_file("q" + std::to_string(i) + ".map",
                         test::make_pcx(60 + 9 * i, 50 - 4 * i, i));
    {
        OutputCapture quiet;
        std::istringstream names("A\nB\nC\nD\nE\nF\n");
        process_maps(forced(), names).value_or_raise();
    }
    test::write_file("q3.map", test::make_pcx(60 + 27, 50 - 12, 40));
    for (int i = 0; i < 6; ++i) {
        test::set_mtime("q" + std::to_string(i) + ".vhm", 2000);
        test::set_mtime("q" + std::to_string(i) + ".map", i == 3 ? 3000 : 1000);
    }
}

TEST(UnchangedMaps, OneEditedMapOfABatchIsTheOnlyOneCompressed) {
    std::vector<std::string> all;
    for (int i = 0; i < 6; ++i) all.push_back("q" + std::to_string(i) + ".vhm");
    for (unsigned workers : {0u, 4u}) {
        SCOPED_TRACE(workers);
        BatchSettings settings = forced(true, workers);
        settings.process_always = false;
        const BatchRun run = run_batch(batch_with_one_edited, "", settings);
        const BatchRun full = run_batch(batch_with_one_edited, "", settings, all);
        EXPECT_EQ(run.summary.converted, 6u);
        EXPECT_EQ(run.summary.compressed, 1u);
        EXPECT_EQ(run.summary.kept, 5u);
        EXPECT_EQ(run.summary.workers, workers);
        EXPECT_EQ(full.summary.compressed, 6u);
        EXPECT_EQ(run.out, full.out);
        EXPECT_EQ(run.files, full.files);
        EXPECT_EQ(run.files.at("./q3.vhm"), test::expected_map_image("D", 87, 38, 40, true));
    }
}

TEST(UnchangedMaps, TheCheckIsChargedToTheBudgetOnlyForAContainerThatCouldMatch) {
    const int64_t image = GFX_HEADER_SIZE + W * H;
    struct Case {
        const char* what;
        Bytes part;
        int64_t reported;
    };
    const std::vector<Case> cases = {
        {"no old image", {}, 2 * image},
        {"a container that may hold it: it and the check's window", SAME,
         image + std::max<int64_t>(image, static_cast<int64_t>(SAME.size()) + PACK_CHECK_BYTES)},
        {"larger than any container of this image: not read",
         with(SAME, [](Bytes& p) { p.resize(p.size() + 100000); }), 2 * image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        picture();
        if (!c.part.empty()) test::write_file("p.vhm", test::map_image("Isle", W, H, c.part));
        int64_t reported = -1;
        Result<PreparedMap> prepared = prepare_map("p.map", {}, [&](int64_t bytes) {
            reported = bytes;
            return true;
        });
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(prepared->packing,
                  c.part == SAME ? ImagePacking::kept : ImagePacking::compressed);
    }
}

}  // namespace
}  // namespace vh
