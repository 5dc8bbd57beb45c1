// Names from a file's data that are not UTF-8 (map names, archive members, terrains written on
// Windows in the 1990s) are shown decoded as Windows-1252 and marked so, in every text line and
// on the sheet; what still needs an escape keeps it, every escape standing for a byte of the
// name; JSON keeps the bytes; a name that is UTF-8 is shown as it always was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/render.h"
#include "programs/vhinspect/report.h"
#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/map_fixtures.h"
#include "support/program_runs.h"
#include "support/test_support.h"

namespace vh::inspect {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

TEST(DataNames, ANameThatIsNotUtf8IsShownInWindows1252) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"\xd8ld \xe9name", "'\xc3\x98ld \xc3\xa9name' (Windows-1252)"},
        {"K\xfcste \x80 \x99", "'K\xc3\xbcste \xe2\x82\xac \xe2\x84\xa2' (Windows-1252)"},
        // UTF-8 with one stray byte is not UTF-8: all of it is taken in the code page.
        {"\xc3\x98\xff", "'\xc3\x83\xcb\x9c\xc3\xbf' (Windows-1252)"},
        // What a reader could not see, or that would change what it sees, stays escaped.
        {"bell\x07 \xe9", "\"bell\\x07 \xc3\xa9\" (Windows-1252)"},
        {"del\x7f\xe9", "\"del\\x7f\xc3\xa9\" (Windows-1252)"},
        {"\x81\x8d\x8f\x90\x9d", "\"\\x81\\x8d\\x8f\\x90\\x9d\" (Windows-1252)"},
        {"it's \xe9", "\"it's \xc3\xa9\" (Windows-1252)"},
        {"say \"\xe9\"", "\"say \\\"\xc3\xa9\\\"\" (Windows-1252)"},
        // UTF-8 names are shown as they were, escapes and all.
        {"\xc3\x98st", "'\xc3\x98st'"},
        {"a\xe2\x80\xae"
         "b",
         "\"a\\xe2\\x80\\xaeb\""},
        {"plain", "'plain'"},
    };
    for (const auto& c : cases) EXPECT_EQ(show_data_name(c.name, "'"), c.shown) << c.name;
    EXPECT_EQ(data_name_html("\xd8<\x81"), "\xc3\x98&lt;\\x81 (Windows-1252)");
    EXPECT_EQ(data_name_html("\xc3\x98<"), "\xc3\x98&lt;");
}

TEST(DataNames, EveryCommandShowsThemSoAndJsonKeepsTheBytes) {
    test::TempDir dir;
    const auto map = [](const char* name) {
        return test::map_image(name, 4, 3, test::gfx_image(4, 3, 1));
    };
    fs::create_directory("maps");
    test::write_file("maps/old.vhm", map("\xd8ld"));
    test::write_file("new.vhm", map("Nyt"));
    test::write_file("old.pak", test::pak_archive({{"\xe9t\xe9.txt", test::text_bytes("summer")},
                                                   {"\xe9/x", test::text_bytes("a path")}}));
    const auto run = [](const std::vector<std::string>& args) {
        return test::run_inspector_in_memory(args);
    };
    const test::ProgramOutput info = run({"info", "maps/old.vhm", "old.pak"});
    EXPECT_NE(info.out.find("  map name              '\xc3\x98ld' (Windows-1252)\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  member                index 1  name '\xc3\xa9t\xc3\xa9.txt' "
                            "(Windows-1252)  offset "),
              std::string::npos)
        << info.out;
    const std::string json = run({"info", "--json", "maps/old.vhm"}).out;
    EXPECT_NE(json.find("\"map_name\":\"\\ufffdld\",\"map_name_bytes\":\"d86c64\""),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("Windows-1252"), std::string::npos);
    EXPECT_EQ(run({"diff", "maps/old.vhm", "new.vhm"}).out,
              "map name          '\xc3\x98ld' (Windows-1252) | 'Nyt'\n");
    const test::ProgramOutput extract = run({"extract", "old.pak", "#2", "-o", "out"});
    EXPECT_EQ(extract.err,
              "vhinspect: old.pak: member '\xc3\xa9/x' (Windows-1252) is not a plain file name: "
              "not extracted\n");
    const test::ProgramOutput sheet = run({"sheet", "maps", "-o", "sheet"});
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    const std::string page = test::read_text("sheet/index.html");
    EXPECT_NE(page.find("<br>\xc3\x98ld (Windows-1252)<br>"), std::string::npos);
    EXPECT_EQ(page.find("\\xd8"), std::string::npos);
}

}  // namespace
}  // namespace vh::inspect
