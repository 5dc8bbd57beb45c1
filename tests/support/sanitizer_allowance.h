// The memory that AddressSanitizer itself spends on a block, for tests that bound the memory
// a call touches: it writes one shadow byte for every 8 bytes of a block when the block is
// released, so under it a large zero-filled block costs an eighth of its size even when the
// code never writes to it.
#pragma once

#include <cstdint>

namespace vh::test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

constexpr int64_t MiB = int64_t{1} << 20;

// The bound on resident memory growth for a call that allocates a block of `claimed` bytes
// and writes little of it: `touched` plus what the sanitizer adds.
constexpr int64_t memory_bound(int64_t claimed, int64_t touched) {
    return touched + (ADDRESS_SANITIZER ? claimed / 8 : 0);
}

// What AddressSanitizer adds to a call that frees many small blocks as it goes: it holds freed
// blocks back before it reuses them (its quarantine, 256 MiB by default), with their redzones
// and their shadow, so such a call grows by up to this much more under it.
constexpr int64_t QUARANTINE_ALLOWANCE = ADDRESS_SANITIZER ? 384 * MiB : 0;

}  // namespace vh::test
