// Reads by offset: over memory, and through a window.
#include "formats/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "core/messages.h"

namespace vh {

ByteReader memory_reader(std::span<const uint8_t> bytes, const char* past_end) {
    // Captures the span, not the bytes, so the memory and the message must outlive the reader.
    return [bytes, past_end](uint64_t offset, uint8_t* dest, size_t count) {
        // Testing the offset first keeps the subtraction from wrapping; offset + count could
        // overflow.
        if (offset > bytes.size() || count > bytes.size() - offset) fatal_error("%s", past_end);
        if (count != 0) std::memcpy(dest, bytes.data() + offset, count);
    };
}

// Keeps a reference to `read`, which must outlive the window; a capacity of 0 becomes 1 so that
// the buffer can hold a byte.
ReadWindow::ReadWindow(const ByteReader& read, uint64_t end, size_t capacity)
    : read_(read), end_(end), capacity_(std::max<size_t>(capacity, 1)) {}

std::span<const uint8_t> ReadWindow::view(uint64_t pos, size_t max) {
    // The buffer starts empty, so the first call reads whatever `pos` is.
    if (pos < start_ || pos >= start_ + buffer_.size()) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(capacity_, end_ - pos));
        buffer_.resize(size);
        read_(pos, buffer_.data(), size);
        start_ = pos;
    }
    const size_t at = static_cast<size_t>(pos - start_);
    return std::span<const uint8_t>(buffer_).subspan(at, std::min(max, buffer_.size() - at));
}

void ReadWindow::copy(uint64_t pos, uint8_t* dest, size_t count) {
    // A read of a window or more goes straight to its destination.
    if (count >= capacity_) {
        read_(pos, dest, count);
        return;
    }
    // With a 65536-byte window at 0, 10 bytes from 65530 come as 6, then 4 after a refill at
    // 65536.
    while (count > 0) {
        const std::span<const uint8_t> part = view(pos, count);
        std::memcpy(dest, part.data(), part.size());
        dest += part.size();
        pos += part.size();
        count -= part.size();
    }
}

}  // namespace vh
