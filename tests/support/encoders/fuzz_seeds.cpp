// The seed corpora of the fuzz targets: small files of every input format that reach the
// decoders' main paths (run-length and stored data, odd widths, padded rows, chunks the
// decoder skips, packed archive members, every kind of game data value) and a few deliberately
// odd ones, plus copies of the committed picture fixtures.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/encoders/containers.h"
#include "support/encoders/dat.h"
#include "support/encoders/map_image.h"
#include "support/encoders/map_picture.h"
#include "support/encoders/pictures.h"
#include "support/encoders/png.h"
#include "support/encoders/samples.h"

namespace vh::test {

namespace {

namespace fs = std::filesystem;

// Builds in memory the named seed files that fuzz_seed_corpora returns, grouped by fuzz target.
// Each *_seeds function makes its own list, mostly by filling a small computed picture, record set
// or text and passing it through the shared encoders. Byte patches and hand-set header fields then
// produce the odd cases. Only add_fixture_copies reads the disk: it sorts existing pictures into
// the PCX, IFF and PNG lists by their first bytes, so it has to run before those lists are
// returned. No random input is used, and a fixture of exactly 65536 bytes is still taken.
constexpr uintmax_t LARGEST_FIXTURE_SEED = 65536;

// A palette of `colours` entries that all differ.
Bytes seed_palette(int colours = 256) {
    // The entries differ because 7 is odd, so i * 7 modulo 256 takes a new value for each i below
    // 256: entry 36 starts with 252 and entry 37 with 259 & 0xFF = 3. Beyond 256 colours the
    // entries would repeat.
    Bytes p;
    for (int i = 0; i < colours; ++i)
        for (int c = 0; c < 3; ++c) p.push_back(static_cast<uint8_t>((i * 7 + c * 85) & 0xFF));
    return p;
}

// A picture of diagonal stripes over `limit` colours.
Picture seed_picture(int width, int height, int limit = 256) {
    // The palette has 256 entries whatever `limit` is; `limit` bounds only the pixel values. It
    // must be at least 1, and at most 256 for the cast to keep the value. A height of 0 gives a
    // picture without pixels.
    Picture p{width, height, {}, seed_palette()};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(static_cast<uint8_t>((x * 3 + y * 5) % limit));
    return p;
}

// Seeds for PCX pictures have rows padded to an even length unless a seed says otherwise.
PcxHeader seed_pcx_header(int width) { return PcxHeader{.bytes_per_line = width + (width & 1)}; }

std::vector<SampleFile> pcx_seeds() {
    // The two headers start from the padded default and change only the fields under test: `plain`
    // turns run-length coding off, while `offset` moves the picture's origin away from 0, 0
    // without changing its size of 6 by 2.
    PcxHeader plain = seed_pcx_header(4);
    plain.encoding = 0;
    PcxHeader offset = seed_pcx_header(6);
    offset.xmin = 10;
    offset.ymin = 3;
    // A header that claims no bytes per line over whole rows of data.
    const Picture narrow = seed_picture(5, 2);
    // Header and data are put together separately here so that they can disagree: the rows are
    // coded as 5 bytes each while the header says 0.
    const Bytes no_line = pcx_file({.width = 5, .height = 2, .bytes_per_line = 0},
                                   pcx_rle(narrow.pixels, 5, 2, 5), 12, narrow.palette);

    // In PCX run-length data a byte with its two top bits set is a run count, so a pixel of 0xC0
    // or more cannot stand as a literal. The alternating 0xFF and 0xC0 of the third row therefore
    // cost two bytes per pixel, 16 for the row, while the other rows are single runs of 8.
    Picture high{8, 4, {}, seed_palette()};
    for (const Bytes& row : {Bytes(8, 0xC5), Bytes(8, 1),
                             Bytes{0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0}, Bytes(8, 7)})
        append(high.pixels, row);

    // The 0 takes the place of the marker byte 12 before the palette. The text appended after it
    // also means that the palette is no longer the last 768 bytes of the file.
    Bytes trailing = encode_pcx(seed_picture(4, 2), seed_pcx_header(4), 0);
    append(trailing, text_bytes("trailing"));

    // Bytes between the image data and the marker: the palette is the file's last 768 bytes.
    auto gap_before_marker = [](const Bytes& gap) {
        Bytes f = encode_pcx(seed_picture(4, 2), seed_pcx_header(4));
        // 769 is the marker byte plus the 768 palette bytes, so the gap lands directly after the
        // image data and the marker and palette stay at the end of the file.
        f.insert(f.end() - 769, gap.begin(), gap.end());
        return f;
    };

    // A run that crosses the end of a row (cut there), and the count-0 run byte 192.
    Picture runs = seed_picture(160, 3);
    // Every pixel is overwritten, so seed_picture supplies only the size and palette. Integer
    // division makes the runs: pixels 0 to 19 are 0, 20 to 39 are 37, and the eighth run is 259 &
    // 0xFF = 3. A row of 160 holds exactly 8 runs, so no run crosses into the next row.
    for (int i = 0; i < 160 * 3; ++i) runs.pixels[i] = static_cast<uint8_t>((i / 20 * 37) & 0xFF);
    // 0xC5 is a run of five 9s, but a row takes four, so the fifth is dropped. The second row is
    // then 1, a run of no pixels (0xC0, 3), and 2, 3, 4. If the fifth 9 were carried over, the
    // second row would start with it.
    const Bytes cut_run = pcx_file({.width = 4, .height = 2, .bytes_per_line = 4},
                                   {0xC5, 9, 1, 0xC0, 3, 2, 3, 4}, 12, seed_palette());
    return {
        {"4x3_rle.pcx", encode_pcx(seed_picture(4, 3), seed_pcx_header(4))},
        {"4x3_plain.pcx", encode_pcx(seed_picture(4, 3), plain)},
        {"1x1.pcx", encode_pcx(seed_picture(1, 1), seed_pcx_header(1))},
        {"13x5_odd_width_padded.pcx", encode_pcx(seed_picture(13, 5), seed_pcx_header(13))},
        {"8x4_runs_and_high_values.pcx", encode_pcx(high, seed_pcx_header(8))},
        {"6x2_min_words.pcx", encode_pcx(seed_picture(6, 2), offset)},
        {"5x2_zero_bytes_per_line.pcx", no_line},
        {"4x2_marker_zero_trailing_bytes.pcx", trailing},
        {"4x2_run_cut_at_row_end.pcx", cut_run},
        {"32x32.pcx", encode_pcx(seed_picture(32, 32), seed_pcx_header(32))},
        // Rows wide enough for the decoder's wide copies: runs of 20 and short ones.
        {"160x3_runs.pcx", encode_pcx(runs, seed_pcx_header(160))},
        {"160x3_dithered.pcx", encode_pcx(make_dithered_picture(160, 3, 5), seed_pcx_header(160))},
        {"4x2_padding_before_marker.pcx", gap_before_marker(Bytes(20, 0))},
        {"4x2_stray_run_before_marker.pcx", gap_before_marker({0xC5, 0x00})},
    };
}

std::vector<SampleFile> iff_seeds() {
    // The number of planes limits the pixel values: 7 planes give 1 << 7 = 128, so pixels stay in
    // 0 to 127 and each fits its planes. The palette size is set apart from this, so a file may
    // carry more colours than its planes can name.
    auto ilbm = [](int width, int height, IlbmLayout layout, int cmap_colours = 256) {
        Picture p = seed_picture(width, height, 1 << layout.planes);
        p.palette = seed_palette(cmap_colours);
        return encode_ilbm(p, layout);
    };
    const IlbmLayout packed{.compression = 1};
    // Rows wide enough for several 64-pixel steps of the decoder: flat stretches (long ByteRun1
    // runs) between varied ones (long literals), and rows of one colour (a run for a whole
    // plane row).
    auto wide = [](int width, int height, int limit) {
        // Stretches of 150 columns alternate. In row 1 columns 0 to 149 are all 50, columns 150 to
        // 299 change at every pixel, and columns 300 to 449 are all 52. `limit` has to match the
        // planes of the layout used, as with 128 for 7 planes.
        Picture p{width, height, {}, seed_palette()};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.pixels.push_back(static_cast<uint8_t>(
                    ((x / 150) % 2 ? x * 37 + y * 11 : y * 50 + x / 150) % limit));
        return p;
    };
    // With one colour per row, each plane row is all zero bits or all one bits. 1000 pixels take
    // 125 bytes, 126 after padding to an even length, which is within the 128 bytes a single
    // ByteRun1 run can cover.
    Picture flat{1000, 2, Bytes(1000, 0x5A), seed_palette()};
    append(flat.pixels, Bytes(1000, 0xC3));
    return {
        {"16x4_8planes_byterun1.iff", ilbm(16, 4, packed)},
        {"16x4_8planes_plain.iff", ilbm(16, 4, {})},
        {"13x3_8planes_odd_width.iff", ilbm(13, 3, packed)},
        {"20x2_7planes_cmap128.iff", ilbm(20, 2, {.planes = 7, .compression = 1}, 128)},
        {"8x2_with_other_chunks.iff",
         ilbm(8, 2,
              {.compression = 1,
               .extra_chunks = {iff_chunk("CAMG", Bytes(4, 0)),
                                iff_chunk("ANNO", text_bytes("seed"))}})},
        {"16x0_height0.iff", ilbm(16, 0, packed)},
        {"16x2_masking2.iff", ilbm(16, 2, {.compression = 1, .masking = 2})},
        {"16x2_6planes.iff", ilbm(16, 2, {.planes = 6, .compression = 1})},
        {"9x3_pbm_byterun1.iff", encode_pbm(seed_picture(9, 3), 1)},
        {"10x2_pbm_plain.iff", encode_pbm(seed_picture(10, 2), 0)},
        {"32x32_8planes_byterun1.iff", ilbm(32, 32, packed)},
        {"600x2_8planes_byterun1_wide.iff", encode_ilbm(wide(600, 2, 256), packed)},
        {"1000x2_8planes_byterun1_flat.iff", encode_ilbm(flat, packed)},
        {"333x2_7planes_plain_wide.iff", encode_ilbm(wide(333, 2, 128), {.planes = 7})},
    };
}

std::vector<SampleFile> pack_seeds() {
    // The repeated sentence gives the zlib stream matches to refer back to.
    std::string text;
    for (int i = 0; i < 3; ++i) text += "a PACK container holds one zlib stream\n";
    // Starting 0, 1, 2, 3, these bytes do not begin with "PACK", so this seed covers input that is
    // no container at all.
    Bytes all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<uint8_t>(i));
    // The stored size and the data disagree in one seed: 15 bytes of text under a claimed 4096.
    // The last seed is the 10-byte header with no zlib stream behind it.
    return {
        {"empty.pack", pack_container({})},
        {"text.pack", pack_container(text_bytes(text))},
        {"gfx_8x8.pack", pack_container(gfx_image(seed_picture(8, 8)))},
        {"stored_size_larger.pack", pack_container(text_bytes("data then zeros"), 4096)},
        {"version_3.pack", pack_container(text_bytes("any version unpacks"), {}, 3)},
        {"raw_bytes.bin", all_bytes},
        {"header_only.pack", pack_container_around({}, 0)},
    };
}

// The PAK target reads one byte L, L bytes of the member name to look up, then the archive.
Bytes pak_input(const std::string& member, const Bytes& archive) {
    // The length is a single byte, so a member name may have at most 255 bytes; 256 would be
    // written as 0 and the name would run into the archive. For "coast.map" the input is 9, the
    // nine letters, then the archive from offset 10.
    Bytes in{static_cast<uint8_t>(member.size())};
    put_text(in, member);
    append(in, archive);
    return in;
}

std::vector<SampleFile> pak_seeds() {
    // The explicit length 6 is needed because a plain C string would end at the first NUL. The
    // resize then adds 40 zero bytes.
    Bytes dat = text_bytes(std::string_view("DAT\0\0\0", 6));
    dat.resize(46, 0);
    // A HEAD block alone whose stored size is one more than it holds.
    const Bytes head = head_block(12, 4, 3, std::string_view("Isle\0", 5));
    // The first four seeds share this archive and differ in the name looked up. Two of those
    // names, "VHDATA.DAT" and "island.vhm", differ from the stored ones in case, and "absent.map"
    // is not there.
    const Bytes archive =
        pak_archive({{"coast.map", encode_pcx(seed_picture(4, 3), seed_pcx_header(4))},
                     {"vhdata.dat", pack_container(dat)},
                     {"Island.VHM", head}});
    // Two seeds hold no members in different ways: one is a bare 10-byte header with data offset
    // 0, the other has a directory of just its ending NUL, so its data offset is 11.
    return {
        {"member_first.pak", pak_input("coast.map", archive)},
        {"member_packed.pak", pak_input("VHDATA.DAT", archive)},
        {"member_case.pak", pak_input("island.vhm", archive)},
        {"member_missing.pak", pak_input("absent.map", archive)},
        {"no_members.pak", pak_input("x", pak_header("PAK", PAK_FILE_VERSION, 0))},
        {"empty_directory.pak", pak_input("x", pak_archive({}))},
        {"duplicate_names.pak",
         pak_input("a", pak_archive({{"a", text_bytes("first")}, {"a", text_bytes("second")}}))},
        {"empty_member.pak", pak_input("e", pak_archive({{"e", {}}, {"f", text_bytes("ff")}}))},
    };
}

// ---- Game data ----

// The value of a keyword of `kind` in slot `n`, made from n so that slots differ.
Bytes seed_value(ValueKind kind, int n) {
    // Numbers for Triple and Fixed are in thousandths: slot 2 gives the triple 2, -2, 0.5 or the
    // fixed value 0.5. A word list for slot 3 holds 3 and 4, the second written as 0x8004 because
    // the last word carries bit 15. Integer, IdCode and YesNo share one payload and differ in the
    // kind byte. A kind without a case gets its kind byte alone.
    switch (kind) {
        case ValueKind::Triple: return triple_value(n * 1000, -n * 1000, 500);
        case ValueKind::WordList:
            return word_list_value({static_cast<uint16_t>(n), static_cast<uint16_t>(n + 1)});
        case ValueKind::Integer:
        case ValueKind::IdCode:
        case ValueKind::YesNo: return integer_value(n, kind);
        case ValueKind::Fixed: return fixed_value(n * 250);
        case ValueKind::String: return string_value("s" + std::to_string(n));
        case ValueKind::ByteTriple: return byte_triple_value(static_cast<uint8_t>(n), 2, 3);
        case ValueKind::WordPair:
            return word_pair_value(static_cast<int16_t>(n), static_cast<int16_t>(-n));
        case ValueKind::IntArray: return int_array_value({n, -n});
        default: return bare_kind_value(static_cast<uint8_t>(kind));
    }
}

DatRecord seed_record(uint8_t type_index, const std::string& name,
                      const std::string& display = "") {
    // The fields are filled by position. The first empty braces leave property_count unset, so the
    // number of values is written.
    DatRecord r{name, display, 0, type_index, {}, {}};
    const std::vector<ValueKind> kinds = record_kinds(type_index);
    for (size_t slot = 0; slot < kinds.size(); ++slot)
        r.values.push_back(seed_value(kinds[slot], static_cast<int>(slot)));
    return r;
}

DatRecord seed_terrain(const std::string& name, int terrain_type, int probability = 0) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Every slot is filled first, then the two the terrain layout reads are replaced, which keeps
    // the number and order of values as the type needs. Type 11 is stored as 11000, since
    // triple_value takes thousandths.
    DatRecord r = seed_record(TERRAIN_TYPE, name, upper);
    r.values[TERRAIN_PROBABILITY_SLOT] = triple_value(probability * 1000);
    r.values[TERRAIN_TYPE_SLOT] = triple_value(terrain_type * 1000);
    return r;
}

