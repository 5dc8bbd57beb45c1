// Whole-program runs of the built vhpack in a fresh directory: the command line, the map batch
// end to end, and the exact bytes of standard output and of every map image written.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/expected_usage.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

namespace fs = std::filesystem;

const std::string& USAGE = EXPECTED_USAGE;

// Expected when the map batch runs and lists no picture. A run whose options leave no map work
// prints just "\n\n", so comparing with this text shows whether the batch was reached.
const std::string NO_MAPS = "\nno *.map files found\n\n";

// Takes the argument without its leading '-' or '/', as vhpack echoes it: "--nozip" is reported as
// "-nozip", and "-" as an empty name.
std::string unknown(const std::string& text) {
    return "\nunknown parameter '" + text + "'\n\n" + USAGE;
}

// A PCX map picture on disk with its size and pattern, and what converting it must print.
struct Pic {
    // Also the path printed in the "file ... size" line, so a picture in vhgfx/ shows its
    // directory there while the neighbouring lines show the listed name.
    std::string path;  // where it is written
    int width = 10;
    int height = 10;
    // Drives both the encoded picture and the expected map image, so the two agree only for the
    // same seed. Pictures in one test get different seeds, so that mixed-up data fails the
    // comparison.
    int seed = 0;
    bool iff = false;

    // Encodes afresh on each call. write() and lines() both rely on it, so the encoders must give
    // the same bytes for the same size and seed, or the printed size would not match the file on
    // disk.
    Bytes bytes() const {
        return iff ? make_ilbm(width, height, seed) : make_pcx(width, height, seed);
    }
    // The path is relative, so the test's TempDir must exist first; otherwise the picture lands
    // outside the fresh directory.
    void write() const { write_file(path, bytes()); }
    // Built from size, seed and name without regard to `iff`: a PCX and an ILBM of the same
    // pattern must convert to the same map image.
    Bytes image(std::string_view map_name, bool packed) const {
        return expected_map_image(map_name, width, height, seed, packed);
    }
    // The lines of "converting file" to "created file" for the picture listed as `listed`.
    std::string lines(const std::string& listed, std::string_view map_name, bool packed = true,
                      const std::string& created = "") const {
        std::string out = "converting file '" + listed + "'...\n";
        out += "file '" + path + "' size " + std::to_string(bytes().size()) + " bytes\n";
        out += std::string(iff ? "IFF-ILBM" : "PCX") + " picture '" + listed + "' width " +
               std::to_string(width) + " height " + std::to_string(height) + "\n";
        // With -nozip the "compressed to" line is absent altogether. Both of its sizes concern the
        // picture data alone; the size of the whole map image comes in the "created file" line.
        if (packed) {
            Bytes gfx = gfx_image(width, height, seed);
            out += std::to_string(gfx.size()) + " bytes compressed to " +
                   std::to_string(zlib_compress9(gfx).size()) + "\n";
        }
        // Cuts at the last dot: "a.b.map" gives "a.b.vhm" and "FOO.MAP" gives "FOO.vhm". For
        // ".map" this would give ".vhm", but the file really written is ".map.vhm", so that test
        // passes `created` itself.
        std::string name = created.empty() ? listed.substr(0, listed.rfind('.')) + ".vhm" : created;
        out += "created file '" + name + "', size " +
               std::to_string(image(map_name, packed).size()) + " bytes\n";
        return out;
    }
};

// The answer is read from redirected input and not echoed, so the next expected line follows
// directly after this newline.
std::string prompt(const std::string& image) { return "type map name for '" + image + "':\n"; }

// Reads the size from the disk at the time of the call, so call it before the run that replaces
// the image. `image_path` is where the file lies and `shown` is what vhpack prints:
// "vhdata/coast.vhm" is shown as "coast.vhm".
std::string stored(const std::string& image_path, const std::string& shown, std::string_view name) {
    return "file '" + shown + "' size " + std::to_string(read_file(image_path).size()) +
           " bytes\nmap name '" + std::string(name) + "'\n";
}

// Lists names of files and directories alike, without descending. Comparing the whole set also
// catches leftovers that a check for one expected file would miss.
std::set<std::string> entries(const fs::path& dir = ".") {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// ---- Command line ----

struct CommandCase {
    std::vector<std::string> args;
    std::string out;
    int status;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the type's
// namespace. A failing case then shows as a command line, such as vhpack '-x' '-onlyimg', instead
// of raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << "vhpack";
    for (const std::string& a : c.args) *os << " '" << a << "'";
}

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// With no picture present the output depends on the arguments alone: the "no maps" text, two bare
// newlines, or the complaint with the usage text and status 2.
TEST_P(CommandLine, OutputAndStatusInADirectoryWithoutPictures) {
    TempDir dir;
    RunResult r = run_vhpack(GetParam().args);
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.status, GetParam().status);
}

