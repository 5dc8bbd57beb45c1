// vhinspect diff: two maps compared by content. It holds the two maps and no more: each file's
// block becomes its map's pixels where it can, and the picture of the differences is made in
// B's pixels.
#include "programs/vhinspect/command_support.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "formats/png.h"

namespace vh::inspect {

namespace {

// Entry i takes the three bytes from 3 * i on, so entry 2 is bytes 6, 7 and 8; i must lie in 0 to
// 255.
std::string palette_entry(const Palette& p, int i) {
    return format_string("%d %d %d", p[3 * i], p[3 * i + 1], p[3 * i + 2]);
}

// Where two maps of one size differ: how many pixels, the first in row order, and the box that
// holds them all (left, top, right, bottom; empty when none differ).
struct PixelDifference {
    int64_t count = 0;
    int first_x = 0, first_y = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
};

PixelDifference pixel_difference(const MapPicture& a, const MapPicture& b) {
    PixelDifference d;
    d.left = a.width;
    d.top = a.height;
    for (int y = 0; y < a.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(a.width);
        const uint8_t* pa = a.pixels.data() + row;
        const uint8_t* pb = b.pixels.data() + row;
        if (std::memcmp(pa, pb, static_cast<size_t>(a.width)) == 0) continue;
        for (int x = 0; x < a.width; ++x) {
            if (pa[x] == pb[x]) continue;
            if (d.count++ == 0) {
                d.first_x = x;
                d.first_y = y;
            }
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    }
    return d;
}

// Prints what differs between the two maps; true when anything does.
bool compare(Run& run, const MapPicture& a, const MapPicture& b) {
    bool differ = false;
    const auto line = [&](const char* key, const std::string& value) {
        run.out << key << std::string(18 - std::strlen(key), ' ') << value << "\n";
        differ = true;
    };
    if (a.is_map_image && b.is_map_image && a.map_name != b.map_name)
        line("map name", show_data_name(a.map_name, "'") + " | " + show_data_name(b.map_name, "'"));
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

    const PixelDifference d = pixel_difference(a, b);
    if (d.count > 0) {
        const size_t first = static_cast<size_t>(d.first_y) * static_cast<size_t>(a.width) +
                             static_cast<size_t>(d.first_x);
        line("pixels",
             format_string(
                 "%lld of %lld differ, within %d,%d to %d,%d, the first at %d,%d: %d | %d",
                 static_cast<long long>(d.count), static_cast<long long>(a.pixels.size()), d.left,
                 d.top, d.right, d.bottom, d.first_x, d.first_y, a.pixels[first], b.pixels[first]));
    }
    return differ;
}

// The picture of where two maps of one size differ: B's pixels with their colours faded (two
// thirds of the way to white), every pixel that differs in full red, and around the box that
// holds them (the one diff's line gives) a frame in blue, as thick as the picture's long side
// over FRAME_SHARE, so that it stays in sight where the picture is shown scaled down and a
// single red pixel is lost. The frame lies outside the box, on pixels that are the same in both
// maps. Entries 0 to 253 are B's colours faded; entry 254 is the frame's blue and 255 the red,
// so a pixel of B's value 254 or 255 takes the faded entry (0 to 253) nearest to its colour.
constexpr int MARK = 255;
constexpr int FRAME = 254;
constexpr uint8_t MARK_COLOUR[3] = {255, 0, 0};
constexpr uint8_t FRAME_COLOUR[3] = {0, 0, 255};
constexpr int FRAME_SHARE = 128;  // a frame at least 2 pixels thick at 256 pixels a side

// The faded entry, 0 to FRAME - 1, nearest to faded entry `entry`.
uint8_t nearest_faded(const Palette& faded, int entry) {
    int nearest = 0;
    int best = -1;
    for (int i = 0; i < FRAME; ++i) {
        int distance = 0;
        for (int c = 0; c < 3; ++c) {
            const int d =
                faded[static_cast<size_t>(3 * i + c)] - faded[static_cast<size_t>(3 * entry + c)];
            distance += d * d;
        }
        if (best < 0 || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return static_cast<uint8_t>(nearest);
}

// The difference is marked in B's own pixels (B is not needed once diff's lines are out), and
// A is released before the picture is encoded: the work holds the two maps and then B and its
// PNG, never a third map.
Result<Block> difference_png(MapPicture& a, MapPicture& b) {
    Palette palette{};
    for (int i = 0; i < PALETTE_SIZE; ++i)
        palette[static_cast<size_t>(i)] =
            static_cast<uint8_t>((b.palette[static_cast<size_t>(i)] + 2 * 255) / 3);
    uint8_t instead[256];
    for (int i = 0; i < 256; ++i) instead[i] = static_cast<uint8_t>(i);
    instead[FRAME] = nearest_faded(palette, FRAME);
    instead[MARK] = nearest_faded(palette, MARK);
    for (int c = 0; c < 3; ++c) {
        palette[static_cast<size_t>(3 * MARK + c)] = MARK_COLOUR[c];
        palette[static_cast<size_t>(3 * FRAME + c)] = FRAME_COLOUR[c];
    }
    const PixelDifference d = pixel_difference(a, b);
    // B's pixels lie in its storage, which this map owns.
    uint8_t* out = b.storage.data() + (b.pixels.data() - b.storage.data());
    for (size_t i = 0; i < b.pixels.size(); ++i) {
        const uint8_t v = out[i];
        out[i] = a.pixels[i] != v ? MARK : instead[v];
    }
    a = MapPicture();
    if (d.count > 0) {
        const int thickness =
            std::max(1, (std::max(b.width, b.height) + FRAME_SHARE - 1) / FRAME_SHARE);
        const int x0 = std::max(0, d.left - thickness),
                  x1 = std::min(b.width - 1, d.right + thickness);
        const int y0 = std::max(0, d.top - thickness),
                  y1 = std::min(b.height - 1, d.bottom + thickness);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (x < d.left || x > d.right || y < d.top || y > d.bottom)
                    out[static_cast<size_t>(y) * static_cast<size_t>(b.width) +
                        static_cast<size_t>(x)] = FRAME;
    }
    return encode_png(b.pixels, b.width, b.height, palette);
}

}  // namespace

int diff_command(Run& run, std::span<const std::string> args) {
    // --png takes the following argument as its OUT.
    std::vector<std::string> rest;
    std::optional<std::string> png_out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (args[i] != "--png") {
            rest.push_back(args[i]);
        } else if (i + 1 == args.size()) {
            return run.usage("--png needs an OUT");
        } else {
            png_out = args[++i];
            // Standard output has diff's lines: the picture goes to a file only.
            if (*png_out == "-") return run.usage("--png needs a file, not standard output");
            if (png_out->empty()) return run.usage("--png needs a file, not ''");
        }
    }
    const Arguments a = split_arguments(rest, {}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.size() != 2) return run.usage("diff takes two files");
    MapPicture maps[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& file = a.operands[static_cast<size_t>(i)];
        add_input(run, file);
        // The file's block becomes the map's where it can: a map is held once.
        Result<MapPicture> map = read_map_file(file);
        if (!run.ok(file, map)) return EXIT_USAGE;
        maps[i] = std::move(map).value();
    }
    const bool differ = compare(run, maps[0], maps[1]);
    if (png_out) {
        // The picture is B's: the error that stops it names B.
        const std::string& b = a.operands[1];
        if (maps[0].width != maps[1].width || maps[0].height != maps[1].height) {
            run.error(b, "maps of different sizes: no picture of where they differ");
            return EXIT_USAGE;
        }
        const Result<Block> file = difference_png(maps[0], maps[1]);
        if (!run.ok(b, file) || !run.ok(b, write_output(run, *png_out, file->bytes())))
            return EXIT_USAGE;
    }
    return differ ? EXIT_FAILED : EXIT_OK;
}

}  // namespace vh::inspect
