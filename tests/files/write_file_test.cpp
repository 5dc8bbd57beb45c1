// Writing files through a temporary file: where vhpack's data files go, what a failed write
// leaves behind, and the refusals of a program's output files.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "files/files.h"
#include "support/test_support.h"

namespace vh {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

Bytes as_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Writes one block as the whole file.
Status save_bytes(const std::string& name, std::span<const uint8_t> bytes) {
    const std::span<const uint8_t> parts[] = {bytes};
    return save_data_file(name, parts);
}

// Every entry of the directory tree below `dir`, as relative paths, links not followed.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- save_data_file ----

struct SaveCase {
    const char* label;
    bool with_vhdata;
    const char* name;
    const char* written_at;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.label; }

class SaveTarget : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveTarget, WritesWhereTheOpenOrderSays) {
    const SaveCase& c = GetParam();
    TempDir dir;
    if (c.with_vhdata) fs::create_directory("vhdata");
    EXPECT_TRUE(save_bytes(c.name, as_bytes("new")).ok());
    EXPECT_EQ(test::read_text(c.written_at), "new");
    std::vector<std::string> expected{c.written_at};
    if (c.with_vhdata) expected.insert(expected.begin(), "vhdata");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveTarget,
    testing::Values(SaveCase{"into_vhdata", true, "x.vhm", "vhdata/x.vhm"},
                    SaveCase{"working_directory", false, "x.vhm", "x.vhm"},
                    SaveCase{"archive_only_as_named", true, "maps.PAK", "maps.PAK"},
                    SaveCase{"four_characters_not_an_archive", true, ".pak", "vhdata/.pak"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SaveDataFile, ReplacesAnExistingFile) {
    TempDir dir;
    fs::create_directory("vhdata");
    test::write_file("vhdata/x.vhm", "old and longer");
    EXPECT_TRUE(save_bytes("x.vhm", as_bytes("new")).ok());
    EXPECT_EQ(test::read_text("vhdata/x.vhm"), "new");
    EXPECT_TRUE(save_bytes("x.vhm", Bytes{}).ok());
    EXPECT_EQ(test::read_text("vhdata/x.vhm"), "");
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"vhdata", "vhdata/x.vhm"}));
}

// The temporary file is written, but it cannot be renamed over a directory: the target stays
// as it was and the temporary file is gone.
TEST(SaveDataFile, FailedReplaceLeavesTargetAndNoTemporaryFile) {
    TempDir dir;
    fs::create_directories("vhdata/x.vhm");
    test::write_file("vhdata/x.vhm/keep", "kept");
    const Status failed = save_bytes("x.vhm", as_bytes("new"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure().text(), "couldn't write file 'x.vhm'");
    EXPECT_EQ(test::read_text("vhdata/x.vhm/keep"), "kept");
    EXPECT_EQ(tree(dir.path()),
              (std::vector<std::string>{"vhdata", "vhdata/x.vhm", "vhdata/x.vhm/keep"}));
}

// A write that the system cuts short (here by the file-size limit, as a full disk would) leaves
// the previous file byte for byte and no temporary file.
TEST(SaveDataFile, ShortWriteLeavesTargetAndNoTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (RLIMIT_FSIZE), which Windows does not have";
#else
    TempDir dir;
    fs::create_directory("vhdata");
    const Bytes old = as_bytes("the previous map image");
    test::write_file("vhdata/x.vhm", old);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status status = save_bytes("x.vhm", Bytes(100000, 7));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().text(), "couldn't write file 'x.vhm'");
    EXPECT_EQ(test::read_file("vhdata/x.vhm"), old);
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"vhdata", "vhdata/x.vhm"}));
#endif
}

TEST(SaveDataFile, NoPlaceForTheTemporaryFileIsOpenFailed) {
    TempDir dir;
    fs::create_directory("vhdata");
    const Status failed = save_bytes("missing/x.vhm", as_bytes("new"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure().text(), "couldn't open file 'missing/x.vhm' for writing");
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"vhdata"});
}