// Options take '-' or '/' in either letter case. "-pak" swallows the next argument whatever it is:
// "-pak -onlyimg" still runs the map batch and "-pak nozip" is no error, while "nozip" alone is. A
// trailing "-pak" without a value is accepted. An unknown argument wins over no-work options
// before or after it, and the first unknown one is reported: "what?", not the later "nozip".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(CommandCase{{}, NO_MAPS, 0},
                      CommandCase{{"/NoZip", "-NOTEST", "-scale", "-vis", "-tile", "-3d", "-2d",
                                   "-demo", "-smallpak", "-onlymaps"},
                                  NO_MAPS,
                                  0},
                      CommandCase{{"-pak", "-onlyimg"}, NO_MAPS, 0},
                      CommandCase{{"-pak", "nozip"}, NO_MAPS, 0}, CommandCase{{"-pak"}, NO_MAPS, 0},
                      CommandCase{{"-onlytiles"}, "\n\n", 0}, CommandCase{{"-onlyimg"}, "\n\n", 0},
                      CommandCase{{"-onlyfonts"}, "\n\n", 0}, CommandCase{{"-onlycomp"}, "\n\n", 0},
                      CommandCase{{"-oldcomp"}, "\n\n", 0}, CommandCase{{"/REWRITE"}, "\n\n", 0},
                      CommandCase{{"-onlygfx"}, "\n\n", 0}, CommandCase{{"-onlylayout"}, "\n\n", 0},
                      CommandCase{{"-nozip", "-pak", "x", "-onlycomp"}, "\n\n", 0},
                      CommandCase{{"nozip"}, unknown("nozip"), 2},
                      CommandCase{{"--nozip"}, unknown("-nozip"), 2},
                      CommandCase{{"-"}, unknown(""), 2},
                      CommandCase{{"-onlyimg", "-x"}, unknown("x"), 2},
                      CommandCase{{"-x", "-onlyimg"}, unknown("x"), 2},
                      CommandCase{{"-notest", "/what?", "nozip"}, unknown("what?"), 2}));

TEST(CommandLineWithPictures, NoWorkOptionsAndUnknownArgumentsWriteNothing) {
    TempDir dir;
    Pic{"coast.map"}.write();
    // The temporary vector lives as long as the loop, so the bound references stay valid.
    for (const auto& [args, out, status] : std::vector<CommandCase>{
             {{"-rewrite"}, "\n\n", 0}, {{"-notest", "-bogus"}, unknown("bogus"), 2}}) {
        // An answer is supplied so that a batch started by mistake could finish and create
        // coast.vhm, which the listing below would then reveal.
        RunResult r = run_vhpack(args, "name\n");
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.status, status);
    }
    EXPECT_EQ(entries(), std::set<std::string>{"coast.map"});
}

// ---- The batch ----

