// vhpack_png_encode_time: the in-process time of the indexed PNG writer (encode_png) on one
// picture, for bench/inspect.sh to set beside Pillow's own encoder timed in its process.
//
//   vhpack_png_encode_time PICTURE
//
// Reads and decodes PICTURE (PCX, IFF or PNG) as vhpack does, writes it as PNG once unmeasured
// (the allocator and the caches warm), then once more timed, into memory, and prints
// "ms=<milliseconds> bytes=<the PNG's size>".
#include <chrono>
#include <cstdio>
#include <exception>

#include "files/files.h"
#include "formats/picture.h"
#include "formats/png.h"
#include "formats/sniff.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vhpack_png_encode_time PICTURE\n");
        return 2;
    }
    try {
        const vh::Block file = vh::read_named_file(argv[1]).value_or_raise();
        const vh::DecodedPicture picture =
            vh::decode_picture(file.bytes(), vh::sniff(file.bytes()), argv[1], 0).value_or_raise();
        const auto encode = [&] {
            return vh::encode_png(picture.pixels(), picture.width, picture.height, picture.palette)
                .value_or_raise();
        };
        (void)encode();
        const auto start = std::chrono::steady_clock::now();
        const vh::Block png = encode();
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        std::printf("ms=%.3f bytes=%lld\n", elapsed.count(), static_cast<long long>(png.size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vhpack_png_encode_time: %s\n", e.what());
        return 1;
    }
}
