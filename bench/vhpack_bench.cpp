// vhpack benchmarks: every stage of a map conversion beside the limit it is measured against,
// in the same run, over map-like and dithered pictures of 512 x 512, 2048 x 2048 and
// 4096 x 4096 that the bench generates itself.
//
//   stage                               limit
//   every decoder on both pictures:     memcpy of the decoded pixels; for PNG also zlib
//   PCX, IFF ILBM (plain, ByteRun1),    uncompress of the picture's own image data (the
//   IFF PBM (plain, ByteRun1), PNG      inflate a PNG decoder cannot do without)
//   (palette, grey, each plain and
//   Adam7)
//   GFX build (decode into the          memcpy of the decoded pixels
//   reserve + header)
//   pack_block                          zlib compress2 at level 9 of the same GFX image
//   pack_holds (the check that an
//   unchanged map's container holds its
//   GFX image)
//   unpack_block                        zlib uncompress of the same stream
//   conversion on memory (decode +      compress2 level 9 of its GFX image
//   GFX header + pack_block), and
//   convert_picture on files
//   game data load + release of a       memcpy of the DAT image
//   large DAT image
//
// After the benchmarks it prints a table of the ratios (from the medians when the run has
// repetitions) with the targets. `vhpack_bench --write-fixtures DIR [SIDE]` writes the files
// the whole-process measurements of bench/run.sh use instead.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/block.h"
#include "core/messages.h"
#include "files/files.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/picture.h"
#include "gamedata/dat.h"
#include "maps/batch_steps.h"
#include "platform/platform.h"
#include "support/encoders/containers.h"
#include "support/encoders/dat.h"
#include "support/encoders/map_image.h"
#include "support/encoders/map_picture.h"
#include "support/encoders/pictures.h"
#include "support/encoders/png.h"

namespace fs = std::filesystem;
using namespace vh;
using namespace vh::test;

