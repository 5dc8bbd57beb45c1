// vhpack_inspect_inputs: writes the files bench/inspect.sh gives vhinspect and its peers.
//
//   vhpack_inspect_inputs DIR
//
// Below DIR:
//   map-SIDE.pcx, map-SIDE.ppm            a map-like picture (make_map_picture), SIDE 2048 and
//                                         4096, as a 256-colour PCX and as the same pixels in a
//                                         binary PPM (for pnmtopng)
//   dithered-SIDE.pcx, dithered-SIDE.ppm  a dithered picture: every row a dozen colours that
//                                         change every one to four pixels
//   pak-N.pak                             a PAK archive of N small members, N 1000, 4000 and
//                                         20000 (every tenth a PACK container)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/encoders/containers.h"
#include "support/encoders/map_picture.h"
#include "support/encoders/pictures.h"

namespace fs = std::filesystem;
using namespace vh::test;

namespace {

bool write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes ppm_of(const Picture& p) {
    const std::string header =
        "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    out.reserve(out.size() + p.pixels.size() * 3);
    for (uint8_t v : p.pixels)
        for (int i = 0; i < 3; ++i) out.push_back(p.palette[v * 3u + i]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vhpack_inspect_inputs DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root);
    bool ok = true;
    for (int side : {2048, 4096}) {
        const std::pair<const char*, Picture> pictures[] = {
            {"map", make_map_picture(side, side, 1)},
            {"dithered", make_dithered_picture(side, side, 1)}};
        for (const auto& [kind, picture] : pictures) {
            const std::string stem = std::string(kind) + "-" + std::to_string(side);
            ok = ok && write_bytes(root / (stem + ".pcx"), encode_pcx(picture)) &&
                 write_bytes(root / (stem + ".ppm"), ppm_of(picture));
        }
    }
    const Bytes packed = pack_container(Bytes(600, 7));
    for (int count : {1000, 4000, 20000}) {
        std::vector<std::pair<std::string, Bytes>> members;
        for (int i = 0; i < count; ++i)
            members.emplace_back("member" + std::to_string(i) + ".dat",
                                 i % 10 == 0 ? packed : Bytes(40, static_cast<uint8_t>(i)));
        ok = ok &&
             write_bytes(root / ("pak-" + std::to_string(count) + ".pak"), pak_archive(members));
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the inputs below %s\n", root.string().c_str());
        return 1;
    }
    return 0;
}
