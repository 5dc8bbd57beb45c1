// The PACK and PAK encoders.
#include "support/encoders/containers.h"

#include <zlib.h>

#include <stdexcept>

namespace vh::test {

namespace {

// Builds PACK and PAK containers in memory by appending a header and then the contents.
// pack_container compresses its data and hands the stream to pack_container_around, which takes
// any bytes, so intact and damaged containers share one header writer. A zlib failure throws
// std::runtime_error.
constexpr uint32_t PAK_HEADER_BYTES = 10;

}  // namespace

Bytes zlib_compress9(const Bytes& data) {
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    Bytes out(len);
    if (compress2(out.data(), &len, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    // compress2 has replaced the bound in len with the length it wrote; without the cut the unused
    // tail would follow the stream as zero bytes.
    out.resize(len);
    return out;
}

Bytes zlib_deflate(const Bytes& data, int level, int window_bits, int mem_level, int strategy) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, mem_level, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

Bytes pack_container_around(const Bytes& stream, uint32_t stored_size, uint16_t version) {
    Bytes p;
    put_text(p, "PACK");
    put_be32(p, stored_size);
    put_be16(p, version);
    append(p, stream);
    return p;
}

Bytes pack_container(const Bytes& data, std::optional<uint32_t> stored_size, uint16_t version) {
    return pack_container_around(zlib_compress9(data),
                                 stored_size.value_or(static_cast<uint32_t>(data.size())), version);
}

Bytes pak_header(std::string_view magic, uint8_t version, uint32_t data_offset, uint16_t unused) {
    Bytes a;
    put_text(a, magic);
    put_be16(a, unused);
    a.push_back(version);
    put_be32(a, data_offset);
    return a;
}

Bytes pak_archive(const std::vector<std::pair<std::string, Bytes>>& members, uint16_t unused) {
    Bytes dir;
    for (const auto& [name, data] : members) {
        put_cstr(dir, name);
        put_be32(dir, static_cast<uint32_t>(data.size()));
    }
    dir.push_back(0);
    // The directory is built first because the header needs its size: one member named "a" takes 1
    // + 1 + 4 bytes plus the closing NUL, so its data starts at 10 + 7 = 17.
    Bytes a = pak_header("PAK", PAK_FILE_VERSION,
                         static_cast<uint32_t>(PAK_HEADER_BYTES + dir.size()), unused);
    append(a, dir);
    for (const auto& member : members) append(a, member.second);
    return a;
}

}  // namespace vh::test
