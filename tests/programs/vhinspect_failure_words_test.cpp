// The plain words of the sheet's failure cards: every way a map image can fail to be shown, as
// its card tells it (read, damaged at each stage, another kind of file, not written), with the
// error line's message beside it unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/failure_words.h"
#include "support/encoders/containers.h"
#include "support/encoders/dat.h"
#include "support/encoders/map_image.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh::inspect {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The 6,922 bytes are a 778-byte header and 96 x 64 = 6,144 pixels of one byte each. Many expected
// sentences below spell out 6,922 or a number near it, so another picture size here means new
// numbers there.
const test::Picture MAP = test::seeded_picture(96, 64, 1);  // its GFX image: 6,922 bytes

Bytes gfx() { return test::gfx_image(MAP); }

// The width and height go into the HeadBlock alone. The picture in `image_part` keeps its own, so
// passing 95 x 64 beside a 96 x 64 picture makes a file whose two sizes disagree.
Bytes map_with(const Bytes& image_part, int width = 96, int height = 64) {
    return test::map_image("Coast", width, height, image_part);
}

// Takes its bytes by value, so the caller's are left whole. `size` must not exceed their number:
// resize would then add zeros instead of cutting.
Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// A zlib stream of stored blocks: `first` bytes of `data` in one block, the rest in a second
// block whose length check is `damaged` or not.
Bytes stored_stream(const Bytes& data, size_t first, bool damaged) {
    // The two bytes of a zlib header. Read as one big-endian number they must divide by 31, or
    // inflate refuses the stream before its first block: 0x7801 is 30,721 = 31 x 991.
    Bytes out = {0x78, 0x01};
    // A stored block is five bytes of header and then its data unchanged, so the number of bytes
    // that unpack before a cut or a damage can be counted exactly. The length field has 16 bits: a
    // block holds at most 65,535 bytes.
    const auto block = [&](size_t from, size_t to, bool last, bool broken) {
        const uint32_t n = static_cast<uint32_t>(to - from);
        // Bit 0 marks the last block and the two bits above it, both 0, mean stored. The other
        // bits are padding up to the next byte, where the length starts.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its complement, low byte first in both. For 5,922 bytes
        // (0x1722) the four bytes are 22 17 DD E8; a broken block has DC in place of DD, and
        // inflate stops there before it takes any of the block's data.
        out.push_back(static_cast<uint8_t>(~n ^ (broken ? 1u : 0u)));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<long>(from),
                   data.begin() + static_cast<long>(to));
    };
    // When `first` is all of `data`, the second block is empty but still written, because a stream
    // needs a block marked as its last. Its five header bytes count when a cut is placed near the
    // end.
    block(0, first, false, false);
    block(first, data.size(), true, damaged);
    // The Adler-32 of the unpacked data: `a` is 1 plus the sum of the bytes and `b` the sum of the
    // successive values of `a`, both modulo 65521. It is right even in a damaged stream, so that
    // the block's length is the one thing wrong there.
    const uint32_t adler = [&] {
        uint32_t a = 1, b = 0;
        for (uint8_t v : data) {
            a = (a + v) % 65521;
            b = (b + a) % 65521;
        }
        return (b << 16) | a;
    }();
    // zlib stores this value with its highest byte first, unlike the block lengths above.
    test::put_be32(out, adler);
    return out;
}

