// Inside the files module only: opening data files for reading along the data-directory rule,
// and the few stream operations that the loader and the PAK reader share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "core/block.h"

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

// Opens the file `path` for reading exactly where it is named, and only when it is a regular
// file (a FIFO would keep the open waiting, a device might never end). Raises "couldn't open
// file '%s' for reading: REASON" otherwise, REASON the system's ("No such file or directory",
// "Permission denied"), "Is a directory" or "not a regular file".
InputFile open_named_file(const std::string& path);

// Reads the open file `f` whole, to its end: its size only says where the reading starts, since
// a file of the kernel's (/proc/version) says 0 and holds a line, and one being written may grow
// or shrink while it is read. `name` names it in the messages: "couldn't read file '%s'" when a
// read fails, "file '%s' is too large" as soon as it holds more than `limit` bytes (a block's
// most, INT32_MAX, unless a test asks for less), a file that grows without end included.
Block read_whole_file(std::FILE* f, const std::string& name,
                      int64_t limit = std::numeric_limits<int32_t>::max());

}  // namespace vh::files_detail
