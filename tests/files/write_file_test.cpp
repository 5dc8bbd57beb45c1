// Writing files through a temporary file: where vhpack's data files go, what a failed write
// leaves behind, and the refusals of a program's output files.
#include <gtest/gtest.h>
#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#else
#include <windows.h>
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

// Where the name in vhdata/ cannot be replaced by a file (a directory, or a link to one, which
// is never replaced), the file goes to the working directory; where that cannot take it either,
// the write fails as an open that failed. Whatever stood in the way is left as it was.
TEST(SaveDataFile, ANameThatCannotBeAFileInVhdataIsWrittenInTheWorkingDirectory) {
    const struct {
        const char* what;
        std::function<void()> setup;
        const char* name;
        const char* written_at;  // null: the open fails
    } cases[] = {
        {"a directory in vhdata", [] { fs::create_directories("vhdata/x.vhm/sub"); }, "x.vhm",
         "x.vhm"},
        {"vhdata is a file", [] { test::write_file("vhdata", "a file"); }, "x.vhm", "x.vhm"},
        {"a directory in both places",
         [] {
             fs::create_directories("vhdata/x.vhm");
             fs::create_directory("x.vhm");
         },
         "x.vhm", nullptr},
        {"a directory without vhdata", [] { fs::create_directory("x.vhm"); }, "x.vhm", nullptr},
        {"an archive named as a directory", [] { fs::create_directory("maps.pak"); }, "maps.pak",
         nullptr},
#ifndef _WIN32
        {"a link to a directory in vhdata",
         [] {
             fs::create_directories("vhdata/d");
             fs::create_directory_symlink("d", "vhdata/x.vhm");
         },
         "x.vhm", "x.vhm"},
        {"links to directories in both places",
         [] {
             fs::create_directories("vhdata/d");
             fs::create_directory_symlink("d", "vhdata/x.vhm");
             fs::create_directory_symlink("vhdata", "x.vhm");
         },
         "x.vhm", nullptr},
#endif
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.setup();
        const std::vector<std::string> before = tree(dir.path());
        const Status written = save_bytes(c.name, as_bytes("new"));
        std::vector<std::string> expected = before;
        if (c.written_at == nullptr) {
            ASSERT_FALSE(written.ok()) << c.what;
            EXPECT_EQ(written.failure().text(),
                      "couldn't open file '" + std::string(c.name) + "' for writing")
                << c.what;
        } else {
            EXPECT_TRUE(written.ok()) << c.what << ": " << written.failure().text();
            EXPECT_EQ(test::read_text(c.written_at), "new") << c.what;
            expected.push_back(c.written_at);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(tree(dir.path()), expected) << c.what;
    }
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
        {"d", "couldn't open file 'd' for writing: "},  // a directory is never replaced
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

// A file made as it is written: its pieces in order; a content that fails after some pieces
// fails the write with its own failure, leaving the old file and no temporary file.
TEST(SaveFile, AFileMadeAsItIsWrittenIsWholeOrNotThere) {
    TempDir dir;
    test::write_file("x.bin", as_bytes("old"));
    const auto pieces = [](int count, bool fail) {
        return [count, fail](const std::function<void(std::span<const uint8_t>)>& write) {
            const Bytes piece(100000, 'p');
            for (int i = 0; i < count; ++i) write(piece);
            if (fail) fatal_error("couldn't read file 'a.pak'");
        };
    };
    const Status failed = save_file("x.bin", pieces(3, true));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure().text(), "couldn't read file 'a.pak'");
    EXPECT_EQ(test::read_text("x.bin"), "old");
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"x.bin"});

    ASSERT_TRUE(save_file("x.bin", pieces(3, false)).ok());
    EXPECT_TRUE(test::read_file("x.bin") == Bytes(300000, 'p'));
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"x.bin"});
}

#ifdef __linux__
// A rename that the system refuses (the old file is immutable, which binds root too): the old
// file is as it was, the temporary file is gone, and the failure names the file and why.
TEST(SaveFile, AReplaceThatFailsKeepsTheOldFileAndRemovesTheTemporaryOne) {
    TempDir dir;
    test::write_file("x.png", "old");
    const int fd = open("x.png", O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
        close(fd);
        GTEST_SKIP() << "no immutable files here (needs CAP_LINUX_IMMUTABLE and ext4 or alike)";
    }
    const Bytes bytes = as_bytes("new");
    const std::span<const uint8_t> parts[] = {bytes};
    const Status written = save_file("x.png", parts);
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().text(), "couldn't write file 'x.png': Operation not permitted");
    EXPECT_EQ(test::read_text("x.png"), "old");
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"x.png"});
}
#endif

// ---- The mode of a written file ----

#ifndef _WIN32
mode_t mode_of(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

Status save_text(const char* path, std::string_view text) {
    const Bytes bytes = as_bytes(text);
    const std::span<const uint8_t> parts[] = {bytes};
    return save_file(path, parts);
}

// A file that replaces another takes its mode, whatever the umask says; a new name gets the
// umask's mode, and so does the file that replaces a link (the link is what is replaced).
TEST(SaveFileMode, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks) {
    const mode_t saved_umask = umask(027);
    const struct {
        const char* what;
        mode_t old_mode;  // 0: no file there
        bool through_link;
        mode_t expected;
    } cases[] = {
        {"a new name", 0, false, 0640},
        {"private", 0600, false, 0600},
        {"wider than the umask", 0644, false, 0644},
        {"executable", 0755, false, 0755},
        {"read-only", 0444, false, 0444},
        {"set-user-ID", 04755, false, 04755},
        {"set-group-ID", 02750, false, 02750},
        {"a link to a private file", 0600, true, 0640},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.old_mode != 0) {
            test::write_file("old", "old");
            ASSERT_EQ(chmod("old", c.old_mode), 0);
            if (c.through_link)
                fs::create_symlink("old", "out");
            else
                fs::rename("old", "out");
        }
        ASSERT_TRUE(save_text("out", "new").ok()) << c.what;
        EXPECT_EQ(test::read_text("out"), "new") << c.what;
        EXPECT_EQ(mode_of("out"), c.expected) << c.what << std::oct << ": " << mode_of("out");
        if (c.through_link) {
            EXPECT_EQ(mode_of("old"), c.old_mode) << c.what;
        }
    }
    umask(saved_umask);
}

