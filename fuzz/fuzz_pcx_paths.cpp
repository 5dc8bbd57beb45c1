// Fuzz target: the PCX decoder's two builds on one input. The library's decode_pcx (its run
// bytes found ahead and its wide copies) and a second build of the same source with the plain
// byte-by-byte loop, linked beside it in vh::plain (fuzz/CMakeLists.txt), must pass or refuse
// the header alike and either end with the same message or give the same size, pixels and
// palette.
#include <cstring>
#include <string>

#include "formats/picture_decoders.h"
#include "fuzz_common.h"
#include "picture_check.h"

namespace vh::plain {
PictureHeader check_pcx_header(std::span<const uint8_t> file, const std::string& name);
DecodedPicture decode_pcx(std::span<const uint8_t> file, const std::string& name, int32_t reserve);
}  // namespace vh::plain

namespace {

using HeaderCheck = vh::PictureHeader (*)(std::span<const uint8_t>, const std::string&);
using Decoder = vh::DecodedPicture (*)(std::span<const uint8_t>, const std::string&, int32_t);

// Pictures of more pixels are left to fuzz_pcx: both builds allocate their block alike.
constexpr int64_t MAX_PIXELS = 1 << 22;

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
    // Only what decode_picture hands to the PCX decoder.
    const std::span<const uint8_t> input{data, size};
    if (size >= 4 && (std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "\x89PNG", 4) == 0))
        return -1;
    const vh::PictureHeader header = vh::read_pcx_header(input);
    if (static_cast<int64_t>(header.width) * header.height > MAX_PIXELS) return -1;
    Outcome fast = decode_with(vh::check_pcx_header, vh::decode_pcx, input);
    Outcome plain = decode_with(vh::plain::check_pcx_header, vh::plain::decode_pcx, input);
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
