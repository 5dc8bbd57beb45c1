// The load arena: chunks that double in size from 64 KiB to 4 MiB, pieces handed out from the
// front of the current chunk, and a piece too large for a chunk in a block of its own.
#include "formats/dat_arena.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/messages.h"  // FatalError

#ifdef VH_ARENA_GUARDS
#include <sanitizer/asan_interface.h>
#endif

namespace vh {

namespace {

constexpr int32_t FIRST_CHUNK_SIZE = 64 * 1024;
constexpr int32_t LARGEST_CHUNK_SIZE = 4 * 1024 * 1024;
// A piece larger than this share of the next chunk gets a block of its own, so one large
// piece neither wastes the rest of a chunk nor makes the chunks grow.
constexpr int32_t OWN_BLOCK_DIVISOR = 4;

#ifdef VH_ARENA_GUARDS
// Pieces start on the shadow granule and are followed by at least this many poisoned bytes.
constexpr size_t REDZONE = 16;
constexpr size_t MIN_ALIGNMENT = 8;
void poison(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr size_t REDZONE = 0;
constexpr size_t MIN_ALIGNMENT = 1;
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
#endif

// Bytes from `p` to the next multiple of `alignment`.
size_t padding(const uint8_t* p, size_t alignment) {
    return (alignment - reinterpret_cast<uintptr_t>(p) % alignment) % alignment;
}

}  // namespace

uint8_t* Arena::allocate_guarded(int32_t size, size_t alignment) {
    if (size < 0) (void)must_alloc(size);  // raises its message for the size
    alignment = std::max(alignment, MIN_ALIGNMENT);
    if (next_ != nullptr) {
        const size_t pad = padding(next_, alignment);
        if (static_cast<size_t>(end_ - next_) >= pad + static_cast<size_t>(size) + REDZONE) {
            uint8_t* p = next_ + pad;
            next_ = p + size + REDZONE;
            unpoison(p, static_cast<size_t>(size));
            return p;
        }
    }
    return allocate_in_new_chunk(size, alignment);
}

uint8_t* Arena::allocate_in_new_chunk(int32_t size, size_t alignment) {
    const int32_t chunk_size = next_chunk_size_ == 0 ? FIRST_CHUNK_SIZE : next_chunk_size_;
    if (size > chunk_size / OWN_BLOCK_DIVISOR) {
        // must_alloc's blocks are aligned for any type; the piece is the whole block, and the
        // allocator's own guards surround it.
        chunks_.push_back(must_alloc(size));
        return chunks_.back().data();
    }
    // A chunk that cannot be had falls back to a block of just the piece, so that running out
    // of memory raises must_alloc's message for the size that was asked for.
    Block chunk;
    try {
        chunk = must_alloc(chunk_size);
    } catch (const FatalError&) {
        chunks_.push_back(must_alloc(size));
        return chunks_.back().data();
    }
    next_chunk_size_ = std::min(chunk_size * 2, LARGEST_CHUNK_SIZE);
    poison(chunk.data(), static_cast<size_t>(chunk.size()));
    next_ = chunk.data();
    end_ = chunk.data() + chunk.size();
    chunks_.push_back(std::move(chunk));
    // The chunk holds at least a quarter of its size, alignment and redzone included.
    uint8_t* p = next_ + padding(next_, alignment);
    next_ = p + size + REDZONE;
    unpoison(p, static_cast<size_t>(size));
    return p;
}

void Arena::release() {
    for (Block& chunk : chunks_) unpoison(chunk.data(), static_cast<size_t>(chunk.size()));
    std::vector<Block>().swap(chunks_);
    next_ = nullptr;
    end_ = nullptr;
    next_chunk_size_ = 0;
}

}  // namespace vh