TEST(Batch, ConvertsEveryPictureWithExactBytes) {
    TempDir dir;
    // Size, seed and format all differ between the two, so output or data swapped between them
    // cannot pass.
    Pic coast{"coast.map", 23, 7, 1};
    Pic isles{"isles.map", 16, 5, 2, true};
    coast.write();
    isles.write();
    // Answers are consumed in listing order, one line for each picture without a stored name.
    RunResult r = run_vhpack({}, "Coast\nIsles\n");
    // A batch prints one newline, its pictures' lines, then two more newlines. A run that finds
    // nothing to convert prints two newlines in all.
    EXPECT_EQ(r.out, "\n" + prompt("coast.vhm") + coast.lines("coast.map", "Coast") +
                         prompt("isles.vhm") + isles.lines("isles.map", "Isles") + "\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("coast.vhm"), coast.image("Coast", true));
    EXPECT_EQ(read_file("isles.vhm"), isles.image("Isles", true));
}

// Under `taskset -c 0` the batch runs on one CPU (one worker beside the main thread); a second
// run over unchanged pictures takes their map images' containers over. Neither shows in a byte.
TEST(Batch, OnOneCpuAndOverUnchangedMapImagesTheBytesStayTheSame) {
#ifdef _WIN32
    GTEST_SKIP() << "restricts vhpack's CPUs in a forked child, which Windows does not have";
#else
    TempDir dir;
    Pic coast{"coast.map", 40, 24, 1}, isles{"isles.map", 33, 17, 2, true},
        bay{"bay.map", 12, 30, 3};
    // Written in an order other than the listing's: bay.map comes last here but first in the
    // output, so the order has to come from the names.
    for (const Pic* p : {&coast, &isles, &bay}) p->write();
    // Runs in the forked child before vhpack starts. _exit skips the exit handlers and stream
    // buffers copied from the test process, which a plain exit would run and flush a second time.
    const auto one_cpu = [] {
        if (!pin_to_cpus(1)) _exit(SETUP_FAILED);
    };
    RunResult r = run_vhpack_prepared({}, "Bay\nCoast\nIsles\n", one_cpu);
    // Must come before the output checks: with this status vhpack was not started, so there is
    // nothing to compare.
    if (r.status == SETUP_FAILED) GTEST_SKIP() << "cannot restrict vhpack to one CPU";
    EXPECT_EQ(r.out, "\n" + prompt("bay.vhm") + bay.lines("bay.map", "Bay") + prompt("coast.vhm") +
                         coast.lines("coast.map", "Coast") + prompt("isles.vhm") +
                         isles.lines("isles.map", "Isles") + "\n\n");
    EXPECT_EQ(read_file("bay.vhm"), bay.image("Bay", true));
    EXPECT_EQ(read_file("coast.vhm"), coast.image("Coast", true));
    EXPECT_EQ(read_file("isles.vhm"), isles.image("Isles", true));

    // Taken once, from the images of the first run. It stays right for both runs of the loop
    // because each must write the same bytes, and therefore the same sizes, again.
    const std::string stored_lines =
        stored("bay.vhm", "bay.vhm", "Bay") + bay.lines("bay.map", "Bay") +
        stored("coast.vhm", "coast.vhm", "Coast") + coast.lines("coast.map", "Coast") +
        stored("isles.vhm", "isles.vhm", "Isles") + isles.lines("isles.map", "Isles");
    // Both runs need -notest, since the images were written after their pictures and could pass as
    // up to date. The unpinned run must match the pinned one byte for byte.
    for (bool pinned : {true, false}) {
        SCOPED_TRACE(pinned);
        r = pinned ? run_vhpack_prepared({"-notest"}, "", one_cpu) : run_vhpack({"-notest"});
        EXPECT_EQ(r.out, "\n" + stored_lines + "\n\n");
        EXPECT_EQ(read_file("bay.vhm"), bay.image("Bay", true));
        EXPECT_EQ(read_file("coast.vhm"), coast.image("Coast", true));
        EXPECT_EQ(read_file("isles.vhm"), isles.image("Isles", true));
    }
#endif
}

TEST(Batch, UnpackedImageOf10x10WithoutNameIs902BytesAndItsNameIsKept) {
    TempDir dir;
    Pic coast{"coast.map", 10, 10, 3};
    coast.write();
    // The single newline is an empty answer, which becomes "<no name>".
    RunResult r = run_vhpack({"-nozip"}, "\n");
    EXPECT_EQ(r.out,
              "\n" + prompt("coast.vhm") + coast.lines("coast.map", "<no name>", false) + "\n\n");
    Bytes first = read_file("coast.vhm");
    // A literal size, because the other expectations come from the same helper and would agree
    // with each other even if it changed.
    EXPECT_EQ(first.size(), 902u);
    EXPECT_EQ(first, coast.image("<no name>", false));

    // A second run reads "<no name>" back instead of asking, and writes the same bytes.
    const std::string stored_line = stored("coast.vhm", "coast.vhm", "<no name>");
    // No answer is passed: the name has to come from the image, even though it is the text used
    // for a missing name.
    r = run_vhpack({"-nozip", "-notest"});
    EXPECT_EQ(r.out, "\n" + stored_line + coast.lines("coast.map", "<no name>", false) + "\n\n");
    EXPECT_EQ(read_file("coast.vhm"), first);
}

TEST(Batch, PicturesOnlyInVhgfxAreConvertedIntoTheWorkingDirectory) {
    TempDir dir;
    fs::create_directory("vhgfx");
    // The path names vhgfx/ but the listing shows "coast.map", hence the separate argument to
    // lines().
    Pic coast{"vhgfx/coast.map", 4, 4, 5};
    coast.write();
    RunResult r = run_vhpack({}, "C\n");
    EXPECT_EQ(r.out, "\n" + prompt("coast.vhm") + coast.lines("coast.map", "C") + "\n\n");
    EXPECT_EQ(read_file("coast.vhm"), coast.image("C", true));
    EXPECT_FALSE(file_exists("vhgfx/coast.vhm"));
}

TEST(Batch, PicturesInTheWorkingDirectoryHideThoseInVhgfx) {
    TempDir dir;
    fs::create_directory("vhgfx");
    Pic a{"a.map", 3, 3, 1};
    a.write();
    Pic{"vhgfx/b.map", 3, 3, 2}.write();
    // The second answer is spare. If vhgfx/ were searched as well, "B" would name its picture and
    // b.vhm would appear.
    RunResult r = run_vhpack({}, "A\nB\n");
    EXPECT_EQ(r.out, "\n" + prompt("a.vhm") + a.lines("a.map", "A") + "\n\n");
    EXPECT_FALSE(file_exists("b.vhm"));
}

TEST(Batch, MapImagesGoIntoVhdataWhenItExists) {
    TempDir dir;
    fs::create_directory("vhdata");
    Pic coast{"coast.map", 5, 5, 4};
    coast.write();
    RunResult r = run_vhpack({}, "C\n");
    // The messages show "coast.vhm" without its directory, so only the file checks below tell
    // where it went.
    EXPECT_EQ(r.out, "\n" + prompt("coast.vhm") + coast.lines("coast.map", "C") + "\n\n");
    EXPECT_EQ(read_file("vhdata/coast.vhm"), coast.image("C", true));
    EXPECT_FALSE(file_exists("coast.vhm"));

    // The image in vhdata/ counts for the date check and holds the name for the next run.
    set_mtime("coast.map", 1000);
    // The image is now newer than its picture. A date check that looked in the working directory
    // would find no image there and convert again, instead of printing two newlines.
    set_mtime("vhdata/coast.vhm", 2000);
    EXPECT_EQ(run_vhpack({}).out, "\n\n");
    const std::string stored_line = stored("vhdata/coast.vhm", "coast.vhm", "C");
    r = run_vhpack({"-onlymaps"});
    EXPECT_EQ(r.out, "\n" + stored_line + coast.lines("coast.map", "C") + "\n\n");
}

struct StampCase {
    const char* what;
    // Seconds in 64 bits, because some cases lie beyond what 32 bits can hold.
    int64_t picture_time;
    int64_t image_time;
    std::vector<std::string> args;
    bool converted;
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.what; }

class DateCheck : public ::testing::TestWithParam<StampCase> {};

// Sets up a picture and an older image with a known name, forces both time stamps, then runs once
// without answers. A conversion must carry the old name over; a skipped one must leave the old
// bytes alone.
TEST_P(DateCheck, ConvertsOnlyWhenStaleOrForced) {
    const StampCase& c = GetParam();
    TempDir dir;
    Pic coast{"coast.map", 6, 6, 7};
    coast.write();
    // A 1 x 1 image for a 6 x 6 picture, so a conversion is bound to change the file. The data is
    // 778 bytes plus one per pixel, 779 here; the 4 x 3 images further down take 790 by the same
    // sum.
    Bytes old = map_image("Old Coast", 1, 1, Bytes(779, 0));
    write_file("coast.vhm", old);
    set_mtime("coast.map", c.picture_time);
    set_mtime("coast.vhm", c.image_time);
    // Has to be built before the run, which may replace the file whose size it reads.
    const std::string old_name = stored("coast.vhm", "coast.vhm", "Old Coast");
    RunResult r = run_vhpack(c.args);
    EXPECT_EQ(r.status, 0);
    if (c.converted) {
        EXPECT_EQ(r.out, "\n" + old_name + coast.lines("coast.map", "Old Coast") + "\n\n");
        EXPECT_EQ(read_file("coast.vhm"), coast.image("Old Coast", true));
    } else {
        EXPECT_EQ(r.out, "\n\n");
        EXPECT_EQ(read_file("coast.vhm"), old);
    }
}

// The clamp gives 2^31 - 1 = 2147483647. An image at 2^32 + 5 clamps to that and beats 2000,
// whereas keeping the low 32 bits would leave 5 and make it stale. A picture at 2^33 clamps to the
// same value, not 0, and so beats 1000. With both beyond the range the clamped stamps are equal,
// which counts as stale.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateCheck,
    ::testing::Values(
        StampCase{"stale", 2000, 1000, {}, true}, StampCase{"up to date", 1000, 2000, {}, false},
        StampCase{"same stamp counts as stale", 1500, 1500, {}, true},
        StampCase{"-notest", 1000, 2000, {"-notest"}, true},
        StampCase{"-onlymaps", 1000, 2000, {"/OnlyMaps"}, true},
        StampCase{"-nozip alone does not force", 1000, 2000, {"-nozip"}, false},
        // Stamps are clamped to signed 32 bits after being read in 64.
        StampCase{"image stamped past 2^32 s is newest", 2000, (int64_t{1} << 32) + 5, {}, false},
        StampCase{"picture stamped 2^33 s is newest", int64_t{1} << 33, 1000, {}, true},
        StampCase{
            "stamps past 2^31 s are equal", int64_t{1} << 33, (int64_t{1} << 32) + 5, {}, true}));

