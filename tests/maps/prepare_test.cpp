// Map images: the GFX and map headers, the prepare/commit split of one conversion (what is
// printed when, what is kept for later), and the writers' files and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/messages.h"
#include "formats/map_image.h"
#include "maps/batch_steps.h"
#include "support/map_fixtures.h"
#include "support/map_steps.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// std::span has no operator==, so the bytes are copied into a Bytes that EXPECT_EQ can compare.
Bytes to_bytes(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

// Only FatalError is caught; another exception leaves the helper and fails the test. A call that
// raises nothing gives the placeholder text, so a comparison with the expected message fails too.
std::string fatal_text_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.text();
    }
    return "(no fatal error)";
}

// GoogleTest builds a new fixture for each test, so each one starts in its own directory and the
// bare file names below cannot collide.
class MapImages : public ::testing::Test {
protected:
    test::TempDir dir;
};

// Turns compression off; the tests that pass {} get the default, which packs the image.
const ConvertSettings UNPACKED{false};

TEST_F(MapImages, HeadersAreLaidOutBigEndian) {
    Bytes palette = test::picture_palette(3);
    Block gfx = must_alloc(GFX_HEADER_SIZE + 6);
    write_gfx_header(gfx.bytes(), palette, 3, 2);
    // No pixels are stored here, so the match also needs the six bytes after the header to be zero
    // in a fresh block.
    Bytes expected = test::gfx_image(3, 2, Bytes(6, 0), palette);
    EXPECT_EQ(to_bytes(gfx.bytes()), expected);

    Block head = build_map_header(300, 2, NO_MAP_NAME).value_or_raise();
    // The name length counts the closing NUL: 9 characters of "<no name>" give 10. Then 300 is 1 *
    // 256 + 44, and 6 fixed bytes plus 10 make the 16 checked below.
    Bytes want = {0, 10, 1, 44, 0, 2};
    test::put_cstr(want, "<no name>");
    EXPECT_EQ(to_bytes(head.bytes()), want);
    EXPECT_EQ(head.size(), 16);
}

TEST_F(MapImages, PreparationPrintsNothingAndCommitPrintsInOrder) {
    test::write_file("coast.map", test::make_pcx(10, 10, 1));
    // Declared outside the inner block so that it outlives that capture and can be committed under
    // the second one.
    Result<PreparedMap> prepared;
    {
        OutputCapture outside;  // anything the preparation printed would land here
        prepared = prepare_map("coast.map", {});
        EXPECT_EQ(outside.text(), "");
    }
    EXPECT_TRUE(prepared.ok());
    Bytes gfx = test::gfx_image(10, 10, 1);
    // The printed figure is the length of the zlib stream alone, without the PACK header that the
    // file also holds.
    const size_t stream = test::zlib_compress9(gfx).size();
    const std::string recorded = "file 'coast.map' size " +
                                 std::to_string(test::make_pcx(10, 10, 1).size()) + " bytes\n" +
                                 "PCX picture 'coast.map' width 10 height 10\n" +
                                 "878 bytes compressed to " + std::to_string(stream) + "\n";
    EXPECT_EQ(prepared->output, recorded);
    EXPECT_FALSE(test::file_exists("coast.vhm"));

    OutputCapture capture;
    commit_map(std::move(prepared), "Coast");
    Bytes file = test::expected_map_image("Coast", 10, 10, 1, true);
    EXPECT_EQ(capture.text(), "converting file 'coast.map'...\n" + recorded +
                                  "created file 'coast.vhm', size " + std::to_string(file.size()) +
                                  " bytes\n");
    EXPECT_EQ(test::read_file("coast.vhm"), file);
}