std::vector<DatRecord> seed_required_terrains() {
    return {seed_terrain("hill", 11), seed_terrain("mountain", 12), seed_terrain("river", 13),
            seed_terrain("town", 20), seed_terrain("town2", 21)};
}

// A data set of these records, with keyword info entries "kw<n>" for every keyword; with
// `infos_with_items`, every third entry of a type and the first Spyinfo entry carry items.
DatSet seed_set(std::array<std::vector<DatRecord>, RECORD_TYPE_COUNT> records,
                bool infos_with_items = false) {
    using Items = std::vector<std::pair<std::string, uint8_t>>;
    auto info = [](int n, const Items& items) {
        const std::array<uint8_t, 3> bytes{static_cast<uint8_t>(n), 1, 2};
        // Without items the entry keeps its defaults: no items flag, count 0 and size 0. The other
        // path derives count and size from the items, so the two cannot disagree.
        if (items.empty()) return DatKeywordInfo{"kw" + std::to_string(n), "", bytes};
        return keyword_info_with_items("kw" + std::to_string(n), "", bytes, items);
    };
    DatSet set;
    set.header_bytes = {1, 2, 3};
    set.records = std::move(records);
    // Entries 0, 3, 6 and so on get the items. {"item", 1} takes 6 bytes and {"", 2} takes 2, so
    // such an entry has count 2 and size 8.
    for (uint8_t t = 0; t < RECORD_TYPE_COUNT; ++t)
        for (int i = 0; i < RECORD_TYPES[t].keyword_count; ++i)
            set.keyword_infos[t].push_back(
                info(i, infos_with_items && i % 3 == 0 ? Items{{"item", 1}, {"", 2}} : Items{}));
    // The Spyinfo entries go in the slot after the last record type, index 11, which has no
    // records of its own.
    for (int i = 0; i < SPYINFO_TYPE.keyword_count; ++i)
        set.keyword_infos[RECORD_TYPE_COUNT].push_back(
            info(i, infos_with_items && i == 0 ? Items{{"spy", 0}} : Items{}));
    return set;
}

