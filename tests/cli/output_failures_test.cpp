// Output that does not reach its reader fails the run: every program (vhpack, vhinspect,
// vhdat), with its standard output closed, read-only, a full device or a pipe whose reader has
// gone, ends with one line on standard error that says why and a failing status, after doing
// all its other work (vhpack still writes its map images, the sheet its files). A run that
// prints nothing loses nothing, and a broken pipe under SIGPIPE's default action ends the
// process by the signal, as it always has.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

struct Broken {
    BrokenOutput how;
    const char* name;
    const char* reason;  // the system's words for it
};

// The ways standard output breaks on this system, and the reason each run must give.
std::vector<Broken> broken_outputs() {
#ifdef _WIN32
    return {{BrokenOutput::closed, "closed", "Bad file descriptor"},
            {BrokenOutput::read_only, "read-only", "Bad file descriptor"}};
#else
    std::vector<Broken> ways = {
        {BrokenOutput::closed, "closed", "Bad file descriptor"},
        {BrokenOutput::read_only, "read-only", "Bad file descriptor"},
        {BrokenOutput::pipe_ignored, "pipe, SIGPIPE ignored", "Broken pipe"}};
#ifdef __linux__
    ways.push_back({BrokenOutput::full, "/dev/full", "No space left on device"});
#endif
    return ways;
#endif
}

struct Case {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
    std::string input;
    const char* program;
    int lost_status;     // the status when the output is lost
    bool bytes = false;  // what it prints is a file's bytes, not lines
};

// The files of every case: two map pictures, their map images, an archive holding one.
void write_inputs() {
    write_file("coast.map", make_pcx(24, 16, 1));
    write_file("isles.map", make_ilbm(20, 12, 2));
    write_file("a.vhm", expected_map_image("A", 24, 16, 1, true));
    write_file("b.vhm", expected_map_image("B", 24, 16, 3, false));
    write_file("base.pak", pak_archive({{"a.vhm", expected_map_image("A", 24, 16, 1, true)}}));
    std::filesystem::copy_file(std::filesystem::path(VHPACK_SOURCE_DIR) / "examples/vhdata.dat",
                               "vhdata.dat");
}

std::vector<Case> cases() {
    std::vector<std::string> many_reports(200, "a.vhm");  // past any buffer: lost mid-run
    many_reports.insert(many_reports.begin(), "info");
    return {
        {"vhpack converting maps", VHPACK_EXE, {"-notest"}, "Coast\nIsles\n", "vhpack", 1},
        {"vhpack's usage text", VHPACK_EXE, {"-x"}, "", "vhpack", 2},
        {"info", VHINSPECT_EXE, {"info", "a.vhm", "b.vhm"}, "", "vhinspect", 1},
        {"info --json", VHINSPECT_EXE, {"info", "--json", "a.vhm"}, "", "vhinspect", 1},
        {"info of many files", VHINSPECT_EXE, many_reports, "", "vhinspect", 1},
        {"info of a missing file", VHINSPECT_EXE, {"a.vhm", "missing.vhm"}, "", "vhinspect", 1},
        {"--help", VHINSPECT_EXE, {"--help"}, "", "vhinspect", 1},
        {"--version", VHINSPECT_EXE, {"--version"}, "", "vhinspect", 1},
        {"png", VHINSPECT_EXE, {"png", "a.vhm", "a.png"}, "", "vhinspect", 1},
        {"png to standard output", VHINSPECT_EXE, {"png", "a.vhm", "-"}, "", "vhinspect", 1, true},
        {"extract to standard output",
         VHINSPECT_EXE,
         {"extract", "base.pak", "a.vhm", "-o", "-"},
         "",
         "vhinspect",
         1,
         true},
        {"sheet", VHINSPECT_EXE, {"sheet", ".", "-o", "sheet"}, "", "vhinspect", 1},
        {"diff of maps that differ", VHINSPECT_EXE, {"diff", "a.vhm", "b.vhm"}, "", "vhinspect", 2},
        {"diff --help", VHINSPECT_EXE, {"diff", "--help"}, "", "vhinspect", 2},
        {"vhdat check", VHDAT_EXE, {"check", "vhdata.dat"}, "", "vhdat", 1},
        {"vhdat decompile to standard output",
         VHDAT_EXE,
         {"decompile", "vhdata.dat", "-o", "-"},
         "",
         "vhdat",
         1,
         true},
        {"vhdat --help", VHDAT_EXE, {"--help"}, "", "vhdat", 1},
    };
}

TEST(OutputFailures, ARunWhoseOutputIsLostFailsWithOneLineAfterDoingItsWork) {
    for (const Case& c : cases()) {
        // What the run does and says when its output arrives.
        std::vector<std::string> made;
        RunResult whole;
        {
            TempDir dir;
            write_inputs();
            whole =
                c.bytes ? run_program_bytes(c.exe, c.args) : run_program(c.exe, c.args, c.input);
            ASSERT_FALSE(whole.out.empty()) << c.name;
            for (const char* file : {"coast.vhm", "isles.vhm", "a.png", "sheet/index.html"})
                if (file_exists(file)) made.push_back(file);
        }
        for (const Broken& b : broken_outputs()) {
            TempDir dir;
            write_inputs();
            const RunResult r = run_program_broken_output(c.exe, c.args, c.input, b.how);
            const std::string line = std::string(c.program) + ": write error: " + b.reason + "\n";
            EXPECT_EQ(r.status, c.lost_status) << c.name << ", " << b.name;
            // The run's own error lines stay as they are; the one line follows them.
            EXPECT_EQ(r.err, whole.err + line) << c.name << ", " << b.name;
            EXPECT_EQ(r.out, "") << c.name << ", " << b.name;
            for (const std::string& file : made)
                EXPECT_TRUE(file_exists(file)) << c.name << ", " << b.name << ": " << file;
        }
    }
}

// The map images written while vhpack's lines are lost are the very files of a run whose lines
// arrive.
TEST(OutputFailures, VhpackWritesTheSameMapImagesWhenItsLinesAreLost) {
    TempDir dir;
    write_file("coast.map", make_pcx(24, 16, 1));
    const RunResult r =
        run_program_broken_output(VHPACK_EXE, {"-notest"}, "Coast\n", BrokenOutput::closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file("coast.vhm"), expected_map_image("Coast", 24, 16, 1, true));
}

// Nothing printed is nothing lost: a diff of a map with itself, silent, ends well on every
// broken output.
TEST(OutputFailures, ARunThatPrintsNothingLosesNothing) {
    for (const Broken& b : broken_outputs()) {
        TempDir dir;
        write_inputs();
        const RunResult r =
            run_program_broken_output(VHINSPECT_EXE, {"diff", "a.vhm", "a.vhm"}, "", b.how);
        EXPECT_EQ(r.status, 0) << b.name;
        EXPECT_EQ(r.err, "") << b.name;
    }
}

#ifndef _WIN32
// Under SIGPIPE's default action the signal ends the process at the write, as for any program
// of a pipeline whose reader has gone.
TEST(OutputFailures, ABrokenPipeUnderTheDefaultSignalEndsTheProcessByIt) {
    TempDir dir;
    write_inputs();
    for (const Case& c : cases()) {
        const RunResult r =
            run_program_broken_output(c.exe, c.args, c.input, BrokenOutput::pipe_default);
        EXPECT_EQ(r.status, 128 + SIGPIPE) << c.name;
        EXPECT_EQ(r.err.find("write error"), std::string::npos) << c.name << ": " << r.err;
    }
}
#endif

}  // namespace
}  // namespace vh::test
