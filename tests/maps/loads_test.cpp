// The batch's loads: load_picture finds pictures along the search paths, unpacks a packed one,
// and prints the name as the caller gave it; load_game_data answers what it made of vhdata.dat.
// (The replaced map image's part is tested with the batch that reads it, unchanged_maps_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/messages.h"
#include "formats/pack.h"
#include "gamedata/dat.h"
#include "maps/batch_steps.h"
#include "support/encoders/dat.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

// Runs the picture and game data loads on files in a temporary directory and checks both the
// result and the printed text. The two helpers start an OutputCapture before the load and return
// its text with the result, so a test can compare them after the capture has ended. Expected sizes
// are computed from the bytes the test itself wrote.
struct Loaded {
    Block block;
    Palette palette{};
    int16_t width = -1;
    int16_t height = -1;
    std::string out;
};

Loaded load(const std::string& name) {
    Loaded l;
    OutputCapture capture;
    // The block comes back 778 bytes longer than its pixels; the size check in the first test
    // rests on this number.
    DecodedPicture picture = load_picture(name, 778);
    l.block = std::move(picture.block);
    l.palette = picture.palette;
    l.width = picture.width;
    l.height = picture.height;
    l.out = capture.text();
    return l;
}

TEST(LoadPicture, FindsThePictureAndNamesItAsGiven) {
    TempDir dir;
    Bytes pcx = fixture("pictures/pcx_ppmtopcx_8bit_few_13x7.pcx");
    write_file("map1.pcx", pcx);
    Loaded l = load("map1");
    ASSERT_TRUE(l.block);
    // The size line names the file that was found, the picture line the name that was asked for.
    EXPECT_EQ(l.out, format_string("file 'map1.pcx' size %d bytes\n"
                                   "PCX picture 'map1' width 13 height 7\n",
                                   static_cast<int>(pcx.size())));
    EXPECT_EQ(l.width, 13);
    EXPECT_EQ(l.height, 7);
    // One byte per pixel behind the 778 bytes: 778 + 91 = 869.
    EXPECT_EQ(l.block.size(), 778 + 13 * 7);
}

TEST(LoadPicture, UnpacksAPictureStoredPacked) {
    TempDir dir;
    Bytes iff = fixture("pictures/ilbm_ppmtoilbm_7planes_plain_21x9.iff");
    // pack_block takes over the block it is given, so it gets a copy and iff stays available for
    // the expected size.
    Block original = must_alloc(static_cast<int32_t>(iff.size()));
    std::copy(iff.begin(), iff.end(), original.data());
    Bytes packed;
    {
        Block p = pack_block(std::move(original)).value_or_raise().container;
        packed.assign(p.data(), p.data() + p.size());
    }
    write_file("land.map", packed);
    Loaded l = load("land.map");
    ASSERT_TRUE(l.block);
    // The size reported is that of the unpacked picture, not of the file on disk.
    EXPECT_EQ(l.out, format_string("file 'land.map' uncompressed size %d bytes\n"
                                   "IFF-ILBM picture 'land.map' width 21 height 9\n",
                                   static_cast<int>(iff.size())));
}

TEST(LoadPicture, MissingPictureIsNoneAndSilent) {
    TempDir dir;
    Loaded l = load("nowhere.map");
    EXPECT_FALSE(l.block);
    EXPECT_EQ(l.out, "");
}

struct GameDataLoad {
    GameDataVerdict verdict;
    std::string out;
};

GameDataLoad load_game_data_printing() {
    OutputCapture capture;
    const GameDataVerdict verdict = load_game_data();
    return {verdict, capture.take()};
}

std::string loading_line(const Bytes& image) {
    return format_string("file 'vhdata.dat' size %d bytes\n", static_cast<int>(image.size()));
}

TEST(LoadGameData, AnswersTheVerdictAndPrintsOnlyTheLoadingLine) {
    TempDir dir;
    // A missing file and a file that is no DAT image give the same verdict; only the loading line
    // tells them apart.
    GameDataLoad none = load_game_data_printing();  // no vhdata.dat anywhere
    EXPECT_EQ(none.verdict, GameDataVerdict::ignored);
    EXPECT_EQ(none.out, "");

    const Bytes image = build_dat(example_set());
    // Half of a valid image still starts like one, so it is judged as a changed structure and not
    // ignored.
    const Bytes cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(image.size() / 2));
    const Bytes not_dat = {'D', 'A', 'X', 0, 0, 0};
    const struct {
        const char* what;
        Bytes file;
        GameDataVerdict verdict;
    } cases[] = {
        {"a valid image", image, GameDataVerdict::valid},
        {"an image cut in half", cut, GameDataVerdict::structure_changed},
        {"no DAT image", not_dat, GameDataVerdict::ignored},
    };
    // Every call loads the file anew: nothing of an earlier load is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the file of the case before, so a verdict kept from an earlier load would show
        // up as a mismatch.
        write_file("vhdata.dat", c.file);
        const GameDataLoad load = load_game_data_printing();
        EXPECT_EQ(load.verdict, c.verdict);
        EXPECT_EQ(load.out, loading_line(c.file));
    }
}

}  // namespace
}  // namespace vh::test
