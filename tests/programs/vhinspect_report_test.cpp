// vhinspect's reports as their text and JSON, byte for byte: what each kind of file shows, the
// verdict taken from vhpack's own readers (game data refused in every way the check refuses it,
// pictures refused by their decoders), damaged files, and names with any bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "formats/map_image.h"
#include "programs/vhinspect/render.h"
#include "programs/vhinspect/report.h"
#include "support/encoders/containers.h"
#include "support/encoders/dat.h"
#include "support/encoders/map_image.h"
#include "support/encoders/pictures.h"
#include "support/map_fixtures.h"
#include "support/program_runs.h"
#include "support/sanitizer_allowance.h"
#include "support/test_support.h"

namespace vh::inspect {
namespace {

using test::Bytes;

// The bytes are inspected in memory and the file name is just a label, so a test can give any path
// without creating it.
std::string text_of(const std::string& file, const Bytes& bytes) {
    return render_text(inspect_file(file, bytes));
}

std::string json_of(const std::string& file, const Bytes& bytes) {
    return render_json(inspect_file(file, bytes));
}

// zlib gives the starting value of the checksum when it is called with a null buffer; the second
// call continues from it over the data.
uint32_t adler_of(const Bytes& data) {
    return static_cast<uint32_t>(
        adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

// The same image is reported packed as text and plain as JSON. Only the packed one has an adler32
// line; a plain image has equal stored and unpacked sizes and so the ratio 1.000.
TEST(InspectReport, MapImagePackedAndPlainInTextAndJson) {
    // 4 x 3 pixels of two values (0, and 250 on the diagonal) in the seeded pattern.
    const test::Picture picture = test::seeded_picture(4, 3, 0);
    const Bytes gfx = test::gfx_image(picture);
    const Bytes packed = test::pack_container(gfx);
    const std::string adler = format_string("%08x", adler_of(gfx));
    // Stored size over unpacked size, so a smaller number means better packing. The cast keeps the
    // division from being done in integers, which would give 0 for a packed file that shrank.
    const std::string ratio =
        format_string("%.3f", static_cast<double>(packed.size()) / gfx.size());

    // The 790 unpacked bytes are a 778-byte header and 4 x 3 = 12 pixels. The sizes that depend on
    // zlib's output are computed, the rest is fixed text.
    EXPECT_EQ(text_of("maps/coast.vhm", test::map_image("Coast", 4, 3, packed)),
              "maps/coast.vhm: map image\n"
              "  map name              'Coast'\n"
              "  width                 4\n"
              "  height                3\n"
              "  head version          10\n"
              "  image                 packed\n"
              "  stored size           " +
                  std::to_string(packed.size()) +
                  "\n"
                  "  unpacked size         790\n"
                  "  ratio                 " +
                  ratio +
                  "\n"
                  "  adler32               " +
                  adler +
                  "\n"
                  "  gfx version           10\n"
                  "  palette entries used  2\n"
                  "  check                 ok\n");
    EXPECT_EQ(json_of("coast.vhm", test::map_image("Coast", 4, 3, gfx)),
              "{\"file\":\"coast.vhm\",\"kind\":\"map "
              "image\",\"map_name\":\"Coast\",\"width\":4,\"height\":3,"
              "\"head_version\":10,\"image\":\"plain\",\"stored_size\":790,\"unpacked_size\":790,"
              "\"ratio\":1.000,\"gfx_version\":10,\"palette_entries_used\":2,\"check\":\"ok\"}\n");
}

TEST(InspectReport, DamagedMapImagesKeepWhatWasReadAndEndWithTheMessage) {
    const Bytes gfx = test::gfx_image(4, 3, 0);
    Bytes bad_stream = test::pack_container(gfx);
    bad_stream[10] ^= 0xFF;  // the zlib header
    Bytes short_gfx = gfx;
    short_gfx.pop_back();
    const struct {
        Bytes file;
        std::string message;
    } cases[] = {
        {test::head_block(100, 4, 3, std::string("x\0", 2)),
         "map image 'c.vhm' ends inside its HeadBlock"},
        {test::map_image("n", 4, 3, bad_stream), "inflate() returned -3 (incorrect header check)"},
        {test::map_image("n", 4, 3, short_gfx),
         "GFX image of map image 'c.vhm' holds 789 bytes, its 4 x 3 pixels need 790"},
        {test::map_image("n", 4, 3, test::text_bytes("not a gfx image")),
         "map image 'c.vhm' holds no GFX image"},
        {test::map_image("n", 5, 3, gfx),
         "map image 'c.vhm' is 5 x 3 in its HeadBlock and 4 x 3 in its GFX image"},
    };
    for (const auto& c : cases) {
        const FileReport r = inspect_file("dir/c.vhm", c.file);
        ASSERT_TRUE(r.failure.has_value()) << c.message;
        EXPECT_EQ(*r.failure, c.message);
        const std::string text = render_text(r);
        EXPECT_EQ(text.substr(text.size() - c.message.size() - 25),
                  "  check                 " + c.message + "\n");
    }
}

// Reports that never mislead: a stream cut short shows no check value, bytes after a map
// image's container are counted and fail its check, claims are told against what the stream
// holds, and zlib's silent codes get their meaning (vhpack's own words stay in its verdict).
TEST(InspectReport, DamagedContainersAreToldForWhatTheyAre) {
    const Bytes gfx = test::gfx_image(4, 3, 0);
    const Bytes packed = test::pack_container(gfx);
    const Bytes stream(packed.begin() + 10, packed.end());
    const Bytes cut(packed.begin(), packed.end() - 5);
    Bytes trailing = packed;
    for (uint8_t b : {1, 2, 3}) trailing.push_back(b);
    const std::string adler = "  adler32               " + format_string("%08x", adler_of(gfx));
    const std::string cut_message = "inflate() returned -5 (the stream ends before its end)";
    const struct {
        std::string file;
        Bytes bytes;
        std::string failure;
        std::vector<std::string> shown;  // lines the text holds
        std::vector<std::string> absent;
    } cases[] = {
        {"c.vhm",
         test::map_image("n", 4, 3, cut),
         cut_message,
         {"  check                 " + cut_message + "\n"},
         {"adler32"}},
        {"c.vhm",
         test::map_image("n", 4, 3, trailing),
         "map image 'c.vhm' has 3 bytes after its PACK container",
         {adler + "\n", "  bytes after container 3\n", "  palette entries used  2\n"},
         {}},
        {"c.vhm",
         test::map_image("n", 4, 3, test::pack_container_around(stream, 0xFFFFFFFFu)),
         "PACK container of map image 'c.vhm' claims 4294967295 bytes, more than vhpack can "
         "hold; its stream holds 790",
         {"  unpacked size         4294967295\n"},
         {"gfx version"}},
        {"c.vhm",
         test::map_image("n", 4, 3, test::pack_container_around(stream, 0x7FFFFFFFu)),
         "PACK container of map image 'c.vhm' claims 2147483647 bytes, its stream holds 790",
         {adler + "\n"},
         {"gfx version"}},
        {"c.vhm",
         test::map_image("n", 4, 3, test::pack_container_around(stream, 789)),
         "inflate() returned -5 (the stream holds 790 bytes, more than the 789 its header "
         "claims)",
         {},
         {}},
        {"x.dat",
         cut,
         cut_message,
         {"  check                 " + cut_message + "\n",
          "  vhpack                inflate() returned -5 ((null))\n"},
         {"inflated", "content"}},
        {"x.dat",
         test::pack_container_around(stream, 0xFFFFFFFFu),
         "PACK container 'x.dat' claims 4294967295 bytes, more than vhpack can hold; its stream "
         "holds 790",
         {"  vhpack                couldn't allocate -1 bytes of memory\n"},
         {"content"}},
        {"x.dat",
         test::pack_container_around(stream, 0x80000000u),
         "PACK container 'x.dat' claims 2147483648 bytes, more than vhpack can hold; its stream "
         "holds 790",
         {"  vhpack                couldn't allocate -2147483648 bytes of memory\n"},
         {"content"}},
        {"empty.map", {}, "the file is empty", {"empty.map: empty\n"}, {}},
    };
    for (const auto& c : cases) {
        const FileReport r = inspect_file(c.file, c.bytes);
        EXPECT_EQ(r.failure.value_or("none"), c.failure);
        const std::string text = render_text(r);
        for (const std::string& line : c.shown)
            EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        for (const std::string& key : c.absent)
            EXPECT_EQ(text.find(key), std::string::npos) << key << " in\n" << text;
    }
}

// An archive's check is an archive tester's: every packed member is inflated, and the first
// that fails is named with its message.
TEST(InspectReport, ArchiveCheckInflatesEveryPackedMember) {
    const Bytes good = test::pack_container(test::text_bytes("packed member"));
    Bytes bad_check = good;
    bad_check.back() ^= 1;  // the Adler-32
    const Bytes cut(good.begin(), good.end() - 6);
    const FileReport one = inspect_file(
        "base.pak", test::pak_archive({{"a.txt", good}, {"b.vhm", bad_check}, {"c", good}}));
    EXPECT_EQ(one.failure, "member 'b.vhm': inflate() returned -3 (incorrect data check)");
    EXPECT_NE(render_text(one).find("  check                 member 'b.vhm': "), std::string::npos);
    // Shadowed members are tested too: the archive holds them.
    const FileReport two = inspect_file(
        "base.pak", test::pak_archive({{"a", good}, {"A", cut}, {"b", test::text_bytes("PACK")}}));
    EXPECT_EQ(two.failure,
              "2 members fail, the first member 'A': inflate() returned -5 (the stream ends "
              "before its end)");
    EXPECT_EQ(inspect_file("base.pak", test::pak_archive({{"a", good}, {"b", good}})).failure,
              std::nullopt);
    // Bytes after a member's stream are left where they are: the next member's check starts
    // at its own first byte.
    Bytes trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_EQ(inspect_file("base.pak", test::pak_archive({{"a", trailing}, {"b", good}})).failure,
              std::nullopt);
}

// info reads an archive on disk by offset and writes its report as it goes: the lines are those
// of the report of its bytes made whole, text and JSON, with the blank line between files and
// the error line after each failed one.
TEST(InspectReport, AnArchiveOnDiskIsReportedAsItsBytesAre) {
    const Bytes good = test::pack_container(test::text_bytes("packed member"));
    Bytes trailing = good;  // what its stream leaves unread is no part of the next member's
    trailing.insert(trailing.end(), {'P', 'A', 'C', 'K'});
    Bytes cut_directory = test::pak_archive({{"a", good}, {"b", good}});
    cut_directory[9] += 3;  // D inside the data: the last entry runs into it
    const std::vector<std::pair<std::string, Bytes>> archives = {
        {"plain.pak", test::pak_archive({{"a.txt", test::text_bytes("one")}, {"A.TXT", {}}})},
        {"packed.pak",
         test::pak_archive(
             {{"t", trailing}, {"g", good}, {"b", Bytes(good.begin(), good.end() - 2)}})},
        {"cut.pak", cut_directory},
        {"empty.pak", test::pak_archive({})},
        {"wrong.pak", test::pak_header("PAK", 9, 0)},
        {"short.pak", test::text_bytes("PAK\0")},
        {"map.vhm", test::map_image("Coast", 4, 3, test::gfx_image(test::seeded_picture(4, 3, 0)))},
    };
    test::TempDir dir;
    std::vector<std::string> args = {"info"};
    std::string text, json, errors;
    for (const auto& [name, bytes] : archives) {
        test::write_file(name, bytes);
        args.push_back(name);
        const FileReport r = inspect_file(name, bytes);
        text += (text.empty() ? "" : "\n") + render_text(r);
        json += render_json(r);
        if (r.failure) errors += "vhinspect: " + name + ": " + *r.failure + "\n";
    }
    const test::ProgramOutput as_text = test::run_inspector_in_memory(args);
    EXPECT_EQ(as_text.out, text);
    EXPECT_EQ(as_text.err, errors);
    args.push_back("--json");
    const test::ProgramOutput as_json = test::run_inspector_in_memory(args);
    EXPECT_EQ(as_json.out, json);
    EXPECT_EQ(as_json.err, errors);
}

TEST(InspectReport, GameDataOfTheSampleSet) {
    // Land and water get 256 slots each, shared by probability and rounded down. Land: 30 of 40
    // gives 192 and 10 of 40 gives 64. Water: 40 of 50 gives 204 and 10 of 50 gives 51, one slot
    // short of 256, so the last water terrain runs to slot 511 and covers 52 slots with a share of
    // 51. Overlays follow from slot 512, one slot each.
    EXPECT_EQ(
        text_of("vhdata.dat", test::build_dat(test::example_set())),
        "vhdata.dat: game data\n"
        "  records               Unit 2  Building 1  Invention 1  Nation 1  Terrain 10  Work 2  "
        "Goverment 1  Relation 1  Extra 1  Text 1  Constant 1\n"
        "  string store          577\n"
        "  string store limit    99999\n"
        "  land                  number 0  name 'grassland'  probability 30  share 192  first slot "
        "0  last slot 191\n"
        "  land                  number 1  name 'forest'  probability 10  share 64  first slot 192 "
        " last slot 255\n"
        "  water                 number 2  name 'ocean'  probability 40  share 204  first slot 256 "
        " last slot 459\n"
        "  water                 number 3  name 'Deep Ocean'  probability 10  share 51  first slot "
        "460  last slot 511\n"
        "  overlay               number 48  name 'hill'  type 11  slot 512\n"
        "  overlay               number 49  name 'mountain'  type 12  slot 513\n"
        "  overlay               number 50  name 'river'  type 13  slot 514\n"
        "  overlay               number 51  name 'town'  type 20  slot 515\n"
        "  overlay               number 52  name 'town2'  type 21  slot 516\n"
        "  extra                 number 16  name 'ruins'\n"
        "  vhpack                valid\n");
}

// Every way vhpack refuses game data: the verdict is its message, the records read before it
// are still counted, and no layout is shown.
TEST(InspectReport, GameDataRefusedWithVhpacksMessage) {
    const auto with = [](auto change) {
        test::DatSet set = test::example_set();
        change(set);
        return test::build_dat(set);
    };
    Bytes cut = test::build_dat(test::example_set());
    cut.resize(cut.size() / 2);
    const struct {
        Bytes image;
        std::string message;
        bool has_records;
    } cases[] = {
        {cut, "vhdata.dat structure changed, not loading..", true},
        {with([](test::DatSet& s) { s.records[UNIT_TYPE][0].property_count = 37; }),
         "you forgot to run divod.exe", false},
        {with([](test::DatSet& s) {
             for (int i = 0; i < 20; ++i)
                 s.records[TERRAIN_TYPE].push_back(test::terrain("o" + std::to_string(i), 0, 10));
         }),
         "too many overlay tiles! (25>24)", true},
        {with([](test::DatSet& s) {
             for (int i = 0; i < 32; ++i)
                 s.records[TERRAIN_TYPE].push_back(test::terrain("e" + std::to_string(i), 0, 4));
         }),
         "too many extra tiles! (33>32)", true},
        {with([](test::DatSet& s) { s.records[TERRAIN_TYPE].pop_back(); }),
         "HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found", true},
        {with([](test::DatSet& s) { s.records[TERRAIN_TYPE].clear(); }),
         "HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found", true},
        {with([](test::DatSet& s) { s.records[TEXT_TYPE][0].name = std::string(99990, 'n'); }),
         "vhdatatemp was too small", false},
    };
    for (const auto& c : cases) {
        const FileReport r = inspect_file("vhdata.dat", c.image);
        ASSERT_TRUE(r.failure.has_value()) << c.message;
        EXPECT_EQ(*r.failure, c.message);
        const std::string text = render_text(r);
        EXPECT_NE(text.find("\n  vhpack                " + c.message + "\n"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("\n  records "), c.has_records ? text.find('\n') : std::string::npos)
            << text;
        EXPECT_EQ(text.find("\n  land "), std::string::npos) << text;
    }
}

TEST(InspectReport, PicturesShowTheirHeaderAndWhetherVhpackAcceptsThem) {
    // Three values: 41, 81 and 250 on the diagonal.
    const test::Picture picture = test::seeded_picture(5, 2, 1);
    // Each header differs from the default in a single field, so the refusal can be put down to
    // that field.
    test::PcxHeader old_pcx;
    old_pcx.version = 3;
    test::PcxHeader four_bit;
    four_bit.bits = 4;
    // The header is shown even when the decoder refuses the picture; the count of used palette
    // entries appears in the accepted rows alone, since it needs decoded pixels. The last row has
    // two bytes of a PCX file, too few for a width or height, and so shows the format and the
    // verdict.
    const struct {
        Bytes file;
        std::string text;
    } cases[] = {
        {test::encode_pcx(picture),
         "p.map: PCX picture\n  format                PCX\n  width                 5\n  height     "
         "           2\n"
         "  version               5\n  planes                1\n  depth                 8\n"
         "  compression           run-length\n  palette entries       256\n"
         "  palette entries used  3\n  vhpack                accepts\n"},
        {test::encode_pcx(picture, old_pcx),
         "p.map: PCX picture\n  format                PCX\n  width                 5\n  height     "
         "           2\n"
         "  version               3\n  planes                1\n  depth                 8\n"
         "  compression           run-length\n  palette entries       256\n"
         "  vhpack                corrupt or not 256 color PCX picture\n"},
        // Fewer than 8 bits a pixel: its colours are not a 256-entry palette.
        {test::pcx_file(four_bit, Bytes(4, 0)),
         "p.map: PCX picture\n  format                PCX\n  width                 1\n  height     "
         "           1\n"
         "  version               5\n  planes                1\n  depth                 4\n"
         "  compression           run-length\n"
         "  vhpack                corrupt or not 256 color PCX picture\n"},
        {test::encode_pbm(picture, 1),
         "p.map: IFF picture\n  format                PBM\n  width                 5\n  height     "
         "           2\n"
         "  planes                8\n  masking               none\n"
         "  compression           ByteRun1\n  palette entries       "
         "256\n"
         "  palette entries used  3\n  vhpack                accepts\n"},
        {test::iff_file(16, 1, 6, 0, Bytes(12, 0)),
         "p.map: IFF picture\n  format                ILBM\n  width                 16\n  height   "
         "             1\n"
         "  planes                6\n  masking               none\n"
         "  compression           none\n  palette entries       256\n"
         "  vhpack                IFF picture decoder: only 128 or 256 color pictures accepted\n"},
        {test::fixture("pictures/png_pnmtopng_2bit_few_13x7.png"),
         "p.map: PNG picture\n  format                PNG\n  width                 13\n  height    "
         "            7\n"
         "  depth                 2\n  colour type           palette\n  interlace             "
         "none\n"
         "  palette entries       4\n  palette entries used  4\n  vhpack                accepts\n"},
        {test::fixture("pictures/png_refused_imagemagick_rgb_few_13x7.png"),
         "p.map: PNG picture\n  format                PNG\n  width                 13\n  height    "
         "            7\n"
         "  depth                 8\n  colour type           RGB\n  interlace             none\n"
         "  vhpack                PNG picture 'p.map' is not a 256-colour picture\n"},
        {test::text_bytes("\x0a\x05"),
         "p.map: PCX picture\n  format                PCX\n  vhpack                corrupt or not "
         "256 color PCX picture\n"},
    };
    // "some/dir/" is 9 characters long; dropping it lets the rows start at the file's own name.
    for (const auto& c : cases) EXPECT_EQ(text_of("some/dir/p.map", c.file).substr(9), c.text);
}

TEST(InspectReport, ArchiveListingWithPackedShadowedAndCutOffMembers) {
    const Bytes packed = test::pack_container(test::text_bytes("packed member"));
    const Bytes archive = test::pak_archive({{"coast.vhm", test::text_bytes("abc")},
                                             {"vhdata.dat", packed},
                                             {"COAST.VHM", test::text_bytes("xy")}});
    const std::string d = std::to_string(10 + 14 + 15 + 14 + 1);
    const auto at = [&](int offset) { return std::to_string(std::stoi(d) + offset); };
    EXPECT_EQ(text_of("base.pak", archive),
              "base.pak: PAK archive\n"
              "  version               10\n"
              "  directory end         " +
                  d +
                  "\n"
                  "  member                index 1  name 'coast.vhm'  offset " +
                  d +
                  "  size 3  data plain\n"
                  "  member                index 2  name 'vhdata.dat'  offset " +
                  at(3) + "  size " + std::to_string(packed.size()) +
                  "  data packed\n"
                  "  member                index 3  name 'COAST.VHM'  offset " +
                  at(3 + static_cast<int>(packed.size())) +
                  "  size 2  data plain  shadowed yes\n"
                  "  member count          3\n"
                  "  member bytes          " +
                  std::to_string(5 + packed.size()) +
                  "\n"
                  "  packed members        1\n"
                  "  check                 ok\n");

    Bytes cut = archive;
    cut.pop_back();
    const FileReport r = inspect_file("base.pak", cut);
    EXPECT_EQ(r.failure, "corrupt pak file");
    EXPECT_NE(render_json(r).find("\"size\":2,\"data\":\"past the end\",\"shadowed\":true}"),
              std::string::npos);

    Bytes wrong_version = archive;
    wrong_version[5] = 9;
    EXPECT_EQ(
        text_of("b.pak", wrong_version),
        "b.pak: PAK archive\n  version               9\n  member count          0\n  member bytes  "
        "        0\n"
        "  packed members        0\n  check                 pak file has wrong version number\n");
}

// A report is linear in its input: the text of a 20,000-member archive takes about what its
// JSON takes (it took 217 s, its JSON 0.1 s, when each line copied the whole list).
TEST(InspectReport, TextOfALargeArchiveTakesWhatItsJsonTakes) {
    std::vector<std::pair<std::string, Bytes>> members;
    for (int i = 0; i < 20000; ++i)
        members.emplace_back("m" + std::to_string(i), test::text_bytes("data"));
    const FileReport r = inspect_file("big.pak", test::pak_archive(members));
    ASSERT_EQ(r.failure, std::nullopt);
    const auto seconds = [](auto render) {
        const auto start = std::chrono::steady_clock::now();
        const size_t size = render().size();
        EXPECT_GT(size, 20000u * 40);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double json = seconds([&] { return render_json(r); });
    const double text = seconds([&] { return render_text(r); });
    EXPECT_LT(text, 2 * json + 0.05) << text << " s against " << json << " s";
}

TEST(InspectReport, PackContainerShowsItsContentAsVhpackWouldReadIt) {
    const Bytes dat = test::build_dat(test::minimal_valid_set());
    const Bytes packed = test::pack_container(dat);
    const std::string json = json_of("vhdata.dat", packed);
    EXPECT_EQ(
        json.substr(0, json.find("\"records\"")),
        "{\"file\":\"vhdata.dat\",\"kind\":\"PACK container\",\"version\":10,\"stored_size\":" +
            std::to_string(packed.size()) + ",\"unpacked_size\":" + std::to_string(dat.size()) +
            ",\"ratio\":" + format_string("%.3f", static_cast<double>(packed.size()) / dat.size()) +
            ",\"inflated\":" + std::to_string(dat.size()) +
            ",\"check\":\"ok\",\"content\":{\"kind\":\"game data\",");
    EXPECT_EQ(json.substr(json.size() - 19), "\"vhpack\":\"valid\"}}\n");

    // A refused content is the file's failure; a stream that does not inflate, the container's.
    EXPECT_EQ(inspect_file("x.map", test::pack_container(test::text_bytes("\x0a junk"))).failure,
              "corrupt or not 256 color PCX picture");
    const FileReport bad =
        inspect_file("x", test::pack_container_around(test::text_bytes("nonsense"), 100));
    EXPECT_EQ(bad.failure, "inflate() returned -3 (incorrect header check)");
    EXPECT_EQ(inspect_file("x", test::text_bytes("PACK")).failure,
              "PACK container of 4 bytes is shorter than its 10-byte header");
}

TEST(InspectReport, KindsFoundFromTheFirstBytes) {
    const FileReport unknown = inspect_file("a.gif", test::text_bytes("GIF89a"));
    EXPECT_EQ(render_text(unknown),
              "a.gif: unknown\n  vhpack                corrupt or not 256 color PCX picture\n");
    EXPECT_EQ(unknown.failure,
              "not a map image, PACK container, PAK archive, game data or map picture");
}

// Huge claims cost little: a map image's claim is proven against its stream before anything is
// allocated, and a container's content is read as vhpack's unpacking reads it, the claimed block
// as zero pages of which the report reads only what the stream filled.
TEST(InspectReport, HugeClaimsAreReportedWithoutTouchingWhatTheyClaim) {
    const int side = 32767;
    const int64_t claim = GFX_HEADER_SIZE + int64_t{side} * side;
    Bytes header = test::gfx_image(1, 1, Bytes{5}, test::test_palette());
    header.pop_back();                      // the header alone, which claims 1 x 1 ...
    header[774] = header[776] = side >> 8;  // ... made 32767 x 32767
    header[775] = header[777] = side & 0xFF;
    const Bytes image = test::map_image("Huge", side, side,
                                        test::pack_container(header, static_cast<uint32_t>(claim)));
    Bytes dat = test::text_bytes("DAT");
    dat.resize(4000);
    const struct {
        Bytes file;
        int64_t claimed;
        std::string failure;
    } cases[] = {
        // The stream fills the header only: the report says so and allocates nothing of the claim.
        {image, claim,
         "PACK container of map image 'huge' claims " + std::to_string(claim) +
             " bytes, its stream holds 778"},
        {test::pack_container(dat, 0x7FFFFFFFu), 0x7FFFFFFF,
         "HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found"},
    };
    for (const auto& c : cases) {
        const test::ResourceUse use = test::measure_in_child([&] {
            const FileReport r = inspect_file("huge", c.file);
            if (r.failure.value_or("") != c.failure)
                fatal_error("failure '%s'", r.failure.value_or("").c_str());
        });
        ASSERT_TRUE(use.finished);
        EXPECT_FALSE(use.fatal) << use.message;
        EXPECT_LT(use.peak_growth, test::memory_bound(c.claimed, 64 * test::MiB))
            << use.peak_growth / test::MiB << " MiB";
        EXPECT_LT(use.seconds, 2.0);
    }
}

// Names may hold any byte. Messages (escape_text) show control characters, DEL, C1 controls,
// the characters that reorder text and bytes that are not UTF-8 as \xNN; a name (show_name) is
// as it is between its quotes when nothing in it needs an escape, else between double quotes
// with the escapes; JSON writes \uXXXX for the characters and U+FFFD for bytes that are not
// UTF-8. Printable UTF-8 stays as it is everywhere. A backslash is a path separator on Windows
// and printed as it is there (inside double quotes it is escaped as every backslash is).
TEST(InspectReport, NamesWithAnyBytesAreEscaped) {
    // Each row gives the raw name and what escape_text, show_name with "'" and escape_json make of
    // it, in that order. A name that holds the quote character itself also needs the double
    // quotes, as "plain 'quoted'" shows, although escape_text leaves it alone.
    const struct {
        std::string name;
        std::string text;
        std::string shown;
        std::string json;
    } cases[] = {
        {"plain 'quoted'", "plain 'quoted'", "\"plain 'quoted'\"", "plain 'quoted'"},
        {"coast.vhm", "coast.vhm", "'coast.vhm'", "coast.vhm"},
        {"tab\there\nnew", "tab\\x09here\\x0anew", "\"tab\\x09here\\x0anew\"",
         "tab\\u0009here\\u000anew"},
        {"esc\x1b[2J", "esc\\x1b[2J", "\"esc\\x1b[2J\"", "esc\\u001b[2J"},
        {"del\x7f", "del\\x7f", "\"del\\x7f\"", "del\\u007f"},
#ifdef _WIN32
        {"back\\slash", "back\\slash", "'back\\slash'", "back\\\\slash"},
        {"back\\slash \"q\"", "back\\slash \"q\"", "\"back\\\\slash \\\"q\\\"\"",
         "back\\\\slash \\\"q\\\""},
#else
        {"back\\slash", "back\\\\slash", "\"back\\\\slash\"", "back\\\\slash"},
        {"back\\slash \"q\"", "back\\\\slash \"q\"", "\"back\\\\slash \\\"q\\\"\"",
         "back\\\\slash \\\"q\\\""},
#endif
        {"\xc3\x98stmark \xe2\x82\xac", "\xc3\x98stmark \xe2\x82\xac",
         "'\xc3\x98stmark \xe2\x82\xac'", "\xc3\x98stmark \xe2\x82\xac"},
        {"latin1 \xd8", "latin1 \\xd8", "\"latin1 \\xd8\"", "latin1 \\ufffd"},
        {"c1 \xc2\x9b", "c1 \\xc2\\x9b", "\"c1 \\xc2\\x9b\"", "c1 \\u009b"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0", "'nbsp \xc2\xa0'", "nbsp \xc2\xa0"},
        // The "Trojan Source" characters: overrides, embeddings, isolates and marks.
        {"a\xe2\x80\xaegpj.exe", "a\\xe2\\x80\\xaegpj.exe", "\"a\\xe2\\x80\\xaegpj.exe\"",
         "a\\u202egpj.exe"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad",
         "\"\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad\"",
         "\\u202a\\u202b\\u202c\\u202d"},
        {"\xe2\x81\xa6\xe2\x81\xa9 \xe2\x80\x8e\xe2\x80\x8f",
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa9 \\xe2\\x80\\x8e\\xe2\\x80\\x8f",
         "\"\\xe2\\x81\\xa6\\xe2\\x81\\xa9 \\xe2\\x80\\x8e\\xe2\\x80\\x8f\"",
         "\\u2066\\u2069 \\u200e\\u200f"},
        // Their neighbours are ordinary characters.
        {"\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xaa", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xaa",
         "'\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xaa'", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xaa"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80",
         "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80",
         "\"overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80\"",
         "overlong \\ufffd\\ufffd surrogate \\ufffd\\ufffd\\ufffd"},
        {"cut \xe2\x82", "cut \\xe2\\x82", "\"cut \\xe2\\x82\"", "cut \\ufffd\\ufffd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_text(c.name), c.text) << c.text;
        EXPECT_EQ(show_name(c.name, "'"), c.shown) << c.text;
        EXPECT_EQ(escape_json(c.name), c.json) << c.text;
        // The HTML form is compared only by whether a byte 0xE2 is left, the lead byte of the
        // reordering characters and of the euro sign: it must survive in both forms or in neither.
        EXPECT_EQ(escape_html(c.name).find('\xe2') == std::string::npos,
                  c.text.find('\xe2') == std::string::npos)
            << c.text;
    }
    // Without a quote argument a harmless name is shown bare, and an apostrophe is harmless then.
    // A double quote still forces the quoted form.
    EXPECT_EQ(show_name("it's.map"), "it's.map");
    EXPECT_EQ(show_name("a \"b\""), "\"a \\\"b\\\"\"");
    // The map name shown is vhpack's: from offset 14 up to its NUL, at most 99 bytes.
    const Bytes image =
        test::map_image("a\x01" + std::string(120, 'b'), 4, 3, test::gfx_image(4, 3, 0));
    // The name has 122 bytes and 99 are shown: 'a', the control byte and 97 of the 120 letters.
    // The limit counts bytes of the name, not the four characters that \x01 takes on the screen.
    EXPECT_NE(text_of("c.vhm", image)
                  .find("  map name              \"a\\x01" + std::string(97, 'b') + "\"\n"),
              std::string::npos);
    // Both kinds of quotes are escaped, so the result also fits inside an attribute value; the
    // control byte becomes visible text.
    EXPECT_EQ(escape_html("<a href=\"x\">&'\x01"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;\\x01");
}

// JSON is lossless: a name that is not UTF-8 has its exact bytes beside it, so the Latin-1 and
// the UTF-8 spelling of one name never read back alike; text shows each member's index.
TEST(InspectReport, JsonKeepsTheBytesOfNamesThatAreNotUtf8) {
    const Bytes archive = test::pak_archive(
        {{"\xc3\x98.txt", test::text_bytes("utf-8")}, {"\xd8.txt", test::text_bytes("latin-1")}});
    const FileReport r = inspect_file("\xff.pak", archive);
    const std::string json = render_json(r);
    const std::string start = "{\"file\":\"\\ufffd.pak\",\"file_bytes\":\"ff2e70616b\",";
    EXPECT_EQ(json.substr(0, start.size()), start);
    EXPECT_NE(json.find("{\"index\":1,\"name\":\"\xc3\x98.txt\",\"offset\":"), std::string::npos);
    EXPECT_NE(json.find("{\"index\":2,\"name\":\"\\ufffd.txt\",\"name_bytes\":\"d82e747874\","
                        "\"offset\":"),
              std::string::npos);
    const std::string text = render_text(r);
    EXPECT_EQ(text.substr(0, 22), "\"\\xff.pak\": PAK archiv");
    // Text shows the name that is not UTF-8 in the code page it was most likely written in.
    EXPECT_NE(text.find("  member                index 2  name '\xc3\x98.txt' (Windows-1252)  "
                        "offset "),
              std::string::npos);

    const Bytes image = test::map_image("K\xf8ge", 4, 3, test::gfx_image(4, 3, 0));
    EXPECT_NE(render_json(inspect_file("k.vhm", image))
                  .find("\"map_name\":\"K\\ufffdge\",\"map_name_bytes\":\"4bf86765\",\"width\""),
              std::string::npos);
}

}  // namespace
}  // namespace vh::inspect
