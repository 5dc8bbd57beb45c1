// A picture decode for the picture tests: the decoder's result, everything it printed and its
// fatal message, collected in one value.
#pragma once

#include <cstdint>
#include <string>

#include "core/messages.h"
#include "formats/picture.h"
#include "support/test_support.h"

namespace vh::test {

struct Decoded {
    Block block;
    Palette palette{};
    int16_t width = -1;
    int16_t height = -1;
    std::string out;    // everything printed
    std::string fatal;  // the fatal message, empty when decoding succeeded

    // The pixels after the reserve.
    Bytes pixels(int32_t reserve = 0) const {
        if (!block) return {};
        return Bytes(block.data() + reserve, block.data() + block.size());
    }
};

inline Decoded decode(const Bytes& file, const std::string& name = "pic.map", int32_t reserve = 0) {
    Decoded d;
    OutputCapture capture;
    try {
        d.block = decode_picture(file, name, d.palette, d.width, d.height, reserve);
    } catch (const FatalError& e) {
        d.fatal = e.text();
    }
    d.out = capture.text();
    return d;
}

}  // namespace vh::test
