// Fuzz target: an IFF map picture (FORM of type ILBM or PBM), decoded by decode_picture.
#include <cstring>

#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Everything else is PCX, which fuzz_pcx covers.
    if (size < 4 || std::memcmp(data, "FORM", 4) != 0) return -1;
    vh::fuzz::decode_and_check({data, size});
    return 0;
}