TEST(Batch, OneStaleImageConvertsAllAndStoredNamesAreReused) {
    TempDir dir;
    Pic a{"a.map", 4, 3, 1}, b{"b.map", 4, 3, 2}, c{"c.map", 4, 3, 3};
    a.write();
    b.write();
    c.write();
    write_file("a.vhm", map_image("Alpha", 4, 3, Bytes(790, 0)));
    write_file("c.vhm", map_image("", 4, 3, Bytes(790, 0)));  // an empty stored name
    // a.map and c.map are older than their images, so b.map, which has no image, is what sets off
    // the batch for all three.
    for (const char* f : {"a.map", "b.map", "c.map"}) set_mtime(f, 1000);
    for (const char* f : {"a.vhm", "c.vhm"}) set_mtime(f, 2000);
    const std::string a_stored = stored("a.vhm", "a.vhm", "Alpha");
    const std::string c_stored = stored("c.vhm", "c.vhm", "");
    // Two answers serve three pictures: "Alpha" is reused without a question, so "Bravo" goes to b
    // and "Charlie" to c.
    RunResult r = run_vhpack({}, "Bravo\nCharlie\n");
    // For c.map the stored lines come first, with an empty name in quotes, and the question
    // follows: an empty stored name counts as none.
    EXPECT_EQ(r.out, "\n" + a_stored + a.lines("a.map", "Alpha") + prompt("b.vhm") +
                         b.lines("b.map", "Bravo") + c_stored + prompt("c.vhm") +
                         c.lines("c.map", "Charlie") + "\n\n");
    EXPECT_EQ(read_file("a.vhm"), a.image("Alpha", true));
    EXPECT_EQ(read_file("b.vhm"), b.image("Bravo", true));
    EXPECT_EQ(read_file("c.vhm"), c.image("Charlie", true));
}