TEST(FailureWords, EveryWayAMapImageCanFailToBeShown) {
    const Bytes packed = test::pack_container(gfx());
    Bytes wrong_check = packed;
    // The last byte belongs to the stored Adler-32. Changing it leaves the packed data as it was,
    // so all 6,922 bytes unpack before the check fails.
    wrong_check.back() ^= 1;
    Bytes short_head = test::map_image("Coast", 96, 64, gfx());
    short_head[7] = 3;  // head_length 3: fewer than a MapHeader's 7 bytes
    Bytes long_name = cut(map_with(gfx()), 40);
    long_name[7] = 60;  // a HeadBlock of 68 bytes in a file of 40
    // 800 zeros are more than the 778 bytes of a GFX header, so this image passes the test of
    // length and is refused for how it begins. The case with 100 zeros stops at the length.
    Bytes no_gfx(800, 0);
    Bytes no_pixels = test::gfx_image(0, 64, {}, MAP.palette);
    Bytes extra = gfx();
    extra.insert(extra.end(), 5, 0);
    // Cuts in a stored stream are written as sums of its parts. 2 + 5 + 412 keeps the zlib header,
    // the first block's header and 412 data bytes; 2 + 5 + 6922 + 5 + 2 keeps all the data, the
    // empty last block and two of the four check bytes.
    const struct {
        const char* label;
        Bytes file;
        std::string words;
    } cases[] = {
        {"empty", {}, "the file is empty"},
        {"cut in the HeadBlock", test::text_bytes("HEAD"),
         "the file is cut short inside its header: 4 of at least 15 bytes"},
        {"a HeadBlock too short", short_head,
         "its header is damaged: it gives its length as 11 bytes, at least 15 are needed"},
        {"a HeadBlock longer than the file", long_name,
         "the file is cut short inside its header: 40 of 68 bytes"},
        {"nothing after the HeadBlock", map_with({}),
         "the file ends after its header: it holds no picture"},
        {"a PACK header cut", map_with(Bytes{'P', 'A', 'C', 'K', 0, 1}),
         "the packed image is cut short inside its header: 6 of 10 bytes"},
        {"a stream cut short",
         map_with(test::pack_container_around(cut(stored_stream(gfx(), 6922, false), 2 + 5 + 412),
                                              6922)),
         "the packed image is cut short: 412 of 6,922 bytes"},
        {"a stream cut inside its check value",
         map_with(test::pack_container_around(
             cut(stored_stream(gfx(), 6922, false), 2 + 5 + 6922 + 5 + 2), 6922)),
         "the packed image is cut short at its very end: its 6,922 bytes are there, the check "
         "value stored after them is not"},
        {"a stream damaged at its start",
         map_with(test::pack_container_around(Bytes(40, 0xFF), 6922)),
         "the packed image is damaged at its start: it does not unpack"},
        {"a stream damaged after its first block",
         map_with(test::pack_container_around(stored_stream(gfx(), 1000, true), 6922)),
         "the packed image is damaged after 1,000 of its 6,922 bytes"},
        {"a wrong check value", map_with(wrong_check),
         "the packed image is damaged: its 6,922 bytes do not match the check value stored with "
         "them"},
        {"a claim vhpack cannot hold",
         map_with(test::pack_container_around(test::zlib_compress9(gfx()), 0xFFFFFFFF)),
         "the packed image claims 4,294,967,295 bytes, more than vhpack can hold; its data "
         "holds 6,922 bytes"},
        {"more than the claim",
         map_with(test::pack_container_around(test::zlib_compress9(gfx()), 6921)),
         "the packed image holds more than it claims: 6,922 bytes, its header says 6,921"},
        {"less than the claim",
         map_with(test::pack_container_around(test::zlib_compress9(gfx()), 7000)),
         "the packed image holds fewer bytes than it claims: 6,922 of 7,000 bytes"},
        {"an image too short for a GFX header", map_with(Bytes(100, 0)),
         "the image is too short to be a picture: 100 bytes, its header alone needs 778"},
        {"no GFX image", map_with(no_gfx),
         "the image is not a picture: it does not begin as a GFX image does"},
        {"a GFX image cut", map_with(test::pack_container(cut(gfx(), 6900))),
         "the picture is cut short: its 96 x 64 pixels need 6,922 bytes, it holds 6,900"},
        {"a GFX image with bytes after its pixels", map_with(extra),
         "the picture holds 5 bytes more than its 96 x 64 pixels need"},
        {"sizes that disagree", map_with(gfx(), 95, 64),
         "its header says 95 x 64 pixels, the picture inside is 96 x 64"},
        {"no pixels", map_with(no_pixels, 0, 64),
         "the map has no pixels (0 x 64): there is nothing to show"},
        // The whole file packed, as vhpack reads any file: what it holds counts.
        {"a packed file cut", cut(test::pack_container(map_with(gfx())), 30),
         "the packed file is cut short: "},
        {"a packed file of nothing", test::pack_container({}), "the packed file holds nothing"},
        {"a packed file of a damaged map image", test::pack_container(test::text_bytes("HEAD")),
         "the file is cut short inside its header: 4 of at least 15 bytes"},
        {"a packed file in a packed file", test::pack_container(test::pack_container(gfx())),
         "it is a packed file inside a packed file, which vhpack never unpacks twice"},
        // Other kinds of file.
        {"a PCX picture", test::encode_pcx(MAP), "it is a PCX picture, not a map image"},
        {"a damaged PCX picture", cut(test::encode_pcx(MAP), 200),
         "it is a PCX picture, not a map image"},
        {"a PAK archive", test::pak_archive({{"a.txt", test::text_bytes("a")}}),
         "it is a PAK archive, not a map image"},
        {"game data", test::build_dat(test::example_set()), "it is game data, not a map image"},
        {"no known kind", test::text_bytes("\x01\x02 notes"),
         "it is not a map image: its first bytes are of no known kind"},
    };
    for (const auto& c : cases) {
        const std::string words = damage_in_words(c.file);
        // Only the beginning is compared, as long as the expected words are. This lets the cut
        // packed file give no count, which would depend on how well the map compressed.
        EXPECT_EQ(words.substr(0, c.words.size()), c.words) << c.label << ": " << words;
        // Every one of them is a file that the sheet cannot show.
        EXPECT_THROW(
            {
                const MapPicture map = read_map_picture("x.vhm", c.file).value_or_raise();
                if (!map.is_map_image || map.width == 0) throw FatalError("not shown");
            },
            FatalError)
            << c.label;
    }
}

