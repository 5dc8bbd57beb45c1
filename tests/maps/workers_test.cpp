// How many workers a batch starts: the CPUs the process may use (affinity, cut to the cgroup
// quota rounded up), never more than the pictures; and a batch run in a process limited to one
// and two CPUs, as under `taskset`, which reports the workers it started.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "maps/maps.h"
#include "platform/platform.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh {
namespace {

TEST(Workers, FromTheAffinityTheQuotaAndThePictures) {
    struct Case {
        const char* what;
        platform::CpuLimits cpus;  // affinity, online, quota, period
        size_t pictures;
        unsigned workers;
    };
    const std::vector<Case> cases = {
        {"all 15 CPUs", {15, 15, 0, 0}, 32, 15},
        {"taskset -c 0", {1, 15, 0, 0}, 32, 1},
        {"two CPUs of a 64-core host's container", {64, 64, 200000, 100000}, 32, 2},
        {"a quota of 1.5 CPUs is rounded up", {8, 8, 150000, 100000}, 32, 2},
        {"a quota of a tenth of a CPU", {8, 8, 10000, 100000}, 32, 1},
        {"a quota above the affinity", {4, 64, 1600000, 100000}, 32, 4},
        {"affinity unknown: the machine's count", {0, 6, 0, 0}, 32, 6},
        {"affinity unknown, quota set", {0, 6, 300000, 100000}, 32, 3},
        {"the system tells nothing", {0, 0, 0, 0}, 32, 1},
        {"a quota with nothing else known", {0, 0, 250000, 100000}, 32, 3},
        {"fewer pictures than CPUs", {15, 15, 0, 0}, 4, 4},
        {"a single picture is prepared on the main thread", {15, 15, 0, 0}, 1, 0},
        {"no picture", {15, 15, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::batch_workers(platform::usable_cpus(c.cpus), c.pictures), c.workers);
    }
}

#ifndef _WIN32
// A batch of six pictures in a child process restricted to the first `cpus` CPUs: answers the
// workers it started, 200 + the affinity it saw when that is not `cpus`.
int workers_on(int cpus) {
    return test::result_in_child([cpus] {
        if (!test::pin_to_cpus(cpus)) return 250;
        const unsigned affinity = platform::cpu_limits().affinity;
        if (affinity != static_cast<unsigned>(cpus)) return 200 + static_cast<int>(affinity);
        test::TempDir dir;
        for (int i = 0; i < 6; ++i)
            test::write_file("m" + std::to_string(i) + ".map", test::make_pcx(50, 40, i));
        BatchSettings settings = default_batch_settings();
        settings.process_always = true;
        std::istringstream names("");
        OutputCapture quiet;
        const BatchSummary summary = process_maps(settings, names).value_or_raise();
        return summary.converted == 6 ? static_cast<int>(summary.workers) : 240;
    });
}

#endif

TEST(Workers, ABatchLimitedToFewerCpusStartsThatMany) {
#ifdef _WIN32
    GTEST_SKIP()
        << "runs the batch in a forked child restricted to fewer CPUs, which Windows does not have";
#else
    for (int cpus : {1, 2}) {
        SCOPED_TRACE(cpus);
        const int result = workers_on(cpus);
        if (result == 250) GTEST_SKIP() << "cannot restrict this process to " << cpus << " CPUs";
        EXPECT_EQ(result, cpus);
    }
#endif
}

}  // namespace
}  // namespace vh
