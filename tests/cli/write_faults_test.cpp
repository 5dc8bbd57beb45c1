// Faults on the output side, whole program: a map image whose writing fails (the disk is full,
// the temporary file cannot be created) ends the run with its message and status 1, leaves the
// previous map image byte for byte as it was and leaves no temporary file behind; a directory
// where the map image goes sends it to the working directory, or fails as a file that cannot
// be opened for writing.
//
// A full disk is made with a file-size limit (RLIMIT_FSIZE) in the child that runs vhpack:
// every write past the limit fails with EFBIG, as on a full disk, and the test needs neither
// root nor a mount. The temporary file that cannot be created uses no permission bits (root
// ignores them): a read-only bind mount of the working directory in a mount namespace of the
// child's own (skipped where the system grants none).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/encoders/pictures.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

namespace fs = std::filesystem;

constexpr int SIDE = 128;                   // a 16 KiB picture: far past the limit below
constexpr uint64_t FILE_SIZE_LIMIT = 4096;  // room for vhpack's output, not for a map image

// SIDE x SIDE pixels that do not compress, and a palette.
Bytes noise_pixels(uint32_t seed) {
    Bytes pixels;
    uint32_t x = seed;
    for (int i = 0; i < SIDE * SIDE; ++i) {
        x = x * 1664525u + 1013904223u;
        pixels.push_back(static_cast<uint8_t>(x >> 24));
    }
    return pixels;
}
Bytes noise_palette(uint32_t seed) {
    Bytes palette;
    for (int i = 0; i < 768; ++i) palette.push_back(static_cast<uint8_t>(i * 5 + seed));
    return palette;
}

// A 256-colour PCX stored without run-length encoding, with pixels that do not compress.
Bytes picture(uint32_t seed) {
    return pcx_file({.width = SIDE, .height = SIDE, .encoding = 0}, noise_pixels(seed), 12,
                    noise_palette(seed));
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The output of a failed run: what the same run prints when writing succeeds, up to the line
// that reports the written file, then the fatal message.
std::string failed_output(const std::string& good_output, const std::string& message) {
    size_t created = good_output.find("created file '");
    EXPECT_NE(created, std::string::npos) << good_output;
    return good_output.substr(0, created) + message + "\n";
}

struct FullDiskCase {
    const char* label;
    std::vector<std::string> args;
    bool in_vhdata;  // map images live in vhdata/
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.label; }

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, KeepsThePreviousMapImageAndLeavesNoTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (RLIMIT_FSIZE), which Windows does not have";
#else
    const FullDiskCase& c = GetParam();
    TempDir dir;
    if (c.in_vhdata) fs::create_directory("vhdata");
    const fs::path image_dir = c.in_vhdata ? dir.path() / "vhdata" : dir.path();
    const fs::path image = image_dir / "coast.vhm";

    write_file("coast.map", picture(1));
    ASSERT_EQ(run_vhpack(c.args, "Old Coast\n").status, 0);
    const Bytes previous = read_file(image);
    const std::set<std::string> listing = entries(image_dir);

    write_file("coast.map", picture(2));
    std::vector<std::string> args = c.args;
    args.push_back("-notest");
    RunResult failed = run_vhpack_limited(args, "", RLIMIT_FSIZE, FILE_SIZE_LIMIT);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(read_file(image), previous);
    EXPECT_EQ(entries(image_dir), listing);
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"coast.map", c.in_vhdata ? "vhdata" : "coast.vhm"}));

    // The same run with room on the disk prints the same lines up to the file it writes.
    RunResult good = run_vhpack(args, "");
    ASSERT_EQ(good.status, 0) << good.out;
    EXPECT_EQ(failed.out, failed_output(good.out, "couldn't write file 'coast.vhm'"));
    EXPECT_NE(read_file(image), previous);
#endif
}

