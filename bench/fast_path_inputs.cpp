// vhpack_fast_path_inputs: writes the pictures that bench/fast_paths.sh converts.
//
//   vhpack_fast_path_inputs DIR [SIDE]
//
// Below DIR, one map-like picture of SIDE x SIDE pixels (default 4096) in each of the forms the
// decoders' fast paths serve, each in a directory of its own so that a run converts only it:
//   pcx/bench.map        256-colour PCX, run-length encoded
//   ilbm/bench.map       IFF-ILBM, 8 planes, rows stored as they are
//   byterun1/bench.map   IFF-ILBM, 8 planes, ByteRun1
//   pcx-dithered/bench.map  a dithered picture (make_dithered_picture) as PCX: the shortest runs
//   names.txt            the answer to the map name prompt
// The map-like picture is the same in the first three (same seed), so the runs differ only in
// the decoder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/encoders/map_picture.h"
#include "support/encoders/pictures.h"

namespace fs = std::filesystem;
using namespace vh::test;

namespace {

bool write_bytes(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: vhpack_fast_path_inputs DIR [SIDE]\n");
        return 2;
    }
    const fs::path root = argv[1];
    const int side = argc == 3 ? std::atoi(argv[2]) : 4096;
    if (side < 16 || side > 32767) {
        std::fprintf(stderr, "SIDE must be 16 .. 32767\n");
        return 2;
    }
    // The files as vhpack_bench makes them: PCX rows padded to an even length, as most writers
    // do; ILBM of 8 planes.
    const Picture picture = make_map_picture(side, side, 1);
    const PcxHeader pcx_header{
        .bytes_per_line = (side + 1) & ~1, .resolution = 72, .palette_info = 1};
    const bool ok =
        write_bytes(root / "pcx" / "bench.map", encode_pcx(picture, pcx_header)) &&
        write_bytes(root / "pcx-dithered" / "bench.map",
                    encode_pcx(make_dithered_picture(side, side, 1), pcx_header)) &&
        write_bytes(root / "ilbm" / "bench.map", encode_ilbm(picture, {})) &&
        write_bytes(root / "byterun1" / "bench.map", encode_ilbm(picture, {.compression = 1}));
    std::ofstream(root / "names.txt", std::ios::binary) << "Bench map\n";
    if (!ok) {
        std::fprintf(stderr, "cannot write the pictures below %s\n", root.string().c_str());
        return 1;
    }
    for (const char* form : {"pcx", "ilbm", "byterun1", "pcx-dithered"})
        std::printf("%s: %ju bytes\n", form,
                    static_cast<uintmax_t>(fs::file_size(root / form / "bench.map")));
    return 0;
}