TEST(FailureWords, CountsAreGroupedByThousands) {
    // The values sit on both sides of the first comma, go past what a signed 32-bit integer holds,
    // and show that a minus sign is not counted as a digit when the groups are made.
    const std::pair<int64_t, const char*> cases[] = {{0, "0"},
                                                     {999, "999"},
                                                     {1000, "1,000"},
                                                     {6922, "6,922"},
                                                     {4294967295, "4,294,967,295"},
                                                     {-12345, "-12,345"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(grouped(n), text);
}

struct SheetOutput {
    int status = -1;
    std::string err, page;
};

// The page is read from the current directory, so a test makes its TempDir before it calls this.
// `args` must not name another output directory, or the page read would not be the one just
// written.
SheetOutput sheet(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    SheetOutput r;
    r.status = run_sheet(args, 2, out, err);
    r.err = err.str();
    r.page = test::read_text("vhsheet/index.html");
    return r;
}

// The failed card of `file` on the page: its plain words and its message.
std::string card_of(const std::string& page, const std::string& file) {
    // The tags around the name make it match whole. `file` is searched for as it stands, so it
    // must be a name that HTML escaping leaves unchanged.
    const size_t at = page.find("<b>" + file + "</b>");
    if (at == std::string::npos) return "";
    const size_t begin = page.find("<span class=\"error\">", at);
    // The search for the error runs on into later cards. One found beyond this card's end belongs
    // to another file, and when there is none at all npos is larger than the end too; both mean
    // that this card shows its map.
    if (begin > page.find("</figure>", at)) return "";
    return page.substr(begin, page.find("</figcaption>", begin) - begin);
}

TEST(FailureWords, FilesThatCannotBeReadOrWrittenSaySo) {
    test::TempDir dir;
    fs::create_directory("maps");
    fs::create_directory("maps/folder.vhm");
    test::write_file("maps/a.vhm", map_with(gfx()));
    test::write_file("maps/b.vhm", map_with(gfx()));
    // This also makes `vhsheet` itself, so the sheet here writes into a directory that already
    // exists.
    fs::create_directories("vhsheet/a.vhm.png");  // a directory where a's PNG goes
    const SheetOutput r = sheet({"maps"});
    EXPECT_EQ(r.status, 1);
    // The message shows the path with the platform's own separator, a backslash on Windows, so the
    // expected text is built with it.
    const std::string sep = fs::path("/").make_preferred().string();
    EXPECT_EQ(card_of(r.page, "folder.vhm"),
              "<span class=\"error\">it is a directory, not a file</span><br><code>couldn&#39;t "
              "open file &#39;maps" +
                  sep + "folder.vhm&#39; for reading: Is a directory</code>");
    EXPECT_EQ(card_of(r.page, "a.vhm"),
              "<span class=\"error\">its PNG was not written: a directory has its name</span><br>"
              "<code>&#39;vhsheet" +
                  sep + "a.vhm.png&#39; is a directory: not replaced</code>");
    EXPECT_EQ(card_of(r.page, "b.vhm"), "");  // shown
#ifndef _WIN32
    // The directory is empty, which fs::remove requires, and its name has to be free before the
    // link of that name is made below.
    fs::remove("vhsheet/a.vhm.png");
    fs::create_symlink("nowhere", "maps/gone.vhm");
    // The target does not exist. Writing through the link would create `vhsheet/elsewhere.png`, so
    // the name counts as taken although it leads to no file.
    fs::create_symlink("elsewhere.png", "vhsheet/a.vhm.png");
    // The first run wrote this PNG. A hard link cannot be made over an existing name, so it goes
    // first.
    fs::remove("vhsheet/b.vhm.png");
    fs::create_hard_link("maps/b.vhm", "vhsheet/b.vhm.png");  // b's PNG would replace b itself
    const SheetOutput links = sheet({"maps"});
    const std::pair<const char*, std::string> cards[] = {
        {"gone.vhm", "it is a symbolic link that leads nowhere"},
        {"a.vhm",
         "its PNG was not written: a symbolic link has its name, and the sheet never writes "
         "through one"},
        {"b.vhm", "its PNG was not written: its name is that of a file the sheet reads"}};
    for (const auto& [file, words] : cards) {
        // The closing tag is part of the comparison, so the plain words must end where expected;
        // the message after them is not compared.
        const std::string expected = "<span class=\"error\">" + words + "</span>";
        EXPECT_EQ(card_of(links.page, file).substr(0, expected.size()), expected) << file;
    }
#endif
}

}  // namespace
}  // namespace vh::inspect
