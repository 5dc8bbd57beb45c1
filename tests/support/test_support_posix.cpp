// The shared test helpers that need POSIX calls: temporary directories, file times, running
// a built program in a child process, CPU masks, and running or measuring a call in a forked child.
#include "support/test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vh::test {

namespace fs = std::filesystem;

// Every program run here ends up in run_child, which exchanges the program's input and output with
// the test through temporary files; the variants differ only in the setup they have run between
// the redirection and the exec. Calls run without an exec report back in other ways:
// result_in_child through the exit status, measure_in_child through a line of text in a pipe. The
// forked children finish with _exit, so the exit handlers and unflushed stdio buffers copied from
// the test process are not run or written a second time.
TempDir::TempDir() {
    previous_ = fs::current_path();
    std::string templ = (fs::temp_directory_path() / "vhpack-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the string
    // holds the real name only after the call.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    fs::current_path(path_);
}

std::string missing_file_reason() { return std::strerror(ENOENT); }

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void set_mtime(const fs::path& path, int64_t seconds) {
    struct utimbuf times;
    times.actime = static_cast<time_t>(seconds);
    times.modtime = static_cast<time_t>(seconds);
    if (utime(path.c_str(), &times) != 0)
        throw std::runtime_error("utime failed: " + path.string());
}

namespace {

// Runs `exe` in a child; `setup` runs in the child just before the exec.
RunResult run_child(const std::string& exe, const std::vector<std::string>& args,
                    std::string_view input, const std::function<void()>& setup) {
    // The process id keeps test processes running side by side apart, the counter the runs within
    // one process.
    static std::atomic<int> counter{0};
    std::string base = (fs::temp_directory_path() / ("vhpack-run-" + std::to_string(getpid()) +
                                                     "-" + std::to_string(counter++)))
                           .string();
    std::string in_path = base + ".in", out_path = base + ".out", err_path = base + ".err";
    // The whole input is on disk before the fork, so parent and child cannot block each other on a
    // full pipe.
    write_file(in_path, input);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::FILE* in = std::freopen(in_path.c_str(), "rb", stdin);
        std::FILE* out = std::freopen(out_path.c_str(), "wb", stdout);
        std::FILE* err = std::freopen(err_path.c_str(), "wb", stderr);
        // 127 is also what a shell answers for a command it cannot find; here it means a failed
        // redirection or, below, a failed exec.
        if (in == nullptr || out == nullptr || err == nullptr) _exit(127);
        if (setup) setup();
        std::vector<char*> argv;
        std::string program = exe;
        argv.push_back(program.data());
        // execv takes pointers to writable characters, hence the copies. All are made before the
        // first pointer is taken, because adding strings later could move the earlier ones.
        std::vector<std::string> copies(args);
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    r.raw = read_text(out_path);
    r.out = r.raw;
    r.err = read_text(err_path);
    // Death by a signal is reported the way a shell does it: SIGKILL (9) gives 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    fs::remove(in_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

// One "Name:   123 kB" line of /proc/self/status, in bytes; -1 when it is not there.
int64_t status_bytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon keeps a field from matching a longer name that begins with it. stoll skips the
        // blanks and stops at the unit: "VmRSS:  2048 kB" gives 2097152.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stoll(line.substr(length + 1)) * 1024;
    }
    return -1;
}

}  // namespace

RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      std::string_view input) {
    return run_child(exe, args, input, {});
}

RunResult run_program_bytes(const std::string& exe, const std::vector<std::string>& args) {
    return run_child(exe, args, {}, {});
}

RunResult run_program_broken_output(const std::string& exe, const std::vector<std::string>& args,
                                    std::string_view input, BrokenOutput how) {
    return run_child(exe, args, input, [how] {
        int fd = -1;
        switch (how) {
            // Returns at once, as the descriptor is to stay closed; the other cases leave in fd
            // what replaces standard output below.
            case BrokenOutput::closed: close(STDOUT_FILENO); return;
            case BrokenOutput::read_only: fd = open("/dev/null", O_RDONLY); break;
            case BrokenOutput::full: fd = open("/dev/full", O_WRONLY); break;
            case BrokenOutput::pipe_ignored:
            case BrokenOutput::pipe_default: {
                int ends[2];
                if (pipe(ends) != 0) _exit(SETUP_FAILED);
                // The pipe was made in this child, so this was its only read end: from here on a
                // write raises SIGPIPE or, with the signal ignored, fails with EPIPE.
                close(ends[0]);
                fd = ends[1];
                // The disposition is kept across exec.
                std::signal(SIGPIPE, how == BrokenOutput::pipe_ignored ? SIG_IGN : SIG_DFL);
                break;
            }
        }
        // A device that cannot be opened ends the child here, so the program is not run with its
        // output intact.
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(SETUP_FAILED);
        close(fd);
    });
}

