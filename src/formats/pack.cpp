// PACK containers: one block of data compressed with zlib behind a 10-byte header.
//
// Layout (integers big-endian):
//
//   offset  size  field
//   0       4     magic "PACK", no terminator
//   4       4     unpacked size in bytes, unsigned
//   8       2     format version, written as 10, not examined on unpacking
//   10      rest  one zlib stream (zlib wrapper, deflate data, Adler-32 trailer)
//
// The stream is zlib's level 9 with its standard parameters (15-bit window, memory level 8,
// default strategy), so a container holds exactly what compress2(..., 9) gives for the same
// bytes. Both directions work over whole blocks in one zlib call with Z_FINISH: the output is
// allocated once, there is no streaming loop and nothing is copied.
//
// The callers test the magic; unpacking trusts nothing else in the header: the unpacked size
// only sizes the zero-filled output block, and inflate never writes past it. An unpacked size
// larger than the stream can inflate to is taken only once the stream has inflated without
// error (into a block of what it can fill), so a damaged container claiming 2 GiB never asks
// for them.
//
// A container that lies elsewhere (an archive's member on disk) can be unpacked a piece at a time
// into its destination (unpack_to) and its stream checked the same way: the single call is
// made in pieces, which zlib's state machine allows without changing a byte or a result, so
// neither the container nor what it claims is ever held whole.
//
// pack_holds answers whether an existing container may be written instead of packing the same
// bytes again. The second byte of a zlib stream (FLG) carries the level its compressor declared
// in its top two bits (FLEVEL, 3 for levels 7 to 9); the stream is then inflated into a small
// window that is compared with the expected bytes as it fills, so checking costs one inflate and
// no memory of the image's size, and ends at the first byte that differs.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/byte_order.h"
#include "core/messages.h"
#include "core/result.h"
#include "formats/pack.h"
#include "formats/sniff.h"
#include "formats/zlib_stream.h"

namespace vh {

namespace {

constexpr char PACK_MAGIC[] = "PACK";
constexpr size_t PACK_MAGIC_SIZE = 4;
constexpr size_t PACK_UNPACKED_SIZE_OFFSET = 4;
constexpr size_t PACK_VERSION_OFFSET = 8;
constexpr int PACK_LEVEL = 9;
constexpr size_t ZLIB_FLG_OFFSET = PACK_HEADER_SIZE + 1;  // the zlib header's second byte
constexpr int FLEVEL_SHIFT = 6;
constexpr int FLEVEL_OF_LEVEL_9 = 3;
constexpr size_t CHECK_WINDOW = 64 * 1024;   // inflated bytes compared at a time
constexpr int64_t MAX_DEFLATE_RATIO = 1032;  // inflated bytes one byte of deflate data can give

}  // namespace

namespace {

PackedBlock pack(Block input) {
    const int32_t input_size = input.size();

    z_stream stream = zlib_stream();
    int result = deflateInit(&stream, PACK_LEVEL);
    if (result != Z_OK) fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, deflateEnd);

    // Room for the container (pack_bound): the input, one byte per started thousand, 12 bytes
    // of deflate overhead and the header. zlib's own deflateBound is taken when it is larger: it
    // is exact for the stream just set up, so the single Z_FINISH call always completes, whatever
    // the data and whatever zlib version is linked. A bound past what a block can hold is cut to
    // the largest block; only data that does not compress can then fail, with deflate's message.
    uint64_t room = static_cast<uint64_t>(pack_bound(input_size));
    room = std::max<uint64_t>(
        room, deflateBound(&stream, static_cast<uLong>(input_size)) + PACK_HEADER_SIZE);
    room = std::min<uint64_t>(room, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    Block output = must_alloc(static_cast<int32_t>(room));

    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input_size);
    stream.next_out = output.data() + PACK_HEADER_SIZE;
    stream.avail_out = static_cast<uInt>(room - PACK_HEADER_SIZE);
    result = deflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END)
        fatal_error("deflate() returned %d (%s)", result, zlib_message(stream));
    const int32_t stream_size = static_cast<int32_t>(stream.total_out);
    result = guard.finish();
    if (result != Z_OK) fatal_error("deflateEnd() returned %d (%s)", result, zlib_message(stream));

