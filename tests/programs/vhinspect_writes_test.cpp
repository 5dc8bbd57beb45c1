// What vhinspect writes, run in memory in a fresh directory: every write refused where it would
// replace anything but a regular file or a file the command reads (one table, each case leaving
// the directory exactly as it was), the PNG on standard output, extract by index, to standard
// output and without replacing, diff's picture of the differences, and each command's --help.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "programs/vhinspect/commands.h"
#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/map_fixtures.h"
#include "support/png_reader.h"
#include "support/program_runs.h"
#include "support/test_support.h"

namespace vh::inspect {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using Output = test::ProgramOutput;

Output run(const std::vector<std::string>& args) { return test::run_inspector_in_memory(args); }

using test::snapshot;

// Twelve palette indices, 4 wide and 3 high. d/x.vhm is encoded from it, and the tests compare
// decoded PNG pixels with it directly, so a change to the seed or size carries through, while a
// new width also needs the sizes written out in make_inputs and in the diff picture table.
const test::Picture MAP = test::seeded_picture(4, 3, 1);

// d/x.vhm and y.vhm (the map changed in one pixel), a.pak holding a.txt and a member named
// like the archive itself, and the directories e/ and out/.
void make_inputs() {
    fs::create_directory("d");
    // This directory has to exist for more than the sheet case: on POSIX systems "e/../d/x.vhm"
    // resolves only if e is really there, and "e" itself is the directory that png must refuse as
    // its OUT.
    fs::create_directory("e");
    fs::create_directory("out");
    test::write_file("d/x.vhm", test::map_image("X", 4, 3, test::gfx_image(MAP)));
    test::Picture changed = MAP;
    // Flipping the lowest bit makes a different value whatever the seed gave. Index 5 in a map 4
    // wide is x = 1, y = 1, which leaves room for a one-pixel frame on all sides. The diff picture
    // test repeats this change on its own copy, so the two must stay the same.
    changed.pixels[5] ^= 1;
    test::write_file("y.vhm", test::map_image("X", 4, 3, test::gfx_image(changed)));
    // Extracting the second member into the working directory would land on the archive being
    // read. Its text is 15 bytes long, a size the extract test expects in the output.
    test::write_file("a.pak", test::pak_archive({{"a.txt", test::text_bytes("member")},
                                                 {"a.pak", test::text_bytes("not the archive")}}));
    // The links made by some cases point here, so a write that followed such a link would land on
    // this file.
    test::write_file("keep.txt", "keep me");
}

TEST(InspectWrites, NothingButARegularFileThatIsNoInputIsReplaced) {
    const struct {
        const char* what;
        // Runs after make_inputs in the case's own directory, so it can link to the inputs by
        // relative name. It returns nothing, as the ASSERT macros require, and a failed ASSERT
        // leaves only this function, not the whole test.
        std::function<void()> setup;
        std::vector<std::string> args;
        // The whole of standard error, compared exactly: one refusal, and no second message after
        // it.
        std::string err;
        // Most rows leave this out. The diff row sets 2, because diff's status 1 means that the
        // maps differ, as the picture test below shows.
        int status = 1;
    } cases[] = {
#ifndef _WIN32
        {"a device",
         [] {},
         {"png", "d/x.vhm", "/dev/null"},
         "vhinspect: d/x.vhm: '/dev/null' is not a regular file: not replaced\n"},
        {"a FIFO",
         [] { ASSERT_EQ(mkfifo("fifo", 0600), 0); },
         {"png", "d/x.vhm", "fifo"},
         "vhinspect: d/x.vhm: 'fifo' is not a regular file: not replaced\n"},
        {"a socket",
         [] {
             // A socket entry in the file system can only come from binding a Unix socket to a
             // path. The path is relative, so it lands in the case's directory and stays well
             // within the short sun_path array.
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, "sock");
             ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             // Closing the descriptor does not remove the bound name, so 'sock' is still there
             // when the command runs.
             close(s);
         },
         {"png", "d/x.vhm", "sock"},
         "vhinspect: d/x.vhm: 'sock' is not a regular file: not replaced\n"},
        {"a link to a file",
         [] { fs::create_symlink("keep.txt", "link.png"); },
         {"png", "d/x.vhm", "link.png"},
         "vhinspect: d/x.vhm: 'link.png' is a symbolic link: not replaced\n"},
        {"a dangling link",
         [] { fs::create_symlink("nowhere", "link.png"); },
         {"png", "d/x.vhm", "link.png"},
         "vhinspect: d/x.vhm: 'link.png' is a symbolic link: not replaced\n"},
        {"a link to the input",
         [] { fs::create_symlink("d/x.vhm", "to-x.vhm"); },
         {"png", "d/x.vhm", "to-x.vhm"},
         "vhinspect: d/x.vhm: 'to-x.vhm' is a symbolic link: not replaced\n"},
        {"the input read through a link",
         [] { fs::create_symlink("d/x.vhm", "to-x.vhm"); },
         {"png", "to-x.vhm", "d/x.vhm"},
         "vhinspect: to-x.vhm: 'd/x.vhm' is the input 'to-x.vhm': not replaced\n"},
        {"a link named like a member",
         [] { fs::create_symlink("../keep.txt", "out/a.txt"); },
         {"extract", "a.pak", "a.txt", "-o", "out"},
         "vhinspect: a.pak: member 'a.txt': 'out/a.txt' is a symbolic link: not replaced\n"},
        {"a link among the sheet's PNGs",
         [] { fs::create_symlink("../keep.txt", "e/x.vhm.png"); },
         {"sheet", "d", "-o", "e"},
         "vhinspect: d/x.vhm: 'e/x.vhm.png' is a symbolic link: not replaced\n"},
#else
        {"a device",
         [] {},
         {"png", "d/x.vhm", "NUL"},
         "vhinspect: d/x.vhm: 'NUL' is not a regular file: not replaced\n"},
        {"the console",
         [] {},
         {"png", "d/x.vhm", "CON"},
         "vhinspect: d/x.vhm: 'CON' is not a regular file: not replaced\n"},
        {"a device name with an extension",
         [] {},
         {"png", "d/x.vhm", "e\\Aux.png"},
         "vhinspect: d/x.vhm: 'e\\Aux.png' is not a regular file: not replaced\n"},
        {"the input in other letter case",
         [] {},
         {"png", "d/x.vhm", "D/X.VHM"},
         "vhinspect: d/x.vhm: 'D/X.VHM' is the input 'd/x.vhm': not replaced\n"},
        {"the input with backslashes",
         [] {},
         {"png", "d/x.vhm", "d\\x.vhm"},
         "vhinspect: d/x.vhm: 'd\\x.vhm' is the input 'd/x.vhm': not replaced\n"},
#endif
        {"a directory",
         [] {},
         {"png", "d/x.vhm", "e"},
         "vhinspect: d/x.vhm: 'e' is a directory: not replaced\n"},
        {"the input",
         [] {},
         {"png", "d/x.vhm", "d/x.vhm"},
         "vhinspect: d/x.vhm: 'd/x.vhm' is the input 'd/x.vhm': not replaced\n"},
        {"the input by ./",
         [] {},
         {"png", "d/x.vhm", "./d/x.vhm"},
         "vhinspect: d/x.vhm: './d/x.vhm' is the input 'd/x.vhm': not replaced\n"},
        {"the input by ../",
         [] {},
         {"png", "d/x.vhm", "e/../d/x.vhm"},
         "vhinspect: d/x.vhm: 'e/../d/x.vhm' is the input 'd/x.vhm': not replaced\n"},
        {"a hard link to the input",
         [] { fs::create_hard_link("d/x.vhm", "hard.vhm"); },
         {"png", "d/x.vhm", "hard.vhm"},
         "vhinspect: d/x.vhm: 'hard.vhm' is the input 'd/x.vhm': not replaced\n"},
        {"the archive as a member's file",
         [] {},
         {"extract", "a.pak", "#2"},
         "vhinspect: a.pak: member 'a.pak': 'a.pak' is the input 'a.pak': not replaced\n"},
        {"a directory named like a member",
         [] { fs::create_directory("out/a.txt"); },
         {"extract", "a.pak", "a.txt", "-o", "out"},
         "vhinspect: a.pak: member 'a.txt': '" +
             (fs::path("out") / "a.txt").make_preferred().string() +
             "' is a directory: not replaced\n"},
        {"diff's picture over an input",
         [] {},
         {"diff", "d/x.vhm", "y.vhm", "--png", "y.vhm"},
         "vhinspect: y.vhm: 'y.vhm' is the input 'y.vhm': not replaced\n",
         2},
    };
    for (const auto& c : cases) {
        // Made anew for each row and before anything else, since make_inputs, the setup and the
        // command line all use relative names. No row can see what an earlier one left.
        test::TempDir dir;
        make_inputs();
        c.setup();
        // Taken after the setup, so that the link, FIFO or directory it made counts as part of
        // what must survive.
        const std::map<std::string, std::string> before = snapshot();
        const Output o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.err, c.err) << c.what;
        // Not const: the sheet's page is taken out below before the two states are compared.
        std::map<std::string, std::string> after = snapshot();
        // What a command writes besides the refused file: the sheet's page, diff's lines.
        if (c.args[0] == "sheet") {
            // "created file " is 13 characters long. The refusal of one PNG does not stop the
            // sheet, which still writes its page and says so, while the status is 1.
            EXPECT_EQ(o.out.substr(0, 13), "created file ") << c.what;
            after.erase("e/index.html");
        } else if (c.args[0] != "diff") {
            EXPECT_EQ(o.out, "") << c.what;
        }
        // Comparing the whole directory also catches a stray file left behind by a refused write,
        // not just a changed target.
        EXPECT_EQ(after, before) << c.what;
    }
