// What vhinspect says of a file is what is so, and the same in every command that reads it:
// info, png, diff and sheet give one message for a PACK container that unpacks to nothing, a
// file of no known kind named like a map image, a map of no pixels or of more than a map may
// have, and a name that cannot be opened (with the system's reason). The sheet and extract tell
// an OUT that is no directory as such, an empty name on the command line is a usage error, and
// a DIR the sheet may not list fails with nothing written.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "programs/vhinspect/commands.h"
#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/map_fixtures.h"
#include "support/program_runs.h"
#include "support/test_support.h"

namespace vh::inspect {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Output = test::ProgramOutput;

Output run(const std::vector<std::string>& args) { return test::run_inspector_in_memory(args); }

#ifdef _WIN32
const std::string SEPARATOR = "\\";
#else
const std::string SEPARATOR = "/";
#endif

// A map image of `width` x `height` pixels, its HeadBlock and GFX image agreeing.
Bytes sized_map(int width, int height) {
    return test::map_image(
        "Odd", width, height,
        test::gfx_image(width, height, Bytes(static_cast<size_t>(width) * height, 1),
                        test::test_palette()));
}

TEST(TrueReports, EveryCommandSaysTheSameOfAFile) {
    const struct {
        const char* what;
        std::function<void()> make;  // makes the file f.vhm
        std::string message;         // PATH: the file as named, NAME: as vhpack names it
    } cases[] = {
        {"a PACK container that unpacks to nothing",
         [] { test::write_file("f.vhm", test::pack_container({})); },
         "the PACK container unpacks to no bytes"},
        {"a file of no known kind", [] { test::write_file("f.vhm", "not a map at all"); },
         "not a map image, PACK container, PAK archive, game data or map picture"},
        {"a packed file of no known kind",
         [] { test::write_file("f.vhm", test::pack_container(test::text_bytes("junk"))); },
         "not a map image, PACK container, PAK archive, game data or map picture"},
        {"a map of 0 x 0 pixels", [] { test::write_file("f.vhm", sized_map(0, 0)); },
         "map image 'NAME' is 0 x 0: it has no pixels"},
        {"a map of 0 x 5 pixels", [] { test::write_file("f.vhm", sized_map(0, 5)); },
         "map image 'NAME' is 0 x 5: it has no pixels"},
        {"a map wider than a map may be", [] { test::write_file("f.vhm", sized_map(40000, 1)); },
         "map image 'NAME' is 40000 x 1, more than a map's 32767 pixels a side"},
        {"a directory", [] { fs::create_directory("f.vhm"); },
         "couldn't open file 'PATH' for reading: Is a directory"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::write_file("good.vhm", test::expected_map_image("Good", 4, 3, 1, true));
        c.make();
        const auto line = [&](const std::string& path) {
            std::string message = c.message;
            const std::pair<std::string, std::string> tokens[] = {{"PATH", path},
                                                                  {"NAME", "f.vhm"}};
            for (const auto& [token, by] : tokens)
                if (const size_t at = message.find(token); at != std::string::npos)
                    message.replace(at, token.size(), by);
            return "vhinspect: " + path + ": " + message + "\n";
        };
        const Output info = run({"info", "f.vhm"});
        EXPECT_EQ(info.status, 1) << c.what;
        EXPECT_EQ(info.err, line("f.vhm")) << c.what;
        const Output png = run({"png", "f.vhm", "f.png"});
        EXPECT_EQ(png.status, 1) << c.what;
        EXPECT_EQ(png.err, line("f.vhm")) << c.what;
        EXPECT_FALSE(test::file_exists("f.png")) << c.what;
        const Output diff = run({"diff", "f.vhm", "good.vhm"});
        EXPECT_EQ(diff.status, 2) << c.what;
        EXPECT_EQ(diff.err, line("f.vhm")) << c.what;
        // The sheet names the file by its path in DIR.
        fs::create_directory("maps");
        fs::rename("f.vhm", "maps/f.vhm");
        const Output sheet = run({"sheet", "maps", "-o", "out"});
        EXPECT_EQ(sheet.status, 1) << c.what;
        EXPECT_EQ(sheet.err, line("maps" + SEPARATOR + "f.vhm")) << c.what;
        EXPECT_FALSE(test::file_exists("out/f.vhm.png")) << c.what;
    }
}

// A name that cannot be opened gets the system's reason, in every command.
TEST(TrueReports, ANameThatCannotBeOpenedSaysWhy) {
    test::TempDir dir;
    test::write_file("good.vhm", test::expected_map_image("Good", 4, 3, 1, true));
    const std::string line =
        "vhinspect: missing.vhm: couldn't open file 'missing.vhm' for "
        "reading: " +
        test::missing_file_reason() + "\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"info", "missing.vhm"},
                                               {"info", "--json", "missing.vhm"},
                                               {"png", "missing.vhm", "x.png"},
                                               {"diff", "missing.vhm", "good.vhm"},
                                               {"extract", "missing.vhm"}})
        EXPECT_EQ(run(args).err, line) << args[0];
}