struct TypedCase {
    const char* what;
    // The exact bytes given to standard input, line ends included.
    std::string input;
    // The names expected for a.map and b.map in turn. The second shows where reading resumed after
    // the first answer.
    std::string first;
    std::string second;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.what; }

class TypedNames : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedNames, AnswersBecomeTheStoredNames) {
    const TypedCase& c = GetParam();
    TempDir dir;
    Pic a{"a.map", 2, 2, 1}, b{"b.map", 2, 2, 2};
    a.write();
    b.write();
    RunResult r = run_vhpack({"-nozip"}, c.input);
    EXPECT_EQ(r.out, "\n" + prompt("a.vhm") + a.lines("a.map", c.first, false) + prompt("b.vhm") +
                         b.lines("b.map", c.second, false) + "\n\n");
    EXPECT_EQ(read_file("a.vhm"), a.image(c.first, false));
    EXPECT_EQ(read_file("b.vhm"), b.image(c.second, false));
}

// Of the 150 characters 99 are kept and the other 51 dropped, so "East" still answers the second
// question. End of input acts as an empty answer for each remaining picture. In "We\x1Ast" the
// escape ends at 's' because that is no hexadecimal digit; a letter from a to f there would become
// part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNames,
    ::testing::Values(TypedCase{"plain", "West\nEast\n", "West", "East"},
                      TypedCase{"empty line", "\nEast\n", "<no name>", "East"},
                      TypedCase{"end of input", "", "<no name>", "<no name>"},
                      TypedCase{"CRLF", "West\r\nEast\r\n", "West", "East"},
                      TypedCase{"Ctrl-Z bytes are kept", "We\x1Ast\n\x1A\n", "We\x1Ast", "\x1A"},
                      TypedCase{"long line is cut and its rest dropped",
                                std::string(150, 'w') + "\nEast\n", std::string(99, 'w'), "East"},
                      TypedCase{"99 characters fit", std::string(99, 'w') + "\n\n",
                                std::string(99, 'w'), "<no name>"}));