// The first list is taken by value and extended, so the callers' lists stay unchanged and calls
// can be nested. The records of `a` come first.
std::vector<DatRecord> joined(std::vector<DatRecord> a, const std::vector<DatRecord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<SampleFile> dat_seeds() {
    // Two terrains of type 1 and two of type 2, each with a probability above 0. The required
    // overlays leave theirs at 0.
    const std::vector<DatRecord> land_water = {
        seed_terrain("grass", 1, 30), seed_terrain("forest", 1, 10), seed_terrain("sea", 2, 5),
        seed_terrain("ocean", 2, 1)};
    std::array<std::vector<DatRecord>, RECORD_TYPE_COUNT> terrains_only;
    terrains_only[TERRAIN_TYPE] =
        joined(joined(land_water, seed_required_terrains()), {seed_terrain("ruins", 3)});

    std::array<std::vector<DatRecord>, RECORD_TYPE_COUNT> every_type;
    for (uint8_t t = 0; t < RECORD_TYPE_COUNT; ++t) {
        std::string lower = RECORD_TYPES[t].name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The second record has no display name of its own, which stands for the name itself, so
        // both forms occur for each type filled here.
        every_type[t] = {seed_record(t, lower + "_a", "First"), seed_record(t, lower + "_b")};
    }
    // This replaces the two Terrain records made in the loop, whose type and probability came from
    // slot numbers rather than from chosen values.
    every_type[TERRAIN_TYPE] = joined(joined(land_water, seed_required_terrains()),
                                      {seed_terrain("gold", 4), seed_terrain("flag", 10)});
    DatSet every = seed_set(every_type, true);
    // The loop made two Nation records, so there are two lists: one with two strings and one
    // empty.
    every.nation_lists = {{"leader", "city"}, {}};

    std::array<std::vector<DatRecord>, RECORD_TYPE_COUNT> overlays_only;
    overlays_only[TERRAIN_TYPE] = seed_required_terrains();

    // Replacing values in place keeps their number, so the property count still matches. Three
    // slots hold a kind byte with nothing after it, and the fourth an integer array without
    // elements.
    DatRecord odd = seed_record(UNIT_TYPE, "odd");
    odd.values[0] = bare_kind_value(0);
    odd.values[1] = bare_kind_value(8);
    odd.values[2] = bare_kind_value(12);
    odd.values[3] = int_array_value({});
    std::array<std::vector<DatRecord>, RECORD_TYPE_COUNT> odd_kinds;
    odd_kinds[UNIT_TYPE] = {odd};
    odd_kinds[TERRAIN_TYPE] = joined(seed_required_terrains(), {seed_terrain("land", 1, 1)});

    // The whole image is longer than 200 bytes, so the resize cuts it and the load runs out of
    // data partway.
    Bytes short_image = build_dat(seed_set(overlays_only));
    short_image.resize(200);
    return {
        {"terrains_only.dat", build_dat(seed_set(terrains_only))},
        {"every_type.dat", build_dat(every)},
        {"no_records.dat", build_dat(seed_set({}))},
        {"no_land_or_water.dat", build_dat(seed_set(overlays_only))},
        {"odd_kinds.dat", build_dat(seed_set(odd_kinds))},
        {"short_image.dat", short_image},
    };
}

// ---- Game data as text ----

// The game data seeds, and texts of every statement the compiler reads: the fuzzer takes each
// input both as a DAT image and as a text.
std::vector<SampleFile> dat_text_seeds() {
    std::vector<SampleFile> seeds = dat_seeds();
    // Doubled backslashes reach the text as single ones, so "\\x81" there is an escape for the
    // compiler to read. facts.txt begins with a UTF-8 byte order mark and ends its lines with CR
    // LF. errors.txt holds misspelt words, 1.0001, which has no exact value in thousandths, and an
    // aux of 300, too large for its byte.
    const std::pair<const char*, const char*> texts[] = {
        {"constant.txt", "Constant \"c\"\n    value = 5\n"},
        {"facts.txt",
         "\xEF\xBB\xBF# notepad\r\npacked\r\nencoding windows-1252\r\nheader 1 2 3\r\n"
         "count Work -1\r\nText \"caf\xC3\xA9 \\x81\" \"\\t\\n\" aux 7 as Text\r\n"
         "\ttext1 = \"\"\r\n\ttext2 = string \"x\"\r\n"},
        {"kinds.txt",
         "Unit \"u\" as Constant\n value = kind 200\nConstant \"v\"\n value = intarray [1, -2]\n"
         "Constant \"w\"\n value = triple 1.5, -0.009, 2147483.647\nConstant \"x\"\n"
         " value = wordlist 1, 32767\nConstant \"y\"\n value = bytetriple rgb(1, 2, 3)\n"
         "Constant \"z\"\n value = wordpair -32768, 7\nConstant \"e\"\n value = empty\n"},
        {"keywords.txt",
         "Nation \"n\"\n stringlist = \"a\", \"b\"\nkeywords Spyinfo\n income = \"i\" \"j\" 1 2 3 "
         "items \"k\" 4, \"\" 5 size 40 has 2\nkeywords Text\n text1 = \"t\" \"\" 0 0 0 items\n"
         "trailing\n 00 ff 1a\n"},
        {"errors.txt",
         "Terain \"t\"\nTerrain \"t\"\n probabilty = 1\n type = 1.0001\nvalue = 1\n"
         "Constant \"c\" aux 300\n value = \"\\q\"\n"},
    };
    // Each text is passed as a C string and so ends at its first NUL; none of them may contain
    // one.
    for (const auto& [name, text] : texts) seeds.push_back({name, text_bytes(text)});
    return seeds;
}

// ---- Stored map names ----

Bytes seed_map_image(const std::string& name, bool packed = true) {
    // The size given to map_image has to repeat the 4 by 3 of the picture, since it is passed
    // separately from the graphics.
    const Bytes gfx = gfx_image(seed_picture(4, 3));
    return map_image(name, 4, 3, packed ? pack_container(gfx) : gfx);
}

std::vector<SampleFile> mapname_seeds() {
    // The last two seeds are HEAD blocks alone with the stored size given by hand: 127 for 120
    // name bytes and 7 for none. The 120 letters have no NUL after them.
    return {
        {"named.vhm", seed_map_image("Coast of Varnholm")},
        {"plain_gfx.vhm", seed_map_image("Isle", false)},
        {"no_name.vhm", seed_map_image("<no name>")},
        {"empty_name.vhm", seed_map_image("")},
        {"name_99.vhm", seed_map_image(std::string(99, 'n'))},
        {"name_120_unterminated.vhm", head_block(127, 1, 1, std::string(120, 'm'))},
        {"short_14.vhm", head_block(7, 1, 1, "")},
    };
}

// ---- Every kind of file at once (vhinspect's reports) ----

std::vector<SampleFile> inspect_seeds() {
    const Picture picture = seed_picture(6, 3, 40);
    // Cutting five bytes off a finished image leaves the sizes written inside it unchanged, so
    // they claim more than the file holds.
    Bytes cut_image = seed_map_image("Cut");
    cut_image.resize(cut_image.size() - 5);
    // These graphics are 6 by 3, and map_sizes_differ.vhm wraps them in a map that says 7 by 3.
    const Bytes gfx = gfx_image(picture);
    // The archive's names "coast.vhm" and "COAST.VHM" differ only in case, and the second member
    // is plain text. In the PNG header, 8 and 3 are the bit depth and the indexed colour type,
    // which is why a palette goes with it.
    return {
        {"map_packed.vhm", seed_map_image("Coast of Varnholm")},
        {"map_plain.vhm", seed_map_image("Isle", false)},
        {"map_cut.vhm", cut_image},
        {"map_sizes_differ.vhm", map_image("Odd", 7, 3, gfx)},
        {"map_whole_packed.vhm", pack_container(seed_map_image("Packed whole"))},
        {"archive.pak", pak_archive({{"coast.vhm", seed_map_image("Coast")},
                                     {"vhdata.dat", pack_container(build_dat(minimal_valid_set()))},
                                     {"COAST.VHM", text_bytes("second")}})},
        {"vhdata.dat", build_dat(minimal_valid_set())},
        {"picture.pcx", encode_pcx(picture, seed_pcx_header(6))},
        {"picture.iff", encode_ilbm(picture, {.compression = 1})},
        {"picture.pbm", encode_pbm(picture, 0)},
        {"picture.png",
         png_picture(png_ihdr(6, 3, 8, 3), picture.palette, unfiltered_rows(picture.pixels, 6))},
    };
}

// ---- Fixture copies ----

Bytes read_whole(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators copy every byte, whitespace included. An empty file gives an empty
    // result; only a failure to open throws.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool is_picture_name(const fs::path& path) {
    // Only the last extension counts, in either case: "A.PCX" passes and "a.pcx.txt" does not. The
    // casts through unsigned char are needed because tolower is undefined for negative values
    // other than EOF.
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pcx" || ext == ".iff" || ext == ".lbm" || ext == ".ilbm" || ext == ".map" ||
           ext == ".png";
}

// Appends the picture fixtures to the PCX, IFF and PNG seeds, in path order; an IFF file is
// told by its "FORM", a PNG file by "\x89PNG".
void add_fixture_copies(const fs::path& fixtures, std::vector<SampleFile>& pcx,
                        std::vector<SampleFile>& iff, std::vector<SampleFile>& png) {
    // Without a fixture directory the lists stay as they were; it is not an error.
    if (!fs::is_directory(fixtures)) return;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
        // The filters look at the path below `fixtures`, so a directory called "fuzz" above it
        // excludes nothing.
        const fs::path relative = fs::relative(entry.path(), fixtures);
        if (!entry.is_regular_file() || !is_picture_name(relative)) continue;
        // A path is skipped when one whole component is "fuzz", at any depth; "fuzzy" would pass.
        if (std::find(relative.begin(), relative.end(), fs::path("fuzz")) != relative.end())
            continue;
        if (entry.file_size() > LARGEST_FIXTURE_SEED) continue;
        paths.push_back(relative);
    }
    // Directory iteration has no fixed order, so sorting is what makes the seed order repeatable.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& relative : paths) {
        // The directories become part of the name, which keeps equal file names from different
        // directories apart: pcx/a.pcx becomes fixture_pcx_a.pcx.
        std::string name = "fixture";
        for (const fs::path& part : relative) {
            name += '_';  // appended on its own: g++ 12 warns falsely about "_" + string at -O3
            name += part.string();
        }
        Bytes bytes = read_whole(fixtures / relative);
        // The content decides, not the extension, because a .map file may hold either format. The
        // size test comes first so that begin() + 4 stays within the data. Whatever matches
        // neither signature goes to the PCX list, even a .png file.
        const bool is_iff =
            bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "FORM");
        // The array is of uint8_t because 0x89 in a string literal may be a negative char, which
        // would not compare equal to the byte 0x89.
        const uint8_t png_magic[] = {0x89, 'P', 'N', 'G'};
        const bool is_png =
            bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, png_magic);
        (is_iff ? iff : is_png ? png : pcx).push_back({name, std::move(bytes)});
    }
}

}  // namespace

std::vector<SeedCorpus> fuzz_seed_corpora(const fs::path& fixtures) {
    // The PNG list starts empty and is filled from fixtures alone, so without any PNG fixture its
    // corpus is returned with no seeds.
    std::vector<SampleFile> pcx = pcx_seeds(), iff = iff_seeds(), png;
    add_fixture_copies(fixtures, pcx, iff, png);
    return {
        {"fuzz_pcx", pcx},
        {"fuzz_iff", iff},
        {"fuzz_png", png},
        {"fuzz_pack", pack_seeds()},
        {"fuzz_pak", pak_seeds()},
        {"fuzz_dat", dat_seeds()},
        {"fuzz_dat_text", dat_text_seeds()},
        {"fuzz_mapname", mapname_seeds()},
        {"fuzz_inspect", inspect_seeds()},
    };
}

}  // namespace vh::test
