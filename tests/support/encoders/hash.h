// A deterministic integer hash for the generated inputs: the same arguments give the same value
// on every machine, so generated pictures and data sets are the same bytes on every run.
#pragma once

#include <cstdint>

namespace vh::test {

inline uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

}  // namespace vh::test
