// Fuzz target: the IFF decoder's two builds on one input. The library's decode_iff (its fast
// steps: the 64-bit bit transpose and the wide ByteRun1 copies) and a second build of the same
// source with the plain loops, linked beside it in vh::plain (fuzz/CMakeLists.txt), must print
// the same lines and either end with the same message or give the same size, pixels and
// palette.
#include <cstring>
#include <string>

#include "formats/picture.h"
#include "fuzz_common.h"
#include "picture_check.h"

namespace vh::plain {
Block decode_iff(std::span<const uint8_t> file, const std::string& name, Palette& palette_out,
                 int16_t& width_out, int16_t& height_out, int32_t reserve);
}  // namespace vh::plain

namespace {

using Decoder = vh::Block (*)(std::span<const uint8_t>, const std::string&, vh::Palette&, int16_t&,
                              int16_t&, int32_t);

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
    vh::Block pixels;
    vh::Palette palette{};
    int16_t width = -1;
    int16_t height = -1;
    std::string lines;    // everything printed
    std::string message;  // the fatal message; empty when decoding succeeded
};

Outcome decode_with(Decoder decode, std::span<const uint8_t> input) {
    Outcome o;
    o.palette.fill(0xA5);
    vh::OutputCapture capture;
    try {
        o.pixels =
            decode(input, "fuzz.map", o.palette, o.width, o.height, vh::fuzz::PICTURE_RESERVE);
    } catch (const vh::FatalError& e) {
        o.message = e.text();
    }
    o.lines = capture.text();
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
    Outcome fast = decode_with(vh::decode_iff, input);
    Outcome plain = decode_with(vh::plain::decode_iff, input);
    FUZZ_CHECK(fast.lines == plain.lines);
    FUZZ_CHECK(fast.message == plain.message);
    FUZZ_CHECK(fast.pixels.valid() == plain.pixels.valid());
    if (!fast.pixels.valid()) return 0;
    FUZZ_CHECK(fast.width == plain.width && fast.height == plain.height);
    FUZZ_CHECK(fast.pixels.size() == plain.pixels.size());
    FUZZ_CHECK(std::memcmp(fast.pixels.data(), plain.pixels.data(),
                           static_cast<size_t>(fast.pixels.size())) == 0);
    FUZZ_CHECK(fast.palette == plain.palette);
    return 0;
}
