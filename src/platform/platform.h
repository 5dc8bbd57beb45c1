// The platform layer: the few services the tool needs from the operating system that the C++
// library does not give the same way everywhere. posix.cpp and windows.cpp implement it.
#pragma once

#include <cstdint>
#include <cstdio>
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

// Creates the file `path` for writing in binary mode, only when no entry of that name exists
// (a symbolic link there, even a dangling one, counts as one): never opens an existing file or
// writes through a link. Null when it cannot.
std::FILE* create_new_file(const std::string& path);

// Makes the directory `path` (one level). True when it exists as a directory afterwards.
bool make_directory(const std::string& path);

// Moves `from` over `to`, replacing `to` when it exists. False when that fails.
bool replace_file(const std::string& from, const std::string& to);

// Removes a file; errors are ignored (used to clean up temporary files).
void remove_file(const std::string& path);

// The system's words for why the last failed call of this thread failed (strerror of errno;
// on Windows the text of GetLastError()), to be asked right after the failure.
std::string last_error_text();

// The id of this process, for names of temporary files.
unsigned long process_id();

// What the system tells of the CPUs this process may run on.
struct CpuLimits {
    unsigned affinity = 0;  // CPUs in the process's affinity mask; 0 when the system does not tell
    unsigned online = 0;    // hardware threads of the machine; 0 when the system does not tell
    // The tightest CPU quota of the process's control groups (Linux cgroup v2 cpu.max, v1
    // cpu.cfs_quota_us and cpu.cfs_period_us, of its group and the groups above it): `quota`
    // microseconds of CPU time per `period` microseconds. Both 0 when no quota is set.
    int64_t quota = 0;
    int64_t period = 0;
};
CpuLimits cpu_limits();

}  // namespace vh::platform
