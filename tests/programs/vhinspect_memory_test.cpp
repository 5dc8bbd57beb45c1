// What vhinspect holds while it reads large files, measured in a child process: a report of
// many members is written as it goes, an archive far larger than memory is read by offset, a
// member is expanded into its output a piece at a time, a member's claim that its stream cannot
// fill takes nothing, and a diff holds its two maps and no third.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "programs/vhinspect/commands.h"
#include "support/encoders/containers.h"
#include "support/encoders/large_files.h"
#include "support/sanitizer_allowance.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

namespace fs = std::filesystem;

// Standard output that keeps nothing: it counts the bytes and lines, keeps the last bytes,
// and tells whether every byte from `zeros_from` on was zero.
class CountingBuffer : public std::streambuf {
public:
    explicit CountingBuffer(int64_t zeros_from = -1) : zeros_from_(zeros_from) {}
    int64_t bytes = 0;
    int64_t lines = 0;
    bool zeros = true;
    std::string head;
    std::string tail;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::string_view piece(s, static_cast<size_t>(n));
        if (head.size() < 64) head += piece.substr(0, 64 - head.size());
        lines += std::count(piece.begin(), piece.end(), '\n');
        if (zeros_from_ >= 0 && zeros) {
            static const std::string zero_block(1 << 16, '\0');
            size_t from = static_cast<size_t>(
                std::clamp<int64_t>(zeros_from_ - bytes, 0, static_cast<int64_t>(n)));
            for (; zeros && from < piece.size(); from += zero_block.size()) {
                const size_t k = std::min(zero_block.size(), piece.size() - from);
                zeros = std::memcmp(piece.data() + from, zero_block.data(), k) == 0;
            }
        }
        tail += piece.substr(piece.size() - std::min<size_t>(piece.size(), 256));
        if (tail.size() > 512) tail.erase(0, tail.size() - 256);
        bytes += n;
        return n;
    }
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return c;
        const char ch = static_cast<char>(c);
        xsputn(&ch, 1);
        return c;
    }

private:
    int64_t zeros_from_;
};

struct Ran {
    int status = -1;
    CountingBuffer out;
    std::string err;
};

// run_inspector with `args`, standard output counted and not kept; fails the call (in the
// measured child) with `what` when `check` does not hold.
ResourceUse measure_inspector(const std::vector<std::string>& args, int64_t zeros_from,
                              const std::function<bool(const Ran&)>& check) {
    return measure_in_child([&] {
        Ran r{-1, CountingBuffer(zeros_from), {}};
        std::ostream out(&r.out);
        std::ostringstream err;
        r.status = inspect::run_inspector(args, out, err);
        r.err = err.str();
        if (!check(r))
            fatal_error("status %d, %lld bytes, %lld lines, ends '%s', error '%s'", r.status,
                        static_cast<long long>(r.out.bytes), static_cast<long long>(r.out.lines),
                        r.out.tail.c_str(), r.err.c_str());
    });
}

void expect_within(const ResourceUse& use, int64_t bound) {
    ASSERT_TRUE(use.finished);
    EXPECT_FALSE(use.fatal) << use.message;
    EXPECT_LT(use.peak_growth, bound) << use.peak_growth / MiB << " MiB";
}

// The report of 200,000 members (every tenth a PACK container, which the check inflates) holds
// no list of them: a few dozen bytes per member, where a report held whole took about 1 KB.
TEST(InspectMemory, AReportOfManyMembersIsWrittenAsItGoes) {
    constexpr int COUNT = 200000;
    TempDir dir;
    const Bytes packed = pack_container(text_bytes("a small packed member"));
    const Bytes plain = text_bytes("data");
    write_pak_file("many.pak", COUNT, [&](int i) {
        return std::pair("member" + std::to_string(i) + ".vhm", i % 10 == 0 ? packed : plain);
    });
    for (const char* json : {"", "--json"}) {
        SCOPED_TRACE(json);
        std::vector<std::string> args = {"info", "many.pak"};
        if (*json != '\0') args.push_back(json);
        const ResourceUse use = measure_inspector(args, -1, [&](const Ran& r) {
            const bool text_end = r.out.tail.ends_with("  check                 ok\n");
            const bool json_end = r.out.tail.ends_with(",\"check\":\"ok\"}\n");
            return r.status == 0 && (*json != '\0' ? json_end : text_end) &&
                   r.out.lines == (*json != '\0' ? 1 : COUNT + 7);
        });
        // Each member's line is made and freed: under AddressSanitizer the freed blocks are held.
        expect_within(use, COUNT * int64_t{128} + 16 * MiB + QUARANTINE_ALLOWANCE);
    }
}

