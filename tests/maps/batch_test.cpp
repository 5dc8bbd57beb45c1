// The map batch's pieces: names of map images, the stored and the typed map name, the listing
// of the pictures and the date stamps along their candidate paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "files/files.h"
#include "formats/map_image.h"
#include "maps/batch_steps.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Checks the steps that give a picture its map image name, map name and date stamp. The rules for
// names and stamps are mostly tables of cases, whose labels tell a failing case apart. Tests that
// need files make a TempDir first and then use relative paths, so the files have to be written
// after it. The last test joins the pieces: the picture name leads to a map image, its stored name
// is read, and a typed line is used when that gives no name.
struct NameCase {
    std::string picture;
    std::string image_looked_for;  // the batch's map image name (date check, stored name)
    std::string image_written;     // the name the writer gives the map image
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.picture; }

class MapNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(MapNames, BatchAndWriterFormTheirNames) {
    EXPECT_EQ(looked_up_image_name(GetParam().picture), GetParam().image_looked_for);
    EXPECT_EQ(written_image_name(GetParam().picture), GetParam().image_written);
}

// The stem keeps its case while the new suffix is lower case: FOO.MAP gives FOO.vhm. A name
// without a dot just gains the suffix, and the 300-character stem shows that neither function cuts
// long names.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapNames,
    ::testing::Values(NameCase{"coast.map", "coast.vhm", "coast.vhm"},
                      NameCase{"a.b.map", "a.b.vhm", "a.b.vhm"},
                      NameCase{"FOO.MAP", "FOO.vhm", "FOO.vhm"},
                      // The batch replaces from the last '.', the writer never cuts at the
                      // first character: the two names differ for ".map".
                      NameCase{".map", ".vhm", ".map.vhm"},
                      NameCase{"noext", "noext.vhm", "noext.vhm"},
                      NameCase{std::string(300, 'x') + ".map", std::string(300, 'x') + ".vhm",
                               std::string(300, 'x') + ".vhm"}));

// Puts the tail right behind the 14-byte head, where the name field starts.
Bytes head_then(const std::string& tail) { return test::head_block(0, 1, 1, tail); }

struct StoredCase {
    const char* what;
    Bytes image;
    std::string expected;
};

TEST(StoredMapName, ReadUpToTheNulAtMost99CharactersNeverPastTheBlock) {
    // The explicit length in the first case keeps the bytes after the embedded NUL, which a plain
    // literal would lose. A 14-byte block ends just before the name field, while a 15-byte block
    // holds one character of it.
    const std::vector<StoredCase> cases = {
        {"name and NUL", head_then(std::string("Isles\0rest", 10)), "Isles"},
        {"empty name", head_then(std::string(1, '\0')), ""},
        {"14 bytes: no name field", Bytes(14, 'A'), ""},
        {"15 bytes, no NUL", Bytes(15, 'A'), "A"},
        {"block ends before any NUL", head_then("abc"), "abc"},
        {"99 characters then NUL", head_then(std::string(99, 'n') + '\0'), std::string(99, 'n')},
        {"longer than 99 without NUL", head_then(std::string(500, 'n')), std::string(99, 'n')},
        {"empty block", Bytes{}, ""},
    };
    for (const StoredCase& c : cases)
        EXPECT_EQ(read_stored_map_name(c.image), c.expected) << c.what;
}

struct TypedCase {
    const char* what;
    std::string input;
    std::vector<std::string> names;  // answers to consecutive prompts
};

TEST(TypedMapName, LineEndingsLongLinesAndEmptyAnswers) {
    const std::string l99(99, 'a'), l150(150, 'b');
    // A carriage return is dropped before a newline or the end of input but kept inside a line.
    const std::vector<TypedCase> cases = {
        {"plain lines", "Coast\nIsles\n", {"Coast", "Isles"}},
        {"empty line", "\nnext\n", {NO_MAP_NAME, "next"}},
        {"end of input", "", {NO_MAP_NAME, NO_MAP_NAME}},
        {"last line without newline", "Coast", {"Coast", NO_MAP_NAME}},
        {"CRLF", "Coast\r\nIsles\r\n", {"Coast", "Isles"}},
        {"CR alone before end of input", "Coast\r", {"Coast"}},
        {"CR inside a line stays", "a\rb\n", {"a\rb"}},
        {"a line of only CRLF", "\r\nx\n", {NO_MAP_NAME, "x"}},
        {"99 characters and CRLF", l99 + "\r\nnext\n", {l99, "next"}},
        {"rest of a long line is dropped", l150 + "\nnext\n", {std::string(99, 'b'), "next"}},
        {"100th character CR of a long line", l99 + "\r\r\nnext\n", {l99, "next"}},
        {"spaces are kept", "  two words \n", {"  two words "}},
        {"a NUL ends the name", std::string("ab\0cd\n", 6), {"ab"}},
        {"a NUL first gives no name", std::string("\0cd\n", 4), {NO_MAP_NAME}},
    };
    for (const TypedCase& c : cases) {
        // One stream serves all prompts of a case, so anything a read leaves behind would surface
        // in the next answer: of 150 letters 99 are kept, and the other 51 must not become the
        // second name.
        std::istringstream in(c.input);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(read_typed_map_name(in), c.names[i]) << c.what << ", answer " << i;
    }
}

