// The shared test helpers that need Windows calls: temporary directories, file times, and
// running vhpack as a process of its own (CreateProcess with its standard input and output
// redirected to files).
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "support/windows_start.h"

namespace vh::test {

namespace fs = std::filesystem;

namespace {

// A name for something temporary of this process: `kind`-<process id>-<counter>.
std::string unique_name(const char* kind) {
    // One counter serves all kinds, and being atomic it gives threads that ask at the same time
    // different numbers.
    static std::atomic<unsigned> counter{0};
    return std::string(kind) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
}

struct Memory {
    int64_t resident;  // working set now
    int64_t peak;      // largest working set since the process started
};
Memory memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        throw std::runtime_error("GetProcessMemoryInfo failed");
    return {static_cast<int64_t>(counters.WorkingSetSize),
            static_cast<int64_t>(counters.PeakWorkingSetSize)};
}

// A handle that the child inherits.
HANDLE open_inherited(const fs::path& path, DWORD access, DWORD creation) {
    // The final TRUE makes the handle inheritable; without it the value would mean nothing in the
    // child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    return h;
}

// Standard output in text mode ends every line in "\r\n". Every "\n" must come so; the text
// is given back with "\n" alone.
std::string lines_from_text_mode(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // A "\n" at byte 0 has nothing before it and so counts as a bare line end.
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            // ADD_FAILURE marks the test as failed but does not stop it, so the caller still gets
            // the text, unconverted.
            ADD_FAILURE() << "a line of the program's output ends in \"\\n\" alone, at byte " << i
                          << " of:\n"
                          << raw;
            return raw;
        }
        // Only a "\r" directly before "\n" is dropped: "a\r\nb\rc" becomes "a\nb\rc".
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out.push_back(raw[i]);
    }
    return out;
}

}  // namespace

TempDir::TempDir() {
    previous_ = fs::current_path();
    // A name that is taken (left by an earlier process of the same id) is passed over.
    do {
        path_ = fs::temp_directory_path() / unique_name("vhpack-test");
    } while (!fs::create_directory(path_));
    fs::current_path(path_);
}

std::string missing_file_reason() {
    char text[512] = {};
    // IGNORE_INSERTS leaves placeholders in the message alone, as no arguments are given for them.
    // On failure the length is 0 and the result is empty.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       ERROR_FILE_NOT_FOUND, 0, text, static_cast<DWORD>(sizeof text), nullptr);
    std::string out(text, length);
    // Without its ".\r\n", as the programs give it.
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

double process_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    // A failed query counts as 0 seconds and is not thrown.
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    // FILETIME splits a 64-bit count into two halves: high 1 and low 5 make 4294967301.
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns ticks
}