namespace {

constexpr int SIDES[] = {512, 2048, 4096};

// What a decoder should reach: a quarter of memcpy's speed over the same bytes; a PNG decoder,
// which must inflate, also PNG_INFLATE_TARGET of the speed of that inflate alone.
constexpr double DECODER_TARGET = 0.25;
constexpr double PNG_INFLATE_TARGET = 0.8;

// "stage/side", the name of one benchmark. (Built by appending: g++ 12 warns falsely about
// `"literal" + std::string` at -O3.)
std::string bench_name(const char* stage, int side) {
    std::string name(stage);
    name += '/';
    name += std::to_string(side);
    return name;
}

// ---- Inputs, made once per size on first use ----

struct PictureInputs {
    Picture picture;
    Bytes pcx;
    Bytes gfx;     // the GfxImage of the picture, as convert builds it
    Bytes packed;  // gfx as a PACK container
};

// A PCX file as common writers make it: rows padded to an even length, 72 dpi, colour palette.
Bytes pcx_of(const Picture& p) {
    return encode_pcx(p,
                      {.bytes_per_line = (p.width + 1) & ~1, .resolution = 72, .palette_info = 1});
}

const PictureInputs& picture_inputs(int side) {
    static std::map<int, std::unique_ptr<PictureInputs>> cache;
    auto& slot = cache[side];
    if (!slot) {
        auto in = std::make_unique<PictureInputs>();
        in->picture = make_map_picture(side, side, 1);
        in->pcx = pcx_of(in->picture);
        in->gfx = gfx_image(in->picture);
        in->packed = pack_container(in->gfx);
        slot = std::move(in);
    }
    return *slot;
}

// ---- The decoders' inputs: every form a map picture comes in, of both pictures ----

// The two pictures every decoder is measured on: map-like (large regions, some dithering)
// and dithered (short runs everywhere, the hardest case for run-length encodings).
constexpr const char* PICTURE_KINDS[] = {"map", "dithered"};

Picture make_picture(const std::string& kind, int side) {
    return kind == "map" ? make_map_picture(side, side, 1) : make_dithered_picture(side, side, 1);
}

// A grey PNG stores each pixel's index as its grey level, and its decoder gives the grey ramp
// as the palette.
Picture as_grey(Picture p) {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p.palette[3 * i + c] = static_cast<uint8_t>(i);
    return p;
}

// One form of a map picture: its name in the benchmarks and how the file is written.
struct Form {
    const char* name;
    Bytes (*encode)(const Picture&);
    bool png = false;
    bool grey = false;
};

const Form FORMS[] = {
    {"pcx", pcx_of},
    {"ilbm_plain", [](const Picture& p) { return encode_ilbm(p, {.compression = 0}); }},
    {"ilbm_byterun1", [](const Picture& p) { return encode_ilbm(p, {.compression = 1}); }},
    {"pbm_plain", [](const Picture& p) { return encode_pbm(p, 0); }},
    {"pbm_byterun1", [](const Picture& p) { return encode_pbm(p, 1); }},
    {"png_palette", [](const Picture& p) { return encode_png_picture(p); }, true},
    {"png_grey", [](const Picture& p) { return encode_png_picture(p, {.grey = true}); }, true,
     true},
    {"png_palette_adam7",
     [](const Picture& p) { return encode_png_picture(p, {.interlaced = true}); }, true},
    {"png_grey_adam7",
     [](const Picture& p) { return encode_png_picture(p, {.grey = true, .interlaced = true}); },
     true, true},
};

// A picture file and what it must decode to.
struct DecoderInput {
    Picture expected;
    Bytes file;
    Bytes stream;         // PNG: the zlib stream of its image data
    size_t inflated = 0;  // PNG: the inflated size of that stream
};

const Picture& picture_of(const std::string& kind, int side) {
    static std::map<std::string, std::unique_ptr<Picture>> cache;
    auto& slot = cache[kind + std::to_string(side)];
    if (!slot) slot = std::make_unique<Picture>(make_picture(kind, side));
    return *slot;
}

const DecoderInput& decoder_input(const Form& form, const std::string& kind, int side) {
    static std::map<std::string, std::unique_ptr<DecoderInput>> cache;
    auto& slot = cache[std::string(form.name) + kind + std::to_string(side)];
    if (!slot) {
        auto in = std::make_unique<DecoderInput>();
        in->expected = form.grey ? as_grey(picture_of(kind, side)) : picture_of(kind, side);
        in->file = form.encode(in->expected);
        if (form.png) {
            in->stream = png_image_stream(in->file);
            uLongf n = 0;
            // The inflated size: every row of every pass with its filter byte.
            Bytes out(static_cast<size_t>(side) * (side + 1) * 2);
            n = static_cast<uLongf>(out.size());
            if (uncompress(out.data(), &n, in->stream.data(),
                           static_cast<uLong>(in->stream.size())) != Z_OK)
                throw std::runtime_error("PNG image data does not inflate");
            in->inflated = n;
        }
        slot = std::move(in);
    }
    return *slot;
}

GameDataStats& game_data_stats() {
    static GameDataStats stats;
    return stats;
}

const Bytes& game_data() {
    static Bytes dat = large_game_data(&game_data_stats());
    return dat;
}

Block copy_block(const Bytes& bytes) {
    Block b = must_alloc(static_cast<int32_t>(bytes.size()));
    std::memcpy(b.data(), bytes.data(), bytes.size());
    return b;
}

void set_bytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// ---- Limits ----

void bm_memcpy(benchmark::State& state, const Bytes* source) {
    Bytes dest(source->size(), 1);  // touched once, as a warm destination
    for (auto _ : state) {
        std::memcpy(dest.data(), source->data(), source->size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, source->size());
}

// memcpy into a fresh block from must_alloc, as a decoder must write into one: the cost of
// the zero pages the system hands out is in it.
void bm_memcpy_fresh(benchmark::State& state, const Bytes* source) {
    for (auto _ : state) {
        Block b = must_alloc(static_cast<int32_t>(source->size()));
        std::memcpy(b.data(), source->data(), source->size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, source->size());
}

void bm_compress2(benchmark::State& state, const Bytes* source) {
    Bytes dest(compressBound(static_cast<uLong>(source->size())));
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(dest.size());
        if (compress2(dest.data(), &n, source->data(), static_cast<uLong>(source->size()), 9) !=
            Z_OK) {
            state.SkipWithError("compress2 failed");
            break;
        }
        benchmark::DoNotOptimize(dest.data());
    }
    set_bytes(state, source->size());
}

void bm_uncompress(benchmark::State& state, const PictureInputs* in) {
    Bytes dest(in->gfx.size());
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(dest.size());
        if (uncompress(dest.data(), &n, in->packed.data() + PACK_HEADER_SIZE,
                       static_cast<uLong>(in->packed.size() - PACK_HEADER_SIZE)) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(dest.data());
    }
    set_bytes(state, in->gfx.size());
}

// ---- The tool's stages ----

// Runs `body` for every iteration with the tool's output captured (and dropped), turning a
// fatal error into a failed benchmark.
template <typename Body>
void run_stage(benchmark::State& state, size_t bytes, Body body) {
    OutputCapture capture;
    try {
        for (auto _ : state) {
            body(state);
            capture.take();
        }
    } catch (const FatalError& e) {
        state.SkipWithError(e.what());
        return;
    }
    set_bytes(state, bytes);
}

// Decodes once outside the timing and checks the result against the generated picture, so a
// decoder that is fast because it is wrong cannot pass.
bool decodes_right(benchmark::State& state, const Bytes& file, const Picture& p) {
    try {
        const DecodedPicture d = decode_picture(file, sniff(file), "bench.map", 0).value_or_raise();
        const Block& b = d.block;
        if (d.width == p.width && d.height == p.height &&
            b.size() == static_cast<int32_t>(p.pixels.size()) &&
            std::memcmp(b.data(), p.pixels.data(), p.pixels.size()) == 0 &&
            std::memcmp(d.palette.data(), p.palette.data(), PALETTE_SIZE) == 0)
            return true;
        state.SkipWithError("decoded picture differs from the generated one");
    } catch (const FatalError& e) {
        state.SkipWithError(e.what());
    }
    return false;
}

void bm_decode(benchmark::State& state, const DecoderInput* in) {
    if (!decodes_right(state, in->file, in->expected)) return;
    run_stage(state, in->expected.pixels.size(), [&](benchmark::State&) {
        DecodedPicture d =
            decode_picture(in->file, sniff(in->file), "bench.map", 0).value_or_raise();
        benchmark::DoNotOptimize(d.block.data());
    });
}

// The inflate inside a PNG decode: zlib uncompress of the picture's image data into a warm
// buffer of its inflated size (rows with their filter bytes).
void bm_inflate(benchmark::State& state, const DecoderInput* in) {
    Bytes dest(in->inflated, 1);
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(dest.size());
        if (uncompress(dest.data(), &n, in->stream.data(), static_cast<uLong>(in->stream.size())) !=
            Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(dest.data());
    }
    set_bytes(state, in->expected.pixels.size());
}

// The GfxImage built from the picture file: decoded into the reserve, header written in front.
void bm_gfx_build(benchmark::State& state, const PictureInputs* in) {
    run_stage(state, in->gfx.size(), [&](benchmark::State&) {
        DecodedPicture d =
            decode_picture(in->pcx, FileKind::pcx_picture, "bench.map", GFX_HEADER_SIZE)
                .value_or_raise();
        write_gfx_header(d.block.bytes(), d.palette, d.width, d.height);
        benchmark::DoNotOptimize(d.block.data());
    });
}

void bm_pack_block(benchmark::State& state, const PictureInputs* in) {
    run_stage(state, in->gfx.size(), [&](benchmark::State& s) {
        s.PauseTiming();
        Block input = copy_block(in->gfx);
        s.ResumeTiming();
        PackedBlock packed = pack_block(std::move(input)).value_or_raise();
        benchmark::DoNotOptimize(packed.container.data());
    });
}

void bm_unpack_block(benchmark::State& state, const PictureInputs* in) {
    run_stage(state, in->gfx.size(), [&](benchmark::State& s) {
        s.PauseTiming();
        Block input = copy_block(in->packed);
        s.ResumeTiming();
        Block unpacked = unpack_block(std::move(input)).value_or_raise();
        benchmark::DoNotOptimize(unpacked.data());
    });
}

// The check that lets an unchanged map keep its container: inflate and compare, all of it.
void bm_pack_holds(benchmark::State& state, const PictureInputs* in) {
    run_stage(state, in->gfx.size(), [&](benchmark::State& s) {
        if (!pack_holds(in->packed, in->gfx))
            s.SkipWithError("the container does not hold its image");
    });
}

// One map's conversion on memory: decode, GFX header, pack (everything but the file I/O).
void bm_convert_memory(benchmark::State& state, const PictureInputs* in) {
    run_stage(state, in->gfx.size(), [&](benchmark::State&) {
        DecodedPicture d =
            decode_picture(in->pcx, FileKind::pcx_picture, "bench.map", GFX_HEADER_SIZE)
                .value_or_raise();
        write_gfx_header(d.block.bytes(), d.palette, d.width, d.height);
        PackedBlock packed = pack_block(std::move(d.block)).value_or_raise();
        benchmark::DoNotOptimize(packed.container.data());
    });
}

// A scratch directory made the working directory for one benchmark.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        path_ =
            fs::temp_directory_path() / ("vhpack-bench-" + tag + "-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    fs::path path_, previous_;
};

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

// The whole convert_picture path on files: load, decode, GFX image, pack, write the map image.
void bm_convert_picture(benchmark::State& state, const PictureInputs* in) {
    ScratchDir dir("convert-" + std::to_string(in->picture.width));
    write_bytes("bench.map", in->pcx);
    run_stage(state, in->gfx.size(), [&](benchmark::State& s) {
        // Without its map image: an unchanged one would be kept instead of compressed.
        s.PauseTiming();
        fs::remove("bench.vhm");
        s.ResumeTiming();
        commit_map(prepare_map("bench.map", ConvertSettings{true}), "Bench map");
    });
}

// Parses once outside the timing and checks that every record of the data set was read and
// that vhpack would take it as valid, so a parse that fails early cannot pass for a fast one.
bool game_data_loads(benchmark::State& state, const Bytes& dat, int records) {
    try {
        const GameData data = parse_game_data(dat).value_or_raise();
        int found = 0;
        for (const RecordSection& section : data.sections)
            found += static_cast<int>(section.records.size());
        if (found == records && check_game_data(dat).value_or_raise() == GameDataVerdict::valid)
            return true;
        const std::string why =
            format_string("game data did not load whole: %d of %d records", found, records);
        state.SkipWithError(why.c_str());
    } catch (const FatalError& e) {
        state.SkipWithError(e.what());
    }
    return false;
}

// What vhpack does with the image it loaded: parse, lay out, release.
void bm_game_data_load(benchmark::State& state) {
    const Bytes& dat = game_data();
    if (!game_data_loads(state, dat, game_data_stats().records)) return;
    run_stage(state, dat.size(), [&](benchmark::State&) {
        benchmark::DoNotOptimize(check_game_data(dat).value_or_raise());
    });
}

// ---- The ratio table ----

struct Measure {
    double seconds = 0;  // median (or single) real time per iteration
    bool error = false;
};

// The console reporter, keeping the median real time of every benchmark for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports) {
            const std::string name = r.run_name.function_name;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (r.error_occurred) measures_[name].error = true;
            if (median || single) {
                measures_[name].seconds =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // Prints a ratio line: speed of `stage` relative to `limit` (>= target means on target) or
    // time of `stage` relative to `limit` (<= target), when both were run.
    void print_table() const {
        std::printf("\nRatios (median real time per iteration; speed = bytes / time)\n");
        std::printf("%-30s %6s %12s %12s %8s %10s %s\n", "stage / limit", "size", "stage", "limit",
                    "ratio", "target", "");
        for (int side : SIDES) {
            speed_row(bench_name("gfx_build", side), bench_name("memcpy", side),
                      "GFX build / memcpy", side, 0);
            speed_row(bench_name("memcpy_fresh", side), bench_name("memcpy", side),
                      "memcpy fresh / memcpy", side, 0);
            time_row(bench_name("pack_block", side), bench_name("compress2", side),
                     "pack_block / compress2", side, 0);
            time_row(bench_name("unpack_block", side), bench_name("uncompress", side),
                     "unpack_block / uncompress", side, 0);
            time_row(bench_name("pack_holds", side), bench_name("compress2", side),
                     "pack_holds / compress2", side, 0);
            time_row(bench_name("convert_memory", side), bench_name("compress2", side),
                     "convert (memory) / compress2", side, 1.05);
            time_row(bench_name("convert_picture", side), bench_name("compress2", side),
                     "convert_picture / compress2", side, 1.05);
        }
        speed_row("game_data_load", "game_data_memcpy", "DAT load / memcpy", 0, 0);
        const auto it = measures_.find("game_data_load");
        if (it != measures_.end() && !it->second.error)
            std::printf("DAT load + release of the bench data set: %.3f ms per load\n",
                        it->second.seconds * 1e3);
        print_decoders();
    }

    // The decoders' table, one line per decoder, picture and size, its columns separated by
    // blanks (bench/decoders.sh reads them): speed / memcpy speed against the target of
    // DECODER_TARGET, and for PNG also speed / the speed of inflating its image data alone
    // against PNG_INFLATE_TARGET.
    void print_decoders() const {
        std::printf("\nDecoders (median real time per iteration; speed = decoded pixels / time)\n");
        std::printf("%-8s %-18s %-9s %5s %10s %10s %6s %6s %10s %6s %6s\n", "decoder", "form",
                    "picture", "size", "decode_ms", "memcpy_ms", "ratio", "", "inflate_ms", "ratio",
                    "");
        for (const Form& form : FORMS) {
            for (const char* kind : PICTURE_KINDS) {
                for (int side : SIDES) {
                    const std::string suffix = std::string(form.name) + "_" + kind;
                    const Measure* d = find(bench_name(("decode_" + suffix).c_str(), side));
                    const Measure* m = find(bench_name("memcpy", side));
                    if (d == nullptr || m == nullptr) continue;
                    const double ratio = m->seconds / d->seconds;
                    std::printf("%-8s %-18s %-9s %5d %10.3f %10.3f %6.3f %6s", "decoder", form.name,
                                kind, side, d->seconds * 1e3, m->seconds * 1e3, ratio,
                                ratio >= DECODER_TARGET ? "ok" : "MISSED");
                    const Measure* z = find(bench_name(("inflate_" + suffix).c_str(), side));
                    if (form.png && z != nullptr) {
                        const double zr = z->seconds / d->seconds;
                        std::printf(" %10.3f %6.3f %6s", z->seconds * 1e3, zr,
                                    zr >= PNG_INFLATE_TARGET ? "ok" : "MISSED");
                    }
                    std::printf("\n");
                }
            }
        }
        std::printf("targets: speed >= %.2f x memcpy; PNG also >= %.2f x its inflate alone\n",
                    DECODER_TARGET, PNG_INFLATE_TARGET);
    }

private:
    const Measure* find(const std::string& name) const {
        auto it = measures_.find(name);
        return it == measures_.end() || it->second.error || it->second.seconds <= 0 ? nullptr
                                                                                    : &it->second;
    }
    static std::string duration(double seconds) {
        char buf[32];
        if (seconds >= 1)
            std::snprintf(buf, sizeof buf, "%.3f s", seconds);
        else if (seconds >= 1e-3)
            std::snprintf(buf, sizeof buf, "%.3f ms", seconds * 1e3);
        else
            std::snprintf(buf, sizeof buf, "%.2f us", seconds * 1e6);
        return buf;
    }
    void line(const std::string& label, int side, const Measure& a, const Measure& b, double ratio,
              const char* target_text, const char* verdict) const {
        char size[16] = "";
        if (side > 0) std::snprintf(size, sizeof size, "%d", side);
        std::printf("%-30s %6s %12s %12s %8.3f %10s %s\n", label.c_str(), size,
                    duration(a.seconds).c_str(), duration(b.seconds).c_str(), ratio, target_text,
                    verdict);
    }
    void speed_row(const std::string& stage, const std::string& limit, const std::string& label,
                   int side, double min_ratio) const {
        const Measure* a = find(stage);
        const Measure* b = find(limit);
        if (a == nullptr || b == nullptr) return;
        const double ratio = b->seconds / a->seconds;
        char target[16] = "-";
        if (min_ratio > 0) std::snprintf(target, sizeof target, ">= %.2f", min_ratio);
        line(label, side, *a, *b, ratio, target,
             min_ratio <= 0       ? ""
             : ratio >= min_ratio ? "ok"
                                  : "MISSED");
    }
    void time_row(const std::string& stage, const std::string& limit, const std::string& label,
                  int side, double max_ratio) const {
        const Measure* a = find(stage);
        const Measure* b = find(limit);
        if (a == nullptr || b == nullptr) return;
        const double ratio = a->seconds / b->seconds;
        char target[16] = "-";
        if (max_ratio > 0) std::snprintf(target, sizeof target, "<= %.2f", max_ratio);
        line(label, side, *a, *b, ratio, target,
             max_ratio <= 0       ? ""
             : ratio <= max_ratio ? "ok"
                                  : "MISSED");
    }

    std::map<std::string, Measure> measures_;
};

void register_benchmarks() {
    using benchmark::RegisterBenchmark;
    for (int side : SIDES) {
        // Inputs are made on first use, inside the benchmark: a filter that skips a size
        // skips its generation too.
        auto in = [side] { return &picture_inputs(side); };
        auto reg = [](const std::string& name, auto fn) {
            return RegisterBenchmark(name.c_str(), fn)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        };
        reg(bench_name("memcpy", side),
            [in](benchmark::State& st) { bm_memcpy(st, &in()->picture.pixels); });
        reg(bench_name("memcpy_fresh", side),
            [in](benchmark::State& st) { bm_memcpy_fresh(st, &in()->picture.pixels); });
        for (const Form& form : FORMS) {
            for (const char* kind : PICTURE_KINDS) {
                const std::string suffix = std::string(form.name) + "_" + kind;
                auto input = [&form, kind, side] { return &decoder_input(form, kind, side); };
                reg(bench_name(("decode_" + suffix).c_str(), side),
                    [input](benchmark::State& st) { bm_decode(st, input()); });
                if (form.png)
                    reg(bench_name(("inflate_" + suffix).c_str(), side),
                        [input](benchmark::State& st) { bm_inflate(st, input()); });
            }
        }
        reg(bench_name("gfx_build", side), [in](benchmark::State& st) { bm_gfx_build(st, in()); });
        reg(bench_name("compress2", side),
            [in](benchmark::State& st) { bm_compress2(st, &in()->gfx); });
        reg(bench_name("pack_block", side),
            [in](benchmark::State& st) { bm_pack_block(st, in()); });
        reg(bench_name("uncompress", side),
            [in](benchmark::State& st) { bm_uncompress(st, in()); });
        reg(bench_name("unpack_block", side),
            [in](benchmark::State& st) { bm_unpack_block(st, in()); });
        reg(bench_name("pack_holds", side),
            [in](benchmark::State& st) { bm_pack_holds(st, in()); });
        reg(bench_name("convert_memory", side),
            [in](benchmark::State& st) { bm_convert_memory(st, in()); });
        reg(bench_name("convert_picture", side),
            [in](benchmark::State& st) { bm_convert_picture(st, in()); });
    }
    RegisterBenchmark("game_data_memcpy", [](benchmark::State& st) { bm_memcpy(st, &game_data()); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("game_data_load", bm_game_data_load)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// ---- Fixtures for the whole-process measurements ----

// Writes, below `root`:
//   one2048/bench.map, one4096/bench.map   one map each (PCX)
//   one8192/bench.map                      one map of 8192 x 8192 (PCX)
//   gfx2048.gfx, gfx4096.gfx               the GFX images of the one-map pictures (--compress2)
//   batch16/map01.map .. map16.map         16 different maps of 2048 x 2048 (PCX)
//   batch32/map01.map .. map32.map         32 more of them, none the same as another
//   dat/vhdata.dat + tiny.map              the large data set, plain, and a 16 x 16 map
//   datpacked/vhdata.dat + tiny.map        the same data set as a PACK container
//   datsmall/vhdata.dat + tiny.map         a data set of 30 % of the records (about 2100)
//   nodat/tiny.map                         the tiny map alone (what the data set adds)
//   uptodate/tiny.map                      a picture dated in the past (its map image, made by
//                                          the first run, stays newer: later runs do no work)
//   empty/                                 no map pictures
//   kinds/FORM-KIND/bench.map              one map of SIDE x SIDE (default 4096) in every form
//                                          (FORMS) of both pictures (PICTURE_KINDS)
//   kinds/KIND.gfx, kinds/KIND-grey.gfx    their GFX images (the grey PNGs' palette is the ramp)
//   kinds/list.txt                         one line per map: FORM-KIND and its GFX image
//   names.txt                              answers for the map name prompts
int write_fixtures(const fs::path& root, int kinds_side) {
    fs::create_directories(root);
    auto dir = [&](const char* name) {
        fs::path p = root / name;
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    };
    write_bytes(dir("one2048") / "bench.map", pcx_of(make_map_picture(2048, 2048, 1)));
    write_bytes(dir("one4096") / "bench.map", pcx_of(make_map_picture(4096, 4096, 1)));
    write_bytes(dir("one8192") / "bench.map", pcx_of(make_map_picture(8192, 8192, 1)));
    for (int side : {2048, 4096})
        write_bytes(root / ("gfx" + std::to_string(side) + ".gfx"),
                    gfx_image(make_map_picture(side, side, 1)));
    for (const auto& [batch_name, count, first_seed] :
         {std::tuple{"batch16", 16, 1}, std::tuple{"batch32", 32, 101}}) {
        const fs::path batch = dir(batch_name);
        for (int i = 1; i <= count; ++i) {
            const std::string name = (i < 10 ? "map0" : "map") + std::to_string(i) + ".map";
            write_bytes(batch / name, pcx_of(make_map_picture(
                                          2048, 2048, static_cast<uint32_t>(first_seed + i - 1))));
        }
    }
    const Bytes tiny = pcx_of(make_map_picture(16, 16, 3));
    GameDataStats stats;
    const Bytes dat = large_game_data(&stats);
    GameDataStats small_stats;
    const Bytes small_dat = large_game_data(&small_stats, 30);
    for (const char* name : {"dat", "datpacked", "datsmall", "nodat", "uptodate"}) {
        const fs::path p = dir(name);
        write_bytes(p / "tiny.map", tiny);
        if (std::strcmp(name, "dat") == 0) write_bytes(p / "vhdata.dat", dat);
        if (std::strcmp(name, "datpacked") == 0) write_bytes(p / "vhdata.dat", pack_container(dat));
        if (std::strcmp(name, "datsmall") == 0) write_bytes(p / "vhdata.dat", small_dat);
        if (std::strcmp(name, "uptodate") == 0)
            fs::last_write_time(p / "tiny.map",
                                fs::file_time_type::clock::now() - std::chrono::hours(24));
    }
    dir("empty");
    const fs::path kinds = dir("kinds");
    std::string list;
    for (const char* kind : PICTURE_KINDS) {
        const Picture picture = make_picture(kind, kinds_side);
        const Picture grey = as_grey(picture);
        write_bytes(kinds / (std::string(kind) + ".gfx"), gfx_image(picture));
        write_bytes(kinds / (std::string(kind) + "-grey.gfx"), gfx_image(grey));
        for (const Form& form : FORMS) {
            const std::string name = std::string(form.name) + "-" + kind;
            fs::create_directories(kinds / name);
            write_bytes(kinds / name / "bench.map", form.encode(form.grey ? grey : picture));
            list += name + " " + kind + (form.grey ? "-grey" : "") + ".gfx\n";
        }
    }
    std::ofstream(kinds / "list.txt", std::ios::binary) << list;
    std::string names;
    for (int i = 1; i <= 32; ++i) names += "Bench map " + std::to_string(i) + "\n";
    std::ofstream(root / "names.txt", std::ios::binary) << names;
    std::printf(
        "fixtures in %s; game data: %d records, %d keyword infos, %d string store bytes, "
        "%zu bytes (the 30 %% set: %d records, %zu bytes)\n",
        root.string().c_str(), stats.records, stats.keyword_infos, stats.store_bytes, dat.size(),
        small_stats.records, small_dat.size());
    return 0;
}

// `--compress2 FILE`: compresses the file with compress2 at level 9 and exits, the bare limit a
// whole vhpack process is timed against.
// The file is read with one sized read and the output is left untouched until zlib writes it,
// as vhpack reads its picture and allocates its output.
int compress2_file(const char* path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    const auto size = static_cast<size_t>(f.tellg());
    f.seekg(0);
    auto data = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (size == 0 ||
        !f.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size)))
        return 1;
    uLongf n = compressBound(static_cast<uLong>(size));
    auto dest = std::make_unique_for_overwrite<uint8_t[]>(n);
    return compress2(dest.get(), &n, data.get(), static_cast<uLong>(size), 9) == Z_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-fixtures") == 0)
        return write_fixtures(argv[2], argc == 4 ? std::atoi(argv[3]) : 4096);
    if (argc == 3 && std::strcmp(argv[1], "--compress2") == 0) return compress2_file(argv[2]);
    // `--workers N`: the worker count a batch of N pictures chooses in this process.
    if (argc == 3 && std::strcmp(argv[1], "--workers") == 0) {
        std::printf("%u\n", vh::platform::batch_workers(default_batch_settings().workers,
                                                        std::strtoul(argv[2], nullptr, 10)));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table();
    benchmark::Shutdown();
    return 0;
}