TEST(Batch, MapImageNamesFollowTheLastDot) {
    TempDir dir;
    Pic ab{"a.b.map", 2, 2, 1}, dot{".map", 2, 2, 2}, foo{"FOO.MAP", 2, 2, 3};
    ab.write();
    dot.write();
    foo.write();
    RunResult r = run_vhpack({}, "Dot\nAB\nFoo\n");
    // Listing order is by name, letter case ignored: ".map", "a.b.map", "FOO.MAP".
    EXPECT_EQ(r.out, "\n" + prompt(".vhm") + dot.lines(".map", "Dot", true, ".map.vhm") +
                         prompt("a.b.vhm") + ab.lines("a.b.map", "AB") + prompt("FOO.vhm") +
                         foo.lines("FOO.MAP", "Foo") + "\n\n");
    EXPECT_EQ(read_file(".map.vhm"), dot.image("Dot", true));
    EXPECT_EQ(read_file("a.b.vhm"), ab.image("AB", true));
    EXPECT_EQ(read_file("FOO.vhm"), foo.image("Foo", true));

    // ".map" has its image looked for as ".vhm", which never exists: it is stale in every run.
    for (const char* f : {".map", "a.b.map", "FOO.MAP"}) set_mtime(f, 1000);
    for (const char* f : {".map.vhm", "a.b.vhm", "FOO.vhm"}) set_mtime(f, 2000);
    const std::string ab_stored = stored("a.b.vhm", "a.b.vhm", "AB");
    const std::string foo_stored = stored("FOO.vhm", "FOO.vhm", "Foo");
    // One answer is enough: ".map" is stale and sets off the batch, while the other two, though up
    // to date, are converted again under their stored names.
    r = run_vhpack({}, "Again\n");
    EXPECT_EQ(r.out, "\n" + prompt(".vhm") + dot.lines(".map", "Again", true, ".map.vhm") +
                         ab_stored + ab.lines("a.b.map", "AB") + foo_stored +
                         foo.lines("FOO.MAP", "Foo") + "\n\n");
}

