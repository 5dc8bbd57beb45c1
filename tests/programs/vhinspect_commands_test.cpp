// vhinspect's commands run in memory (run_inspector) in a fresh directory: extract with hostile
// member names and a link in the way, diff's exit statuses, png's output name, sheet's page,
// and the command line's own errors.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "files/files.h"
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

// Arguments go in without the program's name, and the status, out and err come back as values.
// Names such as "base.pak" are relative, so a test that touches files makes its TempDir first, and
// the command then reads and writes inside it.
Output run(const std::vector<std::string>& args) { return test::run_inspector_in_memory(args); }

Bytes member(const std::string& text) { return test::text_bytes(text); }

#ifdef _WIN32
// A constant rather than another #ifdef, so that the expected text below can choose its form in an
// ordinary condition and both branches are compiled on either system.
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

// A path as vhinspect joins and prints it: with the system's separator.
std::string sys(std::string path) {
#ifdef _WIN32
    // "out/a.txt" becomes "out\a.txt" here, while elsewhere the path comes back as it was given.
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

// A.TXT comes after a.txt and equals it once letter case is ignored, so it is skipped. The skip is
// told on standard output and leaves the status at 0, unlike a refused name, which is an error.
TEST(InspectExtract, WritesEveryMemberAsStoredOrUnpacked) {
    test::TempDir dir;
    // Six bytes of text inside a container: a plain extract must give back the container itself,
    // and --unpack the 6 bytes.
    const Bytes packed = test::pack_container(member("inside"));
    test::write_file("base.pak", test::pak_archive({{"a.txt", member("first")},
                                                    {"b.dat", packed},
                                                    {"A.TXT", member("later one")}}));
    const Output all = run({"extract", "base.pak", "-o", "out"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "created file '" + sys("out/a.txt") + "', size 5 bytes\n" +
                           "created file '" + sys("out/b.dat") + "', size " +
                           std::to_string(packed.size()) +
                           " bytes\n"
                           "skipped member 'A.TXT': an earlier member has its name\n");
    EXPECT_EQ(test::read_file("out/a.txt"), member("first"));
    EXPECT_EQ(test::read_file("out/b.dat"), packed);

    // Named members are found as vhpack's lookup finds them: letter case ignored, the first wins.
    const Output named =
        run({"extract", "--unpack", "base.pak", "B.DAT", "A.txt", "missing", "-o", "two"});
    // One name that isn't found makes the status 1 but doesn't stop the others. The files come in
    // the order of the arguments, b.dat before a.txt, and under the archive's spelling, not the
    // one typed. Size 5 shows that "first" was taken, as "later one" has 9 bytes.
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, "created file '" + sys("two/b.dat") + "', size 6 bytes\ncreated file '" +
                             sys("two/a.txt") + "', size 5 bytes\n");
    EXPECT_EQ(named.err, "vhinspect: base.pak: no member 'missing'\n");
    EXPECT_EQ(test::read_file("two/b.dat"), member("inside"));
}

// Names that are no plain file name are refused with a message; the others are still written,
// nothing lands outside DIR, and the run ends with status 1.
TEST(InspectExtract, HostileMemberNamesAreRefused) {
    test::TempDir dir;
    // Parent and current directory, both separators, an absolute path, drive prefixes, control
    // characters, Windows device names with or without an extension and in any letter case, and a
    // trailing dot or space. The list has no #ifdef: a name that is bad on one system is refused
    // on all of them.
    const std::vector<std::string> hostile = {
        "../escape", "..",   ".",        "sub/file",  "sub\\file", "/abs",
        "C:evil",    "c:",   "bell\x07", "del\x7f",   "new\nline", "NUL",
        "con.txt",   "Com1", "lpt9.log", "trailing.", "trailing ",
    };
    // Order matters: the messages are expected in archive order, and the good names come last, so
    // they are written only if extraction goes on after every refusal.
    std::vector<std::pair<std::string, Bytes>> members;
    for (const std::string& name : hostile) members.push_back({name, member("bad")});
    // Names that only look like the refused ones are plain file names.
    for (const char* good : {"good.txt", "conifer.txt", "..dots", "com10"})
        members.push_back({good, member("good")});
    test::write_file("base.pak", test::pak_archive(members));
    // With DIR one level below the temporary directory, "../escape" would land beside base.pak,
    // where the listing at the end would show it.
    fs::create_directory("out");

    const Output o = run({"extract", "base.pak", "-o", "out"});
    EXPECT_EQ(o.status, 1);
    std::string created;
    for (const char* good : {"good.txt", "conifer.txt", "..dots", "com10"})
        created += "created file '" + sys(std::string("out/") + good) + "', size 4 bytes\n";
    EXPECT_EQ(o.out, created);
    // A name that needs an escape is shown between double quotes with its escapes.
    std::string expected;
    // Builds the message for each name by the display rule itself. "new\nline" is shown as
    // "new\x0aline" in double quotes, and "../escape" stays as it is in single quotes.
    for (const std::string& name : hostile) {
        std::string shown;
        bool quoted = false;
        for (char c : name) {
            // A backslash is doubled where it is an ordinary character, so sub\file is shown as
            // "sub\\file". On Windows, where it separates directories, it stays single and doesn't
            // call for double quotes.
            if (c == '\\' && !WINDOWS) {
                shown += "\\\\";
                quoted = true;
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                // The characters that get here are below 0x20 or 0x7f, so c is positive when it is
                // widened to int and two digits are enough.
                shown += format_string("\\x%02x", c);
                quoted = true;
            } else {
                shown += c;
            }
        }
        // Known only after the whole name is read, since one escape anywhere changes the quotes
        // around all of it.
        shown = quoted ? '"' + shown + '"' : "'" + shown + "'";
        expected +=
            "vhinspect: base.pak: member " + shown + " is not a plain file name: not extracted\n";
    }
    EXPECT_EQ(o.err, expected);
    // Everything below the temporary directory is listed, not just "out", so a file written in the
    // wrong place fails the comparison. Directory order is unspecified, hence the sort, and
    // generic_string gives '/' on every system.
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        left.push_back(e.path().lexically_relative(dir.path()).generic_string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"base.pak", "out", "out/..dots", "out/com10",
                                              "out/conifer.txt", "out/good.txt"}));
}

