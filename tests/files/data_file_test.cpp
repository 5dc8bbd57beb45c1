// Data-file search and loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/messages.h"
#include "files/files.h"
#include "files/open_file.h"
#include "support/encoders/containers.h"
#include "support/test_support.h"

namespace vh {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using test::Bytes;
using test::TempDir;

std::string block_text(const Block& b) {
    // Built from pointer and length, so the block needs no terminating zero and zero bytes inside
    // it are kept.
    return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.size()));
}

struct SearchOrderCase {
    const char* label;
    bool picture_search;
    // Every path where a copy of the file may lie, in the order the search must take them;
    // each pair is (path on disk, name in the loading line).
    std::vector<std::pair<std::string, std::string>> order;
    // Paths that also exist but that this search must never take.
    std::vector<std::string> never;
};

// GoogleTest finds this by argument type and prints the label in place of the raw bytes of the
// struct.
void PrintTo(const SearchOrderCase& c, std::ostream* os) { *os << c.label; }

class SearchOrder : public testing::TestWithParam<SearchOrderCase> {};

// All copies exist, each holding its own path; removing the copy that was loaded must reveal
// the next one in the order, and the loading line names the candidate without vhdata/.
TEST_P(SearchOrder, TakesEachCandidateInTurn) {
    const SearchOrderCase& c = GetParam();
    TempDir dir;
    fs::create_directories("vhdata/vhgfx");
    fs::create_directories("vhgfx");
    for (const auto& [path, shown] : c.order) test::write_file(path, path);
    for (const auto& path : c.never) test::write_file(path, path);

    for (const auto& [path, shown] : c.order) {
        OutputCapture out;
        Block b = load_data_file("m", {.unpack = true, .picture_search = c.picture_search})
                      .value_or_raise();
        ASSERT_TRUE(b.valid()) << path;
        EXPECT_EQ(block_text(b), path);
        EXPECT_EQ(out.text(),
                  "file '" + shown + "' size " + std::to_string(path.size()) + " bytes\n");
        fs::remove(path);
    }
    OutputCapture out;
    EXPECT_FALSE(load_data_file("m", {.unpack = true, .picture_search = c.picture_search})
                     .value_or_raise()
                     .valid());
    EXPECT_EQ(out.text(), "");
}

