// Whole runs of the built vhdat: the example text compiles to the example game data; the edit of
// the README (decompile, change a terrain's probability, compile, run vhpack, check) works as it
// says; standard output that cannot be written and a file-size limit fail the run cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh {
namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(VHPACK_SOURCE_DIR) / "examples";

test::RunResult run_vhdat(const std::vector<std::string>& args) {
    return test::run_program(VHDAT_EXE, args);
}

TEST(VhdatRun, TheExampleTextCompilesToTheExampleGameData) {
    test::TempDir dir;
    fs::copy_file(EXAMPLES / "vhdata.txt", "vhdata.txt");
    const test::RunResult r = run_vhdat({"compile", "vhdata.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(test::read_file("vhdata.dat") == test::read_file(EXAMPLES / "vhdata.dat"));
}

// The README's "Editing game data", in a copy of examples/: forest's probability from 10 to 30
// gives it half the land.
TEST(VhdatRun, AnEditedProbabilityReachesVhpack) {
    test::TempDir dir;
    for (const auto& e : fs::directory_iterator(EXAMPLES))
        fs::copy_file(e.path(), e.path().filename());
    ASSERT_EQ(run_vhdat({"decompile", "vhdata.dat", "-o", "mine.txt"}).status, 0);
    std::string text = test::read_text("mine.txt");
    const size_t forest = text.find("Terrain \"forest\"");
    const std::string old_line = "    probability      = 10\n";
    const size_t at = text.find(old_line, forest);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'), 188);
    text.replace(at, old_line.size(), "    probability      = 30\n");
    test::write_file("mine.txt", text);

    test::RunResult r = run_vhdat({"compile", "mine.txt", "-o", "vhdata.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = test::run_vhpack({"-notest"}, "Coast of Varnholm\nThe Isles\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(test::file_exists("coast.vhm")) << r.out;
    r = run_vhdat({"check", "mine.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  land                  number 1  name 'forest'  probability 30  "
                         "share 128  first slot 128  last slot 255  line 175\n"),
              std::string::npos)
        << r.out;
}

#ifndef _WIN32
// A shell runs vhdat with its output or limits set up as a user's shell would.
test::RunResult run_in_shell(const std::string& script) {
    return test::run_program("/bin/sh", {"-c", script});
}

TEST(VhdatRun, StandardOutputThatCannotBeWrittenFailsTheRun) {
    test::TempDir dir;
    fs::copy_file(EXAMPLES / "vhdata.dat", "vhdata.dat");
    const std::string exe = VHDAT_EXE;
    test::RunResult r = run_in_shell("'" + exe + "' check vhdata.dat >/dev/full; echo $?");
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "vhdat: write error: No space left on device\n");
    r = run_in_shell("'" + exe + "' decompile vhdata.dat -o - >/dev/full; echo $?");
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "vhdat: write error: No space left on device\n");
}

TEST(VhdatRun, AFileSizeLimitEndsTheWriteAndKeepsTheOldFile) {
    test::TempDir dir;
    fs::copy_file(EXAMPLES / "vhdata.dat", "vhdata.dat");
    test::write_file("vhdata.txt", "old");
    const std::string exe = VHDAT_EXE;
    const test::RunResult r =
        run_in_shell("ulimit -f 8; '" + exe + "' decompile vhdata.dat --force; echo $?");
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "vhdat: vhdata.dat: couldn't write file 'vhdata.txt': File too large\n");
    EXPECT_EQ(test::read_text("vhdata.txt"), "old");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
    EXPECT_EQ(entries, 2u);  // no temporary file left
}
#endif

}  // namespace
}  // namespace vh
