// The platform layer: the few services the tool needs from the operating system that the C++
// library does not give the same way everywhere. posix.cpp and windows.cpp implement it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::platform {

// Names (without directory part) of the entries of `dir` ("" for the working directory) whose
// names end in `suffix`, ASCII letter case ignored, whatever kind of entry each is. "." and ".."
// are never listed. Sorted by compare_nocase, ties in byte order, so that every platform
// delivers the same order. A directory that does not exist lists nothing.
std::vector<std::string> list_directory(const std::string& dir, std::string_view suffix);

// The same, telling a failure: none when `dir` cannot be listed (it does not exist, may not be
// read, or the listing broke off), last_error_text() then saying why.
std::optional<std::vector<std::string>> list_directory_checked(const std::string& dir,
                                                               std::string_view suffix);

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

// A file being made: created only where no entry of its name exists, written with the
// system's own calls (nothing buffered in between), flushed to the device and closed. Each
// operation answers false when it fails, and last_error_text() then says why. A file still open
// is closed when the object goes; it is never removed here.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates `path` for writing, only when no entry of that name exists (a symbolic link there,
    // even a dangling one, counts as one): never opens an existing file or writes through a
    // link. When `replaced` names a regular file (not a link), the new file takes its mode from
    // the start: its permission bits, and its owner and group where the process may set them
    // (a set-user-ID or set-group-ID bit is kept only with the owner or group it was given
    // for, and a group that could not be kept may do no more than others could). Otherwise the
    // file gets the mode of every new file, 0666 less the umask. On Windows the new file takes
    // the replaced one's plain attributes (hidden, system, archive, not indexed), and
    // replace_file keeps the rest (its security, its creation time).
    bool create(const std::string& path, const std::string& replaced);
    // Writes every byte of `bytes` at the end of what was written.
    bool write(std::span<const uint8_t> bytes);
    // Flushes what was written to the device (fsync, FlushFileBuffers). Called once every byte
    // is written: a set-user-ID or set-group-ID bit taken from the replaced file, which the
    // system clears at a write, is set again first.
    bool flush_to_device();
    // Closes the file (also when that fails: it is closed either way).
    bool close();
    bool is_open() const { return handle_ != -1; }

private:
    intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
    int set_id_mode_ = -1;  // POSIX: the mode to set again once written, when it has a set-ID bit
};

// Makes the directory `path` (one level). True when it exists as a directory afterwards.
bool make_directory(const std::string& path);

// Whether a file may be renamed over `path`: not when `path` is a directory (the rename would
// fail) or a symbolic link to one (the rename would replace the link, which no writer of a file
// means). When not, last_error_text() says why ("Is a directory").
bool replaceable_by_file(const std::string& path);

// Moves `from` over `to`, replacing `to` when it exists, in one step: `to` is at every moment
// either the old file or the new one. On Windows a regular file `to` is replaced with
// ReplaceFile, which keeps its attributes, and anything else with MoveFileEx writing through to
// the device. False when that fails.
bool replace_file(const std::string& from, const std::string& to);

// The directory that holds the file `path`: the part before its last separator, "." for a name
// without one.
std::string directory_of(const std::string& path);

// Flushes the directory `dir` to the device, so that a file renamed into it stays there after
// a power cut (POSIX: fsync of the directory). A file system that cannot flush a directory,
// and a directory the process may write into but not read, count as done; Windows has nothing
// to do (replace_file writes through). False when the flush fails.
bool flush_directory(const std::string& dir);

// Removes a file; errors are ignored (used to clean up temporary files).
void remove_file(const std::string& path);

// The system's words for why the last failed call of this thread failed (strerror of errno;
// on Windows the text of GetLastError()), to be asked right after the failure.
std::string last_error_text();

// Whether the last failed call of this thread failed because its path leads nowhere (ENOENT or
// ENOTDIR; on Windows ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND), to be asked right after it.
bool last_error_is_not_found();

// From here on, a write past the process's file-size limit (ulimit -f) fails with "File too
// large" like any other failed write, instead of ending the process with SIGXFSZ. Every
// program calls it at its start (programs/console.h); nothing to do on Windows.
void fail_writes_past_size_limit();

// A standard stream that the process was started without (`>&-`) is opened on the null device
// the wrong way round, read-only where it is written and write-only where it is read: every use
// of it fails as on the closed stream, and no file the program opens takes its number (a file
// opened as descriptor 1 would receive what is printed). Every program calls it at its start
// (programs/console.h); nothing to do on Windows, where a file never takes a standard handle.
void hold_standard_streams();

// Closes standard output at the end of the run, the last chance a system has to say that what
// was written did not arrive (a network file system tells some failures only then). False when
// the close fails; last_error_text() says why. Standard output must not be used afterwards.
bool close_standard_output();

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
