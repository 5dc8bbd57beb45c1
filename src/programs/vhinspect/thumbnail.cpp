// Area-average scaling of a map to a thumbnail, exact in integers.
//
// Along one axis, map pixel i covers [i, i + 1) and thumbnail pixel X covers
// [X * n / m, (X + 1) * n / m) of a side of n map pixels scaled to m (m <= n). Multiplied by m,
// map pixel i is [i * m, (i + 1) * m) and thumbnail pixel X is [X * n, (X + 1) * n): their
// overlap is a whole number, the weight of i in X, and the weights of one thumbnail pixel add
// up to n. As m <= n, a map pixel overlaps at most two thumbnail pixels. A thumbnail pixel's
// channel is then the sum of colour x column weight x row weight over the map pixels under it,
// divided by width x height, rounded half up. The sums stay below 255 x 32767 x 32767, within
// 64 bits.
#include "programs/vhinspect/thumbnail.h"

#include <algorithm>
#include <vector>

#include "core/messages.h"

namespace vh::inspect {

namespace {

// Where map pixel i of a side of n, scaled to m, goes: `first` thumbnail pixel with `weight`,
// and the rest of its m (m - weight) to first + 1.
struct Span {
    int first = 0;
    int64_t weight = 0;
};

std::vector<Span> spans(int n, int m) {
    std::vector<Span> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int64_t start = int64_t{i} * m;
        const int first = static_cast<int>(start / n);
        const int64_t boundary = int64_t{first + 1} * n;
        out[static_cast<size_t>(i)] = {first, std::min<int64_t>(m, boundary - start)};
    }
    return out;
}

constexpr int CHANNELS = 3;

}  // namespace

std::pair<int, int> thumbnail_size(int width, int height) {
    const int longest = std::max(width, height);
    if (longest <= THUMBNAIL_SIDE) return {width, height};
    const auto side = [&](int s) {
        return std::max(1, static_cast<int>((int64_t{s} * THUMBNAIL_SIDE + longest / 2) / longest));
    };
    return {side(width), side(height)};
}

Block scale_down(std::span<const uint8_t> pixels, int width, int height, const Palette& palette,
                 int out_width, int out_height) {
    if (width < 1 || height < 1 || out_width < 1 || out_width > width || out_height < 1 ||
        out_height > height ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        fatal_error("map of %d x %d cannot be scaled to %d x %d", width, height, out_width,
                    out_height);
    const std::vector<Span> columns = spans(width, out_width);
    const std::vector<Span> rows = spans(height, out_height);
    const size_t line = static_cast<size_t>(out_width) * CHANNELS;
    Block out = must_alloc(static_cast<int32_t>(line * static_cast<size_t>(out_height)));
    // One map row summed along its width (at most 255 x width a channel), and the sums of the
    // thumbnail rows under way: a map row adds to its first thumbnail row and maybe the next.
    std::vector<uint64_t> row_sum(line + CHANNELS);
    std::vector<uint64_t> current(line), next(line);
    const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    int current_row = 0;
    const auto finish_row = [&] {
        uint8_t* dest = out.data() + static_cast<size_t>(current_row) * line;
        for (size_t k = 0; k < line; ++k)
            dest[k] = static_cast<uint8_t>((current[k] + total / 2) / total);
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0);
        ++current_row;
    };
    for (int y = 0; y < height; ++y) {
        std::fill(row_sum.begin(), row_sum.end(), 0);
        const uint8_t* source = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const Span& s = columns[static_cast<size_t>(x)];
            const uint8_t* colour = palette.data() + size_t{source[x]} * CHANNELS;
            uint64_t* first = row_sum.data() + static_cast<size_t>(s.first) * CHANNELS;
            // The remainder lands in one slot past the last pixel at the right edge, where it
            // is always 0.
            const uint64_t rest = static_cast<uint64_t>(out_width - s.weight);
            for (int c = 0; c < CHANNELS; ++c) {
                first[c] += colour[c] * static_cast<uint64_t>(s.weight);
                first[CHANNELS + c] += colour[c] * rest;
            }
        }
        const Span& r = rows[static_cast<size_t>(y)];
        while (current_row < r.first) finish_row();
        const uint64_t up = static_cast<uint64_t>(r.weight);
        const uint64_t down = static_cast<uint64_t>(out_height - r.weight);
        for (size_t k = 0; k < line; ++k) {
            current[k] += row_sum[k] * up;
            next[k] += row_sum[k] * down;
        }
    }
    while (current_row < out_height) finish_row();
    return out;
}

}  // namespace vh::inspect
