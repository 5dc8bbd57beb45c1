// check's report, in the layout of vhinspect's game data report: "FILE: kind", then one line
// per fact, its key padded to 22 columns.
#include "programs/vhdat/check_report.h"

#include <utility>

#include "core/messages.h"
#include "formats/pack.h"
#include "formats/sniff.h"

namespace vh::dat {

namespace {

// The two-space indent comes on top of this, so values start 24 characters into the line:
// "records" (7 characters) is followed by 15 spaces.
constexpr size_t KEY_COLUMN = 22;

void fact(std::string& out, const std::string& key, const std::string& value) {
    out += "  ";
    out += key;
    // A key of 22 characters or more still gets one space, which keeps it apart from its value and
    // keeps the unsigned subtraction from wrapping.
    out.append(key.size() < KEY_COLUMN ? KEY_COLUMN - key.size() : 1, ' ');
    out += value;
    out += '\n';
}

// One line per terrain the layout numbered, as vhinspect shows them, and the line of its
// record in the text.
void terrain_lines(std::string& out, const TerrainLayout& layout, const CompiledText* compiled) {
    for (const LaidOutTerrain& t : layout.terrains) {
        std::string value =
            "number " + std::to_string(t.number) + "  name " + cli::show_name(t.display_name, "'");
        if (t.terrain_class == TerrainClass::land || t.terrain_class == TerrainClass::water) {
            value += "  probability " + std::to_string(t.probability) + "  share " +
                     std::to_string(t.share);
        } else if (t.terrain_class == TerrainClass::overlay) {
            value += "  type " + std::to_string(t.type);
        }
        // An overlay shows one slot where the other classes show a range; a negative first_slot
        // leaves the slots out for every class.
        if (t.terrain_class == TerrainClass::overlay && t.first_slot >= 0) {
            value += "  slot " + std::to_string(t.first_slot);
        } else if (t.first_slot >= 0) {
            value += "  first slot " + std::to_string(t.first_slot) + "  last slot " +
                     std::to_string(t.last_slot);
        }
        // The record index of the layout also indexes the compiler's line table, so `compiled`
        // must be the text whose image gave this layout. It is null for a binary file, which has
        // no lines to name.
        if (compiled != nullptr)
            value +=
                "  line " +
                std::to_string(compiled->record_lines[TERRAIN_TYPE][static_cast<size_t>(t.record)]);
        fact(out, terrain_class_name(t.terrain_class), value);
    }
}

// Builds the whole report as one string. The value of `result` is read even when the check failed,
// because it holds whatever was found up to the failure: records and layout are shown as far as
// they exist, and the verdict line closes every report.
std::string report(const std::string& file, const char* kind, const Result<GameDataCheck>& result,
                   const CompiledText* compiled) {
    const GameDataCheck& check = result.value();
    std::string out = cli::show_name(file) + ": " + kind + "\n";
    if (check.data) {
        std::string counts;
        for (size_t t = 0; t < RECORD_TYPE_COUNT; ++t) {
            if (t > 0) counts += "  ";
            counts += std::string(RECORD_TYPES[t].name) + " " +
                      std::to_string(check.data->sections[t].records.size());
        }
        fact(out, "records", counts);
        fact(out, "string store", std::to_string(check.data->string_store.size()));
        fact(out, "string store limit", std::to_string(STRING_STORE_SIZE - 1));
    }
    if (check.layout) terrain_lines(out, *check.layout, compiled);
    std::string verdict = "valid";
    if (!result.ok()) {
        verdict = cli::escape_text(result.failure().text());
    } else if (check.verdict == GameDataVerdict::structure_changed) {
        verdict = GAME_DATA_CHANGED_LINE;
        // fact() ends the line itself, so the constant's own line end would leave a blank line.
        verdict.pop_back();  // its "\n"
    }
    fact(out, "vhpack", verdict);
    return out;
}

// Joins with commas and a last "or": "a", "a or b", "a, b or c". An empty list gives an empty
// string.
std::string or_list(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
        out += items[i];
    }
    return out;
}

}  // namespace

// An error whose line is 0 or less has no place in the text and is told of the file as a whole.
void report_text_errors(Run& run, const std::string& file, const CompiledText& compiled) {
    for (const TextError& e : compiled.errors) {
        if (e.line > 0)
            run.error_at(file, e.line, e.column, e.message);
        else
            run.error(file, e.message);
    }
    // The count can exceed the list: 25 errors counted with 20 kept ends in "25 errors in all, the
    // first 20 told".
    if (compiled.error_count > static_cast<int>(compiled.errors.size()))
        run.error(file, format_string("%d errors in all, the first %d told", compiled.error_count,
                                      static_cast<int>(compiled.errors.size())));
}

