// The platform layer: the few services the tool needs from the operating system that the C++
// library does not give the same way everywhere. posix.cpp and windows.cpp implement it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::platform {

// Names (without directory part) of the entries of `dir` ("" for the working directory) whose
// names end in `suffix`, ASCII letter case ignored, whatever kind of entry each is. "." and ".."
// are never listed. Sorted by compare_nocase, ties in byte order, so that every platform
// delivers the same order. A directory that does not exist lists nothing.
std::vector<std::string> list_directory(const std::string& dir, std::string_view suffix);

// True when `path` is a directory (or a link to one) that can be listed.
bool is_directory(const std::string& path);

struct FileStatus {
    bool exists = false;   // an entry of any kind
    bool regular = false;  // a regular file (or a link to one)
    int64_t mtime = 0;     // modification time, seconds since the epoch
};
FileStatus file_status(const std::string& path);

// What the entry `path` itself is, a symbolic link not followed (on Windows every reparse
// point counts as a link, and a device name such as NUL as a device).
enum class EntryKind { none, regular, directory, link, other };
EntryKind entry_kind(const std::string& path);

// Whether there is an entry named `path` of any kind, a symbolic link counted as itself, even
// one that leads nowhere.
inline bool entry_exists(const std::string& path) { return entry_kind(path) != EntryKind::none; }

// Which file a path leads to, links followed: two paths that lead to one file (a link and its
// target, two hard links, two spellings of one name on a system that ignores letter case) have
// equal identities, two different files that exist at the same time never do. POSIX: the
// device and inode of stat; Windows: the volume serial number and the 64-bit file index of
// GetFileInformationByHandle. Ordered, so identities can key a map.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file (or directory) `path` leads to; none when it leads to nothing that
// can be opened. A file that is replaced (a new file renamed over its name) has another
// identity afterwards.
std::optional<FileIdentity> file_identity(const std::string& path);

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

// The CPUs the process may keep busy: those of its affinity mask (the machine's count when the
// system does not tell, at least one), no more than its CPU quota allows, rounded up (a quota
// of 1.5 CPUs gives 2).
unsigned usable_cpus(const CpuLimits& cpus);

// The worker threads that prepare `tasks` tasks ahead of their turn with `workers` allowed:
// never more than the tasks, and none for a single task, which is done on the calling thread.
unsigned batch_workers(unsigned workers, size_t tasks);

}  // namespace vh::platform
