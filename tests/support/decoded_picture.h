// A picture decode for the picture tests: the decoder's result, the lines the tool prints for
// it and its fatal message, collected in one value.
#pragma once

#include <cstdint>
#include <string>

#include "core/messages.h"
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

// The line the tool prints once a picture's header passed, written out here so that the
// decoders' tests need no layer above them.
inline std::string expected_picture_line(const PictureHeader& h, const std::string& name) {
    const char* kind = h.format == PictureFormat::png   ? "PNG"
                       : h.format == PictureFormat::pcx ? "PCX"
                                                        : "IFF-ILBM";
    return std::string(kind) + " picture '" + name + "' width " + std::to_string(h.width) +
           " height " + std::to_string(h.height) + "\n";
}

// Decodes as the tool does, in its two phases with the picture line between them.
inline Decoded decode(const Bytes& file, const std::string& name = "pic.map", int32_t reserve = 0) {
    Decoded d;
    try {
        const FileKind kind = sniff(file);
        d.out =
            expected_picture_line(check_picture_header(file, kind, name).value_or_raise(), name);
        static_cast<DecodedPicture&>(d) =
            decode_picture(file, kind, name, reserve).value_or_raise();
    } catch (const FatalError& e) {
        d.fatal = e.text();
    }
    return d;
}

}  // namespace vh::test
