// vhpack_proctime: whole-process time and peak memory of a command, for bench/run.sh.
//
//   vhpack_proctime [-n RUNS] [-w WARMUPS] [-C DIR] [-i INPUT] [-o OUTPUT] -- PROGRAM ARG...
//
// Runs PROGRAM in DIR, WARMUPS times unmeasured, then RUNS times, each with standard input
// from the file INPUT (default /dev/null) and standard output to /dev/null (the first measured
// run's output goes to OUTPUT when given). Time runs from just before fork to the child's
// reaping; peak memory is the child's own maximum resident set (wait4's ru_maxrss), the
// largest over the runs. Prints one line of key=value pairs:
//
//   runs=N median_ms=... min_ms=... max_ms=... maxrss_kib=... status=S
//
// A run that exits with a status other than 0 ends the measurement with status=S printed and
// exit status 1. Written with plain system calls and printf, so that its own memory, which
// the child inherits until it runs exec, stays small.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct RunResult {
    double ms = 0;
    long maxrss_kib = 0;
    int status = -1;
};

RunResult run_once(char** argv, const char* dir, const char* input, const char* output) {
    RunResult result;
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        // The files are named from the caller's directory, then the child moves to DIR.
        int in = open(input, O_RDONLY);
        int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        if (dir != nullptr && chdir(dir) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        close(in);
        close(out);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        std::exit(2);
    }
    result.ms = now_ms() - start;
    result.maxrss_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5, warmups = 1;
    const char* dir = nullptr;
    const char* input = "/dev/null";
    const char* output = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (i + 1 >= argc) break;
        if (std::strcmp(argv[i], "-n") == 0) runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-w") == 0) warmups = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-C") == 0) dir = argv[++i];
        else if (std::strcmp(argv[i], "-i") == 0) input = argv[++i];
        else if (std::strcmp(argv[i], "-o") == 0) output = argv[++i];
        else break;
    }
    if (i >= argc || runs < 1 || warmups < 0) {
        std::fprintf(stderr,
                     "usage: vhpack_proctime [-n RUNS] [-w WARMUPS] [-C DIR] [-i INPUT] [-o OUTPUT] "
                     "-- PROGRAM ARG...\n");
        return 2;
    }
    char** command = argv + i;
    for (int w = 0; w < warmups; ++w) {
        RunResult r = run_once(command, dir, input, "/dev/null");
        if (r.status != 0) {
            std::printf("runs=0 status=%d\n", r.status);
            return 1;
        }
    }
    std::vector<double> times;
    long maxrss = 0;
    for (int r = 0; r < runs; ++r) {
        RunResult res = run_once(command, dir, input,
                                 r == 0 && output != nullptr ? output : "/dev/null");
        if (res.status != 0) {
            std::printf("runs=%d status=%d\n", r, res.status);
            return 1;
        }
        times.push_back(res.ms);
        maxrss = std::max(maxrss, res.maxrss_kib);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("runs=%zu median_ms=%.3f min_ms=%.3f max_ms=%.3f maxrss_kib=%ld status=0\n", n,
                median, sorted.front(), sorted.back(), maxrss);
    return 0;
}
