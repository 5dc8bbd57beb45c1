// Fuzz target: the game data as text. Every input is taken both ways:
//   - as a DAT image (packed or not, as vhpack loads it): when the load reads it to its end,
//     decompile must succeed, compile of its text must give the image back byte for byte, and
//     decompile of that must give the same text; when the load does not, decompile must fail;
//   - as a text: compile never fails but with located errors; what it makes without errors is
//     read whole by the load, and its decompiled text compiles to the same image again.
#include <algorithm>
#include <string>
#include <string_view>

#include "formats/pack.h"
#include "formats/sniff.h"
#include "fuzz_common.h"
#include "gamedata/dat_records.h"
#include "gamedata/dat_text.h"

namespace {

// The image the load would read: the input, or the content of a PACK container (none when that
// does not unpack).
bool loaded_image(std::span<const uint8_t> input, vh::Block& storage,
                  std::span<const uint8_t>& image) {
    image = input;
    if (vh::sniff(input) != vh::FileKind::pack_container) return true;
    vh::Result<vh::Unpacked> unpacked = vh::unpack_block(input);
    if (!unpacked.ok()) return false;
    storage = std::move(unpacked->data);
    image = storage.bytes();
    return true;
}

void as_image(std::span<const uint8_t> input) {
    vh::Block storage;
    std::span<const uint8_t> image;
    const bool unpacks = loaded_image(input, storage, image);
    const vh::Result<std::string> text = vh::decompile_game_data(input);
    const bool whole =
        unpacks && !input.empty() && vh::sniff(image) == vh::FileKind::game_data && [&] {
            const vh::Result<vh::GameData> data = vh::parse_game_data(image);
            return data.ok() && data->complete;
        }();
    FUZZ_CHECK(text.ok() == whole);
    if (!whole) return;
    const vh::CompiledText compiled = vh::compile_game_data_text(*text);
    FUZZ_CHECK(compiled.ok());
    FUZZ_CHECK(compiled.image.size() == image.size());
    FUZZ_CHECK(std::equal(image.begin(), image.end(), compiled.image.begin()));
    FUZZ_CHECK(compiled.packed == (image.data() != input.data()));
    const vh::Result<std::string> again = vh::decompile_game_data(compiled.image);
    FUZZ_CHECK(again.ok());
    // The text of the content is the text of the container without its "packed" line.
    std::string expected = *text;
    if (compiled.packed) expected.erase(expected.find("\npacked\n") + 1, 7);
    FUZZ_CHECK(*again == expected);
}

// The text with a comment holding a character beyond ASCII on every line (before a CRLF's
// carriage return): the compiler reads no such line on its quick path for the usual line.
std::string with_comments_beyond_ascii(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.remove_suffix(1);
        out += line;
        out += " # \xC3\xA9";
        if (cr) out += '\r';
        if (!last) out += '\n';
        pos = end + 1;
    }
    return out;
}

void as_text(std::span<const uint8_t> input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const vh::CompiledText compiled = vh::compile_game_data_text(text);
    FUZZ_CHECK(compiled.errors.size() ==
               static_cast<size_t>(std::min(compiled.error_count, vh::TEXT_ERRORS_KEPT)));
    for (const vh::TextError& e : compiled.errors) FUZZ_CHECK(e.line >= 0 && e.column >= 0);
    if (!compiled.ok()) {
        FUZZ_CHECK(compiled.image.empty());
        return;
    }
    const vh::Result<vh::GameData> data = vh::parse_game_data(compiled.image);
    FUZZ_CHECK(data.ok() && data->complete);
    const vh::Result<std::string> decompiled = vh::decompile_game_data(compiled.image);
    FUZZ_CHECK(decompiled.ok());
    const vh::CompiledText again = vh::compile_game_data_text(*decompiled);
    FUZZ_CHECK(again.ok() && again.image == compiled.image);
    // The quick reading of the usual line and the general one make the same image.
    const vh::CompiledText general = vh::compile_game_data_text(with_comments_beyond_ascii(text));
    FUZZ_CHECK(general.ok() && general.image == compiled.image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    as_image(input);
    as_text(input);
    return 0;
}