INSTANTIATE_TEST_SUITE_P(Writes, FullDisk,
                         testing::Values(FullDiskCase{"packed", {}, false},
                                         FullDiskCase{"plain", {"-nozip"}, false},
                                         FullDiskCase{"vhdata", {}, true}),
                         [](const testing::TestParamInfo<FullDiskCase>& info) {
                             return info.param.label;
                         });

TEST(WriteFaults, MapImageNamedNearTheSystemLimitIsReplacedThroughItsTemporaryFile) {
    // The temporary file has a short name of its own, so a map image whose name is close to the
    // system's 255-byte limit is still written through it and replaced whole.
    TempDir dir;
    const std::string base(246, 'm');
    const std::string picture_name = base + ".map", image_name = base + ".vhm";
#ifdef _WIN32
    // With the temporary directory in front, the path passes 260 characters, which Windows
    // takes only where long paths are enabled (Wine takes it always).
    if (!std::ofstream(picture_name)) GTEST_SKIP() << "long paths are not enabled on this system";
#endif
    write_file(picture_name, picture(3));
    write_file(image_name, std::string_view("HEAD\0\0\0\x10\0\x0a\0\x80\0\x80<no name>\0", 24));
    const Bytes previous = read_file(image_name);

    RunResult run = run_vhpack({"-notest"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(read_file(image_name), previous);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{picture_name, image_name}));
    EXPECT_NE(run.out.find("created file '" + image_name + "'"), std::string::npos) << run.out;
}

TEST(WriteFaults, TemporaryFileThatCannotBeCreatedKeepsThePreviousMapImage) {
    // The working directory is made read-only for the child alone: a private mount namespace
    // in which it is bind-mounted onto itself read-only (EROFS binds root too). The picture
    // and the previous map image can be read; nothing can be created.
#ifdef _WIN32
    GTEST_SKIP()
        << "needs a mount namespace for a read-only bind mount, which Windows does not have";
#else
    TempDir dir;
    write_file("coast.map", picture(5));
    ASSERT_EQ(run_vhpack({}, "Old Coast\n").status, 0);
    const Bytes previous = read_file("coast.vhm");
    write_file("coast.map", picture(6));

    const std::string here = dir.path().string();
    RunResult failed = run_vhpack_prepared({"-notest"}, "", [&here] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(here.c_str(), here.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, here.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
            chdir(here.c_str()) != 0)  // the working directory, seen through the new mount
            _exit(SETUP_FAILED);
    });
    if (failed.status == SETUP_FAILED)
        GTEST_SKIP() << "no mount namespace for a read-only directory";
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(read_file("coast.vhm"), previous);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"coast.map", "coast.vhm"}));

    // With the directory writable the same run prints the same lines up to the file it writes.
    RunResult good = run_vhpack({"-notest"}, "");
    ASSERT_EQ(good.status, 0) << good.out;
    EXPECT_EQ(failed.out, failed_output(good.out, "couldn't open file 'coast.vhm' for writing"));
#endif
}