// save_file names the file as it was given and adds the system's words for what failed.
TEST(SaveFile, FailuresGiveTheSystemsReason) {
    TempDir dir;
    fs::create_directory("d");
    const struct {
        const char* path;
        std::string failure;  // up to the reason
    } cases[] = {
        {"missing/x.png", "couldn't open file 'missing/x.png' for writing: "},
        {"d", "couldn't write file 'd': "},  // the rename over a directory fails
    };
    for (const auto& c : cases) {
        const Bytes bytes = as_bytes("new");
        const std::span<const uint8_t> parts[] = {bytes};
        const Status written = save_file(c.path, parts);
        ASSERT_FALSE(written.ok()) << c.path;
        const std::string& text = written.failure().text();
        EXPECT_EQ(text.substr(0, c.failure.size()), c.failure);
        EXPECT_GT(text.size(), c.failure.size()) << text;
        EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"d"}) << c.path;
    }
}

// ---- save_output_file ----

// Each entry that an output may not replace is refused with its reason, and the directory is
// left as it was; a regular file that is no input is replaced, and a new name is created.
TEST(SaveOutputFile, ReplacesOnlyARegularFileThatIsNoInput) {
    const struct {
        const char* what;
        std::function<void()> setup;
        const char* out;
        std::string failure;  // empty: written
    } cases[] = {
        {"nothing there", [] {}, "new.png", ""},
        {"a regular file", [] { test::write_file("old.png", "old"); }, "old.png", ""},
        {"a directory", [] { fs::create_directory("d"); }, "d", "'d' is a directory: not replaced"},
        {"the input", [] {}, "in.vhm", "'in.vhm' is the input 'in.vhm': not replaced"},
        {"the input by another name", [] { fs::create_directory("d"); }, "d/../in.vhm",
         "'d/../in.vhm' is the input 'in.vhm': not replaced"},
#ifndef _WIN32
        {"a link to a file", [] { fs::create_symlink("other", "link.png"); }, "link.png",
         "'link.png' is a symbolic link: not replaced"},
        {"a dangling link", [] { fs::create_symlink("nowhere", "link.png"); }, "link.png",
         "'link.png' is a symbolic link: not replaced"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("fifo", 0600), 0); }, "fifo",
         "'fifo' is not a regular file: not replaced"},
        {"a hard link to the input", [] { fs::create_hard_link("in.vhm", "hard.png"); }, "hard.png",
         "'hard.png' is the input 'in.vhm': not replaced"},
#else
        {"a device", [] {}, "NUL", "'NUL' is not a regular file: not replaced"},
        {"the input in other letter case", [] {}, "IN.VHM",
         "'IN.VHM' is the input 'in.vhm': not replaced"},
#endif
    };
    for (const auto& c : cases) {
        TempDir dir;
        test::write_file("in.vhm", "input");
        test::write_file("other", "other");
        c.setup();
        InputFiles inputs;
        inputs.add("in.vhm");
        inputs.add("missing.vhm");  // leads nowhere: no input
        const std::vector<std::string> before = tree(dir.path());
        const Bytes bytes = as_bytes("new");
        const std::span<const uint8_t> parts[] = {bytes};
        const Status written = save_output_file(c.out, parts, inputs);
        if (c.failure.empty()) {
            EXPECT_TRUE(written.ok()) << c.what << ": " << written.failure().text();
            EXPECT_EQ(test::read_text(c.out), "new") << c.what;
        } else {
            ASSERT_FALSE(written.ok()) << c.what;
            EXPECT_EQ(written.failure().text(), c.failure) << c.what;
            EXPECT_EQ(tree(dir.path()), before) << c.what;
            EXPECT_EQ(test::read_text("in.vhm"), "input") << c.what;
            EXPECT_EQ(test::read_text("other"), "other") << c.what;
        }
    }
}

}  // namespace
}  // namespace vh
