// The map batch: lists the map pictures, compares their date stamps with those of their map
// images and, when any map image is out of date (or the user forces it), converts every
// picture, taking each map's name from its existing map image or asking for it. The pictures
// are prepared ahead on a pool of workers (each after the commits that write what it reads);
// the main thread asks for the names and commits each picture in its turn, so what is printed,
// read and written is that of a one-at-a-time run.
#include <algorithm>
#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/result.h"
#include "files/files.h"
#include "formats/map_image.h"
#include "maps/batch_steps.h"
#include "maps/prepare_pool.h"
#include "platform/platform.h"

namespace vh {

namespace {

constexpr const char* PICTURE_SUFFIX = ".map";

}  // namespace

std::vector<std::string> list_map_pictures() {
    // The name table is not bounded: a directory with more than 255 pictures has them all
    // converted. The vhgfx directory is listed only when the working directory holds no picture
    // at all.
    std::vector<std::string> pictures = platform::list_directory("", PICTURE_SUFFIX);
    if (pictures.empty()) pictures = platform::list_directory("vhgfx", PICTURE_SUFFIX);
    return pictures;
}

std::string looked_up_image_name(const std::string& picture) {
    size_t dot = picture.rfind('.');
    // Listed pictures always end in ".map"; a name without any '.' keeps its whole self.
    if (dot == std::string::npos) return picture + ".vhm";
    return picture.substr(0, dot) + ".vhm";
}

std::string read_typed_map_name(std::istream& in) {
    // Only the first MAP_NAME_MAX characters are kept, so a line of any length costs no memory;
    // the rest of the line is read and dropped so that it cannot answer the next prompt.
    std::string name;
    size_t line_length = 0;
    char last = 0;
    for (std::istream::int_type c = in.get(); c != std::istream::traits_type::eof() && c != '\n';
         c = in.get()) {
        last = std::istream::traits_type::to_char_type(c);
        if (name.size() < MAP_NAME_MAX) name.push_back(last);
        ++line_length;
    }
    // A "\r" that ends the line belongs to a CRLF line ending, also on the last line of the
    // input; when the line is longer than the name it was dropped already.
    if (last == '\r' && line_length <= MAP_NAME_MAX) name.pop_back();
    // The map name is stored NUL-terminated: a typed NUL ends it, so the name that is written is
    // the one that is read back later.
    size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    if (name.empty()) name = NO_MAP_NAME;
    return name;
}

std::string obtain_map_name(const std::string& picture, std::istream& names_in) {
    const std::string image_name = looked_up_image_name(picture);
    std::string map_name;
    Block image = load_data_file(image_name, PICTURE_LOAD).value_or_raise();
    if (image) {
        map_name = read_stored_map_name(image.bytes());
        emit(format_string("map name '%s'\n", map_name.c_str()));
        free_block(image);
    }
    if (map_name.empty()) {
        emit(format_string("type map name for '%s':\n", image_name.c_str()));
        flush_output();
        map_name = read_typed_map_name(names_in);
    }
    return map_name;
}

BatchSettings default_batch_settings() {
    BatchSettings settings;
    settings.workers = platform::usable_cpus(platform::cpu_limits());
    settings.budget = PREPARE_BUDGET;
    return settings;
}

namespace {

void run_batch(const BatchSettings& settings, std::istream& names_in, BatchSummary& summary) {
    const std::vector<std::string> pictures = list_map_pictures();
    if (pictures.empty()) {
        emit("no *.map files found\n");
        return;
    }

    // Every name is checked (the check does not stop at the first stale one), so that a damaged
    // base.pak is met here whatever the order.
    bool has_work = settings.process_always;
    for (const std::string& picture : pictures) {
        int32_t picture_stamp = file_datestamp(picture).value_or_raise();
        int32_t image_stamp = file_datestamp(looked_up_image_name(picture)).value_or_raise();
        if (picture_stamp >= image_stamp) has_work = true;
    }
    if (!has_work) return;

    {
        // The game data is loaded before any picture is prepared, so that its fatal error comes
        // before anything of a picture.
        if (load_game_data() == GameDataVerdict::structure_changed)
            report("%s", GAME_DATA_CHANGED_LINE);
        // A preparation ahead of its turn must read what it would read in its turn: one that
        // reads a file an earlier commit writes (a shared map image name, a link to an earlier
        // picture's map image) starts only after that commit. Without workers every picture is
        // prepared in its turn, and nothing needs to be looked at.
        const unsigned workers = platform::batch_workers(settings.workers, pictures.size());
        std::vector<size_t> commits_before;
        if (workers > 0) commits_before = commits_before_preparing(pictures, settings.convert);
        PreparePool pool(
            pictures.size(),
            [&pictures, convert = settings.convert](size_t index, const DecodedHook& decoded) {
                return prepare_map(pictures[index], convert, decoded);
            },
            workers, settings.budget, std::move(commits_before));
        summary.workers = pool.threads();
        // Preparation prints nothing, and reads what an earlier commit writes only after that
        // commit; the map name is read on this thread in the picture's turn. So the name can be
        // asked for first, while the picture may still be packing, and its prompt stands where
        // it always did.
        // Each map image is on the device before it replaces the old one; the directories the
        // renames change are flushed once, after the last map (or when a failure ends the run).
        DirectoryFlushes flushes;
        for (size_t index = 0; index < pictures.size(); ++index) {
            std::string map_name = obtain_map_name(pictures[index], names_in);
            Result<PreparedMap> prepared = pool.take(index);
            const ImagePacking packing = prepared->packing;
            commit_map(std::move(prepared), map_name, &flushes);
            pool.committed(index);
            ++summary.converted;
            if (packing == ImagePacking::compressed) ++summary.compressed;
            if (packing == ImagePacking::kept) ++summary.kept;
        }
        raise_failure(flushes.flush());
    }
    emit("\n");
}

}  // namespace

Result<BatchSummary> process_maps(const BatchSettings& settings, std::istream& names_in) {
    return attempt_filling<BatchSummary>(
        [&](BatchSummary& summary) { run_batch(settings, names_in, summary); });
}

}  // namespace vh
