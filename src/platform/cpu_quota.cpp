// The CPU quota of the process's control groups, from the text of the kernel's files (the
// layouts are in cpu_quota.h), and the CPUs that the limits leave a process's workers. Built on
// every system; only the POSIX source reads the quota, on Linux.
#include "platform/cpu_quota.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/platform.h"

namespace vh::platform {

namespace {

// The whitespace-separated words of `text`.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// A whole word as a decimal number.
std::optional<int64_t> number(std::string_view word) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

std::optional<CpuQuota> positive_quota(std::optional<int64_t> quota,
                                       std::optional<int64_t> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return CpuQuota{*quota, *period};
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool has_item(std::string_view list, std::string_view item) {
    for (std::string_view part : split(list, ','))
        if (part == item) return true;
    return false;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// A mountinfo path with its octal escapes (\040 for a space) decoded.
std::string unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && is_octal(field[i + 1]) &&
            is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) |
                                            ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// The process's group in the hierarchy, from /proc/self/cgroup.
std::optional<std::string> own_group(std::string_view cgroups, CgroupVersion version) {
    for (std::string_view line : split(cgroups, '\n')) {
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool wanted = version == CgroupVersion::v2 ? id == "0" && controllers.empty()
                                                         : has_item(controllers, "cpu");
        if (wanted) return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

struct Mount {
    std::string root;   // the group the mount shows at its mount point
    std::string point;  // where it is mounted
};

// The mount of the hierarchy, from /proc/self/mountinfo.
std::optional<Mount> hierarchy_mount(std::string_view mounts, CgroupVersion version) {
    for (std::string_view line : split(mounts, '\n')) {
        const std::vector<std::string_view> fields = words(line);
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 >= fields.size()) continue;
        const std::string_view type = fields[dash + 1];
        // v1: fstype, source, super options; the controllers are among the options.
        const bool wanted =
            version == CgroupVersion::v2
                ? type == "cgroup2"
                : type == "cgroup" && dash + 3 < fields.size() && has_item(fields[dash + 3], "cpu");
        if (wanted) return Mount{unescape(fields[3]), unescape(fields[4])};
    }
    return std::nullopt;
}

}  // namespace

std::optional<CpuQuota> parse_cpu_max(std::string_view text) {
    const std::vector<std::string_view> w = words(text);
    if (w.size() != 2 || w[0] == "max") return std::nullopt;
    return positive_quota(number(w[0]), number(w[1]));
}

std::optional<CpuQuota> parse_cfs_quota(std::string_view quota, std::string_view period) {
    const std::vector<std::string_view> q = words(quota), p = words(period);
    if (q.size() != 1 || p.size() != 1) return std::nullopt;
    return positive_quota(number(q[0]), number(p[0]));
}

std::optional<CpuQuota> tighter_quota(std::optional<CpuQuota> a, std::optional<CpuQuota> b) {
    if (!a) return b;
    if (!b) return a;
    // a.quota / a.period < b.quota / b.period, without a division; the products stay far below
    // the range of a long double's exact integers for any quota the kernel takes.
    const long double left =
        static_cast<long double>(a->quota) * static_cast<long double>(b->period);
    const long double right =
        static_cast<long double>(b->quota) * static_cast<long double>(a->period);
    return left <= right ? a : b;
}

std::vector<std::string> cgroup_cpu_directories(std::string_view cgroups, std::string_view mounts,
                                                CgroupVersion version) {
    std::vector<std::string> directories;
    const std::optional<std::string> group = own_group(cgroups, version);
    const std::optional<Mount> mount = hierarchy_mount(mounts, version);
    if (!group || !mount || group->empty() || (*group)[0] != '/') return directories;

    // The group's path below the mount's root: "" for the root itself.
    std::string below;
    if (mount->root == "/") {
        below = *group == "/" ? std::string() : *group;
    } else if (*group == mount->root) {
        below.clear();
    } else if (group->compare(0, mount->root.size(), mount->root) == 0 &&
               (*group)[mount->root.size()] == '/') {
        below = group->substr(mount->root.size());
    } else {
        return directories;
    }
    for (;;) {
        directories.push_back(mount->point + below);
        if (below.empty()) return directories;
        below.resize(below.rfind('/'));
    }
}

unsigned usable_cpus(const CpuLimits& cpus) {
    // A worker on a CPU the process may not use, or beyond its quota, only waits for its turn
    // while it holds its work.
    unsigned count = cpus.affinity != 0 ? cpus.affinity : cpus.online;
    if (cpus.quota > 0 && cpus.period > 0) {
        const int64_t quota_cpus = (cpus.quota + cpus.period - 1) / cpus.period;
        if (quota_cpus < int64_t{count} || count == 0)
            count = static_cast<unsigned>(
                std::min<int64_t>(quota_cpus, std::numeric_limits<unsigned>::max()));
    }
    return std::max(count, 1u);
}

unsigned batch_workers(unsigned workers, size_t tasks) {
    // A single task has nothing to be done ahead of: it is done on the calling thread, without
    // the cost of a thread.
    if (tasks < 2) return 0;
    return static_cast<unsigned>(std::min<size_t>(workers, tasks));
}

}  // namespace vh::platform