    std::memcpy(output.data(), PACK_MAGIC, PACK_MAGIC_SIZE);
    put_u32_be(static_cast<uint32_t>(input_size), output.data() + PACK_UNPACKED_SIZE_OFFSET);
    put_u16_be(PACK_VERSION, output.data() + PACK_VERSION_OFFSET);
    output.shrink_to(stream_size + PACK_HEADER_SIZE);
    free_block(input);
    return {std::move(output), {input_size, stream_size}};
}

}  // namespace

Result<PackedBlock> pack_block(Block&& block) {
    return attempt([input = std::move(block)]() mutable { return pack(std::move(input)); });
}

int64_t pack_bound(int32_t size) {
    // The input, one byte per started thousand, 12 bytes of deflate overhead and the header,
    // or zlib's own bound for its standard level-9 stream when that is larger.
    const int64_t s = std::max<int32_t>(size, 0);
    const int64_t room = s + (s + 999) / 1000 + 12 + PACK_HEADER_SIZE;
    return std::max<int64_t>(
        room, static_cast<int64_t>(compressBound(static_cast<uLong>(s))) + PACK_HEADER_SIZE);
}

PackSizes pack_sizes(std::span<const uint8_t> container) {
    return {get_i32(container.data() + PACK_UNPACKED_SIZE_OFFSET),
            static_cast<int32_t>(container.size()) - PACK_HEADER_SIZE};
}

