// zlib's allocation callbacks and message text for the format code's streams.
#include "formats/zlib_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace vh {

voidpf zlib_alloc(voidpf /*opaque*/, uInt items, uInt size) {
    if (size != 0 && items > std::numeric_limits<size_t>::max() / size) return Z_NULL;
    return std::calloc(items, size);
}

void zlib_free(voidpf /*opaque*/, voidpf address) { std::free(address); }

z_stream zlib_stream() {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = zlib_alloc;
    stream.zfree = zlib_free;
    stream.opaque = Z_NULL;
    return stream;
}

const char* zlib_message(const z_stream& stream) {
    return stream.msg != nullptr ? stream.msg : "(null)";
}

}  // namespace vh