TEST_F(MapImages, UnpackedImageIsHeadThenPlainGfx) {
    test::write_file("a.b.map", test::make_pcx(10, 10, 2));
    OutputCapture capture;
    test::convert_picture("a.b.map", NO_MAP_NAME, UNPACKED);
    Bytes file = test::read_file("a.b.vhm");
    // 8 bytes of HEAD and length, a 16-byte map header and 878 bytes of GFX make 902.
    EXPECT_EQ(file.size(), 902u);
    EXPECT_EQ(file, test::expected_map_image(NO_MAP_NAME, 10, 10, 2, false));
    EXPECT_NE(capture.text().find("created file 'a.b.vhm', size 902 bytes\n"), std::string::npos);
}

TEST_F(MapImages, A99CharacterNamePutsTheImageAtOffset114) {
    test::write_file("m.map", test::make_pcx(2, 2, 0));
    OutputCapture capture;
    test::convert_picture("m.map", std::string(99, 'n'), UNPACKED);
    Bytes file = test::read_file("m.vhm");
    ASSERT_GT(file.size(), 118u);
    // The low byte of the big-endian HEAD length: 6 fixed bytes plus 99 characters and a NUL are
    // 106. With the 8 bytes before it, the image starts at 114.
    EXPECT_EQ(file[7], 106);
    EXPECT_EQ(std::string(file.begin() + 114, file.begin() + 118), std::string("GFX\0", 4));
}

TEST_F(MapImages, FailuresAreRecordedAndRaisedAtCommitAfterTheirLines) {
    test::write_file("bad.map", "not a picture at all");
    Result<PreparedMap> bad = prepare_map("bad.map", {});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.failure().text(), "corrupt or not 256 color PCX picture");
    // The output stays readable on a failed result, which lets the commit print the recorded lines
    // before it raises the error.
    EXPECT_EQ(bad->output, "file 'bad.map' size 20 bytes\n");

    Result<PreparedMap> missing = prepare_map("gone.map", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().text(), "couldn't load picture 'gone.map'");
    EXPECT_EQ(missing->output, "");

    OutputCapture capture;
    EXPECT_EQ(fatal_text_of([&] { commit_map(std::move(bad), "x"); }),
              "corrupt or not 256 color PCX picture");
    // take() also empties the capture, so the next check sees only what the second commit prints.
    EXPECT_EQ(capture.take(), "converting file 'bad.map'...\nfile 'bad.map' size 20 bytes\n");
    EXPECT_EQ(fatal_text_of([&] { commit_map(std::move(missing), "x"); }),
              "couldn't load picture 'gone.map'");
    EXPECT_EQ(capture.take(), "converting file 'gone.map'...\n");
    EXPECT_FALSE(test::file_exists("bad.vhm"));
    EXPECT_FALSE(test::file_exists("gone.vhm"));
}

TEST_F(MapImages, WritersGoIntoVhdataAndNameThePathAsGiven) {
    Bytes data = {1, 2, 3};
    Bytes head = {9, 9};
    OutputCapture capture;
    write_with_head("x.vhm", data, head);
    EXPECT_EQ(capture.take(), "created file 'x.vhm', size 13 bytes\n");
    // The length field covers the head alone, 2 bytes; the file is 4 + 4 + 2 + 3 = 13.
    EXPECT_EQ(test::read_file("x.vhm"), (Bytes{'H', 'E', 'A', 'D', 0, 0, 0, 2, 9, 9, 1, 2, 3}));

    // From here on the same kind of call writes into vhdata/, though its message still shows the
    // bare name.
    fs::create_directory("vhdata");
    write_with_head("y.vhm", data, head);
    EXPECT_EQ(capture.take(), "created file 'y.vhm', size 13 bytes\n");
    EXPECT_EQ(test::read_file("vhdata/y.vhm"),
              (Bytes{'H', 'E', 'A', 'D', 0, 0, 0, 2, 9, 9, 1, 2, 3}));
    EXPECT_FALSE(test::file_exists("y.vhm"));
}

TEST_F(MapImages, AFileThatCannotBeCreatedIsFatal) {
    OutputCapture capture;
    EXPECT_EQ(fatal_text_of([] { write_with_head("no/such/dir/x.vhm", Bytes{1}, Bytes{2}); }),
              "couldn't open file 'no/such/dir/x.vhm' for writing");
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace vh