TEST(Batch, ADamagedPictureStopsTheRunWithItsMessage) {
    TempDir dir;
    Pic a{"a.map", 3, 3, 1}, c{"c.map", 3, 3, 3};
    a.write();
    Bytes bad = make_pcx(3, 3, 2);
    bad[1] = 3;  // PCX version 3
    write_file("b.map", bad);
    c.write();
    RunResult r = run_vhpack({}, "A\nB\nC\n");
    // The run stops inside b.map: a.map's lines stand, b.map has been asked for and loaded but
    // gets no width and height line, and the question for c.map is not reached. The closing
    // newlines of a finished batch are missing too.
    EXPECT_EQ(r.out, "\n" + prompt("a.vhm") + a.lines("a.map", "A") + prompt("b.vhm") +
                         "converting file 'b.map'...\nfile 'b.map' size " +
                         std::to_string(bad.size()) +
                         " bytes\ncorrupt or not 256 color PCX picture\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file("a.vhm"), a.image("A", true));
    EXPECT_FALSE(file_exists("b.vhm"));
    EXPECT_FALSE(file_exists("c.vhm"));
}

TEST(Batch, AHamPictureEndsTheRunAndNothingIsWritten) {
    TempDir dir;
    const Bytes ham = fixture("pictures/ilbm_ppmtoilbm_ham8_few_13x7.iff");
    write_file("ham.map", ham);
    RunResult r = run_vhpack({}, "Ham\n");
    // The size of a HAM picture is reported before the picture is refused, unlike a PCX with a bad
    // header, which fails before that line.
    EXPECT_EQ(r.out, "\n" + prompt("ham.vhm") +
                         "converting file 'ham.map'...\nfile 'ham.map' size " +
                         std::to_string(ham.size()) +
                         " bytes\nIFF-ILBM picture 'ham.map' width 13 height 7\n"
                         "IFF picture 'ham.map' is a HAM picture, not a 256-colour one\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(entries(), (std::set<std::string>{"ham.map"}));
}

TEST(Batch, AListedPictureThatIsNoFileCannotBeLoaded) {
    TempDir dir;
    // A directory whose name matches the pattern is listed like a picture and fails on loading,
    // after its name has been asked for.
    fs::create_directory("d.map");
    RunResult r = run_vhpack({}, "D\n");
    EXPECT_EQ(r.out, "\n" + prompt("d.vhm") +
                         "converting file 'd.map'...\ncouldn't load picture 'd.map'\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Batch, AFailedWriteLeavesTheOldMapImageUntouched) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (RLIMIT_FSIZE), which Windows does not have";
#else
    TempDir dir;
    Pic coast{"coast.map", 64, 64, 1};
    coast.write();
    Bytes old = map_image("Keep", 64, 64, Bytes(900, 7));
    write_file("coast.vhm", old);
    // Files may grow to 2000 bytes only; the unpacked image is about 5000. The limit is
    // inherited by vhpack, whose write then fails instead of the process being killed.
    const std::string stored_line = stored("coast.vhm", "coast.vhm", "Keep");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit low = saved;
    // Lowers the soft limit and leaves the hard one, so that the test can raise it again without
    // privileges.
    low.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    RunResult r = run_vhpack({"-nozip", "-notest"});
    // Restored before the checks, because the limit applies to the test process too and would hit
    // whatever files it writes later.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_EQ(r.out, "\n" + stored_line + "converting file 'coast.map'...\nfile 'coast.map' size " +
                         std::to_string(coast.bytes().size()) +
                         " bytes\nPCX picture 'coast.map' width 64 height 64\n"
                         "couldn't write file 'coast.vhm'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file("coast.vhm"), old);
    EXPECT_EQ(entries(), (std::set<std::string>{"coast.map", "coast.vhm"}));
#endif
}

TEST(Batch, MoreThan255PicturesAreAllConverted) {
    TempDir dir;
    std::string want = "\n";
    std::vector<Pic> pics;
    // 300 goes past what one byte can count. The zero-padded numbers make the listing order equal
    // the order of creation, so the expected output can be built in the same loop.
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.map", i);
        pics.push_back(Pic{name, 1, 1, i});
        pics.back().write();
        // The first four characters are the base name, such as "p007". No answers are passed to
        // the run, so each picture ends up as "<no name>".
        want += prompt(std::string(name, 4) + ".vhm") + pics.back().lines(name, "<no name>", false);
    }
    RunResult r = run_vhpack({"-nozip"});
    EXPECT_EQ(r.out, want + "\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("p299.vhm"), pics.back().image("<no name>", false));
}

TEST(Batch, AMapImageOnlyInBasePakIsNewestAndGivesItsName) {
    TempDir dir;
    Pic coast{"coast.map", 3, 3, 1};
    coast.write();
    // Below the clamp at 2147483647, so the stamp counts as it stands. Even so late a picture must
    // not make an image found in the archive stale.
    set_mtime("coast.map", 2000000000);
    Bytes member = map_image("From Pak", 3, 3, Bytes(787, 0));
    // The member name is in capitals while vhpack looks for "coast.vhm", so the lookup has to
    // ignore letter case. The loading message shows the lower-case name.
    write_file("base.pak", pak_archive({{"COAST.VHM", member}}));

    // Its only map image is in the archive: never out of date by date.
    RunResult r = run_vhpack({});
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_FALSE(file_exists("coast.vhm"));

    // Another picture triggers the batch; the name comes from the archive member.
    Pic bay{"bay.map", 2, 2, 2};
    bay.write();
    // The one answer goes to bay.map; coast.map takes its name from the archive and gets a map
    // image on disk beside it.
    r = run_vhpack({}, "Bay\n");
    EXPECT_EQ(r.out, "\n" + prompt("bay.vhm") + bay.lines("bay.map", "Bay") +
                         "loading 'coast.vhm' size " + std::to_string(member.size()) +
                         " (PAK 'base.pak')\nmap name 'From Pak'\n" +
                         coast.lines("coast.map", "From Pak") + "\n\n");
    EXPECT_EQ(read_file("coast.vhm"), coast.image("From Pak", true));
}

// ---- What the system brings: names outside ASCII, replacing files, line ends ----

// On Windows the names travel through the ANSI calls and the C runtime in the UTF-8 code page
// of the manifest.
TEST(Batch, PicturesNamedOutsideAsciiAreListedConvertedAndPrinted) {
    TempDir dir;
    Pic cafe{"café.map", 3, 2, 1}, chart{"χάρτης.map", 2, 3, 2};
    // Goes through utf8_path instead of Pic::write, because on Windows a path made from a plain
    // string is read in the process's own code page, which need not be UTF-8.
    for (const Pic* pic : {&cafe, &chart}) write_file(utf8_path(pic->path), pic->bytes());
    RunResult r = run_vhpack({}, "Café\nΧάρτης\n");
    EXPECT_EQ(r.out, "\n" + prompt("café.vhm") + cafe.lines("café.map", "Café") +
                         prompt("χάρτης.vhm") + chart.lines("χάρτης.map", "Χάρτης") + "\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(utf8_path("café.vhm")), cafe.image("Café", true));
    EXPECT_EQ(read_file(utf8_path("χάρτης.vhm")), chart.image("Χάρτης", true));
}

// Renaming over an existing file fails on Windows unless the replace is asked for, and it
// fails as long as anything holds the old file open (vhpack itself reads the stored name
// from it first).
TEST(Batch, AMapImageIsReplacedWhileTheOldOneExists) {
    TempDir dir;
    Pic coast{"coast.map", 5, 4, 1};
    coast.write();
    write_file("coast.vhm", map_image("Old", 5, 4, Bytes(798, 0)));
    const std::string stored_line = stored("coast.vhm", "coast.vhm", "Old");
    RunResult r = run_vhpack({"-notest"});
    EXPECT_EQ(r.out, "\n" + stored_line + coast.lines("coast.map", "Old") + "\n\n");
    EXPECT_EQ(read_file("coast.vhm"), coast.image("Old", true));
    EXPECT_EQ(entries(), (std::set<std::string>{"coast.map", "coast.vhm"}));
#ifdef _WIN32
    // Held open by another program (a viewer, say: the C runtime opens without delete
    // sharing), the map image stays as it is and the run ends with the write message.
    const Bytes written = read_file("coast.vhm");
    const std::string again = stored("coast.vhm", "coast.vhm", "Old");
    {
        // The inner scope closes the file again once the run is over, so the checks below read it
        // without this handle in the way.
        std::ifstream viewer("coast.vhm", std::ios::binary);
        ASSERT_TRUE(viewer.is_open());
        r = run_vhpack({"-notest"});
    }
    const std::string lines = coast.lines("coast.map", "Old");
    // The conversion itself succeeds, so the expected text is the normal one cut just before
    // "created file '", with the failure message in its place.
    EXPECT_EQ(r.out, "\n" + again + lines.substr(0, lines.find("created file '")) +
                         "couldn't write file 'coast.vhm'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file("coast.vhm"), written);
    EXPECT_EQ(entries(), (std::set<std::string>{"coast.map", "coast.vhm"}));
#endif
}

#ifdef _WIN32
// Standard output is in text mode on Windows: every line ends in "\r\n", the usage text and a
// fatal message as well; the other bytes, a Ctrl-Z of a stored name included, are unchanged.
TEST(WindowsOutput, EveryLineEndsInCrLf) {
    TempDir dir;
    // Compares `raw`, the bytes as written; `out`, used by the other tests, has plain "\n" line
    // ends on Windows too.
    EXPECT_EQ(
        run_vhpack({"-x"}).raw,
        "\r\n"
        "unknown parameter 'x'\r\n\r\n" +
            [] {
                std::string usage;
                // The usage text is held with plain newlines, so each is widened to "\r\n" before
                // comparing.
                for (char c : USAGE) usage += c == '\n' ? std::string("\r\n") : std::string(1, c);
                return usage;
            }());

    Pic coast{"coast.map", 2, 2, 1};
    coast.write();
    write_file("coast.vhm", map_image("Z\x1A", 2, 2, Bytes(782, 0)));
    // Read before the run, which replaces this image with one of another size.
    const size_t stored_size = read_file("coast.vhm").size();
    Bytes bad = make_pcx(2, 2, 2);
    bad[1] = 3;  // PCX version 3
    write_file("dune.map", bad);
    // coast.map has a stored name, so the answer goes to dune.map. Its damaged header then ends
    // the run, which puts ordinary lines, a question and a fatal message into one output.
    RunResult r = run_vhpack({"-notest"}, "Dune\n");
    const Bytes packed = zlib_compress9(gfx_image(2, 2, 1));
    EXPECT_EQ(r.raw, "\r\nfile 'coast.vhm' size " + std::to_string(stored_size) +
                         " bytes\r\nmap name 'Z\x1A'\r\n"
                         "converting file 'coast.map'...\r\n"
                         "file 'coast.map' size " +
                         std::to_string(coast.bytes().size()) +
                         " bytes\r\n"
                         "PCX picture 'coast.map' width 2 height 2\r\n" +
                         std::to_string(gfx_image(2, 2, 1).size()) + " bytes compressed to " +
                         std::to_string(packed.size()) + "\r\ncreated file 'coast.vhm', size " +
                         std::to_string(coast.image("Z\x1A", true).size()) +
                         " bytes\r\n"
                         "type map name for 'dune.vhm':\r\n"
                         "converting file 'dune.map'...\r\n"
                         "file 'dune.map' size " +
                         std::to_string(bad.size()) +
                         " bytes\r\n"
                         "corrupt or not 256 color PCX picture\r\n");
    EXPECT_EQ(r.status, 1);
}
#endif

}  // namespace
}  // namespace vh::test
