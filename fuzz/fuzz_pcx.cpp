// Fuzz target: a map picture that is not an IFF file, decoded as PCX by decode_picture.
#include <cstring>

#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Files beginning with "FORM" take the IFF branch, which fuzz_iff covers.
    if (size >= 4 && std::memcmp(data, "FORM", 4) == 0) return -1;
    vh::fuzz::decode_and_check({data, size});
    return 0;
}
