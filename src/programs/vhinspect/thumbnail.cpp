// Area-average scaling of a map to a thumbnail, exact in integers, at a few instructions per map
// pixel.
//
// Along one axis, map pixel i covers [i, i + 1) and thumbnail pixel X covers
// [X * n / m, (X + 1) * n / m) of a side of n map pixels scaled to m (m <= n). Multiplied by m,
// map pixel i is [i * m, (i + 1) * m) and thumbnail pixel X is [X * n, (X + 1) * n): their
// overlap is a whole number, the weight of i in X, and the weights of one thumbnail pixel add
// up to n. Write X * n = s[X] * m + r[X] (s[X] the map pixel where X begins, r[X] < m the part
// of it that lies before X). Then the weighted sum of a map row under X is
//
//   m * (sum of the pixels s[X] .. s[X + 1] - 1) - r[X] * pixel s[X] + r[X + 1] * pixel s[X + 1]
//
// (every pixel of the run at full weight, the first one's part before X taken off, the next
// run's first pixel's part inside X added), and the same holds down the columns with the rows.
// So the only sums over map pixels are plain sums of colours. The map's columns are summed down
// the rows of a thumbnail row's band with the three channels packed into one 64-bit word (21
// bits each), a few rows at once, so that a map pixel costs a load of its index, a load of its
// colour and part of one addition; a run of those column sums, and its first one, then give the
// sums across, and the weights are applied once per thumbnail pixel (the band's shared rows
// once per row). A thumbnail pixel's channel is the sum divided by width x height, rounded
// half up. The sums stay below 255 x 32767 x 32767, within 64 bits; the weighted terms that are
// taken off are computed modulo 2^64, which gives the exact result as the true sum is in range.
#include "programs/vhinspect/thumbnail.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/messages.h"

namespace vh::inspect {

namespace {

constexpr int CHANNELS = 3;

// A colour packed for summing: red, green and blue in fields of 21 bits, red lowest. A field
// holds the sum of FIELD_COLOURS colours; packed sums are unpacked before they could hold more.
constexpr int FIELD_BITS = 21;
constexpr uint64_t FIELD_MASK = (uint64_t{1} << FIELD_BITS) - 1;
constexpr int64_t FIELD_COLOURS = static_cast<int64_t>(FIELD_MASK / 255);  // 8224

// Where each thumbnail pixel of a side of n map pixels scaled to m begins: map pixel first[X]
// and the part rest[X] (< m) of it before X, for X = 0 .. m (first[m] = n, rest[m] = 0).
struct Cuts {
    std::vector<int> first;
    std::vector<uint64_t> rest;
    int longest_run = 0;  // the most map pixels that begin in one thumbnail pixel
};

Cuts cuts(int n, int m) {
    Cuts c;
    c.first.resize(static_cast<size_t>(m) + 1);
    c.rest.resize(static_cast<size_t>(m) + 1);
    for (int x = 0; x <= m; ++x) {
        const int64_t start = int64_t{x} * n;
        c.first[static_cast<size_t>(x)] = static_cast<int>(start / m);
        c.rest[static_cast<size_t>(x)] = static_cast<uint64_t>(start % m);
        if (x > 0)
            c.longest_run = std::max(c.longest_run, c.first[static_cast<size_t>(x)] -
                                                        c.first[static_cast<size_t>(x) - 1]);
    }
    return c;
}

// Adds the colours of N (1 to 4) map rows, `stride` bytes apart, into the packed sums of their
// columns: one addition to memory for N pixels. Two columns a step, in two chains of additions.
// Kept out of line: inlined into the scaler, its loop runs out of registers.
template <int N>
[[gnu::noinline]] void sum_down(const uint8_t* row, size_t stride, const uint64_t* colour,
                                uint64_t* sum, size_t width) {
    size_t x = 0;
    for (; x + 2 <= width; x += 2) {
        uint64_t a = colour[row[x]], b = colour[row[x + 1]];
        for (int k = 1; k < N; ++k) {
            a += colour[row[static_cast<size_t>(k) * stride + x]];
            b += colour[row[static_cast<size_t>(k) * stride + x + 1]];
        }
        sum[x] += a;
        sum[x + 1] += b;
    }
    if (x < width) {
        uint64_t a = colour[row[x]];
        for (int k = 1; k < N; ++k) a += colour[row[static_cast<size_t>(k) * stride + x]];
        sum[x] += a;
    }
}

// One scale_down. The map rows are summed down each map column, packed (`down_`); a run of
// those column sums is a thumbnail column's run sum, its first its head. Every rows_per_flush_
// rows, and at the end of a band, the sums are unpacked and weighted across into a row of
// per-channel sums (a run then holds at most FIELD_COLOURS colours). The band of thumbnail row
// y holds the map rows rows.first[y] .. rows.first[y + 1] - 1 at full weight; where its first
// row begins before the band (rows.rest[y] > 0), that row is shared with the band above: its
// own sums weighted across are taken off this band rest[y] times and added to the band above
// rest[y] times. All sums of a row are modulo 2^64 (see above).
class AreaScaler {
public:
    AreaScaler(std::span<const uint8_t> pixels, int width, int height, const Palette& palette,
               int out_width, int out_height)
        : pixels_(pixels),
          width_(static_cast<size_t>(width)),
          columns_(cuts(width, out_width)),
          rows_(cuts(height, out_height)),
          m_(static_cast<size_t>(out_width)),
          line_(m_ * CHANNELS),
          down_(width_, 0),
          band_(line_, 0),
          before_(line_, 0),
          shared_(line_, 0),
          total_(static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) {
        for (size_t i = 0; i < colours_.size(); ++i)
            for (size_t c = 0; c < CHANNELS; ++c)
                colours_[i] |= uint64_t{palette[i * CHANNELS + c]} << (FIELD_BITS * c);
        heads_ = std::any_of(columns_.rest.begin(), columns_.rest.end(),
                             [](uint64_t r) { return r != 0; });
    }

