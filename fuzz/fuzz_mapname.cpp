// Fuzz target: the map name stored in an existing map image, read as the map batch reads it.
#include <cstring>

#include "formats/map_image.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vh::fuzz::run_guarded([&] {
        std::string name = vh::read_stored_map_name({data, size});
        FUZZ_CHECK(name.size() <= 99);
        FUZZ_CHECK(name.find('\0') == std::string::npos);
        FUZZ_CHECK(name.empty() || (size >= 14 + name.size() &&
                                    std::memcmp(data + 14, name.data(), name.size()) == 0));
    });
    return 0;
}
