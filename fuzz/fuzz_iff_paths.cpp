// Fuzz target: the IFF decoder's two builds on one input. The library's decode_iff (its fast
// steps: the 64-bit bit transpose and the wide ByteRun1 copies) and a second build of the same
// source with the plain loops, linked beside it in vh::plain (fuzz/CMakeLists.txt), must agree
// (two_builds.h).
#include <cstring>
#include <string>

#include "formats/picture_decoders.h"
#include "two_builds.h"

namespace vh::plain {
PictureHeader check_iff_header(std::span<const uint8_t> file, const std::string& name);
DecodedPicture decode_iff(std::span<const uint8_t> file, const std::string& name, int32_t reserve);
}  // namespace vh::plain

namespace {

// Width times height from the first "BMHD" at an even offset (the decoder's own search), or 0.
int64_t claimed_pixels(std::span<const uint8_t> in) {
    for (size_t pos = 0; pos + 12 <= in.size(); pos += 2) {
        if (std::memcmp(in.data() + pos, "BMHD", 4) != 0) continue;
        const uint8_t* f = in.data() + pos + 8;
        return static_cast<int64_t>((f[0] << 8) | f[1]) * ((f[2] << 8) | f[3]);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only what decode_picture hands to the IFF decoder.
    if (size < 4 || std::memcmp(data, "FORM", 4) != 0) return -1;
    const std::span<const uint8_t> input{data, size};
    if (claimed_pixels(input) > vh::fuzz::TWO_BUILDS_MAX_PIXELS) return -1;
    vh::fuzz::compare_builds({vh::check_iff_header, vh::decode_iff},
                             {vh::plain::check_iff_header, vh::plain::decode_iff}, input);
    return 0;
}