// A map image whose place in vhdata/ is taken by a directory, or a link to one, goes into the
// working directory, as if vhdata/ could not take it; where the working directory cannot take
// it either, the run ends with the message of a file that cannot be opened for writing. Nothing
// that stood in the way changes.
TEST(WriteFaults, ADirectoryWhereTheMapImageGoesSendsItToTheWorkingDirectory) {
    const struct {
        const char* what;
        std::function<void()> setup;
        bool written;  // into ./coast.vhm; else the run fails
    } cases[] = {
        {"a directory in vhdata", [] { fs::create_directories("vhdata/coast.vhm"); }, true},
        {"a directory in both places",
         [] {
             fs::create_directories("vhdata/coast.vhm");
             fs::create_directory("coast.vhm");
         },
         false},
        {"a directory without vhdata", [] { fs::create_directory("coast.vhm"); }, false},
#ifndef _WIN32
        {"a link to a directory in vhdata",
         [] {
             fs::create_directories("vhdata/d");
             fs::create_directory_symlink("d", "vhdata/coast.vhm");
         },
         true},
        {"a link to a directory in the working directory",
         [] {
             fs::create_directories("elsewhere");
             fs::create_directory_symlink("elsewhere", "coast.vhm");
         },
         false},
#endif
    };
    for (const auto& c : cases) {
        // The lines of the same run where nothing is in the way.
        std::string good_output;
        {
            TempDir dir;
            write_file("coast.map", picture(4));
            const RunResult good = run_vhpack({"-notest"}, "Coast\n");
            ASSERT_EQ(good.status, 0) << good.out;
            good_output = good.out;
        }
        TempDir dir;
        write_file("coast.map", picture(4));
        c.setup();
        std::set<std::string> listing;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            listing.insert(fs::relative(e.path(), dir.path()).generic_string());
        const RunResult run = run_vhpack({"-notest"}, "Coast\n");
        if (c.written) {
            EXPECT_EQ(run.status, 0) << c.what;
            EXPECT_EQ(run.out, good_output) << c.what;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("coast.vhm"))) << c.what;
            listing.insert("coast.vhm");
        } else {
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_EQ(run.out,
                      failed_output(good_output, "couldn't open file 'coast.vhm' for writing"))
                << c.what;
        }
        std::set<std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            after.insert(fs::relative(e.path(), dir.path()).generic_string());
        EXPECT_EQ(after, listing) << c.what;
    }
}

// ---- Every writer past the file-size limit and on a full disk ----

// What each program writes, the same faults for all: a write past the file-size limit (ulimit
// -f, with SIGXFSZ at its default: the program itself must turn it into a failed write) and a
// write onto a full disk (a tmpfs of 16 KiB mounted where the file goes, in a mount namespace of
// the test's own). Each fails with its message, status 1 (diff: 2), the previous file byte for
// byte as it was and no temporary file left.
struct WriterCase {
    const char* what;
    const char* exe;
    std::vector<std::string> args;
    std::string input;    // standard input
    const char* out_dir;  // where the file goes; the fault is put there
    const char* out;      // the file in it that must stay as it was
    std::string message;  // the failure's line, up to the system's reason
    bool on_stdout;       // vhpack's messages go to standard output
    int status;
    std::set<std::string> may_appear;  // other files the run may write in out_dir
};

const WriterCase* writer_cases(size_t& count) {
    static const WriterCase cases[] = {
        {"vhpack's map image",
         VHPACK_EXE,
         {"-notest"},
         "Noise\n",
         "vhdata",
         "noise.vhm",
         "couldn't write file 'noise.vhm'",
         true,
         1,
         {}},
        {"png",
         VHINSPECT_EXE,
         {"png", "a.vhm", "out/a.png"},
         "",
         "out",
         "a.png",
         "vhinspect: a.vhm: couldn't write file 'out/a.png': ",
         false,
         1,
         {}},
        {"diff --png",
         VHINSPECT_EXE,
         {"diff", "a.vhm", "b.vhm", "--png", "out/d.png"},
         "",
         "out",
         "d.png",
         "vhinspect: b.vhm: couldn't write file 'out/d.png': ",
         false,
         2,
         {}},
        {"extract --unpack",
         VHINSPECT_EXE,
         {"extract", "a.pak", "--unpack", "-o", "out"},
         "",
         "out",
         "m.bin",
         "vhinspect: a.pak: member 'm.bin': couldn't write file 'out/m.bin': ",
         false,
         1,
         {}},
        {"sheet",
         VHINSPECT_EXE,
         {"sheet", "maps", "-o", "out"},
         "",
         "out",
         "a.vhm.png",
         "vhinspect: maps/a.vhm: couldn't write file 'out/a.vhm.png': ",
         false,
         1,
         {"index.html", "a.vhm.thumb.png"}},
        {"vhdat decompile",
         VHDAT_EXE,
         {"decompile", "vhdata.dat", "-o", "out/t.txt"},
         "",
         "out",
         "t.txt",
         "vhdat: vhdata.dat: couldn't write file 'out/t.txt': ",
         false,
         1,
         {}},
    };
    count = std::size(cases);
    return cases;
}

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.what; }

