// vhpack_proctime: whole-process time, CPU time and peak memory of a command, alone or beside
// a second command, for bench/run.sh.
//
//   vhpack_proctime [-n RUNS] [-w WARMUPS] [-i INPUT] COMMAND [--vs COMMAND]
//   COMMAND:        [-C DIR] [-p PREP] [-o OUTPUT] -- PROGRAM ARG...
//
// (-n, -w and -i may also stand among the first COMMAND's options.)
//
// Runs PROGRAM in DIR, WARMUPS times unmeasured, then RUNS times, each with standard input
// from the file INPUT (default /dev/null) and standard output to /dev/null (the first measured
// run's output goes to OUTPUT when given). PREP, when given, is a shell command run in DIR
// before every run, outside the timing (it puts back the files a run changes). Time runs from
// just before fork to the child's reaping; CPU time is the child's user and system time; peak
// memory is the child's own maximum resident set (wait4's ru_maxrss), the largest over the
// runs. Prints one line of key=value pairs:
//
//   runs=N median_ms=... min_ms=... max_ms=... cpu_ms=... maxrss_kib=... status=S
//
// With --vs, the two commands run alternately, pair by pair (A B A B ...), so that both see the
// same load on a shared machine; then the lines are "a: ...", "b: ..." and
//
//   ratio: median=... min=... max=...
//
// the median and range of the RUNS ratios A / B of the pairs' times.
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
    double cpu_ms = 0;
    long maxrss_kib = 0;
    int status = -1;
};

// One command to measure.
struct Command {
    const char* dir = nullptr;
    const char* prep = nullptr;
    const char* output = nullptr;
    char** command = nullptr;  // null-terminated
};

double ms_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Runs the PREP command in `dir` through the shell; exits on failure.
void prepare(const Command& cmd) {
    if (cmd.prep == nullptr) return;
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        if (cmd.dir != nullptr && chdir(cmd.dir) != 0) _exit(126);
        execl("/bin/sh", "sh", "-c", cmd.prep, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("runs=0 status=prep-failed\n");
        std::exit(1);
    }
}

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
    result.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
    result.maxrss_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The measured runs of one command.
struct Series {
    std::vector<double> ms, cpu_ms;
    long maxrss_kib = 0;

    void add(const RunResult& r) {
        ms.push_back(r.ms);
        cpu_ms.push_back(r.cpu_ms);
        maxrss_kib = std::max(maxrss_kib, r.maxrss_kib);
    }
    void print(const char* prefix) const {
        std::printf(
            "%sruns=%zu median_ms=%.3f min_ms=%.3f max_ms=%.3f cpu_ms=%.3f maxrss_kib=%ld "
            "status=0\n",
            prefix, ms.size(), median_of(ms), *std::min_element(ms.begin(), ms.end()),
            *std::max_element(ms.begin(), ms.end()), median_of(cpu_ms), maxrss_kib);
    }
};

// Runs one command once (after its PREP); a failed run ends the measurement.
RunResult run_command(const Command& cmd, const char* input, bool keep_output, int done) {
    prepare(cmd);
    RunResult r = run_once(cmd.command, cmd.dir, input,
                           keep_output && cmd.output != nullptr ? cmd.output : "/dev/null");
    if (r.status != 0) {
        std::printf("runs=%d status=%d\n", done, r.status);
        std::exit(1);
    }
    return r;
}

// The options of the whole measurement; they may stand among the first COMMAND's options.
struct Settings {
    int runs = 5;
    int warmups = 1;
    const char* input = "/dev/null";
};

// Reads a COMMAND from argv[i]: its options, "--" and the command up to "--vs" or the end (the
// "--vs" is replaced by the command's terminating null). Returns the index after it, or -1.
int parse_command(int argc, char** argv, int i, Command& cmd, Settings& settings) {
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (i + 1 >= argc) return -1;
        if (std::strcmp(argv[i], "-n") == 0)
            settings.runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-w") == 0)
            settings.warmups = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-i") == 0)
            settings.input = argv[++i];
        else if (std::strcmp(argv[i], "-C") == 0)
            cmd.dir = argv[++i];
        else if (std::strcmp(argv[i], "-p") == 0)
            cmd.prep = argv[++i];
        else if (std::strcmp(argv[i], "-o") == 0)
            cmd.output = argv[++i];
        else
            return -1;
    }
    if (i + 1 >= argc) return -1;
    cmd.command = argv + i + 1;
    int end = i + 1;
    while (end < argc && std::strcmp(argv[end], "--vs") != 0) ++end;
    if (end == i + 1) return -1;
    if (end < argc) argv[end] = nullptr;
    return end;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    Command a, b;
    int next = parse_command(argc, argv, 1, a, settings);
    const bool pair = next >= 0 && next < argc;
    if (pair) next = parse_command(argc, argv, next + 1, b, settings);
    const int runs = settings.runs, warmups = settings.warmups;
    const char* input = settings.input;
    if (next < 0 || runs < 1 || warmups < 0) {
        std::fprintf(
            stderr,
            "usage: vhpack_proctime [-n RUNS] [-w WARMUPS] [-i INPUT] COMMAND [--vs COMMAND]\n"
            "       COMMAND: [-C DIR] [-p PREP] [-o OUTPUT] -- PROGRAM ARG...\n");
        return 2;
    }
    for (int w = 0; w < warmups; ++w) {
        run_command(a, input, false, 0);
        if (pair) run_command(b, input, false, 0);
    }
    Series sa, sb;
    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
        const RunResult ra = run_command(a, input, r == 0, r);
        sa.add(ra);
        if (!pair) continue;
        const RunResult rb = run_command(b, input, r == 0, r);
        sb.add(rb);
        ratios.push_back(ra.ms / rb.ms);
    }
    if (!pair) {
        sa.print("");
        return 0;
    }
    sa.print("a: ");
    sb.print("b: ");
    std::printf("ratio: median=%.4f min=%.4f max=%.4f\n", median_of(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