// Owner and group are kept where the process may set them (root); a process that may not
// owns the new file, loses a set-user-ID bit, and gives another group no more than others had.
TEST(SaveFileMode, OwnerAndGroupAreKeptWhereTheProcessMaySetThem) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    constexpr uid_t OTHER = 65534;  // nobody
    TempDir dir;
    test::write_file("theirs", "old");
    ASSERT_EQ(chown("theirs", OTHER, OTHER), 0);
    ASSERT_EQ(chmod("theirs", 04750), 0);
    ASSERT_TRUE(save_text("theirs", "new").ok());
    struct stat st;
    ASSERT_EQ(stat("theirs", &st), 0);
    EXPECT_EQ(st.st_uid, OTHER);
    EXPECT_EQ(st.st_gid, OTHER);
    EXPECT_EQ(st.st_mode & 07777, 04750u);

    // Files of root's in a directory that another user may write, replaced by that user; and
    // files of that user's own, whose set-ID bits stay although a write of theirs clears them.
    const struct {
        const char* name;
        mode_t old_mode;
        mode_t expected;
        bool theirs = false;
    } cases[] = {
        {"setuid", 04755, 0755},
        {"group-only", 0640, 0600},
        {"readable", 0644, 0644},
        {"setgid", 02775, 0755},
        {"their own set-ID file", 06755, 06755, true},
    };
    ASSERT_EQ(chown(".", OTHER, OTHER), 0);
    for (const auto& c : cases) {
        test::write_file(c.name, "old");
        if (c.theirs) {
            ASSERT_EQ(chown(c.name, OTHER, OTHER), 0);
        }
        ASSERT_EQ(chmod(c.name, c.old_mode), 0);
    }
    const test::ResourceUse use = test::measure_in_child([&] {
        if (setgroups(0, nullptr) != 0 || setresgid(OTHER, OTHER, OTHER) != 0 ||
            setresuid(OTHER, OTHER, OTHER) != 0)
            fatal_error("cannot become user %u", static_cast<unsigned>(OTHER));
        for (const auto& c : cases) {
            const Status written = save_text(c.name, "new");
            if (!written) fatal_error("%s", written.failure().text().c_str());
        }
    });
    ASSERT_TRUE(use.finished);
    ASSERT_FALSE(use.fatal) << use.message;
    for (const auto& c : cases) {
        ASSERT_EQ(stat(c.name, &st), 0);
        EXPECT_EQ(test::read_text(c.name), "new") << c.name;
        EXPECT_EQ(st.st_uid, OTHER) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.name << std::oct << ": " << st.st_mode;
    }
}
#else
// A file that replaces another keeps its attributes (ReplaceFile); a new one has none of them.
TEST(SaveFileMode, AReplacedFileKeepsItsAttributes) {
    TempDir dir;
    test::write_file("hidden.png", "old");
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesA("hidden.png", KEPT | FILE_ATTRIBUTE_ARCHIVE));
    const Bytes bytes = as_bytes("new");
    const std::span<const uint8_t> parts[] = {bytes};
    ASSERT_TRUE(save_file("hidden.png", parts).ok());
    ASSERT_TRUE(save_file("new.png", parts).ok());
    EXPECT_EQ(test::read_text("hidden.png"), "new");
    EXPECT_EQ(GetFileAttributesA("hidden.png") & KEPT, KEPT);
    EXPECT_EQ(GetFileAttributesA("new.png") & KEPT, 0u);
}

// A symbolic link `link` to `target` in the working directory, made by the system, or under Wine
// by the host's ln (Wine's CreateSymbolicLink makes none): whether there is one.
bool make_file_link(const char* target, const char* link) {
    if (CreateSymbolicLinkA(link, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        GetFileAttributesA(link) != INVALID_FILE_ATTRIBUTES)
        return true;
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return false;
    std::string command = std::string("ln -s ") + target + " " + link;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA("Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine's handle of a host process is signalled at its start, not at its end: the link is
    // awaited, for up to ten seconds.
    for (int i = 0; i < 1000; ++i) {
        if (GetFileAttributesA(link) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

// A link to a file is replaced itself, as on POSIX systems; the file it leads to keeps its bytes
// (Wine shows a host's link as a plain file, and ReplaceFile on it deleted the file behind it).
TEST(SaveFileMode, ALinkToAFileIsReplacedItselfAndItsFileKept) {
    TempDir dir;
    test::write_file("old.png", "old");
    if (!make_file_link("old.png", "link.png")) GTEST_SKIP() << "no symbolic link can be made here";
    const Bytes bytes = as_bytes("new");
    const std::span<const uint8_t> parts[] = {bytes};
    ASSERT_TRUE(save_file("link.png", parts).ok());
    EXPECT_EQ(test::read_text("link.png"), "new");
    EXPECT_EQ(test::read_text("old.png"), "old");
}
#endif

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