    // Whether one row's longest run fits a field.
    bool fits() const { return columns_.longest_run <= FIELD_COLOURS; }

    void run(uint8_t* out) {
        const int64_t rows_per_flush = FIELD_COLOURS / columns_.longest_run;
        const size_t out_height = rows_.first.size() - 1;
        for (size_t y = 0; y < out_height; ++y) {
            int r = rows_.first[y];
            flush(band_.data());
            if (rows_.rest[y] != 0) {
                // rest[0] is 0, so y > 0: the shared row ends the band above and begins this one.
                weigh_row(r++, shared_.data());
                finish(y - 1, shared_.data(), shared_.data(), out);
                std::swap(before_, shared_);
            } else if (y > 0) {
                finish(y - 1, nullptr, nullptr, out);
            }
            while (r < rows_.first[y + 1]) {
                const int n = static_cast<int>(
                    std::min<int64_t>(rows_.first[y + 1] - r, rows_per_flush - pending_));
                add_rows(r, r + n);
                r += n;
                if (pending_ == rows_per_flush) flush(band_.data());
            }
        }
        flush(band_.data());
        finish(out_height - 1, nullptr, nullptr, out);
    }

private:
    const uint8_t* row(int r) const { return pixels_.data() + static_cast<size_t>(r) * width_; }

    // Adds map rows r .. end - 1 into down_.
    void add_rows(int r, int end) {
        while (r < end) {
            const int n = std::min(end - r, 4);
            switch (n) {
                case 4: sum_down<4>(row(r), width_, colours_.data(), down_.data(), width_); break;
                case 3: sum_down<3>(row(r), width_, colours_.data(), down_.data(), width_); break;
                case 2: sum_down<2>(row(r), width_, colours_.data(), down_.data(), width_); break;
                default: sum_down<1>(row(r), width_, colours_.data(), down_.data(), width_); break;
            }
            r += n;
            pending_ += n;
        }
    }

    // Thumbnail column x of the packed sums `run` and `head` (of its runs and their first
    // pixels) into `v` (its channels; the three before them are those of column x - 1): m * run
    // is added, and the part of the first pixel that lies before x moves to column x - 1.
    void weigh(size_t x, uint64_t run, uint64_t head, uint64_t* v) const {
        for (size_t c = 0; c < CHANNELS; ++c)
            v[c] += static_cast<uint64_t>(m_) * ((run >> (FIELD_BITS * c)) & FIELD_MASK);
        const uint64_t rest = columns_.rest[x];
        if (!heads_ || rest == 0) return;
        uint64_t* before = v - CHANNELS;  // x > 0, as rest[0] is 0
        for (size_t c = 0; c < CHANNELS; ++c) {
            const uint64_t part = rest * ((head >> (FIELD_BITS * c)) & FIELD_MASK);
            v[c] -= part;
            before[c] += part;
        }
    }

    // Adds the rows in down_, weighted across, to `into` and empties down_.
    void flush(uint64_t* into) {
        if (pending_ == 0) return;
        for (size_t x = 0; x < m_; ++x) {
            const size_t begin = static_cast<size_t>(columns_.first[x]);
            const size_t end = static_cast<size_t>(columns_.first[x + 1]);
            const uint64_t head = down_[begin];
            uint64_t run = 0;
            for (size_t i = begin; i < end; ++i) {
                run += down_[i];
                down_[i] = 0;
            }
            weigh(x, run, head, into + x * CHANNELS);
        }
        pending_ = 0;
    }