// An archive of 1 GiB (sparse on disk) is listed, and its last member taken out, reading only
// its directory and that member; a map command refuses it without reading it.
TEST(InspectMemory, AnArchiveLargerThanMemoryIsReadByOffset) {
    constexpr uint32_t HOLE = uint32_t{1} << 30;
    TempDir dir;
    write_sparse_pak_file("big.pak", {{"hole", HOLE}}, "last.txt", text_bytes("the last"));
    ASSERT_EQ(fs::file_size("big.pak"), HOLE + 8 + 33);
    const ResourceUse info = measure_inspector({"info", "big.pak"}, -1, [](const Ran& r) {
        return r.status == 0 && r.out.tail.ends_with("  check                 ok\n");
    });
    expect_within(info, 16 * MiB);
    const ResourceUse last =
        measure_inspector({"extract", "big.pak", "last.txt", "-o", "-"}, -1,
                          [](const Ran& r) { return r.status == 0 && r.out.head == "the last"; });
    expect_within(last, 16 * MiB);
    // png and diff refuse it from its first bytes.
    const ResourceUse refused = measure_inspector({"png", "big.pak", "-"}, -1, [](const Ran& r) {
        return r.status == 1 &&
               r.err ==
                   "vhinspect: big.pak: 'big.pak' is a PAK archive, not a map image or map "
                   "picture\n";
    });
    expect_within(refused, 16 * MiB);
}

// A member that inflates to 256 MiB is expanded into its output a piece at a time.
TEST(InspectMemory, AnUnpackedMemberIsWrittenAPieceAtATime) {
    constexpr uint32_t SIZE = 256u << 20;
    TempDir dir;
    write_file("z.pak",
               pak_archive({{"zeros.bin", pack_container_around(zlib_zeros(SIZE), SIZE)}}));
    const ResourceUse to_out = measure_inspector(
        {"extract", "z.pak", "zeros.bin", "--unpack", "-o", "-"}, 0,
        [](const Ran& r) { return r.status == 0 && r.out.bytes == SIZE && r.out.zeros; });
    expect_within(to_out, 16 * MiB);
    const ResourceUse to_file = measure_inspector(
        {"extract", "z.pak", "--unpack", "-o", "out"}, -1,
        [](const Ran& r) { return r.status == 0 && fs::file_size("out/zeros.bin") == SIZE; });
    expect_within(to_file, 16 * MiB);
}

// diff holds the two maps and no third: a plain map image's block is the map (it was copied),
// and the picture of the differences is made in B's pixels (it was a block of its own).
TEST(InspectMemory, ADiffHoldsTwoMaps) {
    constexpr int SIDE = 4096;
    constexpr int64_t MAP = int64_t{SIDE} * SIDE;
    TempDir dir;
    const auto regions = [](int x, int y) {
        return static_cast<uint8_t>((x / 64 + y / 64 * 3) % 40);
    };
    const auto edited = [&](int x, int y) {
        return x >= 100 && x < 300 && y >= 50 && y < 60 ? uint8_t{250} : regions(x, y);
    };
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        write_map_image_file("a.vhm", "Map", SIDE, SIDE, packed, regions);
        write_map_image_file("b.vhm", "Map", SIDE, SIDE, packed, edited);
        std::vector<std::string> args = {"diff", "a.vhm", "b.vhm"};
        if (packed) args.insert(args.end(), {"--png", "d.png"});
        const ResourceUse use = measure_inspector(args, -1, [&](const Ran& r) {
            return r.status == 1 &&
                   r.out.head.starts_with("pixels            2000 of 16777216 differ") &&
                   (!packed || fs::file_size("d.png") > 0);
        });
        // Under AddressSanitizer A, once released, stays in its quarantine.
        expect_within(use, memory_bound(2 * MAP, 2 * MAP + 8 * MiB) + QUARANTINE_ALLOWANCE);
    }
}

// The input a fuzz run found: a member claiming 1,342,177,326 bytes of which its stream holds
// 46. Its report, and its extraction (which writes the zeros of the claim), take no memory of
// the claim.
TEST(InspectMemory, AClaimTheStreamCannotFillTakesNoMemory) {
    constexpr int64_t CLAIM = 1342177326;
    TempDir dir;
    const Bytes unit = fixture("fuzz/fuzz_pak/claim-beyond-its-stream.bin");
    write_file("found.pak", Bytes(unit.begin() + 1 + unit[0], unit.end()));
    const ResourceUse info = measure_inspector({"info", "found.pak"}, -1, [](const Ran& r) {
        return r.status == 1 && r.out.tail.ends_with("  check                 corrupt pak file\n");
    });
    expect_within(info, 16 * MiB);
    const ResourceUse extracted = measure_inspector(
        {"extract", "found.pak", "vhdata.dat", "--unpack", "-o", "-"}, 3, [](const Ran& r) {
            return r.status == 0 && r.out.bytes == CLAIM && r.out.head.starts_with("DAT") &&
                   r.out.zeros;
        });
    expect_within(extracted, 16 * MiB);
    if (extracted.address_growth >= 0) {
        EXPECT_LT(extracted.address_growth, 256 * MiB);
    }
}

}  // namespace
}  // namespace vh::test