RunResult run_vhpack_prepared(const std::vector<std::string>& args, std::string_view input,
                              const std::function<void()>& setup) {
    return run_child(VHPACK_EXE, args, input, setup);
}

RunResult run_program_prepared(const std::string& exe, const std::vector<std::string>& args,
                               std::string_view input, const std::function<void()>& setup) {
    return run_child(exe, args, input, setup);
}

RunResult run_program_limited(const std::string& exe, const std::vector<std::string>& args,
                              std::string_view input, int resource, uint64_t limit) {
    return run_child(exe, args, input, [resource, limit] {
        // Limits survive the exec. Lowering the hard one as well keeps an unprivileged program
        // from raising the soft one again.
        struct rlimit rl;
        rl.rlim_cur = static_cast<rlim_t>(limit);
        rl.rlim_max = static_cast<rlim_t>(limit);
        if (setrlimit(resource, &rl) != 0) _exit(SETUP_FAILED);
    });
}

RunResult run_vhpack_limited(const std::vector<std::string>& args, std::string_view input,
                             int resource, uint64_t limit) {
    return run_program_limited(VHPACK_EXE, args, input, resource, limit);
}

bool pin_to_cpus(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int taken = 0;
    // Takes the lowest-numbered allowed CPUs: with 2, 3, 5 and 7 allowed and a count of 2, the new
    // mask holds 2 and 3.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &pinned);
        ++taken;
    }
    // With too few CPUs the system call is not reached and the affinity stays as it was.
    return taken == count && sched_setaffinity(0, sizeof pinned, &pinned) == 0;
}

int result_in_child(const std::function<int()>& call) {
    // The child gets a copy of the stdio buffer; without this, a flush inside `call` would print
    // pending text a second time.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Kept when `call` throws. An exit status carries only the low eight bits of a result, so
        // 256 would arrive as 0.
        int result = 255;
        try {
            result = call();
        } catch (...) {
        }
        _exit(result);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
    // Deaths by a signal lie above every exit status: SIGSEGV (11) gives 267.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
}

ResourceUse measure_in_child(const std::function<void()>& call) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        ResourceUse use;
        {
            // Reset the high-water mark to what is resident now (5: peak RSS, Linux 4.0+).
            std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
            if (clear != nullptr) {
                std::fputs("5", clear);
                std::fclose(clear);
            }
            const int64_t before = status_bytes("VmRSS");
            const int64_t address_before = status_bytes("VmSize");
            run_measured_call(call, use);
            use.peak_growth = status_bytes("VmHWM") - before;
            use.address_growth = status_bytes("VmPeak") - address_before;
            use.finished = true;
        }
        // Flag, two byte counts, seconds, then the message, which comes last because it may hold
        // blanks and line ends: "1 4096 8192 0.010000 some text".
        std::string record = std::to_string(use.fatal) + " " + std::to_string(use.peak_growth) +
                             " " + std::to_string(use.address_growth) + " " +
                             std::to_string(use.seconds) + " " + use.message;
        const char* p = record.data();
        size_t left = record.size();
        // write may take only part of the record, so the rest is offered again.
        while (left > 0) {
            ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    // While the parent held its own write end open, read would never report the end of the data
    // and the loop below would not finish.
    close(fds[1]);
    std::string record;
    char buffer[4096];
    ssize_t n;
    // Read to the end before waitpid: a child with a record larger than the pipe's buffer could
    // not exit until someone read it.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        record.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ResourceUse use;
    // A child that crashed or sent nothing yields the default values, with `finished` false.
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || record.empty()) return use;
    std::istringstream in(record);
    int fatal = 0;
    in >> fatal >> use.peak_growth >> use.address_growth >> use.seconds;
    use.fatal = fatal != 0;
    // Drops the single blank after the seconds, so blanks that begin the message are kept; the
    // '\0' delimiter lets getline read across line ends.
    in.get();
    std::getline(in, use.message, '\0');
    use.finished = true;
    return use;
}

}  // namespace vh::test