bool pack_holds(std::span<const uint8_t> container, std::span<const uint8_t> data) {
    if (container.size() <= ZLIB_FLG_OFFSET || sniff(container) != FileKind::pack_container)
        return false;
    if (container.size() > std::numeric_limits<uInt>::max() ||
        data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    if (get_u32_be(container.data() + PACK_UNPACKED_SIZE_OFFSET) != data.size() ||
        get_i16(container.data() + PACK_VERSION_OFFSET) != PACK_VERSION)
        return false;
    if ((container[ZLIB_FLG_OFFSET] >> FLEVEL_SHIFT) != FLEVEL_OF_LEVEL_9) return false;

    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = zlib_alloc;
    stream.zfree = zlib_free;
    stream.opaque = Z_NULL;
    if (inflateInit(&stream) != Z_OK) return false;
    StreamGuard guard(stream, inflateEnd);

    uint8_t window[CHECK_WINDOW];
    stream.next_in = const_cast<Bytef*>(container.data() + PACK_HEADER_SIZE);
    stream.avail_in = static_cast<uInt>(container.size() - PACK_HEADER_SIZE);
    size_t matched = 0;
    for (;;) {
        stream.next_out = window;
        stream.avail_out = static_cast<uInt>(sizeof window);
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Z_DATA_ERROR (a damaged stream or a wrong Adler-32), Z_NEED_DICT, Z_MEM_ERROR, and
        // Z_BUF_ERROR (the input ended before the stream did) all mean: not this container.
        if (result != Z_OK && result != Z_STREAM_END) return false;
        const size_t produced = sizeof window - stream.avail_out;
        if (produced > data.size() - matched ||
            (produced != 0 && std::memcmp(window, data.data() + matched, produced) != 0))
            return false;
        matched += produced;
        if (result == Z_STREAM_END) break;
    }
    // The stream must give every byte and end where the container ends.
    return matched == data.size() && stream.avail_in == 0;
}

namespace {

// Callers only hand over blocks that begin with "PACK", but such a block may still be too short
// to hold the rest of the header; that is a broken container, not a zlib error.
void check_header_size(uint64_t size) {
    if (size < static_cast<uint64_t>(PACK_HEADER_SIZE))
        fatal_error("PACK container of %d bytes is shorter than its 10-byte header",
                    static_cast<int>(size));
}

// Unpacks into a block of what the stream can fill: the unpacked size, or less where deflate's
// largest expansion of the stream is less. `data` holds the bytes the stream gave.
Inflated inflate_filled(std::span<const uint8_t> container) {
    check_header_size(container.size());

    z_stream stream = zlib_stream();
    // The unpacked size is unsigned 32-bit, a block's size signed 32-bit: an unpacked size above
    // INT32_MAX arrives at must_alloc as the negative number and ends the run with
    // "couldn't allocate %d bytes of memory" showing that number, before anything else.
    const int32_t unpacked_size = get_i32(container.data() + PACK_UNPACKED_SIZE_OFFSET);
    if (unpacked_size < 0) must_alloc(unpacked_size);
    // zlib only reads through next_in. A container larger than zlib's 32-bit count cannot come
    // from a block; it is given as much as that count takes.
    const uInt stream_size = static_cast<uInt>(
        std::min<size_t>(container.size() - PACK_HEADER_SIZE, std::numeric_limits<uInt>::max()));
    // What the stream can fill: deflate makes at most 1032 bytes of one (a 258-byte match coded
    // in 2 bits), and the zlib wrapper's bytes make none. The stream is inflated into a block
    // no larger than that, so an unpacked size the stream cannot fill is not allocated before the
    // stream has proven itself; with that room inflate meets the same end, and gives the same
    // result and message, as with the unpacked size's (it never runs out of room first).
    const int64_t fillable = MAX_DEFLATE_RATIO * static_cast<int64_t>(stream_size);
    const int32_t room = static_cast<int32_t>(std::min<int64_t>(unpacked_size, fillable));
    // The block comes zero-filled from calloc and is only written where the stream has data.
    Inflated out;
    out.size = unpacked_size;
    out.data = must_alloc(room);

    int result = inflateInit(&stream);
    if (result != Z_OK) fatal_error("inflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, inflateEnd);

    stream.next_in = const_cast<Bytef*>(container.data() + PACK_HEADER_SIZE);
    stream.avail_in = stream_size;
    stream.next_out = out.data.data();
    stream.avail_out = static_cast<uInt>(room);
    result = inflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END)
        fatal_error("inflate() returned %d (%s)", result, zlib_message(stream));
    out.data.shrink_to(static_cast<int32_t>(stream.total_out));
    result = guard.finish();
    if (result != Z_OK) fatal_error("inflateEnd() returned %d (%s)", result, zlib_message(stream));
    return out;
}

Block zero_extend(Inflated inflated) {
    if (inflated.data.size() == inflated.size) return std::move(inflated.data);
    // The rest of the unpacked size is zero, as the format allows: only now is its block taken,
    // and the inflated bytes moved into it.
    Block whole = must_alloc(inflated.size);
    if (inflated.data.size() > 0)
        std::memcpy(whole.data(), inflated.data.data(), static_cast<size_t>(inflated.data.size()));
    return whole;
}

Unpacked unpack(std::span<const uint8_t> container) {
    Inflated filled = inflate_filled(container);
    Unpacked out;
    out.inflated = filled.data.size();
    out.data = zero_extend(std::move(filled));
    return out;
}

// unpack_to's work: the single inflate call of inflate_filled (all the stream as input, room for
// what it can fill as output, Z_FINISH), made a piece at a time. zlib's state machine goes the
// same way however its input and output are split, so the pieces give the bytes and the end the
// single call gives; where that call would return for want of room or of input (Z_BUF_ERROR,
// which Z_FINISH reports for any return before the stream's end), so does this.
int64_t unpack_pieces(uint64_t size, const ByteReader& read,
                      const std::function<void(std::span<const uint8_t>)>& write, size_t piece) {
    check_header_size(size);
    uint8_t header[PACK_HEADER_SIZE];
    read(0, header, sizeof header);
    const int32_t unpacked_size = get_i32(header + PACK_UNPACKED_SIZE_OFFSET);
    if (unpacked_size < 0) must_alloc(unpacked_size);
    const uint64_t stream_size =
        std::min<uint64_t>(size - PACK_HEADER_SIZE, std::numeric_limits<uInt>::max());
    const int64_t fillable = MAX_DEFLATE_RATIO * static_cast<int64_t>(stream_size);
    const int64_t room = std::min<int64_t>(unpacked_size, fillable);

    piece = std::max<size_t>(piece, 1);
    std::vector<uint8_t> input(static_cast<size_t>(std::min<uint64_t>(piece, stream_size)));
    std::vector<uint8_t> output(piece);
    z_stream stream = zlib_stream();
    int result = inflateInit(&stream);
    if (result != Z_OK) fatal_error("inflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, inflateEnd);

    uint64_t fed = 0;  // stream bytes handed to zlib
    int64_t produced = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < stream_size) {
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>(input.size(), stream_size - fed));
            read(PACK_HEADER_SIZE + fed, input.data(), n);
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        const uInt in_before = stream.avail_in;
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(
            std::min<int64_t>(static_cast<int64_t>(output.size()), room - produced));
        const uInt out_room = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        const size_t n = out_room - stream.avail_out;
        if (n > 0 && write) write({output.data(), n});
        produced += static_cast<int64_t>(n);
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            fatal_error("inflate() returned %d (%s)", result, zlib_message(stream));
        // Where this call stopped: its piece of output full (zlib may still hold input it has
        // taken), or wanting input. The single call goes on past a full piece while it has
        // room, and past the end of a piece of input while input is left; it stops, with
        // Z_BUF_ERROR, where it has no room left and wants more, or wants input and has none.
        const bool wants_input = stream.avail_out != 0;
        const bool more_input = fed < stream_size;
        const bool progress = n != 0 || stream.avail_in != in_before;
        bool goes_on;
        if (!wants_input)
            goes_on = produced < room || (stream.avail_in == 0 && more_input);
        else
            goes_on = stream.avail_in == 0 && more_input;
        if (!goes_on || (!progress && !(stream.avail_in == 0 && more_input))) {
            result = Z_BUF_ERROR;
            fatal_error("inflate() returned %d (%s)", result, zlib_message(stream));
        }
    }
    result = guard.finish();
    if (result != Z_OK) fatal_error("inflateEnd() returned %d (%s)", result, zlib_message(stream));

    // The rest of the unpacked size is zero.
    std::fill(output.begin(), output.end(), uint8_t{0});
    for (int64_t left = unpacked_size - produced; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece)));
        if (write) write({output.data(), n});
        left -= static_cast<int64_t>(n);
    }
    return unpacked_size;
}

}  // namespace

