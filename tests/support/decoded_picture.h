// A picture decode for the picture tests: the decoder's result, the lines the tool prints for
// it and its fatal message, collected in one value.
#pragma once

#include <cstdint>
#include <string>

#include "core/messages.h"
#include "files/files.h"
#include "formats/picture.h"
#include "support/test_support.h"

namespace vh::test {

struct Decoded : DecodedPicture {
    std::string out;    // everything the tool prints: the picture line once the header passed
    std::string fatal;  // the fatal message, empty when decoding succeeded

    // The pixels after the reserve, as bytes (DecodedPicture::pixels as a test's Bytes).
    Bytes pixels() const {
        const std::span<const uint8_t> p = DecodedPicture::pixels();
        return Bytes(p.begin(), p.end());
    }
};

// Decodes as the tool does, in its two phases with the picture line between them.
inline Decoded decode(const Bytes& file, const std::string& name = "pic.map", int32_t reserve = 0) {
    Decoded d;
    try {
        d.out = picture_line(check_picture_header(file, name), name);
        static_cast<DecodedPicture&>(d) = decode_picture(file, name, reserve);
    } catch (const FatalError& e) {
        d.fatal = e.text();
    }
    return d;
}

}  // namespace vh::test
