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
        Palette palette{};
        int16_t width = -1, height = -1;
        Block pixels = decode_picture(input, "fuzz.map", palette, width, height, PICTURE_RESERVE);
        FUZZ_CHECK(pixels.valid());
        FUZZ_CHECK(width >= 0 && height >= 0);
        FUZZ_CHECK(pixels.size() ==
                   PICTURE_RESERVE + static_cast<int32_t>(width) * static_cast<int32_t>(height));
        for (int32_t i = 0; i < PICTURE_RESERVE; ++i) FUZZ_CHECK(pixels.data()[i] == 0);
        then(pixels.bytes().subspan(PICTURE_RESERVE), palette, width, height);
    });
}

inline void decode_and_check(std::span<const uint8_t> input) {
    decode_and_check(input, [](std::span<const uint8_t>, const Palette&, int, int) {});
}

}  // namespace vh::fuzz
