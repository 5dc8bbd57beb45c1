// Helpers shared by the tests: a fresh working directory per test, whole-file I/O, running
// the built vhpack executable, and the byte builders of the encoders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/encoders/bytes.h"

namespace vh::test {

// Creates a fresh temporary directory and makes it the working directory; restores the old
// working directory and removes the temporary one on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_file(const std::filesystem::path& path, std::string_view text);
Bytes read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
bool file_exists(const std::filesystem::path& path);
// Every entry under the working directory, links not followed, by its path: its kind and its
// content ("file " and a file's bytes, "link to " and a link's target, "directory", "other"),
// so that a test can tell that a run left the directory exactly as it was.
std::map<std::string, std::string> snapshot();
// The path of a name given in UTF-8, whatever code page narrow names take on the system.
std::filesystem::path utf8_path(std::string_view name);
// Sets the modification time of a file to `seconds` since the epoch.
void set_mtime(const std::filesystem::path& path, int64_t seconds);

// The system's words for a file that is not there, as the programs give them: strerror(ENOENT),
// "No such file or directory"; on Windows the text of ERROR_FILE_NOT_FOUND.
std::string missing_file_reason();

// A committed fixture file under tests/fixtures.
Bytes fixture(const std::string& name);

struct RunResult {
    std::string out;  // standard output, byte for byte, with "\n" line ends on every system
    std::string raw;  // standard output as written: with "\r\n" line ends on Windows
    std::string err;  // standard error, byte for byte, with "\n" line ends on every system
    int status = -1;  // exit status
};
// Runs the built program `exe` in the current working directory with `args`, feeding `input`
// to its standard input (closed after it). On Windows every "\n" of the output must come as
// "\r\n" (the test fails where one does not); `out` and `err` have them turned back into "\n".
RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      std::string_view input = {});
// The same for the built vhpack and vhinspect.
RunResult run_vhpack(const std::vector<std::string>& args, std::string_view input = {});
RunResult run_vhinspect(const std::vector<std::string>& args, std::string_view input = {});
// The same for a run whose standard output is a file's bytes, not lines (`png IN -`): `out` is
// `raw`, and its line ends are not checked.
RunResult run_program_bytes(const std::string& exe, const std::vector<std::string>& args);
RunResult run_vhinspect_bytes(const std::vector<std::string>& args);

// Standard output broken the ways a careless user or a script breaks it.
enum class BrokenOutput {
    closed,        // the program started without it (`>&-`)
    read_only,     // a file open for reading only
    full,          // a device that takes no byte (/dev/full; Linux only)
    pipe_ignored,  // a pipe whose reader has gone, SIGPIPE ignored (POSIX only)
    pipe_default,  // the same under SIGPIPE's default action (POSIX only)
};
// Runs `exe` as run_program does, but with standard output broken as `how` says: `out` is
// empty, `err` and `status` are what the program made of it.
RunResult run_program_broken_output(const std::string& exe, const std::vector<std::string>& args,
                                    std::string_view input, BrokenOutput how);

#ifdef _WIN32
// Windows only: a run in a console of its own with no window (CREATE_NO_WINDOW, which Wine
// makes without a display too), through the helper support/console_host: what the console's
// screen shows when the program has ended, and the streams that went to files instead.
struct ConsoleRun {
    std::string screen;  // the screen's lines in UTF-8, down to the cursor's, each without its
                         // padding and ended by "\n"
    std::string out;     // standard output as written, byte for byte, when it went to a file
    std::string err;     // standard error as written, byte for byte, when it went to a file
    int status = -1;     // exit status
};
struct ConsoleStreams {
    bool out_to_file = false;
    bool err_to_file = false;
};
// Runs `exe` with `args` in the current working directory. `typed` is typed at the console
// ("\n" is the Enter key) before the program starts; standard input is the console, and so
// are standard output and standard error unless `files` sends them to files.
ConsoleRun run_in_console(const std::string& exe, const std::vector<std::string>& args,
                          std::string_view typed, ConsoleStreams files = {});
#else
// POSIX only (they need fork or POSIX CPU masks). The same with `setup` run in the child just
// before vhpack starts (after its standard input and output are in place): a test may change
// the child's limits, mounts or signals there.
// A setup that cannot do its part ends the child with _exit(SETUP_FAILED).
constexpr int SETUP_FAILED = 125;
RunResult run_vhpack_prepared(const std::vector<std::string>& args, std::string_view input,
                              const std::function<void()>& setup);
RunResult run_program_prepared(const std::string& exe, const std::vector<std::string>& args,
                               std::string_view input, const std::function<void()>& setup);

// The same with one resource limit (setrlimit `resource`, soft and hard, to `limit`) set in
// the child before the program starts. SIGXFSZ keeps its default action: under RLIMIT_FSIZE
// the program itself must make a write past the limit fail (EFBIG, as on a full disk) rather
// than be killed by it.
RunResult run_program_limited(const std::string& exe, const std::vector<std::string>& args,
                              std::string_view input, int resource, uint64_t limit);
RunResult run_vhpack_limited(const std::vector<std::string>& args, std::string_view input,
                             int resource, uint64_t limit);

// Restricts the calling process (and the threads it starts from now on) to the first `count`
// CPUs of its current affinity mask, as `taskset` does; false when it has fewer or the system
// refuses.
bool pin_to_cpus(int count);

// Runs `call` in a forked child and answers its result, 255 when it raised anything. Nothing
// it does (its working directory, its CPU affinity, its memory) reaches the test process.
int result_in_child(const std::function<int()>& call);
#endif

// What one call cost, measured in a forked child (so that nothing it allocates or leaks
// touches the test process, and its peak is its own).
struct ResourceUse {
    bool finished = false;    // the child ran the call to its end (normally or by FatalError)
    bool fatal = false;       // the call raised FatalError
    std::string message;      // its text
    int64_t peak_growth = 0;  // peak resident memory during the call minus resident before, bytes
    // Peak address space during the call minus the address space before, bytes: it counts a
    // block that was allocated but never touched. -1 where it cannot be measured (Windows).
    int64_t address_growth = -1;
    // CPU time of the call, user and system: other work on a busy machine delays the call but
    // adds nothing to it, so a bound on it holds however loaded the machine is.
    double seconds = 0;
};
// Runs `call` in a child process and measures it. The peak is the kernel's high-water mark of
// resident memory (VmHWM, reset just before the call); the address space's is VmPeak, which a
// forked child starts at its size.
// Windows has no fork: there the call runs in the test process itself, and the peak is the
// process's peak working set, which cannot be reset; the growth is then taken from that peak
// at the end of the call, an upper bound of the call's own (a crash ends the test binary).
ResourceUse measure_in_child(const std::function<void()>& call);
// The part of measure_in_child that both systems share: runs `call` and sets `fatal`, `message`
// and `seconds` of `use`.
void run_measured_call(const std::function<void()>& call, ResourceUse& use);
// The CPU time, user and system, that this process has used so far.
double process_cpu_seconds();

// Inflates a zlib stream whose inflated size is known.
Bytes zlib_inflate(const uint8_t* data, size_t size, size_t out_size);

}  // namespace vh::test
