// Windows implementation of the platform layer: the FindFirstFileA family for listings,
// GetFileAttributesExA for file status, GetFileInformationByHandle for file identity, new
// files written with WriteFile and FlushFileBuffers, ReplaceFileA and MoveFileExA for replacing
// files, GetProcessAffinityMask for the CPUs the process may use.
//
// File status is asked of the file system directly and not of the C runtime's stat family:
// the runtimes differ in how they turn a file time into seconds (some shift it by an hour
// across daylight saving time, some give 0 for times past 32 bits), while the file system's
// FILETIME is a plain count of 100-nanosecond ticks in UTC.
#include <windows.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"

#include "platform/common.inc"

namespace vh::platform {

namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
constexpr int64_t TICKS_PER_SECOND = 10'000'000;
constexpr int64_t SECONDS_FROM_1601_TO_1970 = 11'644'473'600;

// Whole seconds since the Unix epoch, rounded down as a POSIX stat gives them, so that a time
// before 1970 with a fraction lands on the second that holds it.
int64_t unix_seconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Valid file times stay below 2^63 ticks; anything above is taken as the latest one.
    const int64_t signed_ticks = ticks > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                                     ? std::numeric_limits<int64_t>::max()
                                     : static_cast<int64_t>(ticks);
    // The ticks are never negative, so the division rounds down.
    return signed_ticks / TICKS_PER_SECOND - SECONDS_FROM_1601_TO_1970;
}

}  // namespace

std::optional<std::vector<std::string>> list_directory_checked(const std::string& dir,
                                                               std::string_view suffix) {
    std::vector<std::string> names;
    std::string pattern = dir.empty() ? std::string("*") : dir + "\\*";
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        // A directory with no entry at all (a drive's empty root) is listed, as empty.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
        return std::nullopt;
    }
    do {
        std::string_view name(data.cFileName);
        if (name == "." || name == "..") continue;
        if (ends_with_nocase(name, suffix)) names.emplace_back(name);
    } while (FindNextFileA(h, &data));
    const DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) {
        SetLastError(error);
        return std::nullopt;
    }
    sort_listing(names);
    return names;
}

bool is_directory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileStatus file_status(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    FileStatus status;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return status;
    status.exists = true;
    // Everything that is no directory and no device is a file that fopen reads as one (a
    // symbolic link to a file included).
    status.regular =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    status.mtime = unix_seconds(data.ftLastWriteTime);
    return status;
}

