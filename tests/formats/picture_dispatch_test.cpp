// The table of picture formats behind read_picture_header, check_picture_header and
// decode_picture: each kind goes to its own decoder, every kind but IFF and PNG to the PCX
// decoder, and the kind a caller gives is the one taken, never found again from the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/picture.h"
#include "formats/png.h"
#include "formats/sniff.h"
#include "support/encoders/pictures.h"

namespace vh {
namespace {

using test::Bytes;

TEST(PictureDispatch, EachKindGoesToItsDecoderAndEveryOtherKindToPcx) {
    const test::Picture picture{3, 2, {0, 1, 2, 3, 4, 5}, test::test_palette()};
    Palette palette{};
    std::copy(picture.palette.begin(), picture.palette.end(), palette.begin());
    const Bytes pcx = test::encode_pcx(picture);
    const Bytes iff = test::encode_ilbm(picture);
    const Block png = encode_png(picture.pixels, 3, 2, palette).value_or_raise();
    const Bytes png_bytes(png.bytes().begin(), png.bytes().end());

    struct Case {
        const char* what;
        const Bytes& file;
        FileKind kind;
        PictureFormat format;
    };
    const std::vector<Case> cases = {
        {"PCX", pcx, FileKind::pcx_picture, PictureFormat::pcx},
        {"IFF", iff, FileKind::iff_picture, PictureFormat::ilbm},
        {"PNG", png_bytes, FileKind::png_picture, PictureFormat::png},
        // vhpack takes a file of any other kind for a PCX picture.
        {"unknown", pcx, FileKind::unknown, PictureFormat::pcx},
        {"empty", pcx, FileKind::empty, PictureFormat::pcx},
        {"map image", pcx, FileKind::map_image, PictureFormat::pcx},
        {"PACK container", pcx, FileKind::pack_container, PictureFormat::pcx},
        {"PAK archive", pcx, FileKind::pak_archive, PictureFormat::pcx},
        {"game data", pcx, FileKind::game_data, PictureFormat::pcx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_picture_header(c.file, c.kind).format, c.format);
        const Result<PictureHeader> header = check_picture_header(c.file, c.kind, "m.map");
        ASSERT_TRUE(header.ok()) << header.failure().text();
        EXPECT_EQ(header->format, c.format);
        const Result<DecodedPicture> decoded = decode_picture(c.file, c.kind, "m.map", 5);
        ASSERT_TRUE(decoded.ok()) << decoded.failure().text();
        EXPECT_EQ(Bytes(decoded->pixels().begin(), decoded->pixels().end()), picture.pixels);
        EXPECT_EQ(decoded->reserve, 5);
    }
}

TEST(PictureDispatch, TheKindGivenIsTheDecoderTaken) {
    const test::Picture picture{3, 2, {0, 1, 2, 3, 4, 5}, test::test_palette()};
    const Bytes pcx = test::encode_pcx(picture);
    const Bytes iff = test::encode_ilbm(picture);
    // Each file handed to another format's decoder is refused with that decoder's message.
    const struct {
        const Bytes& file;
        FileKind kind;
        PictureFormat format;
        std::string failure;
    } cases[] = {
        {iff, FileKind::pcx_picture, PictureFormat::pcx, "corrupt or not 256 color PCX picture"},
        {pcx, FileKind::iff_picture, PictureFormat::ilbm, "IFF picture 'm.map' has no BMHD chunk"},
        {pcx, FileKind::png_picture, PictureFormat::png, "PNG picture 'm.map' is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(read_picture_header(c.file, c.kind).format, c.format);
        const Result<PictureHeader> header = check_picture_header(c.file, c.kind, "m.map");
        ASSERT_FALSE(header.ok());
        EXPECT_EQ(header.failure().text(), c.failure);
        const Result<DecodedPicture> decoded = decode_picture(c.file, c.kind, "m.map", 0);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.failure().text(), c.failure);
        EXPECT_FALSE(decoded->block.valid());
    }
}

}  // namespace
}  // namespace vh
