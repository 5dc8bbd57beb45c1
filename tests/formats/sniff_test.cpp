// The file-kind sniffer: every kind from its first bytes, and what is none of them.
#include "formats/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace vh {
namespace {

TEST(Sniff, KindsFoundFromTheFirstBytes) {
    const struct {
        std::string bytes;
        FileKind kind;
    } cases[] = {
        {"HEAD", FileKind::map_image},
        {"PACK", FileKind::pack_container},
        {std::string("PAK\0", 4), FileKind::pak_archive},
        {"PAK", FileKind::pak_archive},
        {"DAT", FileKind::game_data},
        {"FORM", FileKind::iff_picture},
        {"\x89PNG", FileKind::png_picture},
        {"\x0a", FileKind::pcx_picture},
        {"PAC", FileKind::unknown},
        {std::string("pACK\0", 5), FileKind::unknown},  // letter case counts
        {"HEA", FileKind::unknown},
        {"", FileKind::empty},
        {"GIF89a", FileKind::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniff({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}), c.kind)
            << c.bytes;
}

}  // namespace
}  // namespace vh
