// Game data in whole runs of vhpack: loaded before the first map, a failed parse reported while
// the maps are converted all the same, a fatal error ending the run before any map image.
#include <gtest/gtest.h>

#include <string>

#include "support/encoders/dat.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
using test::DatSet;

std::string loading_line(const Bytes& image) {
    return "file 'vhdata.dat' size " + std::to_string(image.size()) + " bytes\n";
}

// One picture and `dat` as vhdata.dat; the map name is answered at the prompt.
test::RunResult run_with(const Bytes& dat) {
    test::write_file("coast.map", test::make_pcx(8, 6, 1));
    test::write_file("vhdata.dat", dat);
    return test::run_vhpack({"-notest"}, "Coast\n");
}

TEST(GameDataRun, ValidDataLoadsSilentlyBeforeTheFirstMap) {
    test::TempDir dir;
    Bytes dat = test::build_dat(test::example_set());
    test::RunResult r = run_with(dat);
    EXPECT_EQ(r.status, 0);
    const std::string opening = "\n" + loading_line(dat);
    EXPECT_EQ(r.out.substr(0, opening.size()), opening);
    // Nothing else about the game data: the map's own lines follow.
    EXPECT_EQ(r.out.find("vhdata.dat", opening.size()), std::string::npos) << r.out;
    EXPECT_TRUE(test::file_exists("coast.vhm"));
}

TEST(GameDataRun, ImageCutShortIsReportedAndTheMapsAreConverted) {
    test::TempDir dir;
    Bytes dat = test::build_dat(test::example_set());
    dat.resize(dat.size() / 2);
    test::RunResult r = run_with(dat);
    EXPECT_EQ(r.status, 0);
    const std::string opening =
        "\n" + loading_line(dat) + "vhdata.dat structure changed, not loading..\n";
    EXPECT_EQ(r.out.substr(0, opening.size()), opening);
    EXPECT_EQ(r.out.find("vhdata.dat", opening.size()), std::string::npos) << r.out;
    EXPECT_TRUE(test::file_exists("coast.vhm"));
}

TEST(GameDataRun, FatalErrorEndsTheRunBeforeAnyMapImage) {
    test::TempDir dir;
    DatSet set = test::example_set();
    for (int i = 0; i < 20; ++i)
        set.records[TERRAIN_TYPE].push_back(test::terrain("o" + std::to_string(i), 0, 10));
    Bytes dat = test::build_dat(set);
    test::RunResult r = run_with(dat);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n" + loading_line(dat) + "too many overlay tiles! (25>24)\n");
    EXPECT_FALSE(test::file_exists("coast.vhm"));
}

// Found along the search path like any data file: here packed, inside base.pak.
TEST(GameDataRun, PackedDataInsideTheArchiveLoads) {
    test::TempDir dir;
    Bytes dat = test::build_dat(test::example_set());
    test::write_file("coast.map", test::make_pcx(8, 6, 1));
    const Bytes packed = test::pack_container(dat);
    test::write_file("base.pak", test::pak_archive({{"vhdata.dat", packed}}));
    test::RunResult r = test::run_vhpack({"-notest"}, "Coast\n");
    EXPECT_EQ(r.status, 0);
    const std::string opening =
        "\nloading 'vhdata.dat' size " + std::to_string(packed.size()) + " (PAK 'base.pak')\n";
    EXPECT_EQ(r.out.substr(0, opening.size()), opening);
    EXPECT_EQ(r.out.find("vhdata.dat", opening.size()), std::string::npos) << r.out;
    EXPECT_TRUE(test::file_exists("coast.vhm"));
}

}  // namespace
}  // namespace vh