#ifndef _WIN32
    // The device lies outside the test's directory, so the snapshots cannot show whether it was
    // replaced by a plain file, which a run as root could do. This looks at it directly.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

TEST(InspectWrites, PngToStandardOutputIsThePngAlone) {
    test::TempDir dir;
    make_inputs();
    const Output o = run({"png", "d/x.vhm", "-"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.binary_calls, 1);
    const test::IndexedPng png = test::read_indexed_png(Bytes(o.out.begin(), o.out.end()));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.pixels, MAP.pixels);
    // A PNG beside the map would mean that "-" had written a file as well as standard output.
    EXPECT_EQ(snapshot().count("d/x.vhm.png"), 0u);
}

TEST(InspectWrites, ExtractByIndexToStandardOutputAndWithoutReplacing) {
    test::TempDir dir;
    make_inputs();
    // Standard output takes one member's bytes and nothing else.
    const Output one = run({"extract", "a.pak", "A.TXT", "-o", "-"});
    // The member was asked for as A.TXT and is stored as a.txt, so this also shows that names
    // match without regard to letter case.
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "member");
    EXPECT_EQ(one.binary_calls, 1);
    // Indexes count from 1: "#2" is the second member, and "#0" below names none.
    EXPECT_EQ(run({"extract", "a.pak", "#2", "-o", "-"}).out, "not the archive");
    EXPECT_EQ(run({"extract", "a.pak", "-o", "-"}).err,
              "vhinspect: -o - takes exactly one MEMBER\nTry 'vhinspect --help'.\n");
    // The archive has two members, so these are the indexes just past both ends. Each gets its own
    // message, in the order given on the command line rather than sorted.
    const Output missing = run({"extract", "a.pak", "#3", "#0", "-o", "new"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vhinspect: a.pak: no member '#3'\nvhinspect: a.pak: no member '#0'\n");
    // Nothing extracted: no directory made.
    EXPECT_FALSE(fs::exists("new"));

    // Put in place before the run, so that --no-clobber meets one name that is taken and one that
    // is free.
    test::write_file("out/a.txt", "mine");
    const Output kept = run({"extract", "a.pak", "-o", "out", "--no-clobber"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    // The messages show paths with the system's own separator, so the expected text is built the
    // same way: out/a.txt on Linux, out\a.txt on Windows.
    const std::string a = (fs::path("out") / "a.txt").make_preferred().string();
    const std::string pak = (fs::path("out") / "a.pak").make_preferred().string();
    // Lines come in archive order, and a skipped member neither fails the command nor stops the
    // next one. Here a.pak may be written, because out/a.pak is not the archive being read.
    EXPECT_EQ(kept.out,
              "skipped file '" + a + "': it exists\ncreated file '" + pak + "', size 15 bytes\n");
    EXPECT_EQ(test::read_text("out/a.txt"), "mine");
}

// diff --png: B's colours faded, the pixels that differ in red (palette entry 255).
// The pixels `where.png` must hold for B (`b`) against A (`a`), both `width` wide: B's own
// values, or the red mark (255) where they differ, or the blue frame (254) in the band
// `thickness` pixels wide around the box of the differences; -1 for a pixel of B's value 254 or
// 255 that is not marked, which takes some faded entry below 254.
std::vector<int> expected_difference(const Bytes& a, const Bytes& b, int width, int thickness) {
    // The size of `b` must be a multiple of `width`: 12 pixels at width 4 give height 3.
    const int height = static_cast<int>(b.size()) / width;
    // An inside-out box, so that the first differing pixel sets all four sides. The result is
    // meant for maps with at least one difference, as both callers have.
    int left = width, top = height, right = -1, bottom = -1;
    for (int i = 0; i < static_cast<int>(b.size()); ++i)
        if (a[size_t(i)] != b[size_t(i)]) {
            left = std::min(left, i % width);
            right = std::max(right, i % width);
            top = std::min(top, i / width);
            bottom = std::max(bottom, i / width);
        }
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(b.size()); ++i) {
        const int x = i % width, y = i / width;
        const bool inside = x >= left && x <= right && y >= top && y <= bottom;
        // The box grown by `thickness` on each side, the box itself included. It may reach past
        // the picture, which needs no clipping as only real pixels are tested. For where.png the
        // box is the pixel (1, 1) and the band covers x 0 to 2 and y 0 to 2: eight frame pixels,
        // with column 3 untouched.
        const bool band = x >= left - thickness && x <= right + thickness && y >= top - thickness &&
                          y <= bottom + thickness;
        // The order matters: a pixel that differs is marked first, then the frame is laid over
        // whatever B holds there, and only what remains can be B's own 254 or 255. Pixels inside
        // the box that are equal keep B's value.
        out.push_back(a[size_t(i)] != b[size_t(i)] ? 255
                      : band && !inside            ? 254
                      : b[size_t(i)] >= 254        ? -1
                                                   : b[size_t(i)]);
    }
    return out;
}

TEST(InspectWrites, DiffPictureMarksThePixelsThatDifferAndFramesTheirBox) {
    test::TempDir dir;
    make_inputs();
    const Output o = run({"diff", "d/x.vhm", "y.vhm", "--png", "where.png"});
    // Status 1 is diff's answer for maps that differ, not a failure; the picture has still been
    // written.
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.out.find("\ncreated file 'where.png', size "), std::string::npos) << o.out;
    // Rebuilds the pixels of y.vhm, which make_inputs does not hand back.
    Bytes changed = MAP.pixels;
    changed[5] ^= 1;
    // A large map: the frame as thick as its long side / 128 (3), so that it stays visible
    // where the picture is shown 256 pixels wide, and clipped at the picture's edge; its first
    // row holds the frame's and the mark's entries, which take faded ones.
    test::Picture big = test::seeded_picture(300, 40, 2);
    for (size_t i = 0; i < 300; ++i) big.pixels[i] = static_cast<uint8_t>(254 + i % 2);
    test::write_file("big-a.vhm", test::map_image("A", 300, 40, test::gfx_image(big)));
    // Copied after the first row is filled, so that both maps share that row and it adds no
    // differences.
    test::Picture big_b = big;
    // The two changes are at (150, 10) and (1, 12), so the box spans x 1 to 150 and y 10 to 12.
    // With thickness 3 the band runs from x -2 to 153 and y 7 to 15: on the left only column 0 is
    // left of the frame, and row 0 stays clear of it.
    big_b.pixels[10 * 300 + 150] ^= 1;
    big_b.pixels[12 * 300 + 1] ^= 1;
    test::write_file("big-b.vhm", test::map_image("B", 300, 40, test::gfx_image(big_b)));
    EXPECT_EQ(run({"diff", "big-a.vhm", "big-b.vhm", "--png", "big.png"}).status, 1);
    // One table for both pictures. The thicknesses agree with long side / 128 rounded up: 4 / 128
    // gives 1 and 300 / 128 gives 3.
    const struct {
        const char* file;
        Bytes a, b, palette;
        int width, thickness;
    } cases[] = {{"where.png", MAP.pixels, changed, MAP.palette, 4, 1},
                 {"big.png", big.pixels, big_b.pixels, big.palette, 300, 3}};
    for (const auto& c : cases) {
        const test::IndexedPng png = test::read_indexed_png(test::read_file(c.file));
        ASSERT_TRUE(png.ok) << png.error;
        const std::vector<int> expected = expected_difference(c.a, c.b, c.width, c.thickness);
        ASSERT_EQ(png.pixels.size(), expected.size()) << c.file;
        for (size_t i = 0; i < expected.size(); ++i) {
            // The exact entry is left open here; it only has to stay off the two reserved for the
            // frame and the mark.
            if (expected[i] < 0)
                EXPECT_LT(png.pixels[i], 254) << c.file << " " << i;
            else
                EXPECT_EQ(png.pixels[i], expected[i]) << c.file << " " << i;
        }
        // Entries 254 and 255 are blue and red. Comparing up to the end also fixes the palette's
        // length: 3 * 254 = 762 bytes and these 6 make 768.
        EXPECT_EQ(Bytes(png.palette.begin() + 3 * 254, png.palette.end()),
                  (Bytes{0, 0, 255, 255, 0, 0}));
        // Each fading channel is the mean of the old value and two whites, 510 being 2 * 255,
        // rounded down: 0 becomes 170, 100 becomes 203 and 255 stays 255.
        for (size_t k = 0; k < 3 * 254; ++k)
            EXPECT_EQ(png.palette[k], (c.palette[k] + 510) / 3) << c.file;
    }

    // A PCX picture of 3 x 3 against the map image of 4 x 3: with no pixel-to-pixel match there is
    // nothing to draw, so diff gives its failure status 2 and makes no file.
    test::write_file("small.map", test::encode_pcx(test::seeded_picture(3, 3, 1)));
    const Output sizes = run({"diff", "d/x.vhm", "small.map", "--png", "s.png"});
    EXPECT_EQ(sizes.status, 2);
    EXPECT_EQ(sizes.err,
              "vhinspect: small.map: maps of different sizes: no picture of where they differ\n");
    EXPECT_FALSE(fs::exists("s.png"));
}

TEST(InspectWrites, EachCommandHasItsOwnHelp) {
    for (const char* command : {"info", "png", "extract", "diff", "sheet"}) {
        // No file "x" is made for this test, so status 0 shows that --help is answered before the
        // other arguments are acted on.
        const Output o = run({command, "x", "--help"});
        EXPECT_EQ(o.status, 0) << command;
        // info's usage has its name in brackets, because the command may be left out. The
        // comparison goes through std::string, as two char pointers would be compared by address.
        const std::string usage = std::string("usage: vhinspect ") +
                                  (command == std::string("info") ? "[info]" : command);
        EXPECT_EQ(o.out.substr(0, usage.size()), usage) << command;
        // Takes the first line without its "usage: " (7 characters) and looks for it in the
        // general help, so that the two texts cannot drift apart.
        EXPECT_NE(help_text().find(o.out.substr(7, o.out.find('\n') - 7)), std::string::npos);
    }
    EXPECT_EQ(run({"diff", "--png"}).err,
              "vhinspect: --png needs an OUT\nTry 'vhinspect --help'.\n");
    // Without a command name the arguments are info's, and so is a --help among them.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "--help"}, {"x.vhm", "--help"}}) {
        const Output o = run(args);
        EXPECT_EQ(o.status, 0) << args[0];
        EXPECT_EQ(o.out, run({"info", "--help"}).out) << args[0];
        EXPECT_EQ(o.err, "") << args[0];
    }
    // After "--" it is a file's name.
    const std::string missing = "vhinspect: --help: couldn't open file '--help' for reading: " +
                                test::missing_file_reason() + "\n";
    // The error is the proof: --help was opened as a file, and no such file is there. The next
    // line gets the same answer without a command name.
    EXPECT_EQ(run({"info", "--", "--help"}).err, missing);
    EXPECT_EQ(run({"--", "--help"}).err, missing);
}