// The files the sheet and extract write go into a directory: an entry of another kind in its
// place is told as such, and nothing is written.
TEST(TrueReports, AnOutThatIsNoDirectoryIsToldSo) {
    test::TempDir dir;
    fs::create_directory("maps");
    test::write_file("maps/good.vhm", test::expected_map_image("Good", 4, 3, 1, true));
    test::write_file("a.pak", test::pak_archive({{"a.txt", test::text_bytes("a")}}));
    test::write_file("file", "mine");
    const Output sheet = run({"sheet", "maps", "-o", "file"});
    EXPECT_EQ(sheet.status, 1);
    EXPECT_EQ(sheet.err, "vhinspect: file: not a directory\n");
    const Output extract = run({"extract", "a.pak", "-o", "file"});
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "vhinspect: a.pak: 'file' is not a directory\n");
    EXPECT_EQ(test::read_text("file"), "mine");
    EXPECT_FALSE(test::file_exists("a.txt"));
}

// An empty name where a command needs one is a wrong command line, never the working directory
// or a file that cannot be made.
TEST(TrueReports, AnEmptyNameIsAUsageError) {
    test::TempDir dir;
    fs::create_directory("maps");
    test::write_file("maps/good.vhm", test::expected_map_image("Good", 4, 3, 1, true));
    test::write_file("a.pak", test::pak_archive({{"a.txt", test::text_bytes("a")}}));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"sheet", "maps", "-o", ""}, "-o needs a directory, not ''"},
        {{"sheet", ""}, "DIR needs a directory, not ''"},
        {{"extract", "a.pak", "-o", ""}, "-o needs a directory, not ''"},
        {{"png", "maps/good.vhm", ""}, "OUT needs a file, not ''"},
        {{"diff", "maps/good.vhm", "maps/good.vhm", "--png", ""}, "--png needs a file, not ''"},
    };
    for (const auto& c : cases) {
        const Output o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_EQ(o.err, "vhinspect: " + std::string(c.message) + "\nTry 'vhinspect --help'.\n");
        EXPECT_EQ(o.out, "") << c.message;
    }
    EXPECT_FALSE(test::file_exists("vhsheet"));
    EXPECT_FALSE(test::file_exists("a.txt"));
}

#ifdef __linux__
// The kernel's files say they are empty and are not: they are read to their end.
TEST(TrueReports, AFileIsReadToItsEndWhateverSizeItGives) {
    const Output o = run({"info", "/proc/version"});
    EXPECT_EQ(o.out.substr(0, 23), "/proc/version: unknown\n");
    EXPECT_EQ(o.err,
              "vhinspect: /proc/version: not a map image, PACK container, PAK archive, "
              "game data or map picture\n");
}
#endif

#ifndef _WIN32
// A DIR the sheet may not list fails with the system's reason and no sheet of no maps. Root
// reads every directory: its run goes without the two capabilities that let it (Linux).
TEST(TrueReports, ADirectoryTheSheetMayNotListFails) {
    test::TempDir dir;
    fs::create_directory("maps");
    test::write_file("maps/good.vhm", test::expected_map_image("Good", 4, 3, 1, true));
    ASSERT_EQ(chmod("maps", 0), 0);
    const test::RunResult r = test::run_program_prepared(VHINSPECT_EXE, {"sheet", "maps"}, "", [] {
#ifdef __linux__
        if (geteuid() == 0) {
            // Out of the bounding set, so the program does not get them back when it starts;
            // out of this process's sets, so that the look below sees what it will see.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            if (syscall(SYS_capget, &header, data) != 0) _exit(test::SETUP_FAILED);
            for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) _exit(test::SETUP_FAILED);
                const uint32_t bit = ~(1u << (cap % 32));
                data[cap / 32].effective &= bit;
                data[cap / 32].permitted &= bit;
                data[cap / 32].inheritable &= bit;
            }
            if (syscall(SYS_capset, &header, data) != 0) _exit(test::SETUP_FAILED);
        }
#endif
        DIR* d = opendir("maps");
        if (d != nullptr) {
            closedir(d);
            _exit(test::SETUP_FAILED);  // still listed: nothing to try here
        }
    });
    chmod("maps", 0755);
    if (r.status == test::SETUP_FAILED) GTEST_SKIP() << "every directory can be listed here";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vhinspect: maps: couldn't list directory 'maps': Permission denied\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(test::file_exists("vhsheet"));
}
#endif

}  // namespace
}  // namespace vh::inspect
