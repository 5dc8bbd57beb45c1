// Inside the platform layer: reading the CPU quota of the process's control groups (Linux)
// from the text the kernel gives. Pure functions over that text, so that every layout can be
// tested without the system; posix.cpp reads the files and hands their contents here.
//
//   /proc/self/cgroup      one line per hierarchy, "ID:controllers:path"; cgroup v2 is the
//                          line "0::path", v1's CPU controller the line whose comma-separated
//                          controllers include "cpu" (as in "4:cpu,cpuacct:/path")
//   /proc/self/mountinfo   one line per mount, "ID parent dev root mountpoint options
//                          [optional fields] - fstype source superoptions"; cgroup v2 mounts
//                          have fstype "cgroup2", v1's CPU hierarchy fstype "cgroup" with "cpu"
//                          among its super options. Spaces and backslashes in paths are written
//                          as octal escapes (\040, \134).
//   v2 cpu.max             "max PERIOD" (no quota) or "QUOTA PERIOD", in microseconds
//   v1 cpu.cfs_quota_us    QUOTA, -1 for none; cpu.cfs_period_us: PERIOD
//
// A group's quota also binds every group below it, so the process is bound by the tightest
// quota of its own group and of each group above it up to the root of the mounted hierarchy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::platform {

// `quota` microseconds of CPU time per `period` microseconds, both positive.
struct CpuQuota {
    int64_t quota = 0;
    int64_t period = 0;
};

// The quota of a cgroup v2 cpu.max file; none for "max" and for text that is not two
// positive numbers.
std::optional<CpuQuota> parse_cpu_max(std::string_view text);

// The quota of cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us files; none for a quota of
// -1 and for text that is not a positive number.
std::optional<CpuQuota> parse_cfs_quota(std::string_view quota, std::string_view period);

// The quota that allows fewer CPUs; either may be absent.
std::optional<CpuQuota> tighter_quota(std::optional<CpuQuota> a, std::optional<CpuQuota> b);

enum class CgroupVersion { v1, v2 };

// The directories holding the CPU controller files that bind this process in one hierarchy,
// innermost first: the process's own group, then each group above it up to the mount point.
// `cgroups` is the text of /proc/self/cgroup, `mounts` that of /proc/self/mountinfo. Empty
// when the hierarchy is not mounted, or the process's group does not lie below the mount's root.
std::vector<std::string> cgroup_cpu_directories(std::string_view cgroups, std::string_view mounts,
                                                CgroupVersion version);

}  // namespace vh::platform
