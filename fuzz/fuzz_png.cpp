// Fuzz target: a PNG map picture, decoded by decode_picture.
//
// Every chunk carries a CRC, so nearly every mutation of a PNG file ends at the first chunk it
// touches. Two things carry mutations further: each input whose CRCs do not all match is decoded
// a second time with its CRCs made right, and half of the mutations are made on the inflated
// image data (then deflated again, the CRCs made right), so that they reach the unfiltering, the
// passes and the bit depths instead of ending in zlib's checks. Every picture decoded is also
// written with the PNG writer and read back, which must give the same picture.
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/byte_order.h"
#include "formats/picture_decoders.h"
#include "formats/png.h"
#include "formats/sniff.h"
#include "picture_check.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t SIGNATURE_SIZE = sizeof vh::PNG_SIGNATURE;
constexpr size_t CHUNK_OVERHEAD = 12;
constexpr size_t MAX_IMAGE_DATA = size_t{1} << 20;  // inflated image data mutated at most

// Calls `visit(offset, length)` for each whole chunk after the signature, in file order.
template <typename Visit>
void for_each_chunk(const uint8_t* data, size_t size, Visit&& visit) {
    size_t pos = SIGNATURE_SIZE;
    while (size >= pos + CHUNK_OVERHEAD) {
        const uint32_t length = vh::get_u32_be(data + pos);
        if (size - pos - CHUNK_OVERHEAD < length) return;
        visit(pos, length);
        pos += CHUNK_OVERHEAD + length;
    }
}

// Writes the right CRC into every whole chunk; true when any was wrong.
bool repair_crcs(Bytes& file) {
    bool changed = false;
    for_each_chunk(file.data(), file.size(), [&](size_t pos, uint32_t length) {
        const uint32_t crc = static_cast<uint32_t>(crc32(0L, file.data() + pos + 4, 4 + length));
        uint8_t* stored = file.data() + pos + 8 + length;
        if (vh::get_u32_be(stored) != crc) {
            vh::put_u32_be(crc, stored);
            changed = true;
        }
    });
    return changed;
}

// The concatenated IDAT data inflated, or false when it does not inflate within the limit.
bool inflate_image_data(const Bytes& stream, Bytes& out) {
    out.resize(MAX_IMAGE_DATA);
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

// Mutates the inflated image data of a PNG file and writes the file back with one IDAT in
// place of the first, the others dropped, and every CRC right. Returns the new size, or 0 when
// the input has no image data that inflates or the result does not fit.
size_t mutate_image_data(uint8_t* data, size_t size, size_t max_size) {
    Bytes stream;
    size_t first_idat = 0;
    for_each_chunk(data, size, [&](size_t pos, uint32_t length) {
        if (std::memcmp(data + pos + 4, "IDAT", 4) != 0) return;
        if (first_idat == 0) first_idat = pos;
        stream.insert(stream.end(), data + pos + 8, data + pos + 8 + length);
    });
    Bytes raw;
    if (first_idat == 0 || !inflate_image_data(stream, raw) || raw.empty()) return 0;
    const size_t used = raw.size();
    raw.resize(2 * used + 16);
    raw.resize(LLVMFuzzerMutate(raw.data(), used, raw.size()));

    Bytes packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packed_size = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 1) !=
        Z_OK)
        return 0;
    packed.resize(packed_size);

    Bytes file(data, data + first_idat);
    file.resize(first_idat + 8);
    vh::put_u32_be(static_cast<uint32_t>(packed.size()), file.data() + first_idat);
    std::memcpy(file.data() + first_idat + 4, "IDAT", 4);
    file.insert(file.end(), packed.begin(), packed.end());
    file.resize(file.size() + 4);
    for_each_chunk(data, size, [&](size_t pos, uint32_t length) {
        if (pos > first_idat && std::memcmp(data + pos + 4, "IDAT", 4) != 0)
            file.insert(file.end(), data + pos, data + pos + CHUNK_OVERHEAD + length);
    });
    repair_crcs(file);
    if (file.size() > max_size) return 0;
    std::memcpy(data, file.data(), file.size());
    return file.size();
}

// A decoded picture written by the PNG writer decodes to the same picture.
void round_trip(std::span<const uint8_t> pixels, const vh::Palette& palette, int width,
                int height) {
    vh::Block file = vh::encode_png(pixels, width, height, palette).value_or_raise();
    const vh::DecodedPicture again = vh::decode_png(file.bytes(), "again.png", 0);
    FUZZ_CHECK(again.width == width && again.height == height);
    FUZZ_CHECK(again.palette == palette);
    FUZZ_CHECK(again.block.size() == static_cast<int32_t>(pixels.size()));
    FUZZ_CHECK(std::memcmp(again.block.data(), pixels.data(), pixels.size()) == 0);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 2 == 0) {
        const size_t mutated = mutate_image_data(data, size, max_size);
        if (mutated > 0) return mutated;
    }
    return LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Everything else takes the PCX or IFF branch, which their targets cover.
    if (vh::sniff({data, size}) != vh::FileKind::png_picture) return -1;
    vh::fuzz::decode_and_check({data, size}, round_trip);
    Bytes repaired(data, data + size);
    if (repair_crcs(repaired)) vh::fuzz::decode_and_check(repaired, round_trip);
    return 0;
}
