// vhpack_flush_inputs: writes the batches that bench/flush.sh converts.
//
//   vhpack_flush_inputs DIR SIDE COUNT...
//
// For each COUNT, the directory DIR/batchCOUNT with COUNT different map-like PCX pictures of
// SIDE x SIDE pixels (map01.map, map02.map, ...), and DIR/names.txt with an answer for each map
// name prompt of the largest batch.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/encoders/map_picture.h"
#include "support/encoders/pictures.h"

namespace fs = std::filesystem;
using namespace vh::test;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vhpack_flush_inputs DIR SIDE COUNT...\n");
        return 2;
    }
    const fs::path root = argv[1];
    const int side = std::atoi(argv[2]);
    if (side < 16 || side > 32767) {
        std::fprintf(stderr, "SIDE must be 16 .. 32767\n");
        return 2;
    }
    int largest = 0;
    for (int a = 3; a < argc; ++a) {
        const int count = std::atoi(argv[a]);
        if (count < 1 || count > 255) {
            std::fprintf(stderr, "COUNT must be 1 .. 255\n");
            return 2;
        }
        largest = std::max(largest, count);
        const fs::path batch = root / ("batch" + std::to_string(count));
        fs::remove_all(batch);
        fs::create_directories(batch);
        for (int i = 1; i <= count; ++i) {
            // PCX rows padded to an even length, as most writers do (and vhpack_bench's).
            const Bytes pcx = encode_pcx(
                make_map_picture(side, side, static_cast<uint32_t>(i)),
                {.bytes_per_line = (side + 1) & ~1, .resolution = 72, .palette_info = 1});
            const std::string name = (i < 10 ? "map0" : "map") + std::to_string(i) + ".map";
            std::ofstream out(batch / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(pcx.data()),
                      static_cast<std::streamsize>(pcx.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (batch / name).string().c_str());
                return 1;
            }
        }
    }
    std::string names;
    for (int i = 1; i <= largest; ++i) names += "Bench map " + std::to_string(i) + "\n";
    std::ofstream(root / "names.txt", std::ios::binary) << names;
    return 0;
}
