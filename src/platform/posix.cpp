// POSIX implementation of the platform layer: opendir/readdir, stat and lstat, new files
// written with write and fsync, rename; on Linux the CPU affinity (sched_getaffinity) and the
// control groups' CPU quota.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/cpu_quota.h"
#include "platform/platform.h"

#include "platform/common.inc"

namespace vh::platform {

std::optional<std::vector<std::string>> list_directory_checked(const std::string& dir,
                                                               std::string_view suffix) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;  // readdir's end and its failure differ only here
        const dirent* e = readdir(d);
        if (e == nullptr) break;
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (ends_with_nocase(name, suffix)) names.emplace_back(name);
    }
    const int error = errno;
    closedir(d);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    sort_listing(names);
    return names;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link that leads nowhere comes back with exists false, while entry_kind
// reports the same path as a link.
FileStatus file_status(const std::string& path) {
    struct stat st;
    FileStatus status;
    if (stat(path.c_str(), &st) != 0) return status;
    status.exists = true;
    status.regular = S_ISREG(st.st_mode);
    status.mtime = static_cast<int64_t>(st.st_mtime);
    return status;
}

EntryKind entry_kind(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return EntryKind::none;
    if (S_ISLNK(st.st_mode)) return EntryKind::link;
    if (S_ISREG(st.st_mode)) return EntryKind::regular;
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    return EntryKind::other;
}

std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

namespace {

// Gives the new file `fd` the mode of the file it replaces, `old`: the owner and group first
// (chown clears the set-ID bits), as far as the process may set them, then the permission bits.
// Returns the mode it set, -1 when it set none.
int take_mode(int fd, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) != 0) return -1;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not the owner (only root gives a file away): the group alone, where the process
        // belongs to it.
        if (now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
    }
    if (fstat(fd, &now) != 0) return -1;
    mode_t mode = old.st_mode & 07777;
    // A set-ID bit stays only with the owner or group it was set for; and where the group is
    // another, that group may do no more than everyone else could with the old file.
    if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != old.st_gid)
        mode &= ~static_cast<mode_t>(S_ISGID) & ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
    // A file system without modes keeps its own; the file is written all the same.
    if (fchmod(fd, mode) != 0) return -1;
    return static_cast<int>(mode);
}

}  // namespace

NewFile::~NewFile() {
    if (is_open()) ::close(static_cast<int>(handle_));
}

bool NewFile::create(const std::string& path, const std::string& replaced) {
    struct stat old;
    const bool keep =
        !replaced.empty() && lstat(replaced.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // The replaced file's permission bits from the start (the umask can only take some away),
    // so that its content is never readable by more than could read the old one.
    const mode_t mode = keep ? (old.st_mode & 0777) : 0666;
    // O_EXCL with O_CREAT fails on any existing entry, symbolic links included.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    handle_ = fd;
    if (keep) {
        // A write by a process without the privilege to keep them clears the set-ID bits.
        const int mode = take_mode(fd, old);
        if (mode != -1 && (mode & (S_ISUID | S_ISGID)) != 0) set_id_mode_ = mode;
    }
    return true;
}

bool NewFile::write(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool NewFile::flush_to_device() {
    const int fd = static_cast<int>(handle_);
    if (set_id_mode_ != -1 && fchmod(fd, static_cast<mode_t>(set_id_mode_)) != 0) {
    }
    return fsync(fd) == 0;
}

bool NewFile::close() {
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    return ::close(fd) == 0;
}

bool make_directory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    // errno is tested first because stat may overwrite it. EEXIST is also given when a plain file
    // has the name, so stat decides whether a directory is there.
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool replaceable_by_file(const std::string& path) {
    if (!is_directory(path)) return true;
    errno = EISDIR;
    return false;
}

bool replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool flush_directory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory the process may write into but not read cannot be opened to be flushed.
    if (fd < 0) return errno == EACCES;
    const bool flushed = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

void fail_writes_past_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

void hold_standard_streams() {
    // In ascending order, each open takes the lowest free number: the one closed.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

bool close_standard_output() { return close(STDOUT_FILENO) == 0; }

void remove_file(const std::string& path) { unlink(path.c_str()); }

std::string last_error_text() { return std::strerror(errno); }

bool last_error_is_not_found() { return errno == ENOENT || errno == ENOTDIR; }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

// ---- CPUs the process may use ----

#ifdef __linux__
namespace {

// Tries masks of 1, 2, 4 up to 64 sets; with a cpu_set_t of 1024 bits, as in glibc, that reaches
// 65536 CPUs. Gives 0 when no size is accepted.
unsigned affinity_count() {
    // The mask grows until it holds every CPU the kernel knows (EINVAL: too small).
    for (size_t sets = 1; sets <= 64; sets *= 2) {
        std::vector<cpu_set_t> mask(sets);
        const size_t bytes = sets * sizeof(cpu_set_t);
        if (sched_getaffinity(0, bytes, mask.data()) == 0)
            return static_cast<unsigned>(CPU_COUNT_S(bytes, mask.data()));
        // A larger mask only helps against EINVAL; after another error the answer is 0, which
        // CpuLimits takes as "the system does not tell".
        if (errno != EINVAL) return 0;
    }
    return 0;
}

// A small text file of the kernel's, whole; empty when it cannot be read.
std::string read_small_file(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t got;
    // Files under /proc report no useful size, so the text is read until fread gives nothing. A
    // text that has reached 1 MiB takes no further chunk, which bounds the memory used.
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20))
        text.append(buffer, got);
    std::fclose(f);
    return text;
}

// Both versions are asked, since a system can mount both side by side; a hierarchy that is not
// mounted yields no directories and its loop does nothing. A file that cannot be read becomes an
// empty text, parses to no quota and leaves `tightest` as it was.
std::optional<CpuQuota> cgroup_quota() {
    const std::string cgroups = read_small_file("/proc/self/cgroup");
    const std::string mounts = read_small_file("/proc/self/mountinfo");
    std::optional<CpuQuota> tightest;
    // With "200000 100000" in the process's own group and "150000 100000" in the one above, the
    // second wins: 1.5 CPUs instead of 2.
    for (const std::string& dir : cgroup_cpu_directories(cgroups, mounts, CgroupVersion::v2))
        tightest = tighter_quota(tightest, parse_cpu_max(read_small_file(dir + "/cpu.max")));
    for (const std::string& dir : cgroup_cpu_directories(cgroups, mounts, CgroupVersion::v1))
        tightest =
            tighter_quota(tightest, parse_cfs_quota(read_small_file(dir + "/cpu.cfs_quota_us"),
                                                    read_small_file(dir + "/cpu.cfs_period_us")));
    return tightest;
}

}  // namespace
#endif

// The limits are reported side by side and not combined into one number. Outside Linux only
// `online` is filled in, and hardware_concurrency may itself return 0.
CpuLimits cpu_limits() {
    CpuLimits limits;
    limits.online = std::thread::hardware_concurrency();
#ifdef __linux__
    limits.affinity = affinity_count();
    if (std::optional<CpuQuota> quota = cgroup_quota()) {
        limits.quota = quota->quota;
        limits.period = quota->period;
    }
#endif
    return limits;
}

}  // namespace vh::platform
