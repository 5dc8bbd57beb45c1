// Fuzz target: the PCX decoder's two builds on one input. The library's decode_pcx (its run
// bytes found ahead and its wide copies) and a second build of the same source with the plain
// byte-by-byte loop, linked beside it in vh::plain (fuzz/CMakeLists.txt), must agree
// (two_builds.h).
#include <cstring>
#include <string>

#include "formats/picture_decoders.h"
#include "two_builds.h"

namespace vh::plain {
PictureHeader check_pcx_header(std::span<const uint8_t> file, const std::string& name);
DecodedPicture decode_pcx(std::span<const uint8_t> file, const std::string& name, int32_t reserve);
}  // namespace vh::plain

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only what decode_picture hands to the PCX decoder.
    const std::span<const uint8_t> input{data, size};
    if (size >= 4 && (std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "\x89PNG", 4) == 0))
        return -1;
    const vh::PictureHeader header = vh::read_pcx_header(input);
    if (static_cast<int64_t>(header.width) * header.height > vh::fuzz::TWO_BUILDS_MAX_PIXELS)
        return -1;
    vh::fuzz::compare_builds({vh::check_pcx_header, vh::decode_pcx},
                             {vh::plain::check_pcx_header, vh::plain::decode_pcx}, input);
    return 0;
}
