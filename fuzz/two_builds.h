// Shared by the targets that hold a decoder's fast build to its plain loops (fuzz_pcx_paths,
// fuzz_iff_paths): both builds decode one input, and they must pass or refuse the header alike
// (the picture line comes between the phases) and either end with the same message or give the
// same size, pixels and palette.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "core/messages.h"
#include "formats/picture_decoders.h"
#include "fuzz_common.h"
#include "picture_check.h"

namespace vh::fuzz {

// One build of a format's two phases.
struct DecoderBuild {
    PictureHeader (*check)(std::span<const uint8_t>, const std::string&);
    DecodedPicture (*decode)(std::span<const uint8_t>, const std::string&, int32_t);
};

// Pictures of more pixels are left to the format's own target: both builds allocate their block
// alike, and a block of hundreds of megabytes costs the sanitizers more than everything else in
// a run.
constexpr int64_t TWO_BUILDS_MAX_PIXELS = 1 << 22;

struct BuildOutcome {
    bool header_passed = false;  // the picture line would be printed
    DecodedPicture picture;
    std::string message;  // the fatal message; empty when decoding succeeded
};

inline BuildOutcome decode_with(const DecoderBuild& build, std::span<const uint8_t> input) {
    BuildOutcome o;
    try {
        build.check(input, "fuzz.map");
        o.header_passed = true;
    } catch (const FatalError&) {
    }
    try {
        o.picture = build.decode(input, "fuzz.map", PICTURE_RESERVE);
    } catch (const FatalError& e) {
        o.message = e.text();
    }
    return o;
}

// Decodes `input` with both builds and checks that they agree. A failing decode frees its block
// before the next one starts, so two blocks of a large claimed picture are never held at once; a
// successful decode is bounded by the input.
inline void compare_builds(const DecoderBuild& fast_build, const DecoderBuild& plain_build,
                           std::span<const uint8_t> input) {
    BuildOutcome fast = decode_with(fast_build, input);
    BuildOutcome plain = decode_with(plain_build, input);
    FUZZ_CHECK(fast.header_passed == plain.header_passed);
    FUZZ_CHECK(fast.message == plain.message);
    const Block& a = fast.picture.block;
    const Block& b = plain.picture.block;
    FUZZ_CHECK(a.valid() == b.valid());
    if (!a.valid()) return;
    FUZZ_CHECK(fast.header_passed);
    FUZZ_CHECK(fast.picture.width == plain.picture.width &&
               fast.picture.height == plain.picture.height);
    FUZZ_CHECK(a.size() == b.size());
    FUZZ_CHECK(std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0);
    FUZZ_CHECK(fast.picture.palette == plain.picture.palette);
}

}  // namespace vh::fuzz