TEST(Listing, ThePicturesOfTheWorkingDirectoryElseThoseOfVhgfx) {
    test::TempDir dir;
    EXPECT_TRUE(list_map_pictures().empty());  // neither directory has one (vhgfx/ is missing)
    fs::create_directory("vhgfx");
    test::write_file("vhgfx/z.map", "x");
    test::write_file("vhgfx/Y.MAP", "x");
    EXPECT_EQ(list_map_pictures(), (std::vector<std::string>{"Y.MAP", "z.map"}));

    // Pictures in the working directory hide those of vhgfx/. The names c.txt, mapx and c.map.bak
    // show that .map, dot included, has to end the name, in either case.
    for (const char* name : {"b.map", "A.MAP", "c.txt", "mapx", "c.map.bak"})
        test::write_file(name, "x");
    fs::create_directory("d.map");  // a directory named like a picture is listed too
    EXPECT_EQ(list_map_pictures(), (std::vector<std::string>{"A.MAP", "b.map", "d.map"}));
    // Each listing is a value of its own: a second one lists the same.
    EXPECT_EQ(list_map_pictures(), (std::vector<std::string>{"A.MAP", "b.map", "d.map"}));
}

struct StampCase {
    const char* what;
    std::vector<std::pair<std::string, int64_t>> files;  // path, modification time
    // Also 0 when nothing is found, so the value alone does not tell a missing file from one
    // stamped 0.
    int32_t expected;                                    // stamp of "m.map"
};

TEST(DateStamp, FirstCandidateFoundGivesItsTime) {
    // Where two candidates exist, the expected one is sometimes the older and sometimes the newer,
    // so choosing by age would fail. The clamped times are 2^33 seconds either way, which cut down
    // to 32 bits would be 0 and look like a missing file.
    const std::vector<StampCase> cases = {
        {"nowhere", {}, 0},
        {"bare name", {{"m.map", 1000}}, 1000},
        {"bare name before vhdata/", {{"vhdata/m.map", 3000}, {"m.map", 1000}}, 1000},
        {"vhdata/ before .pcx", {{"vhdata/m.map", 3000}, {"m.map.pcx", 1000}}, 3000},
        {".pcx before .iff", {{"m.map.iff", 3000}, {"m.map.pcx", 1000}}, 1000},
        {".iff before vhgfx/", {{"m.map.iff", 3000}, {"vhgfx/m.map", 1000}}, 3000},
        {"vhgfx/ forms in order", {{"vhgfx/m.map.pcx", 1000}, {"vhgfx/m.map.iff", 2000}}, 1000},
        {"vhgfx/ .iff last on disk", {{"vhgfx/m.map.iff", 2000}}, 2000},
        {"a stamp of 0 is a stamp", {{"m.map", 0}}, 0},
        {"times past 2038 are clamped",
         {{"m.map", int64_t{1} << 33}},
         std::numeric_limits<int32_t>::max()},
        {"times before 1902 are clamped",
         {{"m.map", -(int64_t{1} << 33)}},
         std::numeric_limits<int32_t>::min()},
    };
    for (const StampCase& c : cases) {
        test::TempDir dir;
        fs::create_directory("vhdata");
        fs::create_directory("vhgfx");
        for (const auto& [path, mtime] : c.files) {
            test::write_file(path, "x");
            // Set after the write, which itself changes the modification time.
            test::set_mtime(path, mtime);
        }
        EXPECT_EQ(file_datestamp("m.map").value_or_raise(), c.expected) << c.what;
    }
}

TEST(DateStamp, ANameOnlyInBasePakIsNewestAndDiskComesFirst) {
    test::TempDir dir;
    // The entry is M.VHM and the lookup m.vhm, so archive names match whatever their case.
    test::write_file("base.pak",
                     test::pak_archive({{"other.vhm", Bytes(3, 1)}, {"M.VHM", Bytes(5, 2)}}));
    EXPECT_EQ(file_datestamp("m.vhm").value_or_raise(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(file_datestamp("absent.vhm").value_or_raise(), 0);
    // The disk file wins although its 1234 is far below the archive's stamp: the search order
    // decides, not the larger value.
    test::write_file("m.vhm", "x");
    test::set_mtime("m.vhm", 1234);
    EXPECT_EQ(file_datestamp("m.vhm").value_or_raise(), 1234);
}

TEST(DateStamp, ADamagedArchiveIsFatal) {
    test::TempDir dir;
    test::write_file("base.pak", "PAQ\0\0\x0a\0\0\0\0");
    try {
        file_datestamp("m.vhm").value_or_raise();
        // Reached only if nothing was raised; without it the test would pass having checked
        // nothing.
        FAIL() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "corrupt pak file");
    }
}

TEST(ObtainMapName, StoredNameIsReusedOtherwiseTheUserIsAsked) {
    test::TempDir dir;
    // The sizes printed below add up from the 14-byte head, the name with its NUL and 779 bytes of
    // data: 14 + 6 + 779 = 799 for Alpha, 14 + 1 + 779 = 794 for the empty name.
    test::write_file("a.vhm", test::map_image("Alpha", 1, 1, Bytes(779, 0)));
    test::write_file("c.vhm", test::map_image("", 1, 1, Bytes(779, 0)));
    // Shared by the three calls in order: the first must read nothing, or Bravo would not be left
    // for b.map.
    std::istringstream in("Bravo\nCharlie\n");
    OutputCapture capture;

    EXPECT_EQ(obtain_map_name("a.map", in), "Alpha");
    EXPECT_EQ(capture.take(), "file 'a.vhm' size 799 bytes\nmap name 'Alpha'\n");

    EXPECT_EQ(obtain_map_name("b.map", in), "Bravo");
    EXPECT_EQ(capture.take(), "type map name for 'b.vhm':\n");

    // An empty stored name counts as none: the image is read and reported, then the user is asked.
    EXPECT_EQ(obtain_map_name("c.map", in), "Charlie");
    EXPECT_EQ(capture.take(),
              "file 'c.vhm' size 794 bytes\nmap name ''\ntype map name for 'c.vhm':\n");
}

}  // namespace
}  // namespace vh