// A file or directory that cannot be made is told with the system's reason, as a failed write
// is (its wording differs between systems: only that there is one is checked).
TEST(InspectWrites, FailedOpenAndDirectoryGiveTheSystemsReason) {
    // One directory serves all the cases, unlike in the table of refusals: each must leave it
    // unchanged, which the snapshots around each run check.
    test::TempDir dir;
    make_inputs();
    // In every row the parent 'nodir' is missing, which also shows that no command makes missing
    // parent directories on the way to its output.
    const struct {
        std::vector<std::string> args;
        std::string err;  // up to the reason
    } cases[] = {
        {{"png", "d/x.vhm", "nodir/x.png"},
         "vhinspect: d/x.vhm: couldn't open file 'nodir/x.png' for writing: "},
        {{"extract", "a.pak", "a.txt", "-o", "nodir/out"},
         "vhinspect: a.pak: couldn't make directory 'nodir/out': "},
        {{"sheet", "d", "-o", "nodir/out"},
         "vhinspect: nodir/out: couldn't make directory 'nodir/out': "},
    };
    for (const auto& c : cases) {
        const std::map<std::string, std::string> before = snapshot();
        const Output o = run(c.args);
        EXPECT_EQ(o.status, 1) << c.args[0];
        EXPECT_EQ(o.err.substr(0, c.err.size()), c.err) << c.args[0];
        // Longer than the fixed part by more than the closing newline, so at least one character
        // of a reason is there.
        EXPECT_GT(o.err.size(), c.err.size() + 1) << o.err;
        EXPECT_EQ(o.err.back(), '\n');
        // A single newline, which the check above puts at the end, means one message on one line.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(snapshot(), before) << c.args[0];
    }
}

}  // namespace
}  // namespace vh::inspect
