// PACK containers: exact bytes against the system zlib, round trips, and broken containers.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/messages.h"
#include "formats/pack.h"
#include "support/encoders/containers.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
using test::pack_container_around;
using test::zlib_compress9;

// Runs packing, unpacking and the pack_holds check on containers from the test encoders, so that
// the expected bytes do not come from pack_block itself. The block functions consume their input,
// which is why each call is given a fresh copy of a byte vector and results are copied back into
// vectors to compare length and contents at once. Expected failures are turned from a raised
// FatalError into text and compared as strings. The test data is generated the same way on every
// run.
Block copy_block(const Bytes& bytes) {
    Block b = must_alloc(static_cast<int32_t>(bytes.size()));
    // An empty vector may have a null data(), which memcpy must not be given even for a length of
    // zero.
    if (!bytes.empty()) std::memcpy(b.data(), bytes.data(), bytes.size());
    return b;
}

Bytes contents(const Block& b) { return Bytes(b.data(), b.data() + b.size()); }

// The standard fixes the output of mt19937, so a seed stands for the same bytes on every platform.
// Each byte is the low 8 bits of one draw.
Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(gen());
    return b;
}

// Runs of three equal bytes step through 17 values, so the pattern repeats every 51 bytes: indexes
// 0 to 2 give 0, 48 to 50 give 16, and 51 gives 0 again. This compresses well.
Bytes patterned_bytes(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 3) % 17);
    return b;
}

// Consumes the block. If unpacking succeeds, the fixed text at the end matches no expected
// message, so the caller's comparison fails readably; exceptions other than FatalError pass
// through to the test framework.
std::string fatal_text(Block&& block) {
    try {
        unpack_block(std::move(block)).value_or_raise();
    } catch (const FatalError& e) {
        return e.text();
    }
    return "(no fatal error)";
}

// The label also becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores.
struct PackCase {
    const char* label;
    Bytes data;
};

// Prints the label in place of the data, which runs to 300000 bytes. It has to stay in the
// namespace of PackCase, where argument-dependent lookup finds it.
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.label; }

class PackRoundTrip : public testing::TestWithParam<PackCase> {};

// The container is "PACK", the size, version 10 and exactly zlib's level-9 stream; its
// message gives both sizes; unpacking gives back the same bytes.
TEST_P(PackRoundTrip, ExactBytesAndBack) {
    const Bytes& data = GetParam().data;
    const Bytes expected = test::pack_container(data);

    OutputCapture out;
    PackedBlock result = pack_block(copy_block(data)).value_or_raise();
    Block packed = std::move(result.container);
    EXPECT_EQ(contents(packed), expected);
    // The sizes of its line, "%d bytes compressed to %d".
    EXPECT_EQ(result.sizes.unpacked, static_cast<int32_t>(data.size()));
    // The stream size leaves out the 10-byte header: a container of 110 bytes counts as 100.
    EXPECT_EQ(result.sizes.stream, static_cast<int32_t>(expected.size()) - PACK_HEADER_SIZE);
    EXPECT_EQ(out.take(), "");  // packing prints nothing

    Block unpacked = unpack_block(std::move(packed)).value_or_raise();
    EXPECT_FALSE(packed.valid());  // consumed
    // The empty case needs this too: a block of size 0 must still be valid.
    ASSERT_TRUE(unpacked.valid());
    EXPECT_EQ(contents(unpacked), data);
    EXPECT_EQ(out.text(), "");  // unpacking prints nothing
}

INSTANTIATE_TEST_SUITE_P(
    Files, PackRoundTrip,
    testing::Values(PackCase{"empty", {}}, PackCase{"one_byte", {42}},
                    PackCase{"thousand", patterned_bytes(1000)},
                    PackCase{"thousand_and_one", random_bytes(1001, 1)},
                    // Data that does not compress needs the whole output bound in one call.
                    PackCase{"incompressible", random_bytes(300000, 2)},
                    PackCase{"compressible", patterned_bytes(200000)}),
    [](const auto& info) { return std::string(info.param.label); });

// The container carries version 7 where pack_block writes 10, and unpacks all the same. pack_holds
// is stricter and turns down a differing version.
TEST(UnpackBlock, VersionFieldIsNotExamined) {
    Bytes data = patterned_bytes(500);
    Block b = unpack_block(copy_block(pack_container_around(zlib_compress9(data), 500, 7)))
                  .value_or_raise();
    EXPECT_EQ(contents(b), data);
}

