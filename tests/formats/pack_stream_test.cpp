// A PACK container's stream read a window at a time: where it ends, what it gives, and why it
// fails, without allocating what its header claims.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/messages.h"
#include "formats/pack.h"
#include "support/encoders/containers.h"

namespace vh {
namespace {

using test::Bytes;

// Builds containers with the test encoders, then damages the stream or changes the claimed size,
// and compares what read_pack_stream reports with zlib's own adler32 and with literal failure
// texts. The first test varies the stream under a true size field; the second varies the size
// field over one good stream. Success is compared as an empty string, so one expectation covers
// both outcomes. The first test also reads the PackStream fields after a failure, so a failed
// result must still carry its value.
TEST(PackStream, TellsWhereTheStreamEndsAndWhatItGives) {
    const Bytes data = test::text_bytes(std::string(5000, 'a') + "and the rest");
    const Bytes packed = test::pack_container(data);
    Bytes trailing = packed;
    trailing.insert(trailing.end(), {9, 9, 9});
    Bytes bad_check = packed;
    // The last byte belongs to the Adler-32 trailer, so all the data still inflates and only the
    // final check fails.
    bad_check.back() ^= 1;
    // Three of the four trailer bytes go: the compressed data is complete, yet the stream may not
    // count as ended.
    const Bytes cut(packed.begin(), packed.end() - 3);
    // adler32 with a null buffer returns the required start value, 1; seeding with 0 would give
    // another checksum.
    const uint32_t adler = static_cast<uint32_t>(
        adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
    const struct {
        const char* label;
        Bytes container;
        int result;
        std::string message;
        int64_t end;  // 0: did not end
    } cases[] = {
        {"whole", packed, Z_STREAM_END, "", static_cast<int64_t>(packed.size())},
        {"bytes after it", trailing, Z_STREAM_END, "", static_cast<int64_t>(packed.size())},
        {"wrong check value", bad_check, Z_DATA_ERROR, "incorrect data check", 0},
        {"cut short", cut, Z_BUF_ERROR, "the stream ends before its end", 0},
    };
    for (const auto& c : cases) {
        const Result<PackStream> s = read_pack_stream(c.container, "PACK container");
        // A stream that does not end whole fails with zlib's result and its text.
        const std::string failure =
            c.result == Z_STREAM_END
                ? std::string()
                : "inflate() returned " + std::to_string(c.result) + " (" + c.message + ")";
        EXPECT_EQ(s.ok() ? std::string() : s.failure().text(), failure) << c.label;
        EXPECT_EQ(s->ended, c.end != 0) << c.label;
        EXPECT_EQ(s->end, c.end) << c.label;
        // The failing rows make no demand on the count or the checksum.
        if (s->ended) {
            EXPECT_EQ(s->inflated, static_cast<int64_t>(data.size())) << c.label;
            EXPECT_EQ(s->adler32, adler) << c.label;
        }
    }
}

// The stream gives 12 bytes in every row, so only the claim decides. The last claim, 2^31, is one
// more than a signed 32-bit size can hold, and its message still names the 12 bytes, so the stream
// has to be read even then.
TEST(PackStream, ClaimsAreCheckedAgainstWhatTheStreamGives) {
    const Bytes data = test::text_bytes("twelve bytes");
    const Bytes stream = test::zlib_compress9(data);
    const struct {
        uint32_t claim;
        std::string message;  // empty: vhpack unpacks it
    } cases[] = {
        {12, ""},
        {4000, ""},  // vhpack zero-fills the rest
        {11,
         "inflate() returned -5 (the stream holds 12 bytes, more than the 11 its header "
         "claims)"},
        {0x80000000u,
         "PACK container claims 2147483648 bytes, more than vhpack can hold; its stream holds 12"},
    };
    for (const auto& c : cases) {
        const Bytes container = test::pack_container_around(stream, c.claim);
        const Result<PackStream> s = read_pack_stream(container, "PACK container");
        EXPECT_EQ(s.ok() ? std::string() : s.failure().text(), c.message) << c.claim;
    }
}

}  // namespace
}  // namespace vh
