// Fuzz target: vhinspect's kind detection and reports, on any bytes, as `vhinspect` and
// `vhinspect --json` show them, and the map that png, diff and sheet read from the same bytes.
// Whatever the bytes, a report is made (no fatal error escapes it), its text holds no control
// character but the line ends, its JSON line none at all, neither holds a C1 control or a
// character that reorders text, and a map that reads has as many pixels as its size says and
// goes through the PNG writer.
#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

#include "core/byte_order.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/png.h"
#include "formats/sniff.h"
#include "fuzz_common.h"
#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/failure_words.h"
#include "programs/vhinspect/pak_report.h"
#include "programs/vhinspect/render.h"
#include "programs/vhinspect/report.h"
#include "programs/vhinspect/thumbnail.h"

namespace {

// Unpacking allocates the claimed size whole: claims above 16 MiB only make runs slow (the
// resource-bound tests cover them), so inputs with one are skipped, at the start of the file
// and at the start of a map image's image part.
bool claims_too_much(std::span<const uint8_t> bytes) {
    const auto claim = [](std::span<const uint8_t> b) {
        return vh::sniff(b) == vh::FileKind::pack_container && b.size() >= vh::PACK_HEADER_SIZE &&
               vh::get_u32_be(b.data() + 4) > (16u << 20);
    };
    if (claim(bytes)) return true;
    const int64_t head = vh::head_block_size(bytes);
    return head > 0 && static_cast<uint64_t>(head) < bytes.size() &&
           claim(bytes.subspan(static_cast<size_t>(head)));
}

bool only_line_ends(const std::string& text) {
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
    }
    return true;
}

// The UTF-8 of a C1 control (U+0080 to U+009F) or of a character that reorders the text
// around it (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069): neither may be printed as is.
bool holds_hidden_characters(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
        if (at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return true;
        if (i + 2 < text.size() && at(0) == 0xE2 &&
            ((at(1) == 0x80 &&
              (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE))) ||
             (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9)))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vh;
    const std::span<const uint8_t> bytes(data, size);
    if (size > (1u << 20) || claims_too_much(bytes)) return -1;

    bool reported = fuzz::run_guarded([&] {
        const inspect::FileReport report = inspect::inspect_file("maps/fuzz\n.vhm", bytes);
        FUZZ_CHECK(report.kind == vh::sniff(bytes));
        const std::string text = inspect::render_text(report);
        FUZZ_CHECK(only_line_ends(text));
        FUZZ_CHECK(text.starts_with("\"maps/fuzz\\x0a.vhm\": "));
        FUZZ_CHECK(!holds_hidden_characters(text));
        const std::string json = inspect::render_json(report);
        FUZZ_CHECK(json.starts_with("{\"file\":") && json.ends_with("}\n"));
        FUZZ_CHECK(json.find('\n') == json.size() - 1 && only_line_ends(json));
        FUZZ_CHECK(!holds_hidden_characters(json));
        FUZZ_CHECK(report.failure.has_value() == (json.find(",\"failure\":") != std::string::npos));
        // An archive's report written as it is made, read a part at a time as info reads an
        // archive on disk, is the report made whole, byte for byte.
        if (report.kind == FileKind::pak_archive) {
            for (const bool as_json : {false, true}) {
                std::ostringstream out;
                inspect::ReportWriter writer(&out, as_json);
                writer.begin(report.file, report.kind);
                const std::optional<std::string> failure = inspect::pak_report(
                    writer, bytes.size(), memory_reader(bytes, "read past the end"));
                writer.end(failure);
                FUZZ_CHECK(failure == report.failure);
                FUZZ_CHECK(out.str() == (as_json ? json : text));
            }
        }
    });
    FUZZ_CHECK(reported);

    fuzz::run_guarded([&] {
        const inspect::MapPicture map =
            inspect::read_map_picture("fuzz.vhm", bytes).value_or_raise();
        FUZZ_CHECK(map.pixels.size() ==
                   static_cast<size_t>(map.width) * static_cast<size_t>(map.height));
        if (map.width > 0 && map.height > 0 && map.pixels.size() <= (1u << 20)) {
            const Block png =
                encode_png(map.pixels, map.width, map.height, map.palette).value_or_raise();
            FUZZ_CHECK(sniff(png.bytes()) == FileKind::png_picture);
        }
        inspect::SheetEntry entry;
        entry.file = "<fuzz>.vhm";
        entry.png = "<fuzz>.vhm.png";
        entry.map_name = map.map_name;
        entry.width = map.width;
        entry.height = map.height;
        entry.palette = map.palette;
        if (map.width > 0 && map.height > 0 && map.pixels.size() <= (1u << 20)) {
            // The thumbnails of a map this size, as the sheet makes them.
            const auto [tw, th] = inspect::thumbnail_size(map.width, map.height);
            const Block rgb =
                inspect::scale_down(map.pixels, map.width, map.height, map.palette, tw, th);
            FUZZ_CHECK(sniff(encode_png_rgb(rgb.bytes(), tw, th).value_or_raise().bytes()) ==
                       FileKind::png_picture);
            const Block near = inspect::sample_nearest(map.pixels, map.width, map.height, tw, th);
            FUZZ_CHECK(near.bytes().size() == static_cast<size_t>(tw) * static_cast<size_t>(th));
            entry.thumbnail_width = tw;
            entry.thumbnail_height = th;
        }
        entry.thumbnail = entry.png;
        for (uint8_t p : map.pixels) entry.used[p] = true;
        const std::string page = inspect::sheet_html("dir", {entry});
        FUZZ_CHECK(page.find("<fuzz>") == std::string::npos);
    });
    // The plain words of a failed file's card, from the same bytes: never empty, and words of
    // the inspector's own (no byte of the file in them).
    fuzz::run_guarded([&] {
        const std::string words = inspect::damage_in_words(bytes);
        FUZZ_CHECK(!words.empty() && !holds_hidden_characters(words));
        FUZZ_CHECK(
            std::all_of(words.begin(), words.end(), [](char c) { return c >= ' ' && c <= '~'; }));
    });
    return 0;
}
