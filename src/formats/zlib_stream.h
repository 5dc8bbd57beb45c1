// What the format code shares around zlib streams: allocation callbacks, zlib's message text, and
// a guard that ends a stream when a fatal error unwinds through its user.
#pragma once

#include <zlib.h>

namespace vh {

// zlib's allocation callbacks: zero-filled memory, none when memory is short (zlib then reports
// Z_MEM_ERROR, which becomes the caller's fatal message). The opaque pointer is unused.
voidpf zlib_alloc(voidpf opaque, uInt items, uInt size);
void zlib_free(voidpf opaque, voidpf address);

// A zeroed stream that allocates through the callbacks above, ready for deflateInit or
// inflateInit.
z_stream zlib_stream();

// The stream's message, or "(null)" when zlib left none.
const char* zlib_message(const z_stream& stream);

// Ends a stream that a fatal error leaves behind, so that its memory is released while the
// error unwinds (a fuzz target or a test goes on running in the same process).
class StreamGuard {
public:
    StreamGuard(z_stream& stream, int (*end)(z_streamp)) : stream_(stream), end_(end) {}
    ~StreamGuard() {
        if (active_) end_(&stream_);
    }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    // Ends the stream on the normal path and returns zlib's result.
    int finish() {
        active_ = false;
        return end_(&stream_);
    }

private:
    z_stream& stream_;
    int (*end_)(z_streamp);
    bool active_ = true;
};

}  // namespace vh
