// PACK containers read a piece at a time, as members of an archive on disk are: unpack_to must
// give the bytes and the failure that unpacking the whole container in one call gives, and the
// reader form of read_pack_stream what the in-memory form gives, however the input and output
// are cut into pieces and with one inflate state reused from container to container.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "formats/pack.h"
#include "support/encoders/containers.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
using test::pack_container;
using test::pack_container_around;
using test::zlib_compress9;

struct Container {
    const char* label;
    Bytes bytes;
};

// Containers that end every way unpacking can end: whole, zero-filled past the stream, every
// zlib failure, the allocation message, a header cut short.
std::vector<Container> containers() {
    Bytes data(150000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * i) >> 7);
    const Bytes stream = zlib_compress9(data);
    Bytes bad_check = pack_container(data);
    bad_check.back() ^= 1;
    Bytes bad_data = pack_container(data);
    bad_data[bad_data.size() / 2] ^= 0x55;
    const Bytes cut(stream.begin(), stream.end() - 9);
    // A zlib header asking for a preset dictionary (FDICT), with its dictionary id.
    const Bytes needs_dictionary = {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00};
    return {
        {"whole", pack_container(data)},
        {"empty", pack_container({})},
        {"claim beyond the stream", pack_container_around(stream, 1u << 20)},
        {"claim short of the stream", pack_container_around(stream, 100000)},
        {"claim of one piece exactly", pack_container_around(stream, 65536)},
        {"claim zero", pack_container_around(stream, 0)},
        {"bytes after the stream",
         [&] {
             Bytes b = pack_container(data);
             b.insert(b.end(), {1, 2, 3});
             return b;
         }()},
        {"wrong check value", bad_check},
        {"damaged data", bad_data},
        {"cut short", pack_container_around(cut, static_cast<uint32_t>(data.size()))},
        {"no stream", pack_container_around({}, 5)},
        {"preset dictionary", pack_container_around(needs_dictionary, 5)},
        {"claim of 2^31", pack_container_around(stream, 0x80000000u)},
        {"header cut short", Bytes{'P', 'A', 'C', 'K', 0, 0, 1}},
        // A fuzz run's input: zlib has taken all of its input when a piece of output fills,
        // and finds the damage only with more room.
        {"damage after the last input", test::fixture("fuzz/fuzz_pack/"
                                                      "distance-too-far-after-the-last-input.bin")},
    };
}

ByteReader reader_of(const Bytes& bytes) { return memory_reader(bytes, "read past the end"); }

template <class T>
std::string failure_of(const Result<T>& r) {
    return r.ok() ? "" : r.failure().text();
}

TEST(PackPieces, UnpackingAPieceAtATimeGivesWhatUnpackingWholeGives) {
    for (const Container& c : containers()) {
        const Result<Unpacked> whole = unpack_block(std::span<const uint8_t>(c.bytes));
        for (size_t piece : {size_t{1}, size_t{7}, size_t{34}, size_t{4096}, PACK_PIECE}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
            Bytes out;
            size_t largest = 0;
            const Result<int64_t> pieces = unpack_to(
                c.bytes.size(), reader_of(c.bytes),
                [&](std::span<const uint8_t> p) {
                    out.insert(out.end(), p.begin(), p.end());
                    largest = std::max(largest, p.size());
                },
                piece);
            EXPECT_EQ(failure_of(pieces), failure_of(whole));
            EXPECT_LE(largest, piece);
            if (!whole.ok()) continue;
            EXPECT_EQ(*pieces, whole->data.size());
            EXPECT_TRUE(out == Bytes(whole->data.bytes().begin(), whole->data.bytes().end()));
        }
    }
}

TEST(PackPieces, AWriteThatFailsEndsTheUnpacking) {
    const Bytes container = pack_container(Bytes(300000, 7));
    int writes = 0;
    const Result<int64_t> r =
        unpack_to(container.size(), reader_of(container), [&](std::span<const uint8_t>) {
            if (++writes == 2) fatal_error("disk full");
        });
    EXPECT_EQ(failure_of(r), "disk full");
    EXPECT_EQ(writes, 2);
}

TEST(PackPieces, TheStreamReadThroughAReaderIsTheStreamReadInMemory) {
    // One inflate state for every container in turn, failures between them included.
    PackInflater inflater;
    for (int round = 0; round < 2; ++round) {
        for (const Container& c : containers()) {
            for (size_t piece : {size_t{3}, PACK_PIECE}) {
                SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
                const Result<PackStream> memory = read_pack_stream(c.bytes, "PACK container 'x'");
                const Result<PackStream> read = read_pack_stream(
                    c.bytes.size(), reader_of(c.bytes), "PACK container 'x'", inflater, piece);
                EXPECT_EQ(failure_of(read), failure_of(memory));
                EXPECT_EQ(read->ended, memory->ended);
                EXPECT_EQ(read->inflated, memory->inflated);
                EXPECT_EQ(read->end, memory->end);
                EXPECT_EQ(read->adler32, memory->adler32);
            }
        }
    }
}

// A claim the stream cannot fill costs nothing where only what it fills is kept: the data is
// what the stream gave, the rest of the size zeros that zero_extended adds.
TEST(PackPieces, WhatTheStreamFillsIsKeptApartFromTheZerosOfTheClaim) {
    const Bytes data = test::text_bytes("DAT and a little more");
    const Result<Inflated> filled =
        inflate_container(pack_container_around(zlib_compress9(data), 1u << 30));
    ASSERT_TRUE(filled.ok()) << failure_of(filled);
    EXPECT_EQ(filled->size, 1 << 30);
    EXPECT_TRUE(Bytes(filled->data.bytes().begin(), filled->data.bytes().end()) == data);

    const Bytes short_claim = pack_container(data, 5000);
    Inflated again = inflate_container(short_claim).value_or_raise();
    const Block whole = zero_extended(std::move(again)).value_or_raise();
    const Result<Unpacked> unpacked = unpack_block(std::span<const uint8_t>(short_claim));
    ASSERT_EQ(whole.size(), 5000);
    EXPECT_EQ(std::memcmp(whole.data(), unpacked->data.data(), 5000), 0);
    // The failures are unpack_block's.
    EXPECT_EQ(failure_of(inflate_container(pack_container_around(zlib_compress9(data), 3))),
              failure_of(unpack_block(
                  std::span<const uint8_t>(pack_container_around(zlib_compress9(data), 3)))));
}

}  // namespace
}  // namespace vh
