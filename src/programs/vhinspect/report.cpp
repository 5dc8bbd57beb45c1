// The reports of every kind of file: each reads the bytes with the library's own readers and
// decoders (those vhpack uses), keeps what they tell as fields, and turns the fatal error that
// ends a reader into the report's last field and its failure. The library's printed lines
// (a decoder's picture line) are captured and dropped. What a file is comes from the library's
// sniff, and a map image is read by its decode_map_image: this file only presents.
#include "programs/vhinspect/report.h"

#include <array>
#include <cinttypes>
#include <cstring>
#include <utility>

#include "core/byte_order.h"
#include "core/messages.h"
#include "core/result.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/pak.h"
#include "formats/picture.h"
#include "formats/png.h"
#include "gamedata/dat.h"
#include "programs/vhinspect/fields.h"
#include "programs/vhinspect/pak_report.h"

namespace vh::inspect {

namespace {

// The distinct values among `pixels`, of which only the first `filled` bytes were written by a
// stream (the rest are zero and are not read).
int64_t values_used(std::span<const uint8_t> pixels, size_t filled) {
    const size_t read = std::min(filled, pixels.size());
    std::array<bool, 256> used = entries_used(pixels.first(read));
    if (read < pixels.size()) used[0] = true;
    int64_t count = 0;
    for (bool u : used) count += u;
    return count;
}

// Ends a report with the message of what failed: `key` says it in the fields.
void fail(FileReport& r, const std::string& key, const std::string& message) {
    r.fields.push_back(word(key, message));
    r.failure = message;
}

// ---- One report per kind ----

FileReport inspect(const std::string& file, std::span<const uint8_t> bytes, bool unpack_content);

void map_image_report(FileReport& r, std::span<const uint8_t> bytes, const std::string& vh_name) {
    const Result<MapImage> decoded = decode_map_image(bytes, vh_name);
    const MapImage& m = *decoded;
    // A HeadBlock that was read has a MapHeader of at least its 7 fixed bytes.
    if (m.head.head_length != 0) {
        r.fields.push_back(name("map name", m.map_name));
        r.fields.push_back(number("width", m.head.width));
        r.fields.push_back(number("height", m.head.height));
        r.fields.push_back(number("head version", m.head.version));
        const int64_t stored = static_cast<int64_t>(m.head.image.size());
        r.fields.push_back(word("image", m.packed ? "packed" : "plain"));
        r.fields.push_back(number("stored size", stored));
        if (!m.packed) {
            r.fields.push_back(number("unpacked size", stored));
            r.fields.push_back(ratio("ratio", 1, 1));
        } else if (m.has_unpacked_size) {
            r.fields.push_back(number("unpacked size", m.unpacked_size));
            r.fields.push_back(ratio("ratio", stored, m.unpacked_size));
        }
        // The check value the stream carries and matched: a stream that failed shows none.
        if (m.stream_ended)
            r.fields.push_back(word("adler32", format_string("%08" PRIx32, m.adler32)));
        if (m.bytes_after_container > 0)
            r.fields.push_back(number("bytes after container", m.bytes_after_container));
        if (!m.view.palette.empty()) r.fields.push_back(number("gfx version", m.view.version));
        if (m.complete)
            r.fields.push_back(
                number("palette entries used", values_used(m.view.pixels, m.view.pixels.size())));
    }
    if (!decoded.ok()) {
        fail(r, "check", decoded.failure().text());
    } else if (m.bytes_after_container > 0) {
        // vhpack keeps an existing packed image only when its container ends the file.
        fail(r, "check",
             format_string("map image '%s' has %lld bytes after its PACK container",
                           vh_name.c_str(), static_cast<long long>(m.bytes_after_container)));
    } else {
        r.fields.push_back(word("check", "ok"));
    }
}

// Why vhpack cannot unpack `container`, or empty.
std::string unpack_problem(std::span<const uint8_t> container, const std::string& subject) {
    const Result<PackStream> stream = read_pack_stream(container, subject);
    return stream.ok() ? std::string() : stream.failure().text();
}

void pack_report(FileReport& r, std::span<const uint8_t> bytes, const std::string& vh_name,
                 bool unpack_content) {
    if (bytes.size() >= static_cast<size_t>(PACK_HEADER_SIZE))
        r.fields.push_back(number("version", pack_version(bytes)));
    r.fields.push_back(number("stored size", static_cast<int64_t>(bytes.size())));
    if (bytes.size() >= static_cast<size_t>(PACK_HEADER_SIZE)) {
        r.fields.push_back(number("unpacked size", pack_unpacked_size(bytes)));
        r.fields.push_back(
            ratio("ratio", static_cast<int64_t>(bytes.size()), pack_unpacked_size(bytes)));
    }
    // vhpack unpacks a file once; a container inside one is not unpacked again.
    if (!unpack_content) return;
    // The stream is proven before the claimed block is asked for; where it fails, the check
    // says why in words, and the verdict quotes what vhpack itself prints.
    const std::string problem = unpack_problem(bytes, "PACK container '" + vh_name + "'");
    if (!problem.empty()) {
        fail(r, "check", problem);
        const Result<Unpacked> vhpack = unpack_block(bytes);
        if (!vhpack.ok() && vhpack.failure().text() != problem)
            r.fields.push_back(word("vhpack", vhpack.failure().text()));
        return;
    }
    const Result<Unpacked> unpacked = unpack_block(bytes);
    if (!unpacked.ok()) return fail(r, "check", unpacked.failure().text());
    r.fields.push_back(number("inflated", unpacked->inflated));
    r.fields.push_back(word("check", "ok"));
    auto content = std::make_shared<FileReport>(inspect(r.file, unpacked->data.bytes(), false));
    if (content->failure) r.failure = content->failure;
    Field f{"content", Field::Type::report};
    f.report = std::move(content);
    r.fields.push_back(std::move(f));
}

void game_data_report(FileReport& r, std::span<const uint8_t> bytes) {
    const Result<GameDataCheck> examined = examine_game_data(bytes);
    const GameDataCheck& check = *examined;
    if (check.data) {
        std::vector<Field> counts;
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t)
            counts.push_back(number(
                RECORD_TYPES[static_cast<size_t>(t)].name,
                static_cast<int64_t>(check.data->sections[static_cast<size_t>(t)].records.size())));
        r.fields.push_back(group("records", std::move(counts)));
        r.fields.push_back(
            number("string store", static_cast<int64_t>(check.data->string_store.size())));
        r.fields.push_back(number("string store limit", STRING_STORE_SIZE - 1));
    }
    if (check.layout) {
        Field terrains = list("terrains", "");  // each line named by its class
        for (const LaidOutTerrain& t : check.layout->terrains) {
            std::vector<Field> item{word("class", terrain_class_name(t.terrain_class)),
                                    number("number", t.number),
                                    name("name", std::string(t.display_name))};
            if (t.terrain_class == TerrainClass::land || t.terrain_class == TerrainClass::water) {
                item.push_back(number("probability", t.probability));
                item.push_back(number("share", t.share));
            } else if (t.terrain_class == TerrainClass::overlay) {
                item.push_back(number("type", t.type));
            }
            if (t.terrain_class == TerrainClass::overlay && t.first_slot >= 0) {
                item.push_back(number("slot", t.first_slot));
            } else if (t.first_slot >= 0) {
                item.push_back(number("first slot", t.first_slot));
                item.push_back(number("last slot", t.last_slot));
            }
            terrains.items.push_back(std::move(item));
        }
        r.fields.push_back(std::move(terrains));
    }
    if (!examined.ok()) {
        fail(r, "vhpack", examined.failure().text());
    } else if (check.verdict == GameDataVerdict::structure_changed) {
        std::string line = GAME_DATA_CHANGED_LINE;
        line.pop_back();  // its "\n"
        fail(r, "vhpack", line);
    } else {
        r.fields.push_back(word("vhpack", "valid"));
    }
}

const char* colour_type_name(int type) {
    switch (type) {
        case 0: return "grey";
        case 2: return "RGB";
        case 3: return "palette";
        case 4: return "grey and alpha";
        case 6: return "RGB and alpha";
        default: return nullptr;
    }
}

void picture_report(FileReport& r, std::span<const uint8_t> bytes, const std::string& vh_name) {
    const PictureHeader h = read_picture_header(bytes, r.kind);
    static const char* const FORMATS[] = {"PCX", "ILBM", "PBM", "PNG"};
    r.fields.push_back(word("format", FORMATS[static_cast<int>(h.format)]));
    if (h.complete) {
        r.fields.push_back(number("width", h.width));
        r.fields.push_back(number("height", h.height));
        switch (h.format) {
            case PictureFormat::pcx:
                r.fields.push_back(number("version", h.version));
                r.fields.push_back(number("planes", h.planes));
                r.fields.push_back(number("depth", h.depth));
                r.fields.push_back(word("compression", h.compression != 0 ? "run-length" : "none"));
                break;
            case PictureFormat::ilbm:
            case PictureFormat::pbm: {
                r.fields.push_back(number("planes", h.planes));
                // vhpack refuses every masking but none ("stencil on?"); the report says which.
                static const char* const MASKINGS[] = {"none", "mask plane", "transparent colour",
                                                       "lasso"};
                r.fields.push_back(h.masking >= 0 && h.masking < 4
                                       ? word("masking", MASKINGS[h.masking])
                                       : number("masking", h.masking));
                r.fields.push_back(word("compression", h.compression != 0 ? "ByteRun1" : "none"));
                break;
            }
            case PictureFormat::png: {
                r.fields.push_back(number("depth", h.depth));
                const char* type = colour_type_name(h.colour_type);
                r.fields.push_back(
                    word("colour type", type ? type : std::to_string(h.colour_type)));
                r.fields.push_back(word("interlace", h.interlaced ? "Adam7" : "none"));
                break;
            }
        }
        // A PCX has its 256-entry palette only as an 8-bit picture of one plane; one of fewer
        // bits keeps its colours in the header, which vhpack does not read.
        const bool pcx_without_palette =
            h.format == PictureFormat::pcx && (h.depth != 8 || h.planes != 1);
        if (h.palette_entries >= 0 && !pcx_without_palette)
            r.fields.push_back(number("palette entries", h.palette_entries));
    }
    const Result<DecodedPicture> picture = decode_picture(bytes, r.kind, vh_name, 0);
    if (!picture.ok()) return fail(r, "vhpack", picture.failure().text());
    r.fields.push_back(
        number("palette entries used", values_used(picture->pixels(), picture->pixels().size())));
    r.fields.push_back(word("vhpack", "accepts"));
}

FileReport inspect(const std::string& file, std::span<const uint8_t> bytes, bool unpack_content) {
    FileReport r;
    r.file = file;
    r.kind = sniff(bytes);
    const std::string vh_name = base_name(file);
    switch (r.kind) {
        case FileKind::map_image: map_image_report(r, bytes, vh_name); break;
        case FileKind::pack_container: pack_report(r, bytes, vh_name, unpack_content); break;
        case FileKind::pak_archive: pak_report(r, bytes); break;
        case FileKind::game_data: game_data_report(r, bytes); break;
        case FileKind::iff_picture:
        case FileKind::png_picture:
        case FileKind::pcx_picture: picture_report(r, bytes, vh_name); break;
        case FileKind::empty:
        case FileKind::unknown: {
            // vhpack takes such a file for a PCX picture; its decoder says what it makes of it.
            const Result<DecodedPicture> picture = decode_picture(bytes, r.kind, vh_name, 0);
            if (picture.ok())
                r.fields.push_back(word("vhpack", "accepts"));
            else
                fail(r, "vhpack", picture.failure().text());
            break;
        }
    }
    // Inside a PACK container (read without unpacking again) the emptiness is the container's.
    if (r.kind == FileKind::empty) r.failure = unpack_content ? EMPTY_FILE : EMPTY_CONTAINER;
    if (r.kind == FileKind::unknown) r.failure = NO_KNOWN_KIND;
    return r;
}

}  // namespace

const char* kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::empty: return "empty";
        case FileKind::map_image: return "map image";
        case FileKind::pack_container: return "PACK container";
        case FileKind::pak_archive: return "PAK archive";
        case FileKind::game_data: return "game data";
        case FileKind::iff_picture: return "IFF picture";
        case FileKind::png_picture: return "PNG picture";
        case FileKind::pcx_picture: return "PCX picture";
        case FileKind::unknown: return "unknown";
    }
    return "unknown";
}

FileReport inspect_file(const std::string& file, std::span<const uint8_t> bytes) {
    return inspect(file, bytes, true);
}

std::array<bool, 256> entries_used(std::span<const uint8_t> pixels) {
    std::array<uint8_t, 256> seen{};
    const uint8_t* p = pixels.data();
    const size_t n = pixels.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        seen[p[i]] = 1;
        seen[p[i + 1]] = 1;
        seen[p[i + 2]] = 1;
        seen[p[i + 3]] = 1;
    }
    for (; i < n; ++i) seen[p[i]] = 1;
    std::array<bool, 256> used{};
    for (size_t v = 0; v < used.size(); ++v) used[v] = seen[v] != 0;
    return used;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vh::inspect
