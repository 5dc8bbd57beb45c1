// The platform layer: the few services the tool needs from the operating system that the C++
// library does not give the same way everywhere. posix.cpp and windows.cpp implement it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vh::platform {

// Names (without directory part) of the entries of `dir` ("" for the working directory) whose
// names end in `suffix`, ASCII letter case ignored, whatever kind of entry each is. "." and ".."
// are never listed. Sorted by compare_nocase, ties in byte order, so that every platform
// delivers the same order. A directory that does not exist lists nothing.
std::vector<std::string> list_directory(const std::string& dir, std::string_view suffix);

struct FileStatus {
    bool exists = false;   // an entry of any kind
    bool regular = false;  // a regular file (or a link to one)
    int64_t mtime = 0;     // modification time, seconds since the epoch
};
FileStatus file_status(const std::string& path);

// Moves `from` over `to`, replacing `to` when it exists. False when that fails.
bool replace_file(const std::string& from, const std::string& to);

// Removes a file; errors are ignored (used to clean up temporary files).
void remove_file(const std::string& path);

// The id of this process, for names of temporary files.
unsigned long process_id();

}  // namespace vh::platform