Result<Unpacked> unpack_block(std::span<const uint8_t> container) {
    return attempt([container] { return unpack(container); });
}

Result<Block> unpack_block(Block&& block) {
    // The input is released as soon as its bytes are unpacked, before the result is handed on.
    return attempt([input = std::move(block)]() mutable {
        Block output = unpack(input.bytes()).data;
        free_block(input);
        return output;
    });
}

Result<Inflated> inflate_container(std::span<const uint8_t> container) {
    return attempt([container] { return inflate_filled(container); });
}

Result<Block> zero_extended(Inflated&& inflated) {
    return attempt(
        [filled = std::move(inflated)]() mutable { return zero_extend(std::move(filled)); });
}

Result<int64_t> unpack_to(uint64_t size, const ByteReader& read,
                          const std::function<void(std::span<const uint8_t>)>& write,
                          size_t piece) {
    return attempt([&] { return unpack_pieces(size, read, write, piece); });
}

uint32_t pack_unpacked_size(std::span<const uint8_t> container) {
    return get_u32_be(container.data() + PACK_UNPACKED_SIZE_OFFSET);
}

int pack_version(std::span<const uint8_t> container) {
    return static_cast<uint16_t>(get_i16(container.data() + PACK_VERSION_OFFSET));
}

namespace {

// What a zlib result means where zlib leaves no text of its own.
const char* zlib_result_meaning(int result) {
    switch (result) {
        case Z_BUF_ERROR: return "the stream ends before its end";
        case Z_NEED_DICT: return "the stream needs a preset dictionary";
        case Z_MEM_ERROR: return "not enough memory";
        case Z_STREAM_ERROR: return "the stream's state is inconsistent";
        default: return "unknown zlib result";
    }
}

// The next piece of a stream's input (empty when none is left).
using StreamPiece = std::function<std::span<const uint8_t>()>;

// Inflates the stream, the input that `next` gives (the bytes after the header), with the state
// of `inflater`, and tells what it gives; raises zlib's failure.
void inflate_stream(PackInflater& inflater, const StreamPiece& next, PackStream& out);

}  // namespace

struct PackInflater::State {
    z_stream stream = zlib_stream();
    bool ready = false;  // inflateInit succeeded: the stream needs only a reset
    std::vector<uint8_t> input;

    // Makes the stream ready for a new container: zlib's result (inflateInit's the first time).
    int fresh() {
        if (ready) {
            // A reset keeps what the last container left unread; none of it is this one's.
            inflateReset(&stream);
            stream.next_in = Z_NULL;
            stream.avail_in = 0;
            return Z_OK;
        }
        stream = zlib_stream();
        const int result = inflateInit(&stream);
        ready = result == Z_OK;
        return result;
    }
};

