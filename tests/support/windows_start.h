// Starting a program for a test on Windows: its command line quoted, CreateProcessA, tried again
// while it fails for the moment's reason, with the system's reason in the message when it cannot
// start. Shared by the
// test support and the console host (support/console_host), which has no GoogleTest.
#pragma once

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace vh::test {

// Begins the line that tells of a program start tried again, here and in scripts/wine-run.sh;
// scripts/wine-test.sh counts these lines in the tests' output.
constexpr const char* START_RETRY_MARK = "start retried:";

// "error N: the system's words for it".
inline std::string error_text(DWORD error) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    std::string out = "error " + std::to_string(error);
    if (length > 0) out += ": " + std::string(text, length);
    return out;
}

// The failures of CreateProcess that say the program cannot be run as asked: another try
// changes nothing. Any other failure is taken for the moment's: the system short of memory or
// handles, or the new process ending before it ran (Wine reports that as ERROR_INTERNAL_ERROR
// or as the status the process ended with).
inline bool start_can_never_succeed(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_INVALID_PARAMETER: return true;
        default: return false;
    }
}

// Quotes one argument so that the C runtime's command-line parser gives it back unchanged:
// inside quotes, backslashes count only before a quote or the closing quote.
inline std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, '\\');
    out.push_back('"');
    return out;
}

constexpr int START_TRIES = 3;

// Starts `exe` with every inheritable handle inherited. A start that fails for the moment's
// reason is tried again, START_TRIES in all, 0.2 s and then 0.4 s later, each new try told on
// `notes`; raises std::runtime_error("cannot start EXE (error N: reason)") when it gives up.
inline PROCESS_INFORMATION start_process(const std::string& exe, std::string command_line,
                                         STARTUPINFOA& startup, DWORD flags, std::FILE* notes) {
    for (int attempt = 1;; ++attempt) {
        PROCESS_INFORMATION process{};
        if (CreateProcessA(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                           nullptr, &startup, &process))
            return process;
        const DWORD error = GetLastError();
        const std::string why = "cannot start " + exe + " (" + error_text(error) + ")";
        if (start_can_never_succeed(error)) throw std::runtime_error(why);
        if (attempt == START_TRIES)
            throw std::runtime_error(why + ", " + std::to_string(START_TRIES) + " starts tried");
        std::fprintf(notes, "%s %s; starting it again (try %d of %d)\n", START_RETRY_MARK,
                     why.c_str(), attempt + 1, START_TRIES);
        std::fflush(notes);
        Sleep(static_cast<DWORD>(200 * attempt));
    }
}

// Waits for a started process to end, closes its handles and returns its exit status.
inline int wait_for_exit(const PROCESS_INFORMATION& process) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exit_code);
}

}  // namespace vh::test
