// vhdat_inputs: writes the game data bench/vhdat.sh times vhdat on.
//
//   vhdat_inputs DIR
//
// Writes DIR/vhdata.dat, the largest data set the load accepts (fullest_game_data: the records
// that fit a string store filled to its 99999 bytes), and prints its records and size.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/encoders/dat.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vhdat_inputs DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    vh::test::GameDataStats stats;
    const vh::test::Bytes dat = vh::test::fullest_game_data(&stats);
    std::ofstream out(dir / "vhdata.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
    if (!out) {
        std::fprintf(stderr, "vhdat_inputs: cannot write %s\n", (dir / "vhdata.dat").c_str());
        return 1;
    }
    std::printf(
        "vhdata.dat: %d records, %d keyword info entries, string store %d bytes, %zu bytes\n",
        stats.records, stats.keyword_infos, stats.store_bytes, dat.size());
    return 0;
}