namespace {

// A handle for asking about the entry `path` (no access to its data asked for, every sharing
// allowed, directories opened too); `follow` false opens a link itself. Invalid when it cannot.
HANDLE open_entry(const std::string& path, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                        (follow ? 0 : static_cast<DWORD>(FILE_FLAG_OPEN_REPARSE_POINT));
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

EntryKind kind_of_attributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::directory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::other;
    return EntryKind::regular;
}

// Whether the last part of `path` is a name Windows gives a device (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, any letter case, with or without an extension), wherever it stands:
// such a name is taken for a device even where no console or port answers.
bool names_a_device(const std::string& path) {
    const size_t part = path.find_last_of("/\\:");
    std::string stem = path.substr(part == std::string::npos ? 0 : part + 1);
    stem = fold_case(stem.substr(0, stem.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

EntryKind entry_kind(const std::string& path) {
    if (names_a_device(path)) return EntryKind::other;
    const HANDLE h = open_entry(path, false);
    if (h == INVALID_HANDLE_VALUE) {
        // An entry that cannot be opened (no right to) still has attributes.
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes == INVALID_FILE_ATTRIBUTES ? EntryKind::none
                                                     : kind_of_attributes(attributes);
    }
    EntryKind kind = EntryKind::other;  // a device (NUL, CON, a pipe): no file on a disk
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info))
        kind = kind_of_attributes(info.dwFileAttributes);
    CloseHandle(h);
    return kind;
}

std::optional<FileIdentity> file_identity(const std::string& path) {
    const HANDLE h = open_entry(path, true);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    std::optional<FileIdentity> identity;
    if (GetFileInformationByHandle(h, &info))
        identity =
            FileIdentity{info.dwVolumeSerialNumber,
                         (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    CloseHandle(h);
    return identity;
}

namespace {
HANDLE as_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

NewFile::~NewFile() {
    if (is_open()) CloseHandle(as_handle(handle_));
}

bool NewFile::create(const std::string& path, const std::string& replaced) {
    // The plain attributes of the file it replaces, from the start: replace_file keeps them
    // too, but not where it has to fall back to a move.
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (!replaced.empty() && entry_kind(replaced) == EntryKind::regular) {
        const DWORD old = GetFileAttributesA(replaced.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & KEPT) != 0) attributes = old & KEPT;
    }
    // CREATE_NEW fails on any existing entry. No other process may open the file while it is
    // being written; the handle is not inherited.
    const HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

bool NewFile::write(std::span<const uint8_t> bytes) {
    // WriteFile takes a 32-bit count: large blocks go in pieces of 1 GiB.
    constexpr size_t PIECE = size_t{1} << 30;
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(left < PIECE ? left : PIECE);
        if (!WriteFile(as_handle(handle_), p, count, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

bool NewFile::flush_to_device() { return FlushFileBuffers(as_handle(handle_)) != 0; }

bool NewFile::close() {
    const HANDLE h = as_handle(handle_);
    handle_ = -1;
    return CloseHandle(h) != 0;
}

bool make_directory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool replaceable_by_file(const std::string& path) {
    if (!is_directory(path)) return true;
    // What CreateFile says of a directory opened as a file.
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

namespace {

// The full path of `path` (Wine's ReplaceFile refuses relative paths with ERROR_DIRECTORY);
// `path` itself when the system cannot tell.
std::string full_path(const std::string& path) {
    const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::string full(size, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
}

// The path under which the system finds the entry `path` opens, links followed; none where it
// cannot tell.
std::optional<std::string> final_path(const std::string& path) {
    const HANDLE h =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    char text[4 * MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleA(h, text, sizeof text, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (length == 0 || length >= sizeof text) return std::nullopt;
    return std::string(text, length);
}

// Whether the last part of `path` is a link to a file elsewhere: the file it opens has another
// name than the one `path` gives it in its directory. Wine shows a symbolic link of the host as
// a plain file, without the reparse-point attribute; ReplaceFile on it deletes the file the
// link leads to.
bool leads_elsewhere(const std::string& path) {
    const std::optional<std::string> file = final_path(path);
    const std::optional<std::string> directory = final_path(directory_of(path));
    if (!file || !directory) return false;
    const size_t separator = path.find_last_of("/\\");
    std::string expected = *directory;
    if (!expected.empty() && expected.back() != '\\') expected += '\\';
    expected += separator == std::string::npos ? path : path.substr(separator + 1);
    return fold_case(*file) != fold_case(expected);
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to) {
    // ReplaceFile gives the new file the replaced one's attributes, security and creation
    // time; MoveFileEx keeps none of them, so it serves where there is no regular file to
    // replace (nothing, or a link, which is replaced itself and the file it leads to kept), and
    // where ReplaceFile cannot take the names (Wine's takes no relative path, nor one past
    // MAX_PATH).
    if (entry_kind(to) == EntryKind::regular && !leads_elsewhere(to)) {
        // A file that another process holds open without delete sharing cannot be replaced;
        // asked first, so that no attempt leaves anything behind (Wine's ReplaceFile leaves a
        // file of its own there).
        const HANDLE old =
            CreateFileA(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (old == INVALID_HANDLE_VALUE) return false;
        CloseHandle(old);
        if (ReplaceFileA(full_path(to).c_str(), full_path(from).c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return true;
        // Where the old file refuses to go (read-only, locked), it stays, and so does the new
        // one under its temporary name: a move would meet the same refusal.
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
            error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED) {
            SetLastError(error);
            return false;
        }
    }
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string directory_of(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return ".";
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

bool flush_directory(const std::string&) { return true; }

void fail_writes_past_size_limit() {}

void hold_standard_streams() {}

// WriteFile has said all there is to say by the time it returns.
bool close_standard_output() { return true; }

void remove_file(const std::string& path) { DeleteFileA(path.c_str()); }

std::string last_error_text() {
    const DWORD error = GetLastError();
    char text[512] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, text, static_cast<DWORD>(sizeof text), nullptr);
    std::string out(text, length);
    // The system's texts end in ".\r\n"; the message it goes into has its own end.
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(error) : out;
}

bool last_error_is_not_found() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

unsigned long process_id() { return static_cast<unsigned long>(GetCurrentProcessId()); }

// ---- CPUs the process may use ----

CpuLimits cpu_limits() {
    // The process's mask covers its processor group; no CPU quota is read here (a job object's
    // CPU rate control is not looked at).
    CpuLimits limits;
    limits.online = std::thread::hardware_concurrency();
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        limits.affinity =
            static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
    return limits;
}

}  // namespace vh::platform
