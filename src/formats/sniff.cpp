// The file-kind sniffer: the magic of each kind (the table is in sniff.h).
#include "formats/sniff.h"

#include <cstring>

namespace vh {

namespace {

struct Magic {
    const char* bytes;
    size_t size;
    FileKind kind;
};

constexpr Magic MAGICS[] = {
    {"HEAD", 4, FileKind::map_image},   {"PACK", 4, FileKind::pack_container},
    {"PAK", 3, FileKind::pak_archive},  {"DAT", 3, FileKind::game_data},
    {"FORM", 4, FileKind::iff_picture}, {"\x89PNG", 4, FileKind::png_picture},
    {"\x0a", 1, FileKind::pcx_picture},
};

}  // namespace

FileKind sniff(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return FileKind::empty;
    for (const Magic& m : MAGICS)
        if (bytes.size() >= m.size && std::memcmp(bytes.data(), m.bytes, m.size) == 0)
            return m.kind;
    return FileKind::unknown;
}

}  // namespace vh
