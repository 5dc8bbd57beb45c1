// vhinspect_sheet_inputs: writes map images for a contact sheet, for bench/sheet.sh and for
// trying the sheet by hand.
//
//   vhinspect_sheet_inputs DIR COUNT SIDE [HEIGHT]
//
// Writes DIR/map01.vhm .. map<COUNT>.vhm, each a packed map image of a different map-like
// picture (seeds 1, 2, ...) of SIDE x SIDE pixels (SIDE x HEIGHT when HEIGHT is given).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/encoders/map_picture.h"

namespace fs = std::filesystem;
using namespace vh::test;

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: vhinspect_sheet_inputs DIR COUNT SIDE [HEIGHT]\n");
        return 2;
    }
    const fs::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = argc == 5 ? std::atoi(argv[4]) : width;
    if (count < 1 || count > 999 || width < 1 || width > 32767 || height < 1 || height > 32767) {
        std::fprintf(stderr, "COUNT must be 1 .. 999, the sides 1 .. 32767\n");
        return 2;
    }
    fs::create_directories(dir);
    for (int i = 1; i <= count; ++i) {
        const Picture p = make_map_picture(width, height, static_cast<uint32_t>(i));
        char name[32];
        std::snprintf(name, sizeof name, "map%02d.vhm", i);
        const Bytes image =
            map_image("Map " + std::to_string(i), width, height, pack_container(gfx_image(p)));
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