// The stream fills 100 of the 5000 claimed bytes; the other 4900 must read as zero.
TEST(UnpackBlock, LargerStoredSizeGivesZeroTail) {
    Bytes data = random_bytes(100, 3);
    Block b = unpack_block(copy_block(pack_container_around(zlib_compress9(data), 5000)))
                  .value_or_raise();
    ASSERT_EQ(b.size(), 5000);
    Bytes expected = data;
    expected.resize(5000, 0);
    EXPECT_EQ(contents(b), expected);
}

// The peak resident memory of this process so far, in KiB.
long max_rss_kib() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    // The call requires the structure's size to be filled in beforehand.
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports this figure in KiB already, so it is not divided as the byte count above is.
    return usage.ru_maxrss;
#endif
}

// A container that claims 1 GiB for a few bytes of data yields its block without touching
// the zero pages behind the data.
TEST(UnpackBlock, HugeStoredSizeTouchesOnlyTheData) {
    constexpr uint32_t claimed = 1u << 30;
    Bytes data = random_bytes(64, 4);
    Bytes packed = pack_container_around(zlib_compress9(data), claimed);
    // Read after the inputs are built, so that their memory is not counted as growth.
    const long before = max_rss_kib();
    Block b = unpack_block(copy_block(packed)).value_or_raise();
    ASSERT_EQ(b.size(), static_cast<int32_t>(claimed));
    // Only the first 64 bytes are copied out. Using contents() here would copy the whole 1 GiB and
    // raise the very peak being measured.
    EXPECT_EQ(Bytes(b.data(), b.data() + data.size()), data);
    EXPECT_EQ(b.data()[claimed - 1], 0);
    // Both sides are in KiB, so the limit is 256 MiB, a quarter of what writing the whole block
    // would add.
    EXPECT_LT(max_rss_kib() - before, 256 * 1024) << "the block was written as a whole";
}