namespace {

void inflate_stream(PackInflater& inflater, const StreamPiece& next, PackStream& out) {
    z_stream& stream = inflater.state().stream;
    int result = inflater.state().fresh();
    const auto fail = [&] {
        out.cut_short = result == Z_BUF_ERROR;
        out.out_of_memory = result == Z_MEM_ERROR;
        fatal_error("inflate() returned %d (%s)", result,
                    stream.msg != nullptr ? stream.msg : zlib_result_meaning(result));
    };
    if (result != Z_OK) fail();
    uint64_t fed = 0;  // stream bytes handed to zlib
    uint8_t window[CHECK_WINDOW];
    for (;;) {
        if (stream.avail_in == 0) {
            const std::span<const uint8_t> piece = next();
            stream.next_in = const_cast<Bytef*>(piece.data());
            stream.avail_in = static_cast<uInt>(piece.size());
            fed += piece.size();
        }
        stream.next_out = window;
        stream.avail_out = static_cast<uInt>(sizeof window);
        result = inflate(&stream, Z_NO_FLUSH);
        out.inflated += static_cast<int64_t>(sizeof window - stream.avail_out);
        if (result == Z_STREAM_END) break;
        // Z_BUF_ERROR with input left cannot happen (the window is emptied every round); with
        // none left, the stream was cut short.
        if (result != Z_OK) fail();
    }
    out.ended = true;
    out.end = PACK_HEADER_SIZE + static_cast<int64_t>(fed) - static_cast<int64_t>(stream.avail_in);
    out.adler32 = static_cast<uint32_t>(stream.adler);
}

// The checks of read_pack_stream once the stream is read.
void check_unpacked_size(uint32_t unpacked_size, const PackStream& out,
                         const std::string& subject) {
    if (unpacked_size > PACK_UNPACKED_MAX)
        fatal_error("%s claims %u bytes, more than vhpack can hold; its stream holds %lld",
                    subject.c_str(), unpacked_size, static_cast<long long>(out.inflated));
    // vhpack inflates into a block of the unpacked size: a stream that gives more fills it
    // and stops short of its end, which zlib tells as Z_BUF_ERROR.
    if (out.inflated > int64_t{unpacked_size})
        fatal_error(
            "inflate() returned %d (the stream holds %lld bytes, more than the %u its header "
            "claims)",
            Z_BUF_ERROR, static_cast<long long>(out.inflated), unpacked_size);
}

}  // namespace

PackInflater::PackInflater() : state_(std::make_unique<State>()) {}

PackInflater::~PackInflater() {
    if (state_->ready) inflateEnd(&state_->stream);
}

Result<PackStream> read_pack_stream(std::span<const uint8_t> container,
                                    const std::string& subject) {
    PackInflater inflater;
    return attempt_filling<PackStream>([&](PackStream& out) {
        check_header_size(container.size());
        // A container of more than zlib's 32-bit count is given in pieces.
        std::span<const uint8_t> left = container.subspan(PACK_HEADER_SIZE);
        const StreamPiece next = [&left] {
            const std::span<const uint8_t> piece =
                left.first(std::min<size_t>(left.size(), std::numeric_limits<uInt>::max()));
            left = left.subspan(piece.size());
            return piece;
        };
        inflate_stream(inflater, next, out);
        check_unpacked_size(pack_unpacked_size(container), out, subject);
    });
}

Result<PackStream> read_pack_stream(uint64_t size, const ByteReader& read,
                                    const std::string& subject, PackInflater& inflater,
                                    size_t piece) {
    return attempt_filling<PackStream>([&](PackStream& out) {
        check_header_size(size);
        uint8_t header[PACK_HEADER_SIZE];
        read(0, header, sizeof header);
        PackInflater::State& state = inflater.state();
        state.input.resize(static_cast<size_t>(
            std::min<uint64_t>(std::max<size_t>(piece, 1), size - PACK_HEADER_SIZE)));
        uint64_t pos = PACK_HEADER_SIZE;
        const StreamPiece next = [&]() -> std::span<const uint8_t> {
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>(state.input.size(), size - pos));
            if (n == 0) return {};
            read(pos, state.input.data(), n);
            pos += n;
            return {state.input.data(), n};
        };
        inflate_stream(inflater, next, out);
        check_unpacked_size(pack_unpacked_size(header), out, subject);
    });
}

}  // namespace vh
