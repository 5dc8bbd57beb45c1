// Windows implementation of the platform layer: FindFirstFileA family, _stat, MoveFileExA,
// GetProcessAffinityMask.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <bit>
#include <cstdio>
#include <thread>

#include "platform/platform.h"

#include "platform/common.inc"

namespace vh::platform {

std::vector<std::string> list_directory(const std::string& dir, std::string_view suffix) {
    std::vector<std::string> names;
    std::string pattern = dir.empty() ? std::string("*") : dir + "\\*";
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string_view name(data.cFileName);
        if (name == "." || name == "..") continue;
        if (ends_with_nocase(name, suffix)) names.emplace_back(name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    sort_listing(names);
    return names;
}

FileStatus file_status(const std::string& path) {
    struct _stat64 st;
    FileStatus status;
    if (_stat64(path.c_str(), &st) != 0) return status;
    status.exists = true;
    status.regular = (st.st_mode & _S_IFREG) != 0;
    status.mtime = static_cast<int64_t>(st.st_mtime);
    return status;
}

std::FILE* create_new_file(const std::string& path) {
    // _O_EXCL with _O_CREAT fails on any existing entry.
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) _close(fd);
    return f;
}

bool make_directory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool replace_file(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void remove_file(const std::string& path) { DeleteFileA(path.c_str()); }

unsigned long process_id() { return static_cast<unsigned long>(_getpid()); }

// ---- CPUs the process may use ----

CpuLimits cpu_limits() {
    // The process's mask covers its processor group; no CPU quota is read here (a job object's
    // CPU rate control is not looked at).
    CpuLimits limits;
    limits.online = std::thread::hardware_concurrency();
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        limits.affinity = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
    return limits;
}

}  // namespace vh::platform
