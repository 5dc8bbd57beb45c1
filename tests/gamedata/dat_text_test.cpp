// The game data as text: every data set the test encoder makes, every committed DAT file and
// the odd corners of the format come back byte for byte through decompile and compile, and the
// text decompile writes is its own normal form; texts written differently mean the same bytes;
// the errors of a text come with their line, column and a message a person can act on; and an
// image the load cannot read is refused with where its reading stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/pack.h"
#include "gamedata/dat_records.h"
#include "gamedata/dat_text.h"
#include "support/encoders/dat.h"
#include "support/encoders/hash.h"
#include "support/test_support.h"

namespace vh {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::DatKeywordInfo;
using test::DatRecord;
using test::DatSet;

std::string decompiled(const Bytes& file) {
    Result<std::string> text = decompile_game_data(file);
    EXPECT_TRUE(text.ok()) << text.failure().text();
    return text.ok() ? *text : std::string();
}

// The errors of a text, one "LINE:COLUMN: message" line each.
std::string errors_of(const CompiledText& c) {
    // The tests compare this string whole, so the order of the errors and the newline after the
    // last one count as well. No errors give an empty string.
    std::string out;
    for (const TextError& e : c.errors)
        out += std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message + "\n";
    return out;
}

Bytes compiled(const std::string& text) {
    CompiledText c = compile_game_data_text(text);
    EXPECT_TRUE(c.ok()) << errors_of(c);
    return c.image;
}

// compile(decompile(D)) is D, and decompile(compile(T)) is T for the text T decompile wrote.
void expect_round_trip(const Bytes& image) {
    const std::string text = decompiled(image);
    const Bytes again = compiled(text);
    // The ASSERT leaves only this helper; the calling test or loop carries on after it. A
    // difference in size is therefore told by its two numbers, and the later checks are skipped.
    ASSERT_EQ(again.size(), image.size());
    EXPECT_TRUE(again == image);
    EXPECT_EQ(decompiled(again), text);
}

// ---- Data sets ----

// A value of every kind a keyword can have, from `n` so that values differ.
Bytes varied_value(ValueKind kind, uint32_t n) {
    // The value depends on `n` alone, so a set built twice has the same bytes and a failure can be
    // repeated.
    const uint32_t h = test::hash3(n, 7, 3);
    const auto i32 = static_cast<int32_t>(h);
    switch (kind) {
        // The third number is 0 when h divides by three and 9 otherwise, so both forms of a triple
        // occur: the text leaves out a third number that is zero and writes any other.
        case ValueKind::Triple: return test::triple_value(i32, -i32 / 3, h % 3 == 0 ? 0 : 9);
        // The masks keep 15 bits of each half, as the compiler takes words of 0 to 32767 only.
        // With h = 0xFFFF8001 the list is 1, 32767.
        case ValueKind::WordList:
            return test::word_list_value(
                {static_cast<uint16_t>(h & 0x7FFF), static_cast<uint16_t>((h >> 16) & 0x7FFF)});
        // The remainder is 0, 1 or 2: the first two are `no` and `yes`, while 2 is neither and has
        // to come back as a number.
        case ValueKind::YesNo: return test::integer_value(static_cast<int32_t>(h % 3), kind);
        case ValueKind::String: return test::string_value("s" + std::to_string(h % 1000));
        // The three low bytes of h, lowest first; the casts drop the higher bits and the top byte
        // is not used.
        case ValueKind::ByteTriple:
            return test::byte_triple_value(static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                                           static_cast<uint8_t>(h >> 16));
        // The two halves of h, low one first, read as signed, so negative numbers turn up in both
        // places.
        case ValueKind::WordPair:
            return test::word_pair_value(static_cast<int16_t>(h), static_cast<int16_t>(h >> 16));
        // The kinds not named above get the whole 32-bit number under their own kind code, so a
        // new kind lands here until it has a case.
        default: return test::integer_value(i32, kind);
    }
}

// Builds the record from the schema first and then replaces its values slot by slot, so the number
// and order of the values stay those of the type. An odd serial gives a second string, an even one
// leaves it empty.
DatRecord varied_record(uint8_t type, const std::string& name, uint32_t serial) {
    DatRecord r = test::schema_record(type, name, serial % 2 ? "Shown " + name : "");
    const std::vector<ValueKind> kinds = test::record_kinds(type);
    // Each serial has a block of 64 numbers, so no two slots of a set share an `n` while a type
    // has at most 64 keywords. Serial 2, slot 3 gives 2 * 64 + 3 = 131.
    for (size_t slot = 0; slot < kinds.size(); ++slot)
        r.values[slot] = varied_value(kinds[slot], serial * 64 + static_cast<uint32_t>(slot));
    return r;
}

// Records of every type with varied values, Nation lists, keyword infos with items, header
// bytes and aux bytes.
DatSet every_type_set() {
    DatSet set = test::minimal_valid_set();
    set.header_bytes = {1, 6, 0};
    uint32_t serial = 0;
    for (uint8_t t = 0; t < RECORD_TYPE_COUNT; ++t) {
        for (int i = 0; i < 3; ++i) {
            // The serial is raised before use and runs on across the types, so the first record
            // has serial 1 and the records of different types do not repeat each other's values.
            DatRecord r =
                varied_record(t, std::string(RECORD_TYPES[t].name) + std::to_string(i), ++serial);
            // The three records get 0, 100 and 200, which all fit a byte; a fourth would get 300
            // and wrap to 44.
            r.aux = static_cast<uint8_t>(i * 100);
            if (t == TERRAIN_TYPE) {
                r.values[test::TERRAIN_TYPE_SLOT] = test::triple_value(0);  // takes no part
            }
            set.records[t].push_back(r);
        }
    }
    // A list of two strings, a list of none and a list holding one empty string. The last two are
    // different data, and the text has to keep them apart.
    set.nation_lists = {{"Varnholm", "Eastmark"}, {}, {""}};
    for (int t = 0; t < KEYWORD_INFO_TYPES; ++t) {
        // An index below RECORD_TYPE_COUNT is a record type and takes its count from RECORD_TYPES;
        // reading that table for an index past them would run off its end, so those use
        // SPYINFO_TYPE.
        const int count = t < RECORD_TYPE_COUNT ? RECORD_TYPES[static_cast<size_t>(t)].keyword_count
                                                : SPYINFO_TYPE.keyword_count;
        for (int k = 0; k < count; ++k) {
            // Even entries have an empty second string and odd ones a filled one, and the first
            // info byte tells the entries apart, so entries in the wrong order would show in the
            // bytes.
            DatKeywordInfo info{"kw" + std::to_string(k),
                                k % 2 ? "what it means" : "",
                                {static_cast<uint8_t>(k), 2, 3}};
            // Every third entry carries items, starting with k = 0. As 0 is even and 3 is odd,
            // items occur both with and without a second string. The items include an empty name
            // and the byte's two ends, 0 and 255.
            if (k % 3 == 0)
                info = test::keyword_info_with_items(info.first, info.second, info.info,
                                                     {{"one", 1}, {"", 0}, {"three", 255}});
            set.keyword_infos[static_cast<size_t>(t)].push_back(info);
        }
    }
    return set;
}

// Every kind code from 0 to 255 once, in Unit records' values, and the extremes of each kind.
DatSet every_kind_set() {
    DatSet set = test::minimal_valid_set();
    std::vector<Bytes> values;
    // The codes go in rising order, so a value's index in `values` is its kind code.
    // WritesNumbersExactlyAndStringsEscaped relies on this to know which Unit keyword shows which
    // kind.
    for (int code = 0; code < 256; ++code) {
        switch (code) {
            // The file keeps thousandths, so these read -2147483.648, 2147483.647 and -0.001 in
            // the text: the two ends of the range and the smallest step below zero.
            case 1: values.push_back(test::triple_value(INT32_MIN, INT32_MAX, -1)); break;
            case 2: values.push_back(test::word_list_value({0x7FFF, 0, 1, 2, 3, 0x7FFF})); break;
            case 3: values.push_back(test::integer_value(INT32_MIN)); break;
            case 4: values.push_back(test::fixed_value(9)); break;
            case 5: values.push_back(test::string_value("")); break;
            case 6: values.push_back(test::byte_triple_value(255, 0, 128)); break;
            case 7: values.push_back(test::word_pair_value(-32768, 32767)); break;
            case 9: values.push_back(test::int_array_value(std::vector<int32_t>(255, -5))); break;
            case 10: values.push_back(test::integer_value(INT32_MAX, ValueKind::IdCode)); break;
            case 11: values.push_back(test::integer_value(-1, ValueKind::YesNo)); break;
            // Codes 0, 8 and 12 to 255 arrive here and are written as a kind with no value. In the
            // text 8 is `empty` and the others are `kind N`.
            default: values.push_back(test::bare_kind_value(static_cast<uint8_t>(code)));
        }
    }
    // Four more values follow the 256 codes, for what one value per kind cannot show: an array of
    // no numbers, the lowest fixed-point number, a triple whose only nonzero number is the third,
    // and one whose third is zero.
    values.push_back(test::int_array_value({}));
    values.push_back(test::fixed_value(-2147483648));
    values.push_back(test::triple_value(0, 0, 1));
    values.push_back(test::triple_value(0, 1000));
    // The 260 values are spread over as many Unit records as they need, each taking one value per
    // keyword.
    const size_t per_record = static_cast<size_t>(RECORD_TYPES[UNIT_TYPE].keyword_count);
    for (size_t first = 0; first < values.size(); first += per_record) {
        DatRecord r = test::schema_record(UNIT_TYPE, "kinds" + std::to_string(first));
        // The second condition ends the last record early when the values run out; its remaining
        // slots keep what schema_record gave them.
        for (size_t i = 0; i < per_record && first + i < values.size(); ++i)
            r.values[i] = values[first + i];
        set.records[UNIT_TYPE].push_back(r);
    }
    return set;
}

// Terrains of hashed types and probabilities, fractions and negatives among them.
DatSet random_terrain_set() {
    DatSet set = test::minimal_valid_set();
    for (uint32_t i = 0; i < 60; ++i) {
        const uint32_t h = test::hash3(i, 5, 11);
        // The first number lies between -5000 and 194999 thousandths, the second between 0 and
        // 24999. The remainder is made signed before the subtraction, so a small one comes out
        // negative: 3 gives 3 - 5000 = -4997, which is -4.997.
        set.records[TERRAIN_TYPE].push_back(
            test::terrain_milli("t" + std::to_string(i), static_cast<int32_t>(h % 200000) - 5000,
                                static_cast<int32_t>((h >> 8) % 25000)));
    }
    return set;
}

// The longest strings the load reads where it reads them on their own (3999 characters), and
// longer names, which go to the string store.
DatSet long_strings_set() {
    DatSet set = test::minimal_valid_set();
    const std::string longest(3999, 'w');
    DatRecord text =
        test::schema_record(TEXT_TYPE, std::string(20000, 'n'), std::string(9000, 'd'));
    text.values = {test::string_value(longest), test::string_value(longest + "")};
    set.records[TEXT_TYPE].push_back(text);
    set.records[NATION_TYPE].push_back(test::schema_record(NATION_TYPE, "long"));
    // 70000 characters are more than a 16-bit length could state (65535), so a cut to 16 bits on
    // the way there or back would show here.
    set.nation_lists = {{std::string(70000, 'c'), longest}};
    DatKeywordInfo info{longest, longest, {1, 2, 3}};
    set.keyword_infos[SPYINFO_INDEX] = std::vector<DatKeywordInfo>(29, info);
    return set;
}

// What the parse reads and the common case leaves out: a negative count, a record that names
// another section's type, keyword infos of every odd shape, bytes after the last list.
DatSet odd_layout_set() {
    DatSet set = test::minimal_valid_set();
    // record_count states a section's count apart from the records in its list. The text says a
    // negative one with a `count` line, which accepts -32768 to -1; the next line takes the lowest
    // of these.
    set.record_count[WORK_TYPE] = -5;
    set.record_count[EXTRA_TYPE] = -32768;
    DatRecord building = test::schema_record(BUILDING_TYPE, "a building among units");
    // The section a record stands in and the type it names are separate facts: the text begins the
    // line with the section and adds `as Building` when the type is another.
    set.records[UNIT_TYPE].push_back(building);
    DatRecord unit = test::schema_record(UNIT_TYPE, "a unit among nations");
    set.records[NATION_TYPE].push_back(unit);
    // The string list goes with the Nation section and not with the record's own type, so the Unit
    // record placed there has one.
    set.nation_lists = {{"its", "list"}};
    // One item "x" takes three bytes: the letter, its closing NUL and its byte. The stated size of
    // 32767 is far more than that and the highest the compiler accepts, so the text has to say it
    // with `size`.
    DatKeywordInfo sized = test::keyword_info_with_items("a", "b", {9, 9, 9}, {{"x", 1}});
    sized.items_size = 32767;
    // An entry can be marked as having items and hold none. The text then ends in a bare `items`,
    // which keeps it apart from an entry with no mark.
    DatKeywordInfo marked = test::keyword_info_with_items("c", "", {0, 0, 0}, {});
    marked.has_items = true;
    // A copy of the entry above that also states a size though there are no items, written as
    // `items size 10`.
    DatKeywordInfo none_stated = marked;
    none_stated.items_size = 10;
    set.keyword_infos[CONSTANT_TYPE] = {sized};
    set.keyword_infos[TEXT_TYPE] = {marked, none_stated};
    return set;
}

// Names and strings with bytes that need escapes, and UTF-8 beyond ASCII.
DatSet escapes_set() {
    DatSet set = test::minimal_valid_set();
    // In C++ a \x escape takes every hex digit that follows, so the space after \x07 is needed:
    // without it the `de` of "del" would become part of the number.
    set.records[TEXT_TYPE].push_back(test::schema_record(
        TEXT_TYPE, "tab\there \"quoted\" back\\slash", "bell\x07 del\x7f nl\n cr\r"));
    DatRecord t = test::schema_record(TEXT_TYPE, "Øresund – “naïve” ☃ 𝄞");
    t.values = {test::string_value("bidi \u202egpj.exe and \u200f, C1 \u0085 nbsp\u00a0"),
                test::string_value("# not a comment, = not a mark")};
    set.records[TEXT_TYPE].push_back(t);
    return set;
}

// Old data in a single-byte code page: Latin-1 letters, the Windows-1252 signs of 80..9F and
// the five bytes it leaves undefined.
DatSet windows_1252_set() {
    DatSet set = test::minimal_valid_set();
    // These bytes are not valid UTF-8, which is why the text of this set has an `encoding
    // windows-1252` line and shows the letters as characters.
    set.records[TEXT_TYPE].push_back(test::schema_record(TEXT_TYPE, "M\xe4rchen \xd8resund",
                                                         "\x80 \x85 \x9f \x81\x8d\x8f\x90\x9d"));
    set.records[TEXT_TYPE].back().values[0] = test::string_value("caf\xe9 \xa0 \xff \x7f");
    return set;
}

// A named image for the round-trip tests. The name becomes part of the test's name, so it must be
// unique in the suite and hold only letters, digits and underscores.
struct SetCase {
    const char* name;
    // A function and not the bytes themselves, so a large image is built when a test asks for it
    // and not while the tests are being registered.
    std::function<Bytes()> image;
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it, it would
// print the raw bytes of the struct. SameCase and ErrorCase have one for the same reason.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

// Appends `after` behind the last list, where the load has finished reading. The text keeps such
// bytes in its `trailing` block.
Bytes with_trailing(DatSet set, const Bytes& after) {
    Bytes image = test::build_dat(set);
    image.insert(image.end(), after.begin(), after.end());
    return image;
}

class RoundTrip : public ::testing::TestWithParam<SetCase> {};

TEST_P(RoundTrip, GivesTheImageBackAndTheTextIsItsNormalForm) {
    const Bytes image = GetParam().image();
    ASSERT_TRUE(parse_game_data(image)->complete);
    expect_round_trip(image);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, RoundTrip,
    ::testing::Values(
        SetCase{"example", [] { return test::build_dat(test::example_set()); }},
        SetCase{"minimal", [] { return test::build_dat(test::minimal_valid_set()); }},
        SetCase{"no_records", [] { return test::build_dat(DatSet{}); }},
        SetCase{"every_type", [] { return test::build_dat(every_type_set()); }},
        SetCase{"every_kind", [] { return test::build_dat(every_kind_set()); }},
        SetCase{"random_terrains", [] { return test::build_dat(random_terrain_set()); }},
        SetCase{"large", [] { return test::large_game_data(); }},
        SetCase{"store_full", [] { return test::large_game_data(nullptr, 100, true); }},
        SetCase{"fullest", [] { return test::fullest_game_data(); }},
        SetCase{"long_strings", [] { return test::build_dat(long_strings_set()); }},
        SetCase{"odd_layout", [] { return test::build_dat(odd_layout_set()); }},
        SetCase{"escapes", [] { return test::build_dat(escapes_set()); }},
        SetCase{"windows_1252", [] { return test::build_dat(windows_1252_set()); }},
        SetCase{"trailing_bytes",
                [] {
                    // The bytes begin with a NUL, the letters DAT and a newline among others, so
                    // they must be taken as plain bytes and not as a string or as a second header.
                    return with_trailing(
                        test::example_set(),
                        Bytes{0,  0xFF, 'D', 'A', 'T', '\n', 0x80, 1,  2,  3,  4,  5,  6,
                              7,  8,    9,   10,  11,  12,   13,   14, 15, 16, 17, 18, 19,
                              20, 21,   22,  23,  24,  25,   26,   27, 28, 29, 30, 31, 32});
                }},
        SetCase{"header_only_short", [] { return with_trailing(DatSet{}, Bytes(3, 0)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The same text with a comment holding a character beyond ASCII on every line: such a line is
// never read by the compiler's quick path for the usual line, so the two compile the same only
// when both paths read every line the same.
std::string with_comments_beyond_ascii(const std::string& text) {
    std::string out;
    size_t pos = 0;
    // The comparison is <= so that the empty line after a final newline is handled too: "a\n"
    // becomes "a # é\n # é", and an empty text becomes one comment line. For the last line `end`
    // is the text's size, so `pos` then passes it and the loop ends.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        // The carriage return is taken off and put back after the comment. Left in place it would
        // stand in the middle of the line, which the compiler reports as an error.
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.remove_suffix(1);
        out += line;
        out += " # \u00e9";
        if (cr) out += '\r';
        if (!last) out += '\n';
        pos = end + 1;
    }
    return out;
}

TEST_P(RoundTrip, TheQuickAndTheGeneralReadingOfALineAgree) {
    const std::string text = decompiled(GetParam().image());
    const CompiledText quick = compile_game_data_text(text);
    const CompiledText general = compile_game_data_text(with_comments_beyond_ascii(text));
    // Only the general reading needs this check: had the quick one failed, its image would be
    // empty and the comparison below would fail.
    ASSERT_TRUE(general.ok()) << errors_of(general);
    EXPECT_TRUE(quick.image == general.image);
}

// Every committed DAT file the load reads whole: the example and the fuzz seeds.
TEST(RoundTripFiles, EveryCommittedDatFileTheLoadReadsWhole) {
    std::vector<fs::path> files = {fs::path(VHPACK_SOURCE_DIR) / "examples" / "vhdata.dat"};
    // The order in which a directory is listed is not fixed, so nothing below depends on it; the
    // trace in the loop names the file a failure belongs to.
    for (const auto& e :
         fs::directory_iterator(fs::path(VHPACK_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_dat"))
        files.push_back(e.path());
    int whole = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const Bytes image = test::read_file(path);
        if (!parse_game_data(image)->complete) continue;
        expect_round_trip(image);
        ++whole;
    }
    // Without a lower bound the test would pass even if every file were skipped by the check
    // above.
    EXPECT_GE(whole, 6);
}

TEST(RoundTripText, UsesTheSchemasNamesAndLeavesTheCommonCaseOut) {
    const std::string text = decompiled(test::build_dat(test::minimal_valid_set()));
    EXPECT_EQ(text.find("header"), std::string::npos);
    // The encoder's entries are the schema's but for Text's and Constant's.
    EXPECT_EQ(text.find("\nkeywords "), text.find("\nkeywords Text\n"));
    EXPECT_EQ(text.find("encoding"), std::string::npos);
    // The newline at each end makes the search match a whole line, so neither a longer name nor
    // anything added after it passes.
    EXPECT_NE(text.find("\nTerrain \"grassland\"\n"), std::string::npos);
    EXPECT_NE(text.find("\n    probability      = 10\n    type             = 1\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n    mapcolor         = rgb(0, 0, 0)\n"), std::string::npos);
    EXPECT_NE(text.find("\n    ignore           = no\n"), std::string::npos);

    // The odd corners are all said, each in its place.
    const std::string odd = decompiled(test::build_dat(odd_layout_set()));
    // Each line is one fact set up in odd_layout_set(). They are searched for one by one, so a
    // failure prints the line that is absent.
    for (const char* line : {"\ncount Work -5\n", "\ncount Extra -32768\n",
                             "\nUnit \"a building among units\" as Building\n",
                             "\nNation \"a unit among nations\" as Unit\n",
                             "\n    stringlist      = \"its\", \"list\"\n",
                             "\n    value = \"a\" \"b\" 9 9 9 items \"x\" 1 size 32767\n",
                             "\n    text1 = \"c\" \"\" 0 0 0 items\n",
                             "\n    text2 = \"c\" \"\" 0 0 0 items size 10\n"})
        EXPECT_NE(odd.find(line), std::string::npos) << line;
}

TEST(RoundTripText, WritesNumbersExactlyAndStringsEscaped) {
    // The first 13 values fall on Unit's first 13 keywords in kind order. A value of the keyword's
    // own kind stands bare, as for `attack` and `fuel`; a value of another kind has the kind's
    // name before it, as in `fixed 0.009`.
    const std::string kinds = decompiled(test::build_dat(every_kind_set()));
    for (const char* line :
         {"turns           = kind 0\n", "attack          = -2147483.648, 2147483.647, -0.001\n",
          "defence         = wordlist 32767, 0, 1, 2, 3, 32767\n",
          "fuel            = -2147483648\n", "carryspace      = fixed 0.009\n",
          "visibility      = string \"\"\n", "morale          = bytetriple rgb(255, 0, 128)\n",
          "attack2         = wordpair -32768, 32767\n", "ammoperturn     = empty\n",
          "needfood        = intarray [-5, -5, ", "needresource    = idcode 2147483647\n",
          "needgold        = yesno -1\n", "hate            = kind 12\n", "= kind 255\n",
          "= intarray []\n", "= fixed -2147483.648\n", "= triple 0, 0, 0.001\n", "= triple 0, 1\n"})
        EXPECT_NE(kinds.find(line), std::string::npos) << line;

    // The backslashes are doubled because the text itself holds escapes: what is sought is a
    // backslash and a t, not a tab.
    const std::string escapes = decompiled(test::build_dat(escapes_set()));
    EXPECT_NE(escapes.find("\nText \"tab\\there \\\"quoted\\\" back\\\\slash\" "
                           "\"bell\\x07 del\\x7f nl\\n cr\\r\"\n"),
              std::string::npos);
    EXPECT_NE(escapes.find("\nText \"Øresund – “naïve” ☃ 𝄞\"\n"), std::string::npos);
    EXPECT_NE(escapes.find("= \"bidi \\xe2\\x80\\xaegpj.exe and \\xe2\\x80\\x8f, C1 \\xc2\\x85 "
                           "nbsp\u00a0\"\n"),
              std::string::npos);

    // Bytes with a Windows-1252 character show as that character, such as 0x80 as €. The five
    // undefined ones and 0x7f have no printable character and stay \x escapes, so they too come
    // back as the same bytes.
    const std::string old = decompiled(test::build_dat(windows_1252_set()));
    EXPECT_NE(old.find("\nencoding windows-1252\n"), std::string::npos);
    EXPECT_NE(old.find("\nText \"Märchen Øresund\" \"€ … Ÿ \\x81\\x8d\\x8f\\x90\\x9d\"\n"),
              std::string::npos);
    EXPECT_NE(old.find("= \"café \u00a0 ÿ \\x7f\"\n"), std::string::npos);
}

TEST(RoundTripText, PackedFileIsItsContentAndAPackedLine) {
    const Bytes image = test::build_dat(test::example_set());
    const Block container = game_data_file(image, true).value_or_raise();
    const Bytes file(container.bytes().begin(), container.bytes().end());
    const std::string plain = decompiled(image);
    const std::string packed = decompiled(file);
    // The offset just past the first newline, so the expected text is the plain one with `packed`
    // inserted as its second line.
    const size_t first_line = plain.find('\n') + 1;
    EXPECT_EQ(packed, plain.substr(0, first_line) + "packed\n" + plain.substr(first_line));

    const CompiledText c = compile_game_data_text(packed);
    ASSERT_TRUE(c.ok()) << errors_of(c);
    EXPECT_TRUE(c.packed);
    // The image is the unpacked content in both cases; `packed` is only a flag, and
    // game_data_file() does the packing when it is given the flag below.
    EXPECT_TRUE(c.image == image);
    // As vhpack packs: the same container pack_block makes.
    Block copy = must_alloc(static_cast<int32_t>(image.size()));
    std::copy(image.begin(), image.end(), copy.data());
    const PackedBlock expected = pack_block(std::move(copy)).value_or_raise();
    const Block written = game_data_file(c.image, c.packed).value_or_raise();
    // The sizes must be equal before the comparison below, since std::equal with three iterators
    // reads as many bytes from the second range as the first one has.
    ASSERT_EQ(written.size(), expected.container.size());
    EXPECT_TRUE(std::equal(written.bytes().begin(), written.bytes().end(),
                           expected.container.bytes().begin()));
}

// ---- Texts written differently ----

constexpr const char* CONSTANT_TEXT = "Constant \"c\"\n    value = 5\n";

// Two texts that must compile to the same bytes.
struct SameCase {
    const char* name;
    std::string text;
    std::string normal;  // the text it means the same as
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class SameBytes : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameBytes, AsTheNormalText) {
    const CompiledText c = compile_game_data_text(GetParam().text);
    ASSERT_TRUE(c.ok()) << errors_of(c);
    EXPECT_TRUE(c.image == compiled(GetParam().normal));
    // The added comments send each line down the general path, so unusual spacing, line endings
    // and number forms are checked on both paths.
    EXPECT_TRUE(compiled(with_comments_beyond_ascii(GetParam().text)) == c.image);
}

// In number_forms the Text record stands between two Constants and its keywords are swapped, yet
// the bytes match: only the order within a type counts, and keywords go to their own slots. The
// windows-1252 case shows that a \x escape is one byte in either encoding, while a typed é is the
// single byte e9 there and c3 a9 in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Texts, SameBytes,
    ::testing::Values(
        SameCase{"crlf_bom_tabs", "\xEF\xBB\xBF# notepad\r\nConstant\t\"c\"\r\n\tvalue\t=\t5\r\n",
                 CONSTANT_TEXT},
        SameCase{"comments_and_blanks",
                 "\n# first\n\n  Constant \"c\"   # the record\n\n  # between\n value=5#five\n\n",
                 CONSTANT_TEXT},
        SameCase{"no_final_newline", "Constant \"c\"\nvalue = 5", CONSTANT_TEXT},
        SameCase{"number_forms",
                 "Constant \"c\"\n value = +5\nText \"t\"\n text2 = \"\"\n text1 = \"\"\n"
                 "Constant \"d\"\n value = fixed 1.2500\n",
                 "Text \"t\"\n text1 = \"\"\n text2 = \"\"\nConstant \"c\"\n value = 5\n"
                 "Constant \"d\"\n value = fixed 1.25\n"},
        SameCase{"explicit_kind_of_the_keyword", "Constant \"c\"\n value = integer 5\n",
                 CONSTANT_TEXT},
        SameCase{
            "yes_no_as_numbers",
            "Relation \"r\"\n type = 0\n showborder = 1\n bordercross = 0\n allowtownarea = no\n"
            " seemap = no\n friendly = no\n warpunits = no\n unittradeturns = 0\n"
            " iconcoord = 0, 0\n newrelations = 0\n addlist = 0\n remlist = 0\n"
            " extralist = 0\n merge = 0\n",
            "Relation \"r\"\n type = 0\n showborder = yes\n bordercross = no\n"
            " allowtownarea = no\n seemap = no\n friendly = no\n warpunits = no\n"
            " unittradeturns = 0\n iconcoord = 0, 0\n newrelations = 0\n addlist = 0\n"
            " remlist = 0\n extralist = 0\n merge = 0\n"},
        SameCase{"escapes_and_characters",
                 "Text \"\\x41\\t\" \"\\\\\"\n text1 = \"é\"\n text2 = \"\"\n",
                 "Text \"A\\x09\" \"\\x5c\"\n text1 = \"\\xc3\\xa9\"\n text2 = \"\"\n"},
        SameCase{"windows_1252",
                 "encoding windows-1252\nText \"é€\" \"\\xe9\"\n text1 = \"\"\n text2 = \"\"\n",
                 "Text \"\\xe9\\x80\" \"\\xe9\"\n text1 = \"\"\n text2 = \"\"\n"},
        SameCase{"hex_case_and_spacing", "trailing\n  0A ff   1b # bytes\n\n 00\n",
                 "trailing\n 0a ff 1b 00\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Errors ----

struct ErrorCase {
    const char* name;
    std::string text;
    std::string errors;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, AreToldWhereTheyAreAndNothingIsMade) {
    const CompiledText c = compile_game_data_text(GetParam().text);
    EXPECT_EQ(errors_of(c), GetParam().errors);
    EXPECT_FALSE(c.ok());
    // One error is enough to leave no image at all, even when the other records of the text are
    // correct.
    EXPECT_TRUE(c.image.empty());
}

std::string many_constants(int n, size_t name_length) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        std::string name = std::to_string(i);
        // Pads the number with n's up to name_length. The max keeps a number longer than that from
        // being cut, which would make names repeat.
        name.resize(std::max(name.size(), name_length), 'n');
        text += "Constant \"" + name + "\"\n value = 1\n";
    }
    return text;
}

// Used for the line of too many tokens. Four tokens precede the list, whose first number is in
// column 20, and each later token takes one column. Token 262145, the first beyond the limit, is
// thus number 262141 of the list, in column 20 + 262140 = 262160.
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `n` items of a keyword info entry, each a string of `length` bytes and its byte.
std::string many_items(int n, size_t length) {
    std::string items;
    for (int i = 0; i < n; ++i)
        items += (i > 0 ? ", \"" : "\"") + std::string(length, 'i') + "\" 1";
    return items;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompileErrors,
    ::testing::Values(
        ErrorCase{"unknown_keyword", "Terrain \"t\"\n    probabilty = 3\n",
                  "2:5: Terrain has no keyword 'probabilty'; did you mean 'probability'?\n"},
        ErrorCase{"unknown_type", "Terain \"t\"\n  probability = 1\n",
                  "1:1: unknown 'Terain' at the start of a line; did you mean 'Terrain'?\n"},
        ErrorCase{"keyword_twice", "Constant \"c\"\n value = 1\n value = 2\n",
                  "3:2: 'value' is given twice; the first is on line 2\n"},
        ErrorCase{"missing_keywords",
                  "Text \"t\"\n text1 = \"a\"\nTerrain \"x\"\n probability = 1\n",
                  "1:1: Text record 't' lacks 'text2'\n"
                  "3:1: Terrain record 'x' lacks 'food', 'resource', 'gold', 'defence', "
                  "'airdefence' and 27 more\n"},
        ErrorCase{"outside_any_record", "value = 1\n",
                  "1:1: a keyword line outside any record; a record begins with its type and "
                  "its name (Terrain \"hill\")\n"},
        ErrorCase{"fixed_beyond_range",
                  "Constant \"a\"\n value = fixed 2147483.648\nConstant \"b\"\n value = fixed "
                  "-2147483.649\nConstant \"c\"\n value = triple 1, 0.0001\n",
                  "2:16: '2147483.648' is out of range: a fixed-point number is -2147483.648 to "
                  "2147483.647\n"
                  "4:16: '-2147483.649' is out of range: a fixed-point number is -2147483.648 to "
                  "2147483.647\n"
                  "6:20: '0.0001' has more than three decimals; the file keeps thousandths "
                  "exactly\n"},
        ErrorCase{"words_beyond_range",
                  "Constant \"a\"\n value = wordlist 1, 32768\nConstant \"b\"\n value = wordpair "
                  "1, -32769\n",
                  "2:22: '32768' is out of range: a word is 0 to 32767\n"
                  "4:22: '-32769' is out of range: a 16-bit number is -32768 to 32767\n"},
        ErrorCase{
            "wrong_forms",
            "Constant \"a\"\n value = 1.5\nConstant \"b\"\n value = \"five\"\n"
            "Constant \"c\"\n value = 2147483648\nConstant \"d\"\n value = triple 1, 2, 3, 4\n"
            "Constant \"e\"\n value = kind 3\nConstant \"f\"\n value = 5 6\n",
            "2:10: '1.5' has decimals; a whole number is a whole number\n"
            "4:10: expected a whole number, found a string\n"
            "6:10: '2147483648' is out of range: a whole number is -2147483648 to "
            "2147483647\n"
            "8:24: a triple has at most three numbers\n"
            "10:15: kind 3 is 'integer'; write its name and its value\n"
            "12:12: unexpected '6' after the end of the statement\n"},
        ErrorCase{"strings",
                  "Text \"t\"\n text1 = \"" + std::string(4000, 'x') +
                      "\"\n text2 = \"a\\qb\"\nText \"u\\x00\"\nText \"open\n",
                  "2:10: the string is 4000 bytes long; the load reads at most 3999\n"
                  "3:12: unknown escape \\q; the escapes are \\\" \\\\ \\n \\r \\t and \\xNN\n"
                  "4:8: a string cannot hold a NUL byte: the file ends its strings with one\n"
                  "5:6: the string has no closing quote\n"},
        ErrorCase{"bytes_of_the_line",
                  std::string("Constant \"a\"\n value = 1 \x01\nText \"\xff\"\nText \"a\rb\"\n") +
                      std::string("Text \"n", 7) + std::string(1, '\0') + "\"\n",
                  "2:12: unexpected \"\\x01\"\n"
                  "3:7: not UTF-8 (the byte \\xff); write the text in UTF-8, or a byte of a "
                  "string as \\xNN\n"
                  "4:8: a carriage return inside a line; lines end in LF or CRLF\n"
                  "5:8: a NUL byte; a text holds none (is this a DAT file?)\n"},
        ErrorCase{
            "file_facts",
            "Constant \"c\"\n value = 1\nencoding latin1\nencoding windows-1252\n"
            "count Constant -1\ncount Unit 3\nheader 1 2 256\n",
            "3:10: unknown encoding 'latin1'; the encodings are utf-8 and windows-1252\n"
            "4:1: the encoding line must come before the first string\n"
            "6:12: '3' is out of range: a negative record count is -32768 to -1\n"
            "7:12: '256' is out of range: a byte is 0 to 255\n"
            "5:1: count Constant -1 says there are no Constant records, but the text has 1\n"},
        ErrorCase{"given_twice_outside_the_keywords",
                  "header 1 2 3\nheader 4 5 6\nConstant \"c\" aux 1 aux 2\n value = 1\n"
                  "Unit \"u\" as Text as Text\n",
                  "2:1: a second header line; the first is on line 1\n"
                  "3:20: 'aux' is given twice in the record's head\n"
                  "5:18: 'as' is given twice in the record's head\n"},
        ErrorCase{"string_list_of_no_nation", "Unit \"u\" as Nation\n stringlist = \"a\"\n",
                  "2:2: Nation has no keyword 'stringlist'; only a record that begins with "
                  "Nation has a string list\n"},
        ErrorCase{"string_list_outside_the_nations",
                  "Constant \"c\"\n value = 1\n stringlist = \"a\"\n",
                  "3:2: Constant has no keyword 'stringlist'; only a record that begins with "
                  "Nation has a string list\n"},
        ErrorCase{"keyword_infos",
                  "keywords Spyinfo\n incom = \"a\" \"b\" 1 2 3\n cost = \"a\" \"b\" 1 2\n"
                  " gold = \"g\" \"\" 0 0 0 items \"abc\" 1 size 4\nkeywords Spy\n",
                  "2:2: Spyinfo has no keyword 'incom'; did you mean 'income'?\n"
                  "3:20: expected an info byte at the end of the line\n"
                  "4:36: the items take 5 bytes; the items size must be at least that, and at "
                  "most 32767\n"
                  "5:10: unknown type 'Spy'\n"},
        ErrorCase{
            "items_beyond_their_16_bit_size",
            "keywords Spyinfo\n income = \"a\" \"b\" 1 2 3 items " + many_items(170, 200) + "\n",
            "2:25: the items take 34340 bytes; an entry's items take at most 32767\n"},
        ErrorCase{"line_of_too_many_tokens",
                  "Constant \"c\"\n value = intarray [" + repeated("1,", 200000) + "]\n",
                  "2:262160: the line holds more than 262144 words, numbers, strings and marks; "
                  "no statement takes so many\n"},
        ErrorCase{"trailing", "trailing\n 0a 1\n",
                  "2:5: expected bytes in hexadecimal, two "
                  "digits each (0a ff), in the trailing block\n"},
        ErrorCase{"records_beyond_a_type", many_constants(2001, 1),
                  "4001:1: the 2001st Constant record; a type holds at most 2000\n"},
        ErrorCase{"string_store_beyond", many_constants(3, 49999),
                  "3:1: the names and word lists up to this record need 100002 bytes of the "
                  "string store, which holds 99999\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompileErrorsCount, KeepsTheFirstAndCountsThemAll) {
    std::string text = "Constant \"c\"\n";
    for (int i = 0; i < 30; ++i) text += " velue = " + std::to_string(i) + "\n";
    const CompiledText c = compile_game_data_text(text);
    // Exactly 30, so a record with an unknown keyword is not also told that it lacks `value`.
    EXPECT_EQ(c.error_count, 30);
    ASSERT_EQ(c.errors.size(), static_cast<size_t>(TEXT_ERRORS_KEPT));
    EXPECT_EQ(c.errors.front().line, 2);
    EXPECT_EQ(c.errors.back().line, TEXT_ERRORS_KEPT + 1);
    EXPECT_EQ(c.errors.back().message, "Constant has no keyword 'velue'; did you mean 'value'?");
}

// Lines of a few megabytes are read in one pass: the nearest name of a long unknown word is
// sought only among names near its length, and a string's closing quote is found past its
// escapes without searching the rest of the line again for each (each of these took seconds).
TEST(CompileErrorsCount, LongLinesAreReadAtOnce) {
    const std::string word(4'000'000, 'p');
    std::string escapes;
    // Two characters of text for each byte of the string, so the value is 1,000,000 bytes long.
    // That is over the 3999 the load reads, which is the one error the second case expects.
    for (int i = 0; i < 1'000'000; ++i) escapes += "\\t";
    const struct {
        std::string text;
        int errors;
    } cases[] = {
        {word + "\nTerrain \"t\"\n " + word + " = 1\n", 2},
        {"Text \"t\"\n text1 = \"" + escapes + "\"\n text2 = \"\"\n", 1},
    };
    // The process's CPU time, which other tests running beside this one do not move; the bound
    // leaves room for a sanitizer's build, far below the seconds each case took before.
    for (const auto& c : cases) {
        // The clock starts after the texts are built, so only the compile is measured.
        const double start = test::process_cpu_seconds();
        const CompiledText compiled = compile_game_data_text(c.text);
        const double seconds = test::process_cpu_seconds() - start;
        EXPECT_EQ(compiled.error_count, c.errors);
        EXPECT_LT(seconds, 2.0);
    }
}

TEST(CompiledText, StoreFilledToItsLimitCompilesAndOneByteMoreDoesNot) {
    const std::string full = decompiled(test::large_game_data(nullptr, 100, true));
    EXPECT_TRUE(compile_game_data_text(full).ok());
    std::string over = full;
    // The searched text is 11 characters long, so the z goes in just after the opening quote of
    // the last Constant's name. The store then needs 100000 bytes, one more than its 99999.
    over.insert(over.rfind("\nConstant \"") + 11, "z");
    const CompiledText c = compile_game_data_text(over);
    // Must stop the test when it fails, as the next line reads the first error.
    ASSERT_EQ(c.error_count, 1);
    EXPECT_NE(c.errors[0].message.find("need 100000 bytes of the string store"), std::string::npos);
}

TEST(CompiledText, RecordLinesAreTheLinesOfTheBlocksInRecordOrder) {
    const CompiledText c = compile_game_data_text(
        "Constant \"a\"\n value = 1\n\nText \"t\"\n text1 = \"\"\n text2 = \"\"\n"
        "Constant \"b\"\n value = 2\n");
    ASSERT_TRUE(c.ok()) << errors_of(c);
    EXPECT_EQ(c.record_lines[CONSTANT_TYPE], (std::vector<int>{1, 7}));
    EXPECT_EQ(c.record_lines[TEXT_TYPE], (std::vector<int>{4}));
}

// ---- Images the load cannot read ----

TEST(DecompileRefuses, WhatTheLoadDoesNotReadToItsEnd) {
    Bytes short_image = test::build_dat(test::example_set());
    short_image.resize(200);
    DatSet wrong_count = test::minimal_valid_set();
    // Index 1 is the second Terrain, which the message calls record 2. A property count that
    // differs from the type's number of keywords stops the reading at that count.
    wrong_count.records[TERRAIN_TYPE][1].property_count = 32;
    DatSet too_many = test::minimal_valid_set();
    // Only the stated count changes and no records are added. The refusal comes at the count
    // itself, at byte 6, before any Unit record is read.
    too_many.record_count[UNIT_TYPE] = 2001;
    // The first record fits the store by itself, with a name of 99990 bytes and its NUL. The
    // second name needs nine more bytes, which passes 99999, so the reading stops in record 2 and
    // not in record 1.
    DatSet store_over;
    store_over.records[CONSTANT_TYPE] = {
        test::schema_record(CONSTANT_TYPE, std::string(99990, 'n')),
        test::schema_record(CONSTANT_TYPE, "abcdefgh")};
    // The messages are compared whole, byte offsets and file sizes included, so a change to the
    // minimal or example set, or to how the encoder lays them out, moves these numbers.
    const struct {
        Bytes file;
        std::string message;
    } cases[] = {
        {{}, "the file is empty"},
        {test::text_bytes("Unit \"u\""), "not a DAT image: game data begins with \"DAT\""},
        {short_image,
         "reading stops at byte 199 of 200, in Unit record 1 'settler', value 14 "
         "'buildresource': the image ends"},
        {test::build_dat(wrong_count),
         "reading stops at byte 1602 of 5668, in Terrain record 2 'ocean', its property count: "
         "you forgot to run divod.exe"},
        {test::build_dat(too_many),
         "reading stops at byte 6 of 5668, in the count of Unit records: Unit has 2001 records, "
         "more than 2000"},
        {test::build_dat(store_over),
         "reading stops at byte 103029 of 103450, in Constant record 2, its name: vhdatatemp was "
         "too small"},
    };
    for (const auto& c : cases) {
        const Result<std::string> text = decompile_game_data(c.file);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.failure().text(), c.message);
    }
}

}  // namespace
}  // namespace vh