    // Map row r alone, weighted across, into `into`.
    void weigh_row(int r, uint64_t* into) {
        const uint8_t* p = row(r);
        for (size_t x = 0; x < m_; ++x) {
            const size_t begin = static_cast<size_t>(columns_.first[x]);
            const size_t end = static_cast<size_t>(columns_.first[x + 1]);
            uint64_t run = 0;
            for (size_t i = begin; i < end; ++i) run += colours_[p[i]];
            uint64_t* v = into + x * CHANNELS;
            v[0] = v[1] = v[2] = 0;
            weigh(x, run, colours_[p[begin]], v);
        }
    }

    // Writes thumbnail row y from its band, `after` (or null) being the next band's shared row,
    // and starts the next band with `next` (or nothing).
    void finish(size_t y, const uint64_t* after, const uint64_t* next, uint8_t* out) {
        const uint64_t mh = rows_.first.size() - 1;
        const uint64_t rest_top = rows_.rest[y];
        const uint64_t rest_bottom = rows_.rest[y + 1];
        uint8_t* dest = out + y * line_;
        for (size_t k = 0; k < line_; ++k) {
            uint64_t sum = mh * band_[k];
            if (rest_top != 0) sum -= rest_top * before_[k];
            if (after != nullptr) sum += rest_bottom * after[k];
            dest[k] = static_cast<uint8_t>((sum + total_ / 2) / total_);
            band_[k] = next != nullptr ? next[k] : 0;
        }
    }

    std::span<const uint8_t> pixels_;
    size_t width_;
    Cuts columns_, rows_;
    size_t m_, line_;
    std::array<uint64_t, 256> colours_{};
    bool heads_ = false;          // some run's first pixel is shared with the column before
    std::vector<uint64_t> down_;  // packed column sums of the rows since the last flush
    int64_t pending_ = 0;         // rows in down_
    // Rows of per-channel sums weighted across: the band, its shared first row, and the next.
    std::vector<uint64_t> band_, before_, shared_;
    uint64_t total_;
};

}  // namespace

std::pair<int, int> thumbnail_size(int width, int height) {
    const int longest = std::max(width, height);
    if (longest <= THUMBNAIL_SIDE) return {width, height};
    const auto side = [&](int s) {
        return std::max(1, static_cast<int>((int64_t{s} * THUMBNAIL_SIDE + longest / 2) / longest));
    };
    return {side(width), side(height)};
}

namespace {

// Raises unless a map of width x height held in `pixels` can be scaled to out_width x out_height.
void check_scaling(std::span<const uint8_t> pixels, int width, int height, int out_width,
                   int out_height, bool fits = true) {
    if (width < 1 || height < 1 || out_width < 1 || out_width > width || out_height < 1 ||
        out_height > height || !fits ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        fatal_error("map of %d x %d cannot be scaled to %d x %d", width, height, out_width,
                    out_height);
}

}  // namespace

Block scale_down(std::span<const uint8_t> pixels, int width, int height, const Palette& palette,
                 int out_width, int out_height) {
    check_scaling(pixels, width, height, out_width, out_height);
    AreaScaler scaler(pixels, width, height, palette, out_width, out_height);
    check_scaling(pixels, width, height, out_width, out_height, scaler.fits());
    Block out = must_alloc(static_cast<int32_t>(static_cast<size_t>(out_width) * CHANNELS *
                                                static_cast<size_t>(out_height)));
    scaler.run(out.data());
    return out;
}

Block sample_nearest(std::span<const uint8_t> pixels, int width, int height, int out_width,
                     int out_height) {
    check_scaling(pixels, width, height, out_width, out_height);
    // The centre of thumbnail pixel X lies in map pixel (2X + 1) * width / (2 * out_width).
    std::vector<size_t> columns(static_cast<size_t>(out_width));
    for (size_t x = 0; x < columns.size(); ++x)
        columns[x] = static_cast<size_t>((int64_t{2} * static_cast<int64_t>(x) + 1) * width /
                                         (int64_t{2} * out_width));
    Block out = must_alloc(
        static_cast<int32_t>(static_cast<size_t>(out_width) * static_cast<size_t>(out_height)));
    uint8_t* dest = out.data();
    for (int y = 0; y < out_height; ++y) {
        const int64_t r = (int64_t{2} * y + 1) * height / (int64_t{2} * out_height);
        const uint8_t* row = pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
        for (const size_t x : columns) *dest++ = row[x];
    }
    return out;
}

}  // namespace vh::inspect
