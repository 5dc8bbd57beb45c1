// Fuzz target: the IFF decoder's two builds on one input. The library's decode_iff (its fast
// steps: the 64-bit bit transpose and the wide ByteRun1 copies) and a second build of the same
// source with the plain loops, linked beside it in vh::plain (fuzz/CMakeLists.txt), must pass
// or refuse the header alike (the picture line comes between the phases) and either end with
// the same message or give the same size, pixels and palette.
#include <cstring>
#include <string>

#include "formats/picture_decoders.h"
#include "fuzz_common.h"
#include "picture_check.h"

namespace vh::plain {
PictureHeader check_iff_header(std::span<const uint8_t> file, const std::string& name);
DecodedPicture decode_iff(std::span<const uint8_t> file, const std::string& name, int32_t reserve);
}  // namespace vh::plain

namespace {

using HeaderCheck = vh::PictureHeader (*)(std::span<const uint8_t>, const std::string&);
using Decoder = vh::DecodedPicture (*)(std::span<const uint8_t>, const std::string&, int32_t);

// Pictures of more pixels are left to fuzz_iff: both builds allocate their block alike, and a
// block of hundreds of megabytes costs the sanitizers more than everything else in a run.
constexpr int64_t MAX_PIXELS = 1 << 22;

// Width times height from the first "BMHD" at an even offset (the decoder's own search), or 0.
int64_t claimed_pixels(std::span<const uint8_t> in) {
    for (size_t pos = 0; pos + 12 <= in.size(); pos += 2) {
        if (std::memcmp(in.data() + pos, "BMHD", 4) != 0) continue;
        const uint8_t* f = in.data() + pos + 8;
        return static_cast<int64_t>((f[0] << 8) | f[1]) * ((f[2] << 8) | f[3]);
    }
    return 0;
}

struct Outcome {
    bool header_passed = false;  // the picture line would be printed
    vh::DecodedPicture picture;
    std::string message;  // the fatal message; empty when decoding succeeded
};

Outcome decode_with(HeaderCheck check, Decoder decode, std::span<const uint8_t> input) {
    Outcome o;
    try {
        check(input, "fuzz.map");
        o.header_passed = true;
    } catch (const vh::FatalError&) {
    }
    try {
        o.picture = decode(input, "fuzz.map", vh::fuzz::PICTURE_RESERVE);
    } catch (const vh::FatalError& e) {
        o.message = e.text();
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only what decode_picture hands to the IFF decoder.
    if (size < 4 || std::memcmp(data, "FORM", 4) != 0) return -1;
    const std::span<const uint8_t> input{data, size};
    if (claimed_pixels(input) > MAX_PIXELS) return -1;
    // A failing decode frees its block before the next one starts, so two blocks of a large
    // claimed picture are never held at once; a successful decode is bounded by the input.
    Outcome fast = decode_with(vh::check_iff_header, vh::decode_iff, input);
    Outcome plain = decode_with(vh::plain::check_iff_header, vh::plain::decode_iff, input);
    FUZZ_CHECK(fast.header_passed == plain.header_passed);
    FUZZ_CHECK(fast.message == plain.message);
    const vh::Block& a = fast.picture.block;
    const vh::Block& b = plain.picture.block;
    FUZZ_CHECK(a.valid() == b.valid());
    if (!a.valid()) return 0;
    FUZZ_CHECK(fast.header_passed);
    FUZZ_CHECK(fast.picture.width == plain.picture.width &&
               fast.picture.height == plain.picture.height);
    FUZZ_CHECK(a.size() == b.size());
    FUZZ_CHECK(std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0);
    FUZZ_CHECK(fast.picture.palette == plain.picture.palette);
    return 0;
}