TEST(UnpackBlock, BrokenContainersEndTheRun) {
    Bytes data = patterned_bytes(2000);
    Bytes stream = zlib_compress9(data);
    Bytes bad_check = stream;
    bad_check.at(bad_check.size() - 1) ^= 1;  // the Adler-32 trailer
    Bytes cut = stream;
    // Half the input is gone while the claim stays at 2000, so inflating runs out of input before
    // the stream's end.
    cut.resize(stream.size() / 2);

    struct Case {
        const char* label;
        Bytes block;
        const char* message;
    };
    // In the messages, -3 is Z_DATA_ERROR and -5 is Z_BUF_ERROR, for which the text is "(null)".
    // The header 'X','X' fails because 88 * 256 + 88 = 22616 leaves 17 when divided by 31, and
    // zlib requires 0. The claim 0x80000000 appears as -2147483648 because it is read as a signed
    // 32-bit size.
    const std::vector<Case> cases = {
        {"bad_header", pack_container_around({'X', 'X', 'X', 'X'}, 2000),
         "inflate() returned -3 (incorrect header check)"},
        {"bad_check", pack_container_around(bad_check, 2000),
         "inflate() returned -3 (incorrect data check)"},
        {"stored_size_too_small", pack_container_around(stream, 1999),
         "inflate() returned -5 ((null))"},
        {"stream_cut_off", pack_container_around(cut, 2000), "inflate() returned -5 ((null))"},
        {"no_stream", pack_container_around({}, 2000), "inflate() returned -5 ((null))"},
        {"stored_size_not_a_block_size", pack_container_around(stream, 0x80000000u),
         "couldn't allocate -2147483648 bytes of memory"},
        {"shorter_than_header",
         {'P', 'A', 'C', 'K', 0, 0, 0, 1, 0},
         "PACK container of 9 bytes is shorter than its 10-byte header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OutputCapture out;
        EXPECT_EQ(fatal_text(copy_block(c.block)), c.message);
        EXPECT_EQ(out.text(), "");
    }
}

// pack_holds: only a container that unpacks to exactly the given bytes, from a stream that
// declares level 9 and ends with the container, may stand for a new compression.
TEST(PackHolds, ExactlyTheBytesAtLevel9AndNothingElse) {
    // Larger than the check's window, so the comparison runs over several windows.
    const Bytes data = patterned_bytes(150000);
    const uint32_t size = static_cast<uint32_t>(data.size());
    const Bytes stream = test::zlib_compress9(data);
    const Bytes own = pack_container_around(stream, size);
    // Flips one bit and keeps the length, so only comparing the contents can tell the copy from
    // the data.
    auto changed = [&](size_t at) {
        Bytes d = data;
        d[at] ^= 1;
        return d;
    };
    Bytes bad_check = stream, cut = stream, flevel_2 = stream;
    bad_check.back() ^= 1;  // the Adler-32 trailer
    // Removes the four trailer bytes and the last byte of compressed data.
    cut.resize(stream.size() - 5);
    // FLEVEL 2 (level 6) declared over the same level-9 data, the header check kept valid.
    flevel_2[1] = static_cast<uint8_t>((flevel_2[1] & 0x20) | (2 << 6));
    // The two header bytes, read as a big-endian number, must be a multiple of 31. With a first
    // byte of 0x78, 0x7880 leaves 3, so 28 is added and the header becomes 0x789C. The outer
    // remainder turns an addition of 31 into 0 when the number already divides evenly.
    flevel_2[1] =
        static_cast<uint8_t>(flevel_2[1] + (31 - (flevel_2[0] * 256 + flevel_2[1]) % 31) % 31);
    Bytes trailing = own;
    trailing.push_back(0);
    const Bytes shorter(data.begin(), data.end() - 1);
    const Bytes foreign = test::zlib_deflate(data, 9, 10, 9);
    // If the two streams were equal, the case for another deflater would only repeat the
    // container's own case.
    ASSERT_NE(foreign, stream) << "the other deflater's stream must be another stream";

    struct Case {
        const char* label;
        Bytes container;
        Bytes data;
        bool holds;
    };
    // Most rows spoil one thing and keep the rest consistent, so that a single check has to catch
    // it. Where the stream gives a byte too few or too many, the stored size matches the data, and
    // only the stream's real length gives the mismatch away.
    const std::vector<Case> cases = {
        {"its own container", own, data, true},
        {"another deflater's level 9 (window 2^10, memory level 9)",
         pack_container_around(foreign, size), data, true},
        // FLEVEL 3 is all a stream tells of its level: zlib writes it for levels 7 to 9.
        {"level 7, which declares FLEVEL 3",
         pack_container_around(test::zlib_deflate(data, 7), size), data, true},
        {"level 6", pack_container_around(test::zlib_deflate(data, 6), size), data, false},
        {"level 1", pack_container_around(test::zlib_deflate(data, 1), size), data, false},
        {"FLEVEL 2 over level-9 data", pack_container_around(flevel_2, size), data, false},
        {"first byte differs", own, changed(0), false},
        {"last byte differs", own, changed(data.size() - 1), false},
        {"a byte in a later window differs", own, changed(100000), false},
        {"the data is one byte longer than the stream gives",
         pack_container_around(stream, size + 1),
         [&] {
             Bytes d = data;
             // The added byte is zero, just what unpack_block fills in when 150001 bytes are
             // claimed and the stream gives 150000. Unpacking would therefore yield these very
             // bytes, yet the answer must be no.
             d.push_back(0);
             return d;
         }(),
         false},
        {"the stream gives a byte more than the data", pack_container_around(stream, size - 1),
         shorter, false},
        {"stored size differs", pack_container_around(stream, size + 1), data, false},
        {"version differs", pack_container_around(stream, size, 11), data, false},
        {"wrong Adler-32", pack_container_around(bad_check, size), data, false},
        {"stream cut short", pack_container_around(cut, size), data, false},
        {"a byte after the stream", trailing, data, false},
        {"no stream", pack_container_around({}, size), data, false},
        {"not a PACK container", Bytes(own.begin() + 4, own.end()), data, false},
        {"empty data, its own container",
         pack_container_around(test::zlib_compress9({}), 0),
         {},
         true},
        {"nothing at all", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OutputCapture out;
        // Damaged containers must give a plain false: nothing here catches a FatalError, so a
        // raised one would fail the test.
        EXPECT_EQ(pack_holds(c.container, c.data), c.holds);
        EXPECT_EQ(out.text(), "");
    }
}

// pack_sizes sees only the finished container and must arrive at the sizes pack_block reported.
// Random bytes hardly compress, which makes them a demanding input for pack_bound, and that bound
// has to cover the header as well as the stream.
TEST(PackHolds, ItsSizesAreTheOnesPackBlockGives) {
    const Bytes data = random_bytes(3000, 5);
    PackedBlock packed = pack_block(copy_block(data)).value_or_raise();
    const PackSizes sizes = pack_sizes(packed.container.bytes());
    EXPECT_EQ(sizes.unpacked, packed.sizes.unpacked);
    EXPECT_EQ(sizes.stream, packed.sizes.stream);
    EXPECT_LE(packed.container.size(), pack_bound(static_cast<int32_t>(data.size())));
}

}  // namespace
}  // namespace vh