// Call this only with a failed result, since failure() is read at once. The general message comes
// first, then at most one line that narrows it down, and none when the records could not be read.
void report_check_failure(Run& run, const std::string& file, const Result<GameDataCheck>& result,
                          const CompiledText* compiled) {
    run.error(file, result.failure().text());
    const GameDataCheck& check = result.value();
    if (!check.data) return;
    const std::vector<GameRecord>& terrains = check.data->sections[TERRAIN_TYPE].records;
    const LayoutFailure& where = check.layout_failure;
    // A negative index means that no single record is to blame. The index counts from 0, so
    // without a text record 0 is told as "Terrain record 1"; with a text, its line stands in for
    // the number.
    if (where.record >= 0) {
        const auto k = static_cast<size_t>(where.record);
        const std::string_view name = terrains[k].name;
        if (compiled != nullptr)
            run.error_at(file, compiled->record_lines[TERRAIN_TYPE][k], 1,
                         "Terrain " + cli::show_name(name, "'") + " is " + where.reason);
        else
            run.error(file, "Terrain record " + std::to_string(k + 1) + " '" + std::string(name) +
                                "' is " + where.reason);
    } else if (terrains.empty()) {
        // Tested before the missing overlays, so that a file without any Terrain record gets this
        // one message instead of a list of types.
        run.error(file, "there is no Terrain record");
    } else if (!where.missing_overlays.empty()) {
        std::vector<std::string> missing;
        // Each entry reads "name (type)", the number being the type a record would need.
        for (const auto& [name, type] : where.missing_overlays)
            missing.push_back(std::string(name) + " (" + std::to_string(type) + ")");
        run.error(file, "no Terrain record has the type of " + or_list(missing));
    }
}

// Sorts the file by its first look: empty and foreign kinds are refused, game data and PACK
// containers are examined as an image, and everything else is compiled as text. The report goes to
// run.out, the errors through `run`.
void check_file(Run& run, const std::string& file, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return run.error(file, "the file is empty");
    const FileKind kind = sniff(bytes);
    // Files of vhpack's other kinds are neither game data nor a text (a PCX picture's first
    // byte, a line end, may well begin a text).
    if (kind == FileKind::map_image || kind == FileKind::pak_archive ||
        kind == FileKind::iff_picture || kind == FileKind::png_picture)
        return run.error(file,
                         "not game data or its text: vhpack ignores a vhdata.dat that does not "
                         "begin with \"DAT\"");
    if (kind != FileKind::game_data && kind != FileKind::pack_container) {
        const auto* chars = reinterpret_cast<const char*>(bytes.data());
        const CompiledText compiled = compile_game_data_text(std::string_view(chars, bytes.size()));
        if (!compiled.ok()) {
            report_text_errors(run, file, compiled);
            return;
        }
        // The image compiled from the text passes the same check as a binary file; handing
        // `compiled` along is what lets messages name lines of the text.
        const Result<GameDataCheck> check = examine_game_data(compiled.image);
        run.out << report(file, "game data text", check, &compiled);
        if (!check.ok()) report_check_failure(run, file, check, &compiled);
        return;
    }
    // As vhpack loads vhdata.dat: unpacked first when it is a PACK container.
    Unpacked unpacked;
    // Only a view: after unpacking it points into `unpacked`, which is therefore declared outside
    // the block that fills it.
    std::span<const uint8_t> image = bytes;
    if (kind == FileKind::pack_container) {
        Result<Unpacked> unpacking = unpack_block(bytes);
        if (!run.ok(file, unpacking)) return;
        unpacked = std::move(unpacking).value();
        image = unpacked.data.bytes();
        // A container can hold anything, so its content is sniffed again before it is examined.
        if (sniff(image) != FileKind::game_data)
            return run.error(file, "not a DAT image: the PACK container holds no \"DAT\" image");
    }
    const Result<GameDataCheck> check = examine_game_data(image);
    run.out << report(file, kind == FileKind::pack_container ? "packed game data" : "game data",
                      check, nullptr);
    // With all records read, the general message and the terrain details say enough; a passed
    // check adds nothing to the report.
    if (check->data && check->data->complete) {
        if (!check.ok()) report_check_failure(run, file, check, nullptr);
        return;
    }
    // The parse stopped: vhpack's message, then where the reading stopped.
    const Result<GameData> read = parse_game_data(image);
    // Relies on this second parse of the same image stopping as the one inside the check did,
    // since `stop` is dereferenced untested. The reference lives as long as `read`.
    const ParseStop& stop = *read.value().stop;
    if (!check.ok()) {
        run.error(file, check.failure().text());
        run.error(file, format_string("reading stops at byte %lld of %lld, in %s",
                                      static_cast<long long>(stop.offset),
                                      static_cast<long long>(image.size()), stop.place.c_str()));
    } else {
        // The check passed although the reading stopped early. The changed-data line gives no
        // cause, so the stop's own reason is added after the place.
        std::string line = GAME_DATA_CHANGED_LINE;
        line.pop_back();
        run.error(file, line);
        run.error(file, format_string("reading stops at byte %lld of %lld, in %s: %s",
                                      static_cast<long long>(stop.offset),
                                      static_cast<long long>(image.size()), stop.place.c_str(),
                                      stop.reason.c_str()));
    }
}

}  // namespace vh::dat