// For each name the vhdata/ copy comes before the plain one. With picture search on, the bare
// name, .pcx and .iff are tried in turn, first outside vhgfx/ and then inside it, which makes
// twelve candidates. With it off, only the bare name is tried in both places, which makes four.
INSTANTIATE_TEST_SUITE_P(Files, SearchOrder,
                         testing::Values(SearchOrderCase{"picture_search_on",
                                                         true,
                                                         {{"vhdata/m", "m"},
                                                          {"m", "m"},
                                                          {"vhdata/m.pcx", "m.pcx"},
                                                          {"m.pcx", "m.pcx"},
                                                          {"vhdata/m.iff", "m.iff"},
                                                          {"m.iff", "m.iff"},
                                                          {"vhdata/vhgfx/m", "vhgfx/m"},
                                                          {"vhgfx/m", "vhgfx/m"},
                                                          {"vhdata/vhgfx/m.pcx", "vhgfx/m.pcx"},
                                                          {"vhgfx/m.pcx", "vhgfx/m.pcx"},
                                                          {"vhdata/vhgfx/m.iff", "vhgfx/m.iff"},
                                                          {"vhgfx/m.iff", "vhgfx/m.iff"}},
                                                         {}},
                                         SearchOrderCase{
                                             "picture_search_off",
                                             false,
                                             {{"vhdata/m", "m"},
                                              {"m", "m"},
                                              {"vhdata/vhgfx/m", "vhgfx/m"},
                                              {"vhgfx/m", "vhgfx/m"}},
                                             {"vhdata/m.pcx", "m.pcx", "m.iff", "vhgfx/m.pcx",
                                              "vhgfx/m.iff", "vhdata/vhgfx/m.iff"}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LoadDataFile, EmptyFileIsAValidBlock) {
    TempDir dir;
    test::write_file("e", "");
    OutputCapture out;
    Block b = load_data_file("e", {.unpack = true, .picture_search = false}).value_or_raise();
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(out.text(), "file 'e' size 0 bytes\n");
}

TEST(LoadDataFile, DirectoryNamedLikeCandidateIsPassedOver) {
    TempDir dir;
    fs::create_directories("vhdata/m");  // would come first
    fs::create_directories("m.pcx");
    test::write_file("m.iff", "iff");
    OutputCapture out;
    Block b = load_data_file("m", {.unpack = true, .picture_search = true}).value_or_raise();
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(block_text(b), "iff");
    EXPECT_EQ(out.text(), "file 'm.iff' size 3 bytes\n");

    // A directory alone is absent: nothing found, nothing printed.
    out.take();
    EXPECT_FALSE(load_data_file("vhdata", {.unpack = true, .picture_search = false})
                     .value_or_raise()
                     .valid());
    EXPECT_EQ(out.text(), "");
}

TEST(LoadDataFile, NamesOfAnyLength) {
    TempDir dir;
    fs::create_directory("vhdata");
    std::string name(200, 'n');
    test::write_file("vhdata/" + name + ".pcx", "x");
    OutputCapture out;
    Block b = load_data_file(name, {.unpack = true, .picture_search = true}).value_or_raise();
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(out.text(), "file '" + name + ".pcx' size 1 bytes\n");
}

TEST(LoadDataFile, PackOnDiskIsExpandedWhenAskedFor) {
    TempDir dir;
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    Bytes packed = test::pack_container(data);
    test::write_file("p.dat", packed);

    {
        OutputCapture out;
        Block b =
            load_data_file("p.dat", {.unpack = true, .picture_search = false}).value_or_raise();
        ASSERT_TRUE(b.valid());
        EXPECT_EQ(Bytes(b.data(), b.data() + b.size()), data);
        EXPECT_EQ(out.text(), "file 'p.dat' uncompressed size 5000 bytes\n");
    }
    {
        OutputCapture out;
        Block b =
            load_data_file("p.dat", {.unpack = false, .picture_search = false}).value_or_raise();
        ASSERT_TRUE(b.valid());
        EXPECT_EQ(Bytes(b.data(), b.data() + b.size()), packed);
        EXPECT_EQ(out.text(), "file 'p.dat' size " + std::to_string(packed.size()) + " bytes\n");
    }
    // Fewer than four bytes are never a container, even when they begin like one.
    test::write_file("short", "PAC");
    OutputCapture out;
    EXPECT_EQ(
        load_data_file("short", {.unpack = true, .picture_search = false}).value_or_raise().size(),
        3);
    EXPECT_EQ(out.text(), "file 'short' size 3 bytes\n");
}

TEST(LoadDataFile, BrokenPackOnDiskEndsTheRun) {
    TempDir dir;
    test::write_file("p", "PACK\0\0\0\x05\0\x0aXXXX"sv);
    OutputCapture out;
    try {
        load_data_file("p", {.unpack = true, .picture_search = false}).value_or_raise();
        FAIL() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "inflate() returned -3 (incorrect header check)");
    }
    EXPECT_EQ(out.text(), "");
}

// A name on disk nowhere is asked for in base.pak under the caller's name, and only the
// archive's loading line is printed.
// A silent look at a data file: vhdata/ first, no other candidate, a range only when the file
// holds all of it.
TEST(DataFilePart, ReadsWhatTheFileHoldsAndNothingElse) {
    TempDir dir;
    OutputCapture capture;
    // A missing file has length -1, which keeps it apart from an empty one. Even an empty range at
    // offset 0 cannot be read from it.
    EXPECT_EQ(data_file_length("f.vhm"), -1);
    EXPECT_FALSE(read_data_file_part("f.vhm", 0, 0));
    test::write_file("f.vhm", "0123456789");
    test::write_file("f.vhm.pcx", "another candidate");
    EXPECT_EQ(data_file_length("f.vhm"), 10);
    EXPECT_EQ(block_text(read_data_file_part("f.vhm", 2, 5)), "23456");
    EXPECT_EQ(block_text(read_data_file_part("f.vhm", 4, 6)), "456789");
    // An empty range right at the end is still inside the file: 10 + 0 does not pass the length of
    // 10.
    EXPECT_TRUE(read_data_file_part("f.vhm", 10, 0));
    // In turn: one byte too many (4 + 7 = 11), an empty range past the end, a negative offset, a
    // negative size, and a size of 2^40, which must give a plain refusal and not a fatal
    // allocation error.
    for (const auto& [offset, size] : std::vector<std::pair<int64_t, int64_t>>{
             {4, 7}, {11, 0}, {-1, 2}, {0, -1}, {0, int64_t{1} << 40}})
        EXPECT_FALSE(read_data_file_part("f.vhm", offset, size)) << offset << " " << size;
    fs::create_directory("vhdata");
    test::write_file("vhdata/f.vhm", "abc");
    // The three-byte copy in vhdata/ now hides the ten-byte one in the working directory, for the
    // length and for the reads alike.
    EXPECT_EQ(data_file_length("f.vhm"), 3);
    EXPECT_EQ(block_text(read_data_file_part("f.vhm", 1, 2)), "bc");
    // The capture has been open since the start of the test, so this covers all the calls above,
    // failed ones included.
    EXPECT_EQ(capture.take(), "");
}

TEST(LoadDataFile, FallsBackToBasePak) {
    TempDir dir;
    test::write_file("base.pak", test::pak_archive({{"m", test::text_bytes("abc")}}));

    OutputCapture out;
    Block b = load_data_file("m", {.unpack = true, .picture_search = true}).value_or_raise();
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(block_text(b), "abc");
    EXPECT_EQ(out.text(), "loading 'm' size 3 (PAK 'base.pak')\n");

    out.take();
    EXPECT_FALSE(
        load_data_file("m.pcx", {.unpack = true, .picture_search = true}).value_or_raise().valid());
    EXPECT_EQ(out.text(), "");
}

// A named file fails to open with the system's reason, whatever kind of entry the name is.
TEST(ReadNamedFile, AFileThatCannotBeOpenedSaysWhy) {
    TempDir dir;
    fs::create_directory("folder");
    const struct {
        const char* path;
        std::string reason;
    } cases[] = {
        {"missing", test::missing_file_reason()},
        {"folder", "Is a directory"},
#ifndef _WIN32
        {"/dev/null", "not a regular file"},
#endif
    };
    for (const auto& c : cases) {
        const Result<Block> read = read_named_file(c.path);
        ASSERT_FALSE(read.ok()) << c.path;
        EXPECT_EQ(read.failure().text(),
                  "couldn't open file '"s + c.path + "' for reading: " + c.reason);
    }
}

#ifdef __linux__
// A file's size says where the reading starts: the kernel's files say 0 and hold their text.
TEST(ReadNamedFile, ReadsToTheEndWhateverSizeTheFileGives) {
    std::ifstream in("/proc/version", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(fs::file_size("/proc/version"), 0u);
    EXPECT_EQ(block_text(read_named_file("/proc/version").value_or_raise()), text);
}
#endif

#ifdef __GLIBC__
// A stream of `holds` bytes (endless: SIZE_MAX) whose end a seek puts at `claims`.
struct ClaimedStream {
    size_t claims;
    size_t holds;
    size_t position = 0;
};

ssize_t claimed_read(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<ClaimedStream*>(cookie);
    const size_t n = std::min(size, s->holds - s->position);
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>('a' + (s->position + i) % 26);
    s->position += n;
    return static_cast<ssize_t>(n);
}

int claimed_seek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<ClaimedStream*>(cookie);
    if (whence == SEEK_END) *offset += static_cast<off64_t>(s->claims);
    if (whence == SEEK_CUR) *offset += static_cast<off64_t>(s->position);
    s->position = static_cast<size_t>(*offset);
    return 0;
}

// The whole file is read whatever its size claims, and refused as soon as it holds more than a
// block may: a file that shrank, one that grew, one that never ends.
TEST(ReadWholeFile, TakesWhatTheFileHoldsUpToTheLimit) {
    constexpr size_t ENDLESS = SIZE_MAX;
    const struct {
        size_t claims, holds;
        int64_t limit;
        size_t read;  // the bytes read; 0 for "too large"
    } cases[] = {
        {10, 10, 100, 10},
        {0, 70'000, 1'000'000, 70'000},
        {5, 200'000, 200'000, 200'000},
        {10, 4, 100, 4},
        {0, 200'001, 200'000, 0},
        {0, ENDLESS, 300'000, 0},
        {200'000, ENDLESS, 200'000, 0},
    };
    for (const auto& c : cases) {
        ClaimedStream source{c.claims, c.holds};
        std::FILE* f = fopencookie(&source, "rb", {claimed_read, nullptr, claimed_seek, nullptr});
        ASSERT_NE(f, nullptr);
        const Result<Block> read =
            attempt([&] { return files_detail::read_whole_file(f, "f", c.limit); });
        std::fclose(f);
        const std::string label =
            std::to_string(c.claims) + " claimed, " + std::to_string(c.holds) + " held";
        if (c.read == 0) {
            ASSERT_FALSE(read.ok()) << label;
            EXPECT_EQ(read.failure().text(), "file 'f' is too large") << label;
            continue;
        }
        ASSERT_TRUE(read.ok()) << label << ": " << read.failure().text();
        ASSERT_EQ(static_cast<size_t>(read->size()), c.read) << label;
        for (size_t i = 0; i < c.read; ++i)
            ASSERT_EQ(read->data()[i], 'a' + i % 26) << label << " at " << i;
    }
}
#endif

}  // namespace
}  // namespace vh
