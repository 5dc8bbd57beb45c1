// vhpack_memory_inputs: writes the files bench/memory.sh gives vhinspect, each straight to its
// file (the generator holds none of them whole).
//
//   vhpack_memory_inputs DIR
//
// Below DIR:
//   many.pak     1,000,000 members (names of 7 characters, every tenth a small PACK container),
//                about 20 MB
//   checks.pak   100,000 members, each a small PACK container: what the check of packed
//                members costs per member
//   big.pak      2,147,000,050 bytes, sparse on disk: a member of 2,147,000,000 zero bytes
//                (a hole), then `last.txt`
//   inflate.pak  one member, `zeros.bin`, a PACK container of 1 GiB of zeros (about 1 MB)
//   a.vhm, b.vhm two packed map images of 8192 x 8192 that differ in a band of 2,000 pixels
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "support/encoders/containers.h"
#include "support/encoders/large_files.h"

namespace fs = std::filesystem;
using namespace vh::test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vhpack_memory_inputs DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root);
    const auto at = [&](const char* name) { return (root / name).string(); };

    char name[16];
    const Bytes plain = text_bytes("member");
    const Bytes packed = pack_container(text_bytes("a packed member"));
    write_pak_file(at("many.pak"), 1000000, [&](int i) {
        std::snprintf(name, sizeof name, "m%06d", i);
        return std::pair(std::string(name), i % 10 == 0 ? packed : plain);
    });
    write_pak_file(at("checks.pak"), 100000, [&](int i) {
        std::snprintf(name, sizeof name, "p%06d", i);
        return std::pair(std::string(name), packed);
    });
    write_sparse_pak_file(at("big.pak"), {{"hole", 2147000000u}}, "last.txt",
                          text_bytes("the last"));
    constexpr uint32_t GIB = 1u << 30;
    write_pak_file(at("inflate.pak"), 1, [&](int) {
        return std::pair(std::string("zeros.bin"), pack_container_around(zlib_zeros(GIB), GIB));
    });
    const auto regions = [](int x, int y) {
        return static_cast<uint8_t>((x / 64 + y / 64 * 3) % 40);
    };
    write_map_image_file(at("a.vhm"), "Before", 8192, 8192, true, regions);
    write_map_image_file(at("b.vhm"), "After", 8192, 8192, true, [&](int x, int y) {
        return x >= 100 && x < 300 && y >= 50 && y < 60 ? uint8_t{250} : regions(x, y);
    });
    return 0;
}
