// The control groups' CPU quota, from the kernel's text: the quota files of both cgroup
// versions, the tighter of two quotas, and the directories that bind the process.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/cpu_quota.h"

namespace vh::platform {
namespace {

// Feeds the quota and control-group parsers text written in the tests and compares what they
// return with tables of expected values. The quota tests pass results through a helper that turns
// a quota into a plain pair, so quota and period are both compared and an absent quota stays
// absent. One test covers the parsing of a single quota, the next the choice between two, and the
// last the directories a process's group maps to. The tests share only the constant mount table,
// so they can run in any order.
std::optional<std::pair<int64_t, int64_t>> pair_of(std::optional<CpuQuota> q) {
    if (!q) return std::nullopt;
    return std::make_pair(q->quota, q->period);
}

// Each text goes through both parsers, so a row also proves that one version's format is refused
// by the other: "200000 100000" is a v2 quota but no v1 number, and "150000" alone is a v1 quota
// but lacks the period v2 needs.
TEST(CpuQuota, QuotaFilesOfBothVersions) {
    using P = std::optional<std::pair<int64_t, int64_t>>;
    struct Case {
        const char* what;
        P v2;  // parse_cpu_max(text)
        P v1;  // parse_cfs_quota(text, "100000\n")
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a quota", P{{200000, 100000}}, std::nullopt, "200000 100000\n"},
        {"a fraction of a CPU", P{{50000, 100000}}, std::nullopt, "50000 100000"},
        {"no quota", std::nullopt, std::nullopt, "max 100000\n"},
        {"v1: a quota", std::nullopt, P{{150000, 100000}}, "150000\n"},
        {"v1: no quota", std::nullopt, std::nullopt, "-1\n"},
        {"empty", std::nullopt, std::nullopt, ""},
        {"zero", std::nullopt, std::nullopt, "0 100000"},
        {"not a number", std::nullopt, std::nullopt, "12x 100000"},
        {"three words", std::nullopt, std::nullopt, "1 2 3"},
        {"a number past 64 bits", std::nullopt, std::nullopt, "99999999999999999999 100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pair_of(parse_cpu_max(c.text)), c.v2);
        // The period is valid in every row, so an absent v1 result comes from the quota text
        // alone.
        EXPECT_EQ(pair_of(parse_cfs_quota(c.text, "100000\n")), c.v1);
    }
    // Here the quota is good and the period is not: zero or empty text must give no quota, since a
    // quota means CPUs only when divided by its period.
    EXPECT_FALSE(parse_cfs_quota("100000", "0"));
    EXPECT_FALSE(parse_cfs_quota("100000", ""));
}

TEST(CpuQuota, TheTighterOfTwoAllowsFewerCpus) {
    // These allow 2, 1.5 and 0.5 CPUs. The last has the largest quota number, 500000, yet is the
    // tightest because its period is 1000000, so comparing quotas without their periods would fail
    // below.
    const CpuQuota two{200000, 100000}, one_and_a_half{75000, 50000}, half{500000, 1000000};
    // The winner comes back with its own period, 75000 over 50000, not rescaled to the other's.
    EXPECT_EQ(pair_of(tighter_quota(two, one_and_a_half)), pair_of(one_and_a_half));
    EXPECT_EQ(pair_of(tighter_quota(half, two)), pair_of(half));
    // An absent quota means no limit, so the one present wins on either side.
    EXPECT_EQ(pair_of(tighter_quota(std::nullopt, two)), pair_of(two));
    EXPECT_EQ(pair_of(tighter_quota(two, std::nullopt)), pair_of(two));
    EXPECT_FALSE(tighter_quota(std::nullopt, std::nullopt));
}

// The mount table of a host with both hierarchies (v1 cpu beside a v2 "unified" mount), a
// container whose v1 mount shows only its own group, and a path with a space.
const char* const MOUNTS =
    "23 1 0:21 / / rw - ext4 /dev/vda rw\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "34 32 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

TEST(CpuQuota, TheDirectoriesOfTheProcessGroupAndThoseAboveIt) {
    struct Case {
        const char* what;
        std::string cgroups;
        std::string mounts;
        // Selects which group line and which mount type count: v2 reads the "0::" line and a
        // cgroup2 mount, v1 the line listing cpu as a whole name, so cpuset does not match.
        CgroupVersion version;
        // Order matters in the comparison: the process's own group first, then each parent up to
        // the mount point. The mount's root is taken off the group path first, so /docker/abc
        // under root /docker/abc leaves just the mount point, while /docker/abcdef gives nothing
        // because the root must end at a path separator.
        std::vector<std::string> dirs;
    };
    const std::vector<Case> cases = {
        {"v2, nested group",
         "0::/user.slice/app.scope\n",
         MOUNTS,
         CgroupVersion::v2,
         {"/sys/fs/cgroup/unified/user.slice/app.scope", "/sys/fs/cgroup/unified/user.slice",
          "/sys/fs/cgroup/unified"}},
        {"v2, the root group", "0::/\n", MOUNTS, CgroupVersion::v2, {"/sys/fs/cgroup/unified"}},
        {"v1, the cpu line among others",
         "5:cpuset:/\n4:cpu,cpuacct:/docker/abc\n0::/\n",
         MOUNTS,
         CgroupVersion::v1,
         {"/sys/fs/cgroup/cpu,cpuacct/docker/abc", "/sys/fs/cgroup/cpu,cpuacct/docker",
          "/sys/fs/cgroup/cpu,cpuacct"}},
        {"v1: cpuset is not cpu", "5:cpuset:/a\n", MOUNTS, CgroupVersion::v1, {}},
        {"v1 container: the mount shows the group itself",
         "4:cpu,cpuacct:/docker/abc\n",
         "50 40 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct\n",
         CgroupVersion::v1,
         {"/sys/fs/cgroup/cpu"}},
        {"a group outside the mount's root",
         "4:cpu:/other\n",
         "50 40 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
         CgroupVersion::v1,
         {}},
        {"a root that is only a prefix of the group's name",
         "4:cpu:/docker/abcdef\n",
         "50 40 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
         CgroupVersion::v1,
         {}},
        {"escaped space in the mount point",
         "0::/a\n",
         "42 32 0:39 / /mnt/cgroup\\040two rw - cgroup2 none rw\n",
         CgroupVersion::v2,
         {"/mnt/cgroup two/a", "/mnt/cgroup two"}},
        {"v2 not mounted",
         "0::/a\n",
         "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
         CgroupVersion::v2,
         {}},
        {"no v2 line", "4:cpu:/a\n", MOUNTS, CgroupVersion::v2, {}},
        {"nothing readable", "", "", CgroupVersion::v2, {}},
        {"a line cut short", "0:", "42 32 0:39 / /x rw -", CgroupVersion::v2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cgroup_cpu_directories(c.cgroups, c.mounts, c.version), c.dirs);
    }
}

}  // namespace
}  // namespace vh::platform
