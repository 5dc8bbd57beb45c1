// Shared by the two picture targets: decode the input as the tool decodes a map picture and
// check what a successful decode promises.
#pragma once

#include <cstdint>
#include <span>

#include "formats/picture.h"
#include "fuzz_common.h"

namespace vh::fuzz {

// The reserve that the image writer asks for (the GFX header).
constexpr int32_t PICTURE_RESERVE = 778;

// `then`, when given, receives a successful decode: the pixels after the reserve, the palette,
// the width and the height.
template <typename Then>
void decode_and_check(std::span<const uint8_t> input, Then&& then) {
    run_guarded([&] {
        // The two phases as the tool runs them: the header, then the whole picture.
        const FileKind kind = sniff(input);
        const PictureHeader header = check_picture_header(input, kind, "fuzz.map").value_or_raise();
        const DecodedPicture picture =
            decode_picture(input, kind, "fuzz.map", PICTURE_RESERVE).value_or_raise();
        FUZZ_CHECK(header.complete);
        FUZZ_CHECK(header.width == picture.width && header.height == picture.height);
        const Block& pixels = picture.block;
        FUZZ_CHECK(pixels.valid());
        FUZZ_CHECK(picture.reserve == PICTURE_RESERVE);
        FUZZ_CHECK(picture.width >= 0 && picture.height >= 0);
        FUZZ_CHECK(pixels.size() == PICTURE_RESERVE + static_cast<int32_t>(picture.width) *
                                                          static_cast<int32_t>(picture.height));
        for (int32_t i = 0; i < PICTURE_RESERVE; ++i) FUZZ_CHECK(pixels.data()[i] == 0);
        then(picture.pixels(), picture.palette, picture.width, picture.height);
    });
}

inline void decode_and_check(std::span<const uint8_t> input) {
    decode_and_check(input, [](std::span<const uint8_t>, const Palette&, int, int) {});
}

}  // namespace vh::fuzz