TEST(InspectExtract, ADamagedArchiveIsReportedAfterTheMembersBeforeTheDamage) {
    test::TempDir dir;
    Bytes archive = test::pak_archive({{"a.txt", member("one")}, {"b.txt", member("two")}});
    archive.pop_back();  // b.txt's data ends past the file
    test::write_file("cut.pak", archive);
    // Without -o the files go to the current directory and are reported without a directory in
    // front. a.txt is complete before the damage is met, so it is kept and reported although the
    // run ends with 1.
    const Output cut = run({"extract", "cut.pak"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "created file 'a.txt', size 3 bytes\n");
    EXPECT_EQ(cut.err, "vhinspect: cut.pak: member 'b.txt': corrupt pak file\n");

    test::write_file("not.pak", "PACK");
    EXPECT_EQ(run({"extract", "not.pak"}).err,
              "vhinspect: not.pak: 'not.pak' is not a PAK archive\n");
    Bytes version = test::pak_archive({{"a.txt", member("one")}});
    // One byte of a well-formed archive is changed, so the message must come from the version
    // check and not from other damage.
    version[5] = 11;
    test::write_file("v.pak", version);
    EXPECT_EQ(run({"extract", "v.pak"}).err,
              "vhinspect: v.pak: pak file has wrong version number\n");
}

// The statuses are those of the diff tool: 0 for no difference, 1 for a difference, 2 for trouble.
// A script can then tell maps that differ from a file that couldn't be read.
TEST(InspectDiff, ExitStatusesAndWhatDiffers) {
    test::TempDir dir;
    const test::Picture picture = test::seeded_picture(6, 4, 2);
    // Both .vhm files hold these same bytes, one in a container and one plain, so any difference
    // reported between them would come from the packing.
    const Bytes gfx = test::gfx_image(picture);
    test::write_file("a.vhm", test::map_image("Coast", 6, 4, test::pack_container(gfx)));
    test::write_file("same.vhm", test::map_image("Coast", 6, 4, gfx));
    test::write_file("a.map", test::encode_pcx(picture));
    test::Picture changed = picture;
    // Flipping the lowest bit is sure to change a value and keeps it within a byte. These are the
    // pixels at x 2, y 1 (index 8) and x 4, y 3 (index 22), the corners of the area that diff must
    // report.
    changed.pixels[1 * 6 + 2] ^= 1;
    changed.pixels[3 * 6 + 4] ^= 1;
    // The second of the three bytes of palette entry 7, at index 22. One changed byte counts as
    // one changed entry.
    changed.palette[3 * 7 + 1] ^= 1;
    test::write_file("b.vhm", test::map_image("Isles", 6, 4, test::gfx_image(changed)));
    test::write_file("small.map", test::encode_pcx(test::seeded_picture(5, 4, 2)));

    // The same map, packed or plain, or as the picture it came from (which has no map name).
    for (const char* other : {"same.vhm", "a.map"}) {
        const Output o = run({"diff", "a.vhm", other});
        EXPECT_EQ(o.status, 0) << other;
        // Out and err are joined to check both at once: equal maps give no output at all.
        EXPECT_EQ(o.out + o.err, "") << other;
    }
    const Output differ = run({"diff", "a.vhm", "b.vhm"});
    EXPECT_EQ(differ.status, 1);
    // The palette is a flat run of three bytes per entry, so entry 7 starts at 21.
    const int p = 7 * 3;
    EXPECT_EQ(differ.out,
              "map name          'Coast' | 'Isles'\n"
              "palette           1 of 256 entries differ, the first 7: " +
                  format_string("%d %d %d | %d %d %d", picture.palette[p], picture.palette[p + 1],
                                picture.palette[p + 2], changed.palette[p], changed.palette[p + 1],
                                changed.palette[p + 2]) +
                  "\n"
                  "pixels            2 of 24 differ, within 2,1 to 4,3, the first at 2,1: " +
                  format_string("%d | %d", picture.pixels[8], changed.pixels[8]) + "\n");
    // Pictures of 24 and 20 pixels: the size is the whole report, with no pixel count after it.
    const Output sizes = run({"diff", "a.map", "small.map"});
    EXPECT_EQ(sizes.status, 1);
    EXPECT_EQ(sizes.out, "size              6 x 4 | 5 x 4\n");

    test::write_file("base.pak", test::pak_archive({}));
    // A missing file, a file of the wrong kind and a wrong number of arguments. Only the last is a
    // mistake in the command line itself, so only it names no file and points to --help.
    const Output errors[] = {run({"diff", "a.vhm", "missing.vhm"}),
                             run({"diff", "base.pak", "a.vhm"}), run({"diff", "a.vhm"})};
    // The reason is the system's own wording, which differs between platforms, so it comes from a
    // helper instead of being spelled out.
    EXPECT_EQ(errors[0].err,
              "vhinspect: missing.vhm: couldn't open file 'missing.vhm' for reading: " +
                  test::missing_file_reason() + "\n");
    EXPECT_EQ(errors[1].err,
              "vhinspect: base.pak: 'base.pak' is a PAK archive, not a map image or map picture\n");
    EXPECT_EQ(errors[2].err, "vhinspect: diff takes two files\nTry 'vhinspect --help'.\n");
    for (const Output& e : errors) EXPECT_EQ(e.status, 2);
}

// What is no map is named in a sentence that reads, and an empty file says it is empty.
TEST(InspectPng, FilesThatAreNoMapAreToldWhatTheyAre) {
    test::TempDir dir;
    // Three bytes are enough for the file to be recognised as game data: the kind is told before
    // anything more is read as a map.
    test::write_file("vhdata.dat", test::text_bytes("DAT"));
    test::write_file("base.pak", test::pak_archive({}));
    test::write_file("empty.map", Bytes{});
    const struct {
        const char* file;
        std::string err;
    } cases[] = {
        {"vhdata.dat",
         "vhinspect: vhdata.dat: 'vhdata.dat' is game data, not a map image or map picture\n"},
        {"base.pak",
         "vhinspect: base.pak: 'base.pak' is a PAK archive, not a map image or map picture\n"},
        {"empty.map", "vhinspect: empty.map: the file is empty\n"},
    };
    for (const auto& c : cases) {
        // OUT is the same for every case, so a file left behind by one would also fail those after
        // it.
        const Output o = run({"png", c.file, "out.png"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
        EXPECT_FALSE(fs::exists("out.png"));
    }
}

// A write that fails says why, in the system's words (here a file-size limit, as a full disk).
TEST(InspectPng, AFailedWriteGivesTheSystemsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (RLIMIT_FSIZE), which Windows does not have";
#else
    test::TempDir dir;
    Bytes pixels(128 * 128);
    uint32_t x = 1;
    // The product wraps modulo 2^32, and the top byte is used because the low bits of such a
    // generator repeat quickly. The first step gives 1015568748, whose top byte is 60. Noise
    // hardly compresses, so the PNG of 16384 pixels is sure to pass the 4096-byte limit.
    for (uint8_t& p : pixels) p = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    test::write_file("noise.vhm",
                     test::map_image("Noise", 128, 128,
                                     test::gfx_image(128, 128, pixels, test::test_palette())));
    // The limit and the ignored signal apply to a whole process, and a lowered hard limit can't
    // ordinarily be raised again, so they are set in a child and the other tests keep their own.
    const test::ResourceUse use = test::measure_in_child([] {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that png can report.
        signal(SIGXFSZ, SIG_IGN);
        const Output o = run({"png", "noise.vhm", "out.png"});
        if (o.err != "vhinspect: noise.vhm: couldn't write file 'out.png': File too large\n")
            fatal_error("%s", o.err.c_str());
    });
    EXPECT_TRUE(use.finished);
    EXPECT_FALSE(use.fatal) << use.message;
    // The first 4096 bytes fit under the limit, so a partial file could have been left: png must
    // remove it.
    EXPECT_FALSE(fs::exists("out.png"));
#endif
}

// The default OUT is IN's whole name and ".png", beside IN: harbour.map and harbour.vhm get
// PNGs of their own, and a file of that name is replaced only with --force.
TEST(InspectPng, NamesItsOutputAfterTheWholeInputNameAndReplacesOnlyWithForce) {
    test::TempDir dir;
    // The directory's name has a dot too, which the output name must carry over unchanged.
    fs::create_directory("maps.d");
    const test::Picture picture = test::seeded_picture(3, 2, 4);
    const test::Picture other = test::seeded_picture(3, 2, 5);
    test::write_file("maps.d/harbour.vhm", test::map_image("C", 3, 2, test::gfx_image(picture)));
    test::write_file("maps.d/harbour.map", test::encode_pcx(other));
    // The two inputs differ only in extension and hold different pictures. If the extension were
    // dropped, both would be written to harbour.png, and the pixels would show which one was lost.
    for (const auto& [in, expected] :
         {std::pair{"maps.d/harbour.vhm", picture}, std::pair{"maps.d/harbour.map", other}}) {
        const Output made = run({"png", in});
        const std::string out = std::string(in) + ".png";
        EXPECT_EQ(made.status, 0) << made.err;
        // No sys() here: the output name is the input as typed with ".png" added, so its '/' stays
        // on Windows too.
        EXPECT_EQ(made.out, "created file '" + out + "', size " +
                                std::to_string(fs::file_size(out)) + " bytes\n");
        const test::IndexedPng png = test::read_indexed_png(test::read_file(out));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.pixels, expected.pixels) << in;
        EXPECT_EQ(png.palette, expected.palette) << in;
    }

    // Replaces the PNG made in the loop with text that is plainly not a picture, so that an
    // untouched file can be told from a rewritten one.
    test::write_file("maps.d/harbour.vhm.png", "mine");
    const Output kept = run({"png", "maps.d/harbour.vhm"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.err,
              "vhinspect: maps.d/harbour.vhm: 'maps.d/harbour.vhm.png' exists: not replaced "
              "without --force\n");
    EXPECT_EQ(test::read_text("maps.d/harbour.vhm.png"), "mine");
    EXPECT_EQ(run({"png", "--force", "maps.d/harbour.vhm"}).status, 0);
    EXPECT_TRUE(test::read_indexed_png(test::read_file("maps.d/harbour.vhm.png")).ok);
    // An OUT that is named replaces a regular file, as cp does.
    test::write_file("named.png", "mine");
    EXPECT_EQ(run({"png", "maps.d/harbour.vhm", "named.png"}).status, 0);
    EXPECT_TRUE(test::read_indexed_png(test::read_file("named.png")).ok);

    // A picture vhpack refuses gets its message, and nothing is written.
    Bytes bad_pcx(200, 0);
    bad_pcx[0] = 10;  // a PCX picture by its first byte
    test::write_file("bad.map", bad_pcx);
    const Output bad = run({"png", "bad.map", "bad.png"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "vhinspect: bad.map: corrupt or not 256 color PCX picture\n");
    EXPECT_FALSE(test::file_exists("bad.png"));
}

// The two files that can't be shown are reported and make the status 1, but the page and the other
// PNGs are still written.
TEST(InspectSheet, OnePngPerMapImageAndAPageThatShowsExactlyThem) {
    test::TempDir dir;
    // "sheet" is run without DIR below, so it reads its default, vhdata, and writes to vhsheet.
    fs::create_directory("vhdata");
    // HTML's special characters in a map name, an upper-case extension, characters that a URL must
    // escape in a file name, and a control character in a map name. The escape \x01 ends at the
    // 'o' because that is no hex digit; a letter from a to f there would become part of it.
    const std::vector<std::pair<std::string, std::string>> maps = {
        {"coast.vhm", "Coast <of> \"Varnholm\" & more"},
        {"isles.VHM", "The Isles"},
        {"odd name&%.vhm", "\x01odd"}};
    int seed = 0;
    for (const auto& [file, name] : maps) {
        // Width and content both follow the seed (7, 8 and 9 pixels wide), so a PNG stored under
        // another map's name fails the checks below.
        const test::Picture p = test::seeded_picture(7 + seed, 5, seed);
        test::write_file(
            "vhdata/" + file,
            test::map_image(name, p.width, p.height, test::pack_container(test::gfx_image(p))));
        ++seed;
    }
    // One file stops right after its first four bytes, and the other is a PCX picture with a map
    // image's extension: the kind is judged by content, not by name.
    test::write_file("vhdata/broken.vhm", "HEAD");
    test::write_file("vhdata/picture.vhm", test::encode_pcx(test::seeded_picture(2, 2, 0)));

    const Output o = run({"sheet"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "vhinspect: " + sys("vhdata/broken.vhm") +
                         ": map image 'broken.vhm' ends inside its HeadBlock\nvhinspect: " +
                         sys("vhdata/picture.vhm") + ": '" + sys("vhdata/picture.vhm") +
                         "' is a map picture, not a map image\n");
    const std::string page = test::read_text("vhsheet/index.html");
    // The page names exactly the PNGs written, each of which is its map.
    std::vector<std::string> sources;
    for (size_t at = page.find("src=\""); at != std::string::npos; at = page.find("src=\"", at + 1))
        sources.push_back(page.substr(at + 5, page.find('"', at + 5) - at - 5));
    // Space, '&' and '%' are percent-encoded in the link, while the file on disk keeps its raw
    // name. The list isn't sorted, so the order on the page is checked as well.
    EXPECT_EQ(sources, (std::vector<std::string>{"coast.vhm.png", "isles.VHM.png",
                                                 "odd%20name%26%25.vhm.png"}));
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator("vhsheet"))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"coast.vhm.png", "index.html", "isles.VHM.png",
                                                 "odd name&%.vhm.png"}));
    // Starts the seeds again, so that walking the maps in the same order rebuilds the pictures
    // that were written.
    seed = 0;
    for (const auto& [file, name] : maps) {
        const test::Picture p = test::seeded_picture(7 + seed, 5, seed);
        ++seed;
        const test::IndexedPng png =
            test::read_indexed_png(test::read_file("vhsheet/" + file + ".png"));
        ASSERT_TRUE(png.ok) << file << ": " << png.error;
        EXPECT_EQ(png.width, p.width);
        EXPECT_EQ(png.pixels, p.pixels) << file;
        EXPECT_EQ(png.palette, p.palette) << file;
    }
    // The text stops before the packed size, which depends on how well the packer does.
    EXPECT_NE(page.find("<b>coast.vhm</b><br>Coast &lt;of&gt; &quot;Varnholm&quot; &amp; more<br>7 "
                        "x 5 pixels, packed to "),
              std::string::npos);
    // In text '&' is escaped for HTML and '%' stays, the reverse of a link's needs. The control
    // character is shown as the four characters \x01.
    EXPECT_NE(page.find("<b>odd name&amp;%.vhm</b><br>\\x01odd<br>"), std::string::npos);
    // The page must work alone, with no outside address and no script. The search covers the whole
    // page, so no map or file name above may contain "http".
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(InspectCommandLine, HelpVersionAndWrongArguments) {
    EXPECT_EQ(run({"--help"}).out, help_text());
    EXPECT_EQ(run({"--version"}).out, "vhinspect 1.6\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "vhinspect: no file given\n"},
        {{"--jsn", "a"}, "vhinspect: unknown option '--jsn'\n"},
        {{"png"}, "vhinspect: png takes IN and at most one OUT\n"},
        {{"extract"}, "vhinspect: extract needs an ARCHIVE\n"},
        {{"extract", "a.pak", "-o"}, "vhinspect: -o needs a directory\n"},
        {{"sheet", "a", "b"}, "vhinspect: sheet takes at most one DIR\n"},
    };
    // Each mistake gives status 2, its own sentence and the pointer to --help, all on standard
    // error, so output sent to a pipe stays empty.
    for (const auto& c : cases) {
        const Output o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err + "Try 'vhinspect --help'.\n");
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace
}  // namespace vh::inspect
