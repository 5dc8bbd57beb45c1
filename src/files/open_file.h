// Inside the files module only: opening data files for reading along the data-directory rule,
// and the few stream operations that the loader and the PAK reader share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vh::files_detail {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// An open read stream, closed when it goes out of scope (also when a fatal error unwinds).
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// The data directory that is tried before the working directory, for reading and writing.
inline constexpr const char* DATA_DIRECTORY_PREFIX = "vhdata/";

// Opens `name` for reading: "vhdata/<name>" first, then `name` itself. Only regular files are
// opened; a directory (or any other kind of entry) named like the path is passed over as if it
// were absent. Returns null when neither opens. Prints nothing.
InputFile open_data_file(const std::string& name);

// The length of an open stream in bytes, found by seeking to its end; the position is put back
// to the start. -1 when the stream cannot tell (the caller raises its own message).
int64_t stream_length(std::FILE* f);

// Reads exactly `count` bytes; false when fewer arrive.
bool read_exact(std::FILE* f, uint8_t* dest, size_t count);

}  // namespace vh::files_detail