#ifndef _WIN32
// The inputs of every case, and the old file of `c` in its out_dir (which must exist).
void make_writer_inputs(const WriterCase& c) {
    write_file("noise.map", picture(7));
    const Bytes a =
        map_image("A", SIDE, SIDE, gfx_image(SIDE, SIDE, noise_pixels(1), noise_palette(1)));
    write_file("a.vhm", a);
    // B is A with one pixel changed: the picture of where they differ is A's noise.
    Bytes changed = noise_pixels(1);
    changed[5] ^= 1;
    write_file("b.vhm",
               map_image("B", SIDE, SIDE, gfx_image(SIDE, SIDE, changed, noise_palette(1))));
    fs::create_directory("maps");
    write_file("maps/a.vhm", a);
    write_file("a.pak", pak_archive({{"m.bin", pack_container(Bytes(65536, 0))}}));
    // Game data whose text (16 KB) passes the limit.
    fs::copy_file(fs::path(VHPACK_SOURCE_DIR) / "examples/vhdata.dat", "vhdata.dat");
    write_file(fs::path(c.out_dir) / c.out, std::string_view("the old file"));
}

// "" when the run and what it left are as they must be, else what is not.
std::string check_writer_run(const WriterCase& c, const RunResult& r, const char* reason) {
    const std::string line = c.message + (c.on_stdout ? "" : reason) + "\n";
    const std::string& said = c.on_stdout ? r.out : r.err;
    std::string wrong;
    if (r.status != c.status) wrong += "status " + std::to_string(r.status) + "; ";
    if (said.find(line) == std::string::npos) wrong += "no line '" + line + "' in: " + said + "; ";
    if (read_text(fs::path(c.out_dir) / c.out) != "the old file") wrong += "the old file changed; ";
    for (const std::string& name : entries(c.out_dir))
        if (name != c.out && c.may_appear.count(name) == 0) wrong += "left behind: " + name + "; ";
    return wrong;
}
#endif

class EveryWriter : public testing::TestWithParam<WriterCase> {};

TEST_P(EveryWriter, FailsCleanlyPastTheFileSizeLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (RLIMIT_FSIZE), which Windows does not have";
#else
    const WriterCase& c = GetParam();
    TempDir dir;
    fs::create_directory(c.out_dir);
    make_writer_inputs(c);
    const RunResult r = run_program_limited(c.exe, c.args, c.input, RLIMIT_FSIZE, FILE_SIZE_LIMIT);
    EXPECT_EQ(check_writer_run(c, r, "File too large"), "");
#endif
}

TEST_P(EveryWriter, FailsCleanlyOnAFullDisk) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a small tmpfs in a mount namespace, which Windows does not have";
#else
    const WriterCase& c = GetParam();
    TempDir dir;
    fs::create_directory(c.out_dir);
    // The namespace, the mount and the run live in a child: nothing of them reaches this
    // process. What the child found wrong comes back in a file beside the mount.
    constexpr int NO_NAMESPACE = 2;
    const int result = result_in_child([&c] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", c.out_dir, "tmpfs", 0, "size=16k") != 0)
            return NO_NAMESPACE;
        make_writer_inputs(c);
        const std::string wrong =
            check_writer_run(c, run_program(c.exe, c.args, c.input), "No space left on device");
        write_file("wrong.txt", wrong);
        return wrong.empty() ? 0 : 1;
    });
    if (result == NO_NAMESPACE) GTEST_SKIP() << "no mount namespace for a tmpfs";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_text("wrong.txt"), "");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Writes, EveryWriter,
    [] {
        size_t count = 0;
        const WriterCase* cases = writer_cases(count);
        return testing::ValuesIn(cases, cases + count);
    }(),
    [](const testing::TestParamInfo<WriterCase>& info) {
        std::string name;
        for (const char ch : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
}  // namespace vh::test