void set_mtime(const fs::path& path, int64_t seconds) {
    // FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
    const uint64_t ticks = static_cast<uint64_t>(seconds + 11'644'473'600) * 10'000'000;
    // The low half comes first. For `seconds` 0 the count is 116444736000000000, far more than one
    // DWORD holds.
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Only the right to change attributes is asked for, not to write data; BACKUP_SEMANTICS is
    // what lets CreateFileW open a directory too.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    // The null pointer leaves the creation time alone; last access and last write both get the new
    // time.
    const bool set = SetFileTime(h, nullptr, &time, &time) != 0;
    // Closed before the result is looked at, so a failure does not leave the handle open.
    CloseHandle(h);
    if (!set) throw std::runtime_error("SetFileTime failed: " + path.string());
}

namespace {

// `broken`: standard output is not the file, but broken so (closed or read_only).
RunResult run_windows_program(const std::string& exe, const std::vector<std::string>& args,
                              std::string_view input, bool lines,
                              std::optional<BrokenOutput> broken = {}) {
    const fs::path base = fs::temp_directory_path() / unique_name("vhpack-run");
    const fs::path in_path = base.string() + ".in", out_path = base.string() + ".out",
                   err_path = base.string() + ".err";
    write_file(in_path, input);

    // Windows starts a process from one string, not from an argument vector, so each part is
    // quoted by itself and joined by blanks, the program first as its argv[0].
    std::string command_line = quote_argument(exe);
    for (const std::string& a : args) command_line += " " + quote_argument(a);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // With this flag the child takes all three standard streams from the structure, so each of the
    // handles has to be filled in.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open_inherited(in_path, GENERIC_READ, OPEN_EXISTING);
    // The file is created even when the output is to be broken: read_only opens it again as an
    // existing file, and read_text below needs it to be there, empty.
    startup.hStdOutput = open_inherited(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    if (broken) {
        CloseHandle(startup.hStdOutput);
        if (*broken == BrokenOutput::closed)
            startup.hStdOutput = INVALID_HANDLE_VALUE;
        else if (*broken == BrokenOutput::read_only)
            startup.hStdOutput = open_inherited(out_path, GENERIC_READ, OPEN_EXISTING);
        else
            throw std::runtime_error("no such standard output on Windows");
    }
    startup.hStdError = open_inherited(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    const PROCESS_INFORMATION process = start_process(exe, command_line, startup, 0, stderr);
    // open_inherited does not share the right to delete, so removing the files below would fail
    // while one of these handles was still open.
    CloseHandle(startup.hStdInput);
    if (startup.hStdOutput != INVALID_HANDLE_VALUE) CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);

    // The files are read only after the program has ended and its output is complete.
    const int status = wait_for_exit(process);

    RunResult r;
    r.raw = read_text(out_path);
    // For a file's bytes "\n" is data like any other, so only line output is checked and
    // converted; standard error is treated as text in both cases.
    r.out = lines ? lines_from_text_mode(r.raw) : r.raw;
    r.err = lines_from_text_mode(read_text(err_path));
    r.status = status;
    fs::remove(in_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

}  // namespace

ConsoleRun run_in_console(const std::string& exe, const std::vector<std::string>& args,
                          std::string_view typed, ConsoleStreams files) {
    const fs::path base = fs::temp_directory_path() / unique_name("vhpack-console");
    const fs::path screen_path = base.string() + ".screen", notes_path = base.string() + ".notes",
                   typed_path = base.string() + ".typed", out_path = base.string() + ".out",
                   err_path = base.string() + ".err";
    write_file(typed_path, typed);
    // The host's own arguments come first: three paths by position, then the optional --stdout and
    // --stderr with their files, then the program to run and its arguments.
    std::string command_line = quote_argument(VHPACK_CONSOLE_HOST_EXE);
    for (const fs::path& p : {screen_path, notes_path, typed_path})
        command_line += " " + quote_argument(p.string());
    if (files.out_to_file) command_line += " --stdout " + quote_argument(out_path.string());
    if (files.err_to_file) command_line += " --stderr " + quote_argument(err_path.string());
    command_line += " " + quote_argument(exe);
    for (const std::string& a : args) command_line += " " + quote_argument(a);

    // No standard handles are set here; a stream meant for a file is named to the host on its
    // command line.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const PROCESS_INFORMATION process =
        start_process(VHPACK_CONSOLE_HOST_EXE, command_line, startup, CREATE_NO_WINDOW, stderr);
    const int status = wait_for_exit(process);

    ConsoleRun r;
    r.screen = read_text(screen_path);
    r.status = status;
    // Read only when asked for, because read_text throws when it cannot open a file.
    if (files.out_to_file) r.out = read_text(out_path);
    if (files.err_to_file) r.err = read_text(err_path);
    // The notes file may be absent; what it holds is passed on to the test's own standard error.
    if (file_exists(notes_path)) std::fputs(read_text(notes_path).c_str(), stderr);
    // Some of these files may not exist, and one that cannot be removed must not turn a finished
    // run into an exception.
    for (const fs::path& p : {screen_path, notes_path, typed_path, out_path, err_path}) {
        std::error_code ignored;
        fs::remove(p, ignored);
    }
    return r;
}

RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      std::string_view input) {
    return run_windows_program(exe, args, input, true);
}

RunResult run_program_bytes(const std::string& exe, const std::vector<std::string>& args) {
    // `false` turns off the line-end check, so `out` equals `raw` byte for byte.
    return run_windows_program(exe, args, {}, false);
}

RunResult run_program_broken_output(const std::string& exe, const std::vector<std::string>& args,
                                    std::string_view input, BrokenOutput how) {
    // Works for closed and read_only; for the other kinds run_windows_program throws.
    return run_windows_program(exe, args, input, true, how);
}

ResourceUse measure_in_child(const std::function<void()>& call) {
    ResourceUse use;
    const int64_t before = memory().resident;
    run_measured_call(call, use);
    // The peak covers the whole life of the process. If it once reached 300 MiB and stands at 100
    // MiB now, a call that allocates nothing still reports 200 MiB. address_growth keeps its -1.
    use.peak_growth = memory().peak - before;
    use.finished = true;
    return use;
}

}  // namespace vh::test
