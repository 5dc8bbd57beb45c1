// vhdat's commands run in memory in a fresh directory: decompile and compile give each other's
// files back, compile tells every error of a text at its line and column and check what vhpack
// makes of a file, with the record a refusal is due to; every write is refused where it would
// replace anything but a regular file or the file read (one table, each case leaving the
// directory as it was), a default name is replaced only with --force, -o - writes standard
// output; and the command line's usage errors and help.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/pack.h"
#include "gamedata/dat_text.h"
#include "programs/vhdat/commands.h"
#include "support/encoders/dat.h"
#include "support/program_runs.h"
#include "support/test_support.h"

namespace vh::dat {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::DatSet;

using Output = test::ProgramOutput;
using test::snapshot;

Output run(const std::vector<std::string>& args) { return test::run_vhdat_in_memory(args); }

std::string text_of(const DatSet& set) {
    const Result<std::string> text = decompile_game_data(test::build_dat(set));
    EXPECT_TRUE(text.ok());
    return *text;
}

// Goes round in both directions and compares bytes, first with an unpacked image and default
// names, then with a packed one and names given by -o.
TEST(VhdatCommands, DecompileAndCompileGiveEachOthersFilesBack) {
    test::TempDir dir;
    const Bytes image = test::build_dat(test::example_set());
    test::write_file("vhdata.dat", image);
    Output o = run({"decompile", "vhdata.dat"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "created file 'vhdata.txt', size " +
                         std::to_string(fs::file_size("vhdata.txt")) + " bytes\n");
    // Moves the image away because compile's default output is the same name, and an existing
    // default file is refused without --force. It also makes sure that the file compared below is
    // the one compile wrote.
    fs::rename("vhdata.dat", "old.dat");
    o = run({"compile", "vhdata.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "created file 'vhdata.dat', size " + std::to_string(image.size()) + " bytes\n");
    EXPECT_TRUE(test::read_file("vhdata.dat") == image);

    // A packed file: its text says so, and compile packs again, as vhpack packs.
    const Block packed = game_data_file(image, true).value_or_raise();
    // `packed` is a Block, so its bytes are copied into the vector type that the test helper is
    // given elsewhere.
    test::write_file("packed.dat", Bytes(packed.bytes().begin(), packed.bytes().end()));
    ASSERT_EQ(run({"decompile", "packed.dat", "-o", "packed.txt"}).status, 0);
    // The newlines on both sides require a line that holds this word alone, not the word somewhere
    // in a name.
    EXPECT_NE(test::read_text("packed.txt").find("\npacked\n"), std::string::npos);
    ASSERT_EQ(run({"compile", "packed.txt", "-o", "again.dat"}).status, 0);
    EXPECT_TRUE(test::read_file("again.dat") == test::read_file("packed.dat"));
    // --pack packs a text that does not say so.
    ASSERT_EQ(run({"compile", "vhdata.txt", "--pack", "-o", "packed2.dat"}).status, 0);
    // vhdata.txt came from the unpacked image, so the packing here is due to the option alone. The
    // result must still match the file packed through the library byte for byte.
    EXPECT_TRUE(test::read_file("packed2.dat") == test::read_file("packed.dat"));
}

TEST(VhdatCommands, StandardOutputTakesTheFileAndNothingElse) {
    test::TempDir dir;
    const Bytes image = test::build_dat(test::example_set());
    test::write_file("vhdata.dat", image);
    Output o = run({"decompile", "-o", "-", "vhdata.dat"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.binary_calls, 1);
    // Equality with the whole text also shows that no "created file" line is mixed into the data.
    EXPECT_EQ(o.out, text_of(test::example_set()));
    test::write_file("vhdata.txt", o.out);
    o = run({"compile", "vhdata.txt", "-o", "-"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(Bytes(o.out.begin(), o.out.end()) == image);
    // The two entries are the files this test wrote itself, vhdata.dat and vhdata.txt; neither
    // command with -o - may add a third.
    EXPECT_EQ(snapshot().size(), 2u);
}

// Puts two unrelated errors far apart in one text, so a compile that stopped at the first would
// fail the test.
TEST(VhdatCommands, CompileTellsEveryErrorAtItsPlaceAndWritesNothing) {
    test::TempDir dir;
    std::string text = text_of(test::minimal_valid_set());
    // Only the first occurrence is changed, 11 letters to 10, which misspells the keyword in a
    // single Terrain record.
    text.replace(text.find("probability"), 11, "probabilty");
    // The value stands in column 10 of its line: a space, five letters, a space, the equals sign
    // and a space come before it.
    text += "Constant \"c\"\n value = 1.5\n";
    test::write_file("data.txt", text);
    const Output o = run({"compile", "data.txt"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const std::string head = text.substr(0, text.find("probabilty"));
    // Columns and lines count from 1, so the newlines before the misspelt word are one fewer than
    // its line number.
    const int line = static_cast<int>(std::count(head.begin(), head.end(), '\n')) + 1;
    // The text now ends in a newline, so the count of all newlines is the number of the last line,
    // the one with 1.5.
    const int last = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(o.err, "data.txt:" + std::to_string(line) +
                         ":5: Terrain has no keyword 'probabilty'; did you mean 'probability'?\n"
                         "data.txt:" +
                         std::to_string(last) +
                         ":10: '1.5' has decimals; a whole number is a whole number\n");
    EXPECT_FALSE(test::file_exists("data.dat"));

    std::string many = "Constant \"c\"\n";
    for (int i = 0; i < 25; ++i) many += " velue = 1\n";
    test::write_file("many.txt", many);
    const Output m = run({"compile", "many.txt"});
    EXPECT_NE(m.err.find("\nmany.txt:21:2: Constant has no keyword 'velue'; did you mean "
                         "'value'?\nvhdat: many.txt: 25 errors in all, the first 20 told\n"),
              std::string::npos);
}

// A data set of the required overlays, land and water, and `extra` more records of `type`.
DatSet terrains_with(int extra, int type) {
    DatSet set = test::minimal_valid_set();
    // The names count from 1, so the last added record is "more" followed by `extra`; the expected
    // messages below rely on that.
    for (int i = 0; i < extra; ++i)
        set.records[TERRAIN_TYPE].push_back(test::terrain("more" + std::to_string(i + 1), 0, type));
    return set;
}

// The line of the block of Terrain record `k` (from 0) in a decompiled text.
int terrain_line(const std::string& text, int k) {
    size_t at = 0;
    // Each match is the newline before a heading, and the search goes on one character later so
    // that it does not find the same one again. A heading on the first line of the text would not
    // be found.
    for (int i = 0; i <= k; ++i) at = text.find("\nTerrain \"", at + 1);
    return static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) +
           2;
}

// Sends each faulty set through compile and check as text, then through check as an image, and
// expects the same cause each time with the place told in the way that fits the input.
TEST(VhdatCommands, RefusalsOfTheTerrainCheckNameTheRecordOrTheMissingTypes) {
    test::TempDir dir;
    const DatSet overlays = terrains_with(20, 10);  // 5 required + 20 = the 25th overlay
    // One more than the 32 that fit. The minimal set has 7 Terrain records, so the 33rd extra is
    // at index 7 + 33 - 1 = 39, the number in the table below.
    const DatSet extras = terrains_with(33, 3);
    DatSet missing = test::minimal_valid_set();
    // The records stand in the order land, water, hill, mountain, river, town, town2. Erasing from
    // index 5 removes just the two towns, so the detail must name those and not the other types in
    // the general message.
    missing.records[TERRAIN_TYPE].erase(missing.records[TERRAIN_TYPE].begin() + 5,
                                        missing.records[TERRAIN_TYPE].end());
    const struct {
        DatSet set;
        int record;  // the Terrain record told, -1 for none
        std::string message;
        std::string detail;
    } cases[] = {
        {overlays, 26, "too many overlay tiles! (25>24)",
         "Terrain 'more20' is the 25th overlay terrain (type 10 or more); at most 24 fit"},
        {extras, 39, "too many extra tiles! (33>32)",
         "Terrain 'more33' is the 33rd extra terrain (type 3 or 4); at most 32 fit"},
        {missing, -1, "HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found",
         "no Terrain record has the type of TOWN (20) or TOWN2 (21)"},
        {DatSet{}, -1, "HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found", "there is no Terrain record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string text = text_of(c.set);
        test::write_file("data.txt", text);
        test::write_file("data.dat", test::build_dat(c.set));
        // A record has a line to point at; a missing type has none, so the detail then begins with
        // the program and file like the message above it.
        const std::string where =
            c.record >= 0 ? "data.txt:" + std::to_string(terrain_line(text, c.record)) + ":1: "
                          : "vhdat: data.txt: ";
        const std::string told = "vhdat: data.txt: " + c.message + "\n" + where + c.detail + "\n";
        Output o = run({"compile", "data.txt", "-o", "out.dat"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, told);
        // The refusal must come before anything is written, even though the output was named with
        // -o.
        EXPECT_FALSE(test::file_exists("out.dat"));
        o = run({"check", "data.txt"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, told);
        // check reports the refusal twice: on standard error with its cause, and as the verdict
        // line of the layout on standard output.
        EXPECT_NE(o.out.find("\n  vhpack                " + c.message + "\n"), std::string::npos);
        // Of a DAT file the record is told by its number.
        o = run({"check", "data.dat"});
        std::string detail = c.detail;
        // The first 7 characters are the word "Terrain". Index 26 turns "Terrain 'more20'" into
        // "Terrain record 27 'more20'", as records are told from 1.
        if (c.record >= 0) detail.replace(0, 7, "Terrain record " + std::to_string(c.record + 1));
        EXPECT_EQ(o.err, "vhdat: data.dat: " + c.message + "\nvhdat: data.dat: " + detail + "\n");
        // --no-check writes the data all the same.
        o = run({"compile", "data.txt", "-o", "out.dat", "--no-check"});
        EXPECT_EQ(o.status, 0);
        // The bytes must equal the image built directly from the set, so skipping the check
        // changes nothing in the data.
        EXPECT_TRUE(test::read_file("out.dat") == test::read_file("data.dat"));
        // Without this the next case would find the file already there and its check that compile
        // wrote nothing would fail.
        fs::remove("out.dat");
    }
}

// Keeps one expected layout with a mark where a line number may follow, and makes from it the
// version for a text and the version for an image.
TEST(VhdatCommands, CheckShowsTheLayoutWithTheLinesOfTheRecords) {
    test::TempDir dir;
    const DatSet set = test::minimal_valid_set();
    const std::string text = text_of(set);
    test::write_file("data.txt", text);
    test::write_file("data.dat", test::build_dat(set));
    // The slots run on from one entry to the next: land with a share of 256 takes 0 to 255, water
    // 256 to 511, and the five overlays one each from 512 to 516.
    const std::string layout =
        "  records               Unit 0  Building 0  Invention 0  Nation 0  Terrain 7  Work 0  "
        "Goverment 0  Relation 0  Extra 0  Text 0  Constant 0\n"
        "  string store          166\n"
        "  string store limit    99999\n"
        "  land                  number 0  name 'grassland'  probability 10  share 256  first slot "
        "0"
        "  last slot 255LINE0\n"
        "  water                 number 1  name 'ocean'  probability 10  share 256  first slot 256"
        "  last slot 511LINE1\n"
        "  overlay               number 48  name 'hill'  type 11  slot 512LINE2\n"
        "  overlay               number 49  name 'mountain'  type 12  slot 513LINE3\n"
        "  overlay               number 50  name 'river'  type 13  slot 514LINE4\n"
        "  overlay               number 51  name 'town'  type 20  slot 515LINE5\n"
        "  overlay               number 52  name 'town2'  type 21  slot 516LINE6\n"
        "  vhpack                valid\n";
    std::string with_lines = layout, without = layout;
    // There is one mark for each of the 7 Terrain records, numbered in record order, so mark k
    // takes the line of record k. An image has no lines, and there the mark is cut out.
    for (int k = 0; k < 7; ++k) {
        const std::string mark = "LINE" + std::to_string(k);
        with_lines.replace(with_lines.find(mark), mark.size(),
                           "  line " + std::to_string(terrain_line(text, k)));
        without.replace(without.find(mark), mark.size(), "");
    }
    Output o = run({"check", "data.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "data.txt: game data text\n" + with_lines);
    EXPECT_EQ(o.err, "");
    o = run({"check", "data.dat"});
    EXPECT_EQ(o.out, "data.dat: game data\n" + without);
    // The layout as vhinspect shows it, word for word.
    EXPECT_EQ(o.out, test::run_inspector_in_memory({"data.dat"}).out);
    const Block packed = game_data_file(test::build_dat(set), true).value_or_raise();
    test::write_file("packed.dat", Bytes(packed.bytes().begin(), packed.bytes().end()));
    o = run({"check", "packed.dat"});
    // Only the heading tells that the file was packed; the layout below it is the same as for the
    // unpacked image.
    EXPECT_EQ(o.out, "packed.dat: packed game data\n" + without);
}

TEST(VhdatCommands, AnImageTheLoadCannotReadIsToldWhereItStops) {
    test::TempDir dir;
    Bytes image = test::build_dat(test::example_set());
    // Cuts the image in the middle of the first Unit record, so the message has to name a record
    // and a value and not just the file.
    image.resize(200);
    test::write_file("short.dat", image);
    const std::string where =
        "reading stops at byte 199 of 200, in Unit record 1 'settler', value 14 'buildresource'";
    Output o = run({"decompile", "short.dat"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "vhdat: short.dat: " + where + ": the image ends\n");
    EXPECT_FALSE(test::file_exists("short.txt"));
    o = run({"check", "short.dat"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "vhdat: short.dat: vhdata.dat structure changed, not loading..\n"
              "vhdat: short.dat: " +
                  where + ": the image ends\n");
    // The verdict line is printed even though the data could not be read to its end.
    EXPECT_NE(o.out.find("\n  vhpack                vhdata.dat structure changed, not loading..\n"),
              std::string::npos);

    test::write_file("empty.dat", "");
    test::write_file("text.dat", "Unit \"u\"\n");
    EXPECT_EQ(run({"decompile", "empty.dat"}).err, "vhdat: empty.dat: the file is empty\n");
    EXPECT_EQ(run({"check", "empty.dat"}).err, "vhdat: empty.dat: the file is empty\n");
    EXPECT_EQ(run({"decompile", "text.dat"}).err,
              "vhdat: text.dat: not a DAT image: game data begins with \"DAT\"\n");
    // The reason comes from a helper because the system's wording for a missing file differs
    // between platforms.
    EXPECT_EQ(run({"decompile", "missing.dat"}).err,
              "vhdat: missing.dat: couldn't open file 'missing.dat' for reading: " +
                  test::missing_file_reason() + "\n");
    test::write_file("map.png", test::text_bytes("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(run({"check", "map.png"}).err,
              "vhdat: map.png: not game data or its text: vhpack ignores a vhdata.dat that does "
              "not begin with \"DAT\"\n");
}

// Each case is a setup, a command line and the exact refusal. The input is recognised by the file
// itself and not by its spelling, so a hard link, a path through ".." and a symbolic link all
// count as the same file.
TEST(VhdatWrites, NothingButARegularFileThatIsNoInputIsReplaced) {
    const struct {
        const char* what;
        // Runs after the common files exist, so it can link to them or copy them.
        std::function<void()> setup;
        std::vector<std::string> args;
        // An empty string marks a case that must succeed.
        std::string err;
    } cases[] = {
#ifndef _WIN32
        {"a device",
         [] {},
         {"compile", "d/x.txt", "-o", "/dev/null"},
         "vhdat: d/x.txt: '/dev/null' is not a regular file: not replaced\n"},
        {"a FIFO",
         [] { ASSERT_EQ(mkfifo("fifo", 0600), 0); },
         {"decompile", "d/x.dat", "-o", "fifo"},
         "vhdat: d/x.dat: 'fifo' is not a regular file: not replaced\n"},
        {"a FIFO as the input",
         [] { ASSERT_EQ(mkfifo("fifo", 0600), 0); },
         {"decompile", "fifo", "-o", "out.txt"},
         "vhdat: fifo: couldn't open file 'fifo' for reading: not a regular file\n"},
        {"a link to a file",
         [] { fs::create_symlink("keep.txt", "link.txt"); },
         {"decompile", "d/x.dat", "-o", "link.txt"},
         "vhdat: d/x.dat: 'link.txt' is a symbolic link: not replaced\n"},
        {"a dangling link",
         [] { fs::create_symlink("nowhere", "link.dat"); },
         {"compile", "d/x.txt", "-o", "link.dat"},
         "vhdat: d/x.txt: 'link.dat' is a symbolic link: not replaced\n"},
        {"the input read through a link",
         [] { fs::create_symlink("d/x.txt", "to-x.txt"); },
         {"compile", "to-x.txt", "-o", "d/x.txt"},
         "vhdat: to-x.txt: 'd/x.txt' is the input 'to-x.txt': not replaced\n"},
        {"a hard link to the input",
         [] { fs::create_hard_link("d/x.dat", "hard.txt"); },
         {"decompile", "d/x.dat", "-o", "hard.txt"},
         "vhdat: d/x.dat: 'hard.txt' is the input 'd/x.dat': not replaced\n"},
#else
        {"a device",
         [] {},
         {"compile", "d/x.txt", "-o", "NUL"},
         "vhdat: d/x.txt: 'NUL' is not a regular file: not replaced\n"},
        {"the input in other letter case",
         [] {},
         {"compile", "d/x.txt", "-o", "D/X.TXT"},
         "vhdat: d/x.txt: 'D/X.TXT' is the input 'd/x.txt': not replaced\n"},
#endif
        {"a directory",
         [] {},
         {"decompile", "d/x.dat", "-o", "e"},
         "vhdat: d/x.dat: 'e' is a directory: not replaced\n"},
        {"the input",
         [] {},
         {"compile", "d/x.txt", "-o", "./d/../d/x.txt"},
         "vhdat: d/x.txt: './d/../d/x.txt' is the input 'd/x.txt': not replaced\n"},
        {"a default name that exists",
         [] {},
         {"decompile", "d/x.dat"},
         "vhdat: d/x.dat: 'd/x.txt' exists: not replaced without --force\n"},
        {"a default name that is the input, with --force",
         [] { fs::copy_file("d/x.dat", "d/y.txt"); },
         {"decompile", "d/y.txt", "--force"},
         "vhdat: d/y.txt: 'd/y.txt' is the input 'd/y.txt': not replaced\n"},
        {"a named file that holds the same data",
         [] {},
         {"compile", "d/x.txt", "-o", "d/x.dat"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so links and FIFOs made by one setup cannot disturb the
        // next.
        test::TempDir dir;
        fs::create_directory("d");
        fs::create_directory("e");
        // The image and the text come from the same set. Compiling d/x.txt onto d/x.dat therefore
        // writes the bytes already there, which the last case depends on.
        test::write_file("d/x.dat", test::build_dat(test::minimal_valid_set()));
        test::write_file("d/x.txt", text_of(test::minimal_valid_set()));
        test::write_file("keep.txt", "keep me");
        c.setup();
        // Taken after the setup, so that the entries it made count as part of the state that must
        // not change.
        const std::map<std::string, std::string> before = snapshot();
        const Output o = run(c.args);
        if (c.err.empty()) {
            // d/x.dat is the same data: replaced by the same bytes.
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
        // No "created file" line may appear for a write that was refused.
        EXPECT_EQ(o.out, "");
        // Catches a replaced target as well as any extra file left behind by the refused write.
        EXPECT_EQ(snapshot(), before);
    }
}

// Both targets start as "old", so unchanged or replaced content shows what each command did.
TEST(VhdatWrites, ANamedFileIsReplacedADefaultOneOnlyWithForce) {
    test::TempDir dir;
    test::write_file("vhdata.dat", test::build_dat(test::example_set()));
    test::write_file("vhdata.txt", "old");
    test::write_file("named.txt", "old");
    EXPECT_EQ(run({"decompile", "vhdata.dat"}).status, 1);
    // The refusal must leave the old content whole, not only return status 1.
    EXPECT_EQ(test::read_text("vhdata.txt"), "old");
    EXPECT_EQ(run({"decompile", "vhdata.dat", "--force"}).status, 0);
    // A name given with -o is the user's own choice, so an existing regular file is replaced
    // without --force.
    EXPECT_EQ(run({"decompile", "vhdata.dat", "-o", "named.txt"}).status, 0);
    EXPECT_EQ(test::read_text("vhdata.txt"), test::read_text("named.txt"));
    EXPECT_EQ(test::read_text("vhdata.txt"), text_of(test::example_set()));
    // The default is beside the input, its extension replaced.
    fs::create_directory("maps.d");
    // The directory has a dot in its name and the file has none. The extension must be looked for
    // in the last part of the path only, or the result would be maps.txt instead of
    // maps.d/data.txt.
    test::write_file("maps.d/data", test::build_dat(test::example_set()));
    // vhdata.txt holds the text of the same set, so its size is also the size expected here.
    EXPECT_EQ(run({"decompile", "maps.d/data"}).out,
              "created file 'maps.d/data.txt', size " +
                  std::to_string(fs::file_size("vhdata.txt")) + " bytes\n");
}

// None of the files named here are created, so a usage error has to be found before the input is
// opened; otherwise the message would be about a missing file.
TEST(VhdatCommandLine, UsageErrorsAndHelp) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } wrong[] = {
        {{}, "vhdat: no command given\n"},
        {{"pack"},
         "vhdat: unknown command 'pack'; the commands are decompile, compile and check\n"},
        {{"decompile"}, "vhdat: decompile takes one DAT file\n"},
        {{"compile", "a", "b"}, "vhdat: compile takes one TEXT file\n"},
        {{"compile", "a", "--fast"}, "vhdat: unknown option '--fast'\n"},
        {{"decompile", "a", "-o"}, "vhdat: -o takes a file name, or - for standard output\n"},
        {{"decompile", "a", "-o", ""}, "vhdat: -o takes a file name, not ''\n"},
        {{"check", "a", "-o", "b"}, "vhdat: check writes no file: it takes no -o\n"},
        {{"check", "--pack", "a"}, "vhdat: unknown option '--pack'\n"},
    };
    for (const auto& c : wrong) {
        const Output o = run(c.args);
        // Status 2 sets a wrong command line apart from status 1, which the other tests expect
        // when a file is refused.
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err + "Try 'vhdat --help'.\n");
        EXPECT_EQ(o.out, "");
    }
    Output o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, help_text());
    // The 55 characters are the first usage line of 53, its newline and the first space of the
    // indented line after it.
    EXPECT_EQ(o.out.substr(0, 55), "usage: vhdat decompile DAT [-o TEXT | -o -] [--force]\n ");
    o = run({"compile", "x", "--help"});
    // --help after a command gives that command's help, and it wins over the missing file x. The
    // two newlines at the end show that the usage of compile is a single line.
    EXPECT_EQ(o.out.substr(0, 75),
              "usage: vhdat compile TEXT [-o DAT | -o -] [--pack] [--no-check] [--force]\n\n");
    // After "--" the word is a file name and no longer an option, so check tries to open it.
    EXPECT_EQ(run({"check", "--", "--help"}).err,
              "vhdat: --help: couldn't open file '--help' for reading: " +
                  test::missing_file_reason() + "\n");
    EXPECT_EQ(run({"--version"}).out, "vhdat 1.6\n");
}

}  // namespace
}  // namespace vh::dat
