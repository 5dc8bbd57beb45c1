// Reading a file's bytes by offset, for the formats whose files may be far larger than what a
// look at them needs (a PAK archive: its directory, one member's data): the caller supplies the
// reads, from a file on disk or from memory, and a window serves the small reads that follow
// each other from one larger read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vh {

// Reads `count` bytes at absolute `offset` into `dest`; raises its own fatal error when it
// cannot. Only called for extents that lie inside the bytes the caller said it holds.
using ByteReader = std::function<void(uint64_t offset, uint8_t* dest, size_t count)>;

// A reader over bytes held in memory. A read past their end (a fault in the caller's checks)
// raises `past_end`'s message.
ByteReader memory_reader(std::span<const uint8_t> bytes, const char* past_end);

// The bytes read at each offset go through a buffer of its own capacity (and no more), so that
// a walk over many small fields costs one read of the reader per window. Only bytes below `end`
// are read.
constexpr size_t READ_WINDOW = 64 * 1024;
class ReadWindow {
public:
    ReadWindow(const ByteReader& read, uint64_t end, size_t capacity = READ_WINDOW);

    // The bytes from `pos` (below `end`) to the window's end, at most `max` of them and at least
    // one; valid until the next call.
    std::span<const uint8_t> view(uint64_t pos, size_t max);
    // Copies the `count` bytes at `pos` (which lie below `end`); a window's worth or more is read
    // straight into `dest`.
    void copy(uint64_t pos, uint8_t* dest, size_t count);

private:
    const ByteReader& read_;
    uint64_t end_;
    size_t capacity_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;  // the file offset of buffer_[0]
};

}  // namespace vh
