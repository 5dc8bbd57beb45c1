// Large files written a part at a time.
#include "support/encoders/large_files.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "support/encoders/containers.h"

namespace vh::test {

namespace {

// Added to the directory's size to give the offset at which member data starts.
constexpr uint32_t HEADER_SIZE = 10;

void put(std::ofstream& f, const Bytes& b) {
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A zlib stream written to `f` a piece at a time.
class Deflater {
public:
    // Keeps only a reference to `f`, so the file stream must outlive this object.
    Deflater(std::ofstream& f, int level) : f_(f) { deflateInit(&z_, level); }
    ~Deflater() { deflateEnd(&z_); }
    // Takes in all of `in` before returning, so the caller may reuse its buffer. Exactly one call,
    // the final one, passes `last`; it writes out what zlib still holds and ends the stream.
    void add(const Bytes& in, bool last) {
        z_.next_in = const_cast<Bytef*>(in.data());
        z_.avail_in = static_cast<uInt>(in.size());
        // A completely filled output buffer may mean that zlib has more to give, so deflate runs
        // again until it leaves room.
        do {
            z_.next_out = out_.data();
            z_.avail_out = static_cast<uInt>(out_.size());
            deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
            f_.write(reinterpret_cast<const char*>(out_.data()),
                     static_cast<std::streamsize>(out_.size() - z_.avail_out));
        } while (z_.avail_out == 0);
    }

private:
    std::ofstream& f_;
    // Zeroed so that zlib finds null allocator fields and uses its own default allocators.
    z_stream z_{};
    Bytes out_ = Bytes(1 << 16);
};

}  // namespace

void write_pak_file(const std::string& path, int count,
                    const std::function<std::pair<std::string, Bytes>(int)>& make) {
    Bytes directory;
    // First pass: only the names and sizes are kept. `make` must give the same data for the same i
    // in the second pass, or the directory would not match what follows it.
    for (int i = 0; i < count; ++i) {
        const auto [name, data] = make(i);
        put_cstr(directory, name);
        put_be32(directory, static_cast<uint32_t>(data.size()));
    }
    // A zero byte where the next name would start ends the directory.
    directory.push_back(0);
    std::ofstream f(path, std::ios::binary);
    put(f,
        pak_header("PAK", PAK_FILE_VERSION, static_cast<uint32_t>(HEADER_SIZE + directory.size())));
    put(f, directory);
    for (int i = 0; i < count; ++i) put(f, make(i).second);
}

void write_sparse_pak_file(const std::string& path,
                           const std::vector<std::pair<std::string, uint32_t>>& members,
                           const std::string& last_name, const Bytes& last) {
    Bytes directory;
    // 64 bits wide because the sum can outgrow the 32-bit sizes: two members of 3,000,000,000
    // bytes make 6,000,000,000.
    uint64_t hole = 0;
    for (const auto& [name, size] : members) {
        put_cstr(directory, name);
        put_be32(directory, size);
        hole += size;
    }
    put_cstr(directory, last_name);
    put_be32(directory, static_cast<uint32_t>(last.size()));
    directory.push_back(0);
    const uint32_t d = static_cast<uint32_t>(HEADER_SIZE + directory.size());
    std::ofstream f(path, std::ios::binary);
    put(f, pak_header("PAK", PAK_FILE_VERSION, d));
    put(f, directory);
    // Skips the zero members without writing them; the write of `last` beyond the gap is what
    // gives the file its length.
    f.seekp(static_cast<std::streamoff>(d + hole));
    put(f, last);
}

Bytes zlib_zeros(uint64_t size) {
    z_stream s{};
    deflateInit(&s, 1);
    const Bytes zeros(1 << 16);
    Bytes out(1 << 16);
    Bytes stream;
    // Has no condition of its own, so that size 0 still makes one finishing pass and yields a
    // valid empty stream. A size of 100000 takes two passes: 65536 bytes, then 34464 with
    // Z_FINISH.
    for (uint64_t left = size;;) {
        const uInt n = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
        s.next_in = const_cast<Bytef*>(zeros.data());
        s.avail_in = n;
        left -= n;
        int r;
        do {
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            r = deflate(&s, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            stream.insert(stream.end(), out.data(), out.data() + (out.size() - s.avail_out));
        } while (s.avail_out == 0);
        if (r == Z_STREAM_END) break;
    }
    deflateEnd(&s);
    return stream;
}

void write_map_image_file(const std::string& path, const std::string& map_name, int width,
                          int height, bool packed,
                          const std::function<uint8_t(int x, int y)>& pixel) {
    std::ofstream f(path, std::ios::binary);
    Bytes head = text_bytes("HEAD");
    // 7 is version, width and height at 2 bytes each plus the name's NUL; the name "abc" gives 10.
    put_be32(head, static_cast<uint32_t>(7 + map_name.size()));
    put_be16(head, 10);
    put_be16(head, static_cast<uint32_t>(width));
    put_be16(head, static_cast<uint32_t>(height));
    put_cstr(head, map_name);
    put(f, head);
    Bytes gfx_header = text_bytes("GFX");
    gfx_header.push_back(0);
    put_be16(gfx_header, 10);
    // Three equal bytes per entry: entry 0 is 0, 0, 0 and entry 255 is 255, 255, 255.
    for (int i = 0; i < 768; ++i) gfx_header.push_back(static_cast<uint8_t>(i / 3));
    put_be16(gfx_header, static_cast<uint32_t>(width));
    put_be16(gfx_header, static_cast<uint32_t>(height));
    if (packed) {
        Bytes pack_header = text_bytes("PACK");
        // The size before compression: 778 header bytes plus one per pixel, so 640 x 480 gives
        // 307978.
        put_be32(pack_header, static_cast<uint32_t>(gfx_header.size()) +
                                  static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
        put_be16(pack_header, PACK_FILE_VERSION);
        put(f, pack_header);
    }
    // Declared after `f`, so it is destroyed while the file stream still exists.
    std::optional<Deflater> deflater;
    if (packed) deflater.emplace(f, 1);
    const auto add = [&](const Bytes& part, bool last) {
        if (deflater)
            deflater->add(part, last);
        else
            put(f, part);
    };
    // With no rows to follow, the header itself must end the zlib stream.
    add(gfx_header, height == 0);
    Bytes row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = pixel(x, y);
        add(row, y + 1 == height);
    }
}

}  // namespace vh::test
