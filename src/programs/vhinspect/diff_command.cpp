// vhinspect diff: two maps compared by content.
#include "programs/vhinspect/command_support.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/messages.h"
#include "files/files.h"
#include "formats/png.h"

namespace vh::inspect {

namespace {

// Entry i takes the three bytes from 3 * i on, so entry 2 is bytes 6, 7 and 8; i must lie in 0 to
// 255.
std::string palette_entry(const Palette& p, int i) {
    return format_string("%d %d %d", p[3 * i], p[3 * i + 1], p[3 * i + 2]);
}

// Prints what differs between the two maps; true when anything does.
bool compare(Run& run, const MapPicture& a, const MapPicture& b) {
    bool differ = false;
    const auto line = [&](const char* key, const std::string& value) {
        // Values start in column 18: "size" gets 14 spaces. A key must not be longer than 18
        // characters, because the subtraction is unsigned and would wrap to a huge count.
        run.out << key << std::string(18 - std::strlen(key), ' ') << value << "\n";
        // Set where the line is printed, so the result is true exactly when something was
        // reported.
        differ = true;
    };
    // Names count only when both sides are map images; a map image and a picture with equal
    // content compare as the same.
    if (a.is_map_image && b.is_map_image && a.map_name != b.map_name)
        line("map name", show_name(a.map_name, "'") + " | " + show_name(b.map_name, "'"));
    if (a.width != b.width || a.height != b.height)
        line("size", format_string("%d x %d | %d x %d", a.width, a.height, b.width, b.height));
    int entries = 0;
    int first_entry = -1;
    for (int i = 0; i < PALETTE_SIZE / 3; ++i) {
        // Every entry is compared, whether or not a pixel uses it, so two maps that look alike can
        // still differ here.
        if (std::memcmp(a.palette.data() + 3 * i, b.palette.data() + 3 * i, 3) == 0) continue;
        if (entries++ == 0) first_entry = i;
    }
    if (entries > 0)
        line("palette",
             format_string("%d of 256 entries differ, the first %d: ", entries, first_entry) +
                 palette_entry(a.palette, first_entry) + " | " +
                 palette_entry(b.palette, first_entry));
    // Rows of different sizes cannot be paired, and the loop below reads `b` with the width and
    // height of `a`. `differ` is already true from the size line.
    if (a.width != b.width || a.height != b.height) return differ;

    int64_t count = 0;
    // The box starts inside out so that the first difference sets all four sides: with width 4 and
    // a difference at x 2, left becomes min(4, 2) and right max(-1, 2), both 2.
    int left = a.width, top = a.height, right = -1, bottom = -1;
    int first_x = 0, first_y = 0;
    for (int y = 0; y < a.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(a.width);
        const uint8_t* pa = a.pixels.data() + row;
        const uint8_t* pb = b.pixels.data() + row;
        if (std::memcmp(pa, pb, static_cast<size_t>(a.width)) == 0) continue;
        for (int x = 0; x < a.width; ++x) {
            if (pa[x] == pb[x]) continue;
            // The scan goes row by row, so the first difference need not be the box's corner:
            // differences at 5,1 and 2,3 give the box 2,1 to 5,3 with the first at 5,1.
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
        // Palette indexes are compared, not colours: a pixel with the same index under a changed
        // palette shows up in the palette line only.
        line("pixels",
             format_string(
                 "%lld of %lld differ, within %d,%d to %d,%d, the first at %d,%d: %d | %d",
                 static_cast<long long>(count), static_cast<long long>(a.pixels.size()), left, top,
                 right, bottom, first_x, first_y, a.pixels[first], b.pixels[first]));
    }
    return differ;
}

// The picture of where two maps of one size differ: B's pixels with their colours faded (two
// thirds of the way to white), every pixel that differs in full red. Entries 0 to 254 are B's
// colours faded; entry 255 is the red, so a pixel of B's value 255 takes the faded entry
// nearest to its colour.
constexpr int MARK = 255;
constexpr uint8_t MARK_COLOUR[3] = {255, 0, 0};

// Both maps must have the same size, which diff_command checks first, because `a` is read at every
// index of `b`.
Block difference_png(const MapPicture& a, const MapPicture& b) {
    Palette palette{};
    // Each byte becomes (v + 510) / 3: 0 gives 170, 90 gives 200 and 255 stays 255, so the result
    // always fits a byte.
    for (int i = 0; i < PALETTE_SIZE; ++i)
        palette[static_cast<size_t>(i)] =
            static_cast<uint8_t>((b.palette[static_cast<size_t>(i)] + 2 * 255) / 3);
    // This search must run before the red is stored, as it reads B's own faded colour from entry
    // 255. On equal distances the lowest index wins.
    int nearest = 0;
    int best = -1;
    for (int i = 0; i < MARK; ++i) {
        int distance = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = palette[static_cast<size_t>(3 * i + c)] -
                          palette[static_cast<size_t>(3 * MARK + c)];
            distance += d * d;
        }
        if (best < 0 || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    for (int c = 0; c < 3; ++c) palette[static_cast<size_t>(3 * MARK + c)] = MARK_COLOUR[c];
    Block pixels = must_alloc(static_cast<int32_t>(b.pixels.size()));
    uint8_t* out = pixels.data();
    for (size_t i = 0; i < b.pixels.size(); ++i) {
        const uint8_t v = b.pixels[i];
        // The difference is tested first. Equal values of 7 stay 7, 7 against 9 becomes 255, and
        // 255 in both becomes `nearest`, so index 255 in the result marks differences only.
        out[i] = a.pixels[i] != v ? MARK : v == MARK ? static_cast<uint8_t>(nearest) : v;
    }
    return encode_png(pixels.bytes(), b.width, b.height, palette);
}

}  // namespace

// Errors return EXIT_USAGE directly instead of run.status(), whose 1 would read as "different"
// here.
int diff_command(Run& run, std::span<const std::string> args) {
    // --png takes the following argument as its OUT.
    std::vector<std::string> rest;
    std::optional<std::string> png_out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            // The "--" is passed on with what follows it, so split_arguments still sees where the
            // options end and a later "--png" stays an operand.
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (args[i] != "--png") {
            rest.push_back(args[i]);
        } else if (i + 1 == args.size()) {
            return run.usage("--png needs an OUT");
        } else {
            // Given twice, the last OUT wins.
            png_out = args[++i];
            // Standard output has diff's lines: the picture goes to a file only.
            if (*png_out == "-") return run.usage("--png needs a file, not standard output");
        }
    }
    const Arguments a = split_arguments(rest, {}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.size() != 2) return run.usage("diff takes two files");
    MapPicture maps[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& file = a.operands[static_cast<size_t>(i)];
        try {
            // Both maps are noted before anything is written, so write_output can refuse an OUT
            // that is A or B.
            add_input(run, file);
            const Block bytes = read_named_file(file);
            maps[i] = read_map_picture(file, bytes.bytes());
        } catch (const FatalError& e) {
            run.error(file, e.text());
            return EXIT_USAGE;
        }
    }
    // The lines are printed before the picture is tried, so a failing --png still leaves the
    // comparison on the output, with status 2.
    const bool differ = compare(run, maps[0], maps[1]);
    if (png_out) {
        // The picture is B's: the error that stops it names B.
        const std::string& b = a.operands[1];
        try {
            if (maps[0].width != maps[1].width || maps[0].height != maps[1].height)
                fatal_error("maps of different sizes: no picture of where they differ");
            const Block file = difference_png(maps[0], maps[1]);
            write_output(run, *png_out, file.bytes());
        } catch (const FatalError& e) {
            run.error(b, e.text());
            return EXIT_USAGE;
        }
    }
    return differ ? EXIT_FAILED : EXIT_OK;
}

}  // namespace vh::inspect
