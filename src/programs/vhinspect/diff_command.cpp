// vhinspect diff: two maps compared by content.
#include "programs/vhinspect/command_support.h"

#include <algorithm>
#include <cstring>

#include "core/messages.h"
#include "files/files.h"

namespace vh::inspect {

namespace {

std::string palette_entry(const Palette& p, int i) {
    return format_string("%d %d %d", p[3 * i], p[3 * i + 1], p[3 * i + 2]);
}

// Prints what differs between the two maps; true when anything does.
bool compare(Run& run, const MapPicture& a, const MapPicture& b) {
    bool differ = false;
    const auto line = [&](const char* key, const std::string& value) {
        run.out << key << std::string(18 - std::strlen(key), ' ') << value << "\n";
        differ = true;
    };
    if (a.is_map_image && b.is_map_image && a.map_name != b.map_name)
        line("map name", format_string("'%s' | '%s'", escape_text(a.map_name).c_str(),
                                       escape_text(b.map_name).c_str()));
    if (a.width != b.width || a.height != b.height)
        line("size", format_string("%d x %d | %d x %d", a.width, a.height, b.width, b.height));
    int entries = 0;
    int first_entry = -1;
    for (int i = 0; i < PALETTE_SIZE / 3; ++i) {
        if (std::memcmp(a.palette.data() + 3 * i, b.palette.data() + 3 * i, 3) == 0) continue;
        if (entries++ == 0) first_entry = i;
    }
    if (entries > 0)
        line("palette",
             format_string("%d of 256 entries differ, the first %d: ", entries, first_entry) +
                 palette_entry(a.palette, first_entry) + " | " +
                 palette_entry(b.palette, first_entry));
    if (a.width != b.width || a.height != b.height) return differ;

    int64_t count = 0;
    int left = a.width, top = a.height, right = -1, bottom = -1;
    int first_x = 0, first_y = 0;
    for (int y = 0; y < a.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(a.width);
        const uint8_t* pa = a.pixels.data() + row;
        const uint8_t* pb = b.pixels.data() + row;
        if (std::memcmp(pa, pb, static_cast<size_t>(a.width)) == 0) continue;
        for (int x = 0; x < a.width; ++x) {
            if (pa[x] == pb[x]) continue;
            if (count++ == 0) {
                first_x = x;
                first_y = y;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count > 0) {
        const size_t first = static_cast<size_t>(first_y) * static_cast<size_t>(a.width) +
                             static_cast<size_t>(first_x);
        line("pixels",
             format_string(
                 "%lld of %lld differ, within %d,%d to %d,%d, the first at %d,%d: %d | %d",
                 static_cast<long long>(count), static_cast<long long>(a.pixels.size()), left, top,
                 right, bottom, first_x, first_y, a.pixels[first], b.pixels[first]));
    }
    return differ;
}

}  // namespace

int diff_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.size() != 2) return run.usage("diff takes two files");
    MapPicture maps[2];
    for (int i = 0; i < 2; ++i) {
        try {
            const Block bytes = read_named_file(a.operands[static_cast<size_t>(i)]);
            maps[i] = read_map_picture(a.operands[static_cast<size_t>(i)], bytes.bytes());
        } catch (const FatalError& e) {
            run.error(a.operands[static_cast<size_t>(i)], e.text());
            return EXIT_USAGE;
        }
    }
    return compare(run, maps[0], maps[1]) ? EXIT_FAILED : EXIT_OK;
}

}  // namespace vh::inspect
