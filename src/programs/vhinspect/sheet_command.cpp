// vhinspect sheet: a PNG of every map image of a directory, a thumbnail of each large one, and a
// page showing them as cards.
//
// The maps are prepared (read, decoded, encoded as PNG, scaled down) on worker threads, one per
// CPU the process may use and never more than the maps; the main thread takes the results in
// name order and writes the files and prints the lines, so what the command writes and prints
// is the same whatever the number of workers. At most twice as many maps as there are workers
// are held ahead of the one being written, so memory stays bounded however many maps there are.
#include <algorithm>
#include <array>
#include <utility>

#include "core/messages.h"
#include "core/ordered_pool.h"
#include "files/files.h"
#include "formats/png.h"
#include "platform/platform.h"
#include "programs/vhinspect/command_support.h"
#include "programs/vhinspect/failure_words.h"
#include "programs/vhinspect/report.h"
#include "programs/vhinspect/thumbnail.h"

namespace vh::inspect {

namespace {

constexpr const char* DEFAULT_SHEET = "vhsheet";
// A thumbnail is named after its map image's whole name: "coast.vhm.thumb.png". The PNG of a map
// image always ends in ".vhm.png" (letter case of "vhm" aside), a thumbnail in ".thumb.png", so
// the two never share a name, and neither is "index.html".
constexpr const char* THUMBNAIL_SUFFIX = ".thumb.png";

// What a worker hands over for one map: its card, and the files to write.
struct PreparedCard {
    SheetEntry entry;
    Block png;
    Block thumbnail;  // empty when the card shows the map's own PNG
};

// The thumbnail of a map larger than THUMBNAIL_SIDE, as a PNG: nearest neighbour and indexed up
// to NEAREST_MAX_SIDE, an area average in RGB beyond.
Result<Block> thumbnail_png(const MapPicture& map, int width, int height) {
    const bool nearest = std::max(map.width, map.height) <= NEAREST_MAX_SIDE;
    // The scalers raise (a size that thumbnail_size never gives, a block that cannot be had).
    const Result<Block> pixels = attempt([&] {
        return nearest ? sample_nearest(map.pixels, map.width, map.height, width, height)
                       : scale_down(map.pixels, map.width, map.height, map.palette, width, height);
    });
    if (!pixels.ok()) return Result<Block>::failed(pixels.failure());
    return nearest ? encode_png(pixels->bytes(), width, height, map.palette)
                   : encode_png_rgb(pixels->bytes(), width, height);
}

PreparedCard prepare_card(const std::string& path, const std::string& name) {
    PreparedCard card;
    SheetEntry& e = card.entry;
    e.file = name;
    const auto failed = [&](const FatalError& error, std::string words) {
        card = PreparedCard{};
        card.entry.file = name;
        card.entry.failure = error.text();
        card.entry.failure_words = std::move(words);
        return std::move(card);
    };
    const Result<Block> bytes = read_named_file(path);
    if (!bytes.ok()) return failed(bytes.failure(), unread_in_words(path));
    const auto damaged = [&](const FatalError& error) {
        return failed(error, damage_in_words(bytes->bytes()));
    };
    const Result<MapPicture> read = read_map_picture(path, bytes->bytes());
    if (!read.ok()) return damaged(read.failure());
    const MapPicture& map = *read;
    if (!map.is_map_image)
        return damaged(
            FatalError(format_string("'%s' is a map picture, not a map image", path.c_str())));
    e.map_name = map.map_name;
    e.width = map.width;
    e.height = map.height;
    e.stored_size = map.stored_size;
    e.packed = map.packed;
    e.palette = map.palette;
    e.used = entries_used(map.pixels);
    // The map image's whole name and ".png": names that differ give PNGs that differ.
    e.png = name + PNG_SUFFIX;
    Result<Block> png = png_of(map);
    if (!png.ok()) return damaged(png.failure());
    card.png = std::move(png).value();
    e.png_size = card.png.size();
    // A thumbnail only where it is worth a file of its own: at most three quarters of the
    // map's PNG, which the card shows otherwise (and which the browser scales as well).
    e.thumbnail = e.png;
    e.thumbnail_width = map.width;
    e.thumbnail_height = map.height;
    const auto [tw, th] = thumbnail_size(map.width, map.height);
    if (tw != map.width || th != map.height) {
        Result<Block> thumbnail = thumbnail_png(map, tw, th);
        if (!thumbnail.ok()) return damaged(thumbnail.failure());
        if (4 * thumbnail->size() <= 3 * card.png.size()) {
            e.thumbnail = name + THUMBNAIL_SUFFIX;
            e.thumbnail_width = tw;
            e.thumbnail_height = th;
            e.thumbnail_indexed = std::max(map.width, map.height) <= NEAREST_MAX_SIDE;
            card.thumbnail = std::move(thumbnail).value();
        }
    }
    return card;
}

// Whether `path` is one of the files the command reads.
bool is_input(const Run& run, const std::string& path) {
    const std::optional<platform::FileIdentity> id = platform::file_identity(path);
    return id && run.inputs.find(*id) != nullptr;
}

int sheet(Run& run, std::span<const std::string> args, unsigned workers) {
    const Arguments a = split_arguments(args, {}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o needs a directory");
    if (a.output && a.output->empty()) return run.usage("-o needs a directory, not ''");
    if (a.operands.size() > 1) return run.usage("sheet takes at most one DIR");
    if (!a.operands.empty() && a.operands[0].empty())
        return run.usage("DIR needs a directory, not ''");
    // Where vhpack writes its map images: vhdata/ when that directory exists.
    const std::string dir = !a.operands.empty()                           ? a.operands[0]
                            : platform::is_directory(MAP_IMAGE_DIRECTORY) ? MAP_IMAGE_DIRECTORY
                                                                          : ".";
    // A DIR that is not there, or that may not be listed, is a mistake to tell, not a sheet of
    // no maps; nothing is written then.
    const std::optional<std::vector<std::string>> listed =
        platform::list_directory_checked(dir == "." ? "" : dir, MAP_IMAGE_SUFFIX);
    if (!listed) {
        const bool not_found = platform::last_error_is_not_found();
        const std::string reason = platform::last_error_text();
        if (platform::file_status(dir).exists && !platform::is_directory(dir))
            run.error(dir, "not a directory");
        else if (not_found)
            run.error(dir, "no such directory");
        else
            run.error(dir, "couldn't list directory '" + dir + "': " + reason);
        return run.status();
    }
    const std::vector<std::string>& names = *listed;
    const std::string out_dir = a.output.value_or(DEFAULT_SHEET);
    if (!make_output_directory(run, out_dir, out_dir)) return run.status();

    for (const std::string& name : names) add_input(run, join_path(dir, name));
    // A single map has nothing to be prepared ahead of.
    const unsigned threads =
        names.size() < 2 ? 0u : static_cast<unsigned>(std::min<size_t>(workers, names.size()));
    std::vector<SheetEntry> entries;
    entries.reserve(names.size());
    {
        // At most twice as many cards as workers are prepared ahead of the one written.
        OrderedPool<PreparedCard, StartWindow> pool(
            names.size(),
            [&](size_t i) { return prepare_card(join_path(dir, names[i]), names[i]); }, threads,
            StartWindow{2 * size_t{threads}});
        for (size_t i = 0; i < names.size(); ++i) {
            PreparedCard card = pool.take(i);
            const std::string path = join_path(dir, names[i]);
            if (card.entry.failure) {
                run.error(path, *card.entry.failure);
            } else {
                const auto write = [&](const char* what, const std::string& file,
                                       const Block& bytes) {
                    const std::string out = join_path(out_dir, file);
                    const Status written = write_output(run, out, bytes.bytes());
                    if (!run.ok(path, written)) {
                        card.entry.failure = written.failure().text();
                        card.entry.failure_words =
                            unwritten_in_words(what, out, is_input(run, out));
                    }
                    return written.ok();
                };
                if (write("its PNG", card.entry.png, card.png) && card.thumbnail.size() > 0)
                    write("its thumbnail", card.entry.thumbnail, card.thumbnail);
            }
            entries.push_back(std::move(card.entry));
        }
    }
    const std::string page = sheet_html(dir, entries);
    run.ok(out_dir, write_output(run, join_path(out_dir, "index.html"),
                                 {reinterpret_cast<const uint8_t*>(page.data()), page.size()}));
    return run.status();
}

}  // namespace

int sheet_command(Run& run, std::span<const std::string> args) {
    return sheet(run, args, platform::usable_cpus(platform::cpu_limits()));
}

int run_sheet(const std::vector<std::string>& args, unsigned workers, std::ostream& out,
              std::ostream& err) {
    Run run{PROGRAM, out, err};
    return sheet(run, args, workers);
}

}  // namespace vh::inspect
