// The standard streams of a program, set up for the length of its run, and the one thing more
// that every program sets up at its start: a write past the file-size limit (ulimit -f) fails
// like any other failed write, with its message, instead of killing the process and leaving its
// temporary file behind (platform::fail_writes_past_size_limit).
//
// On Windows standard input is read in binary mode, so every typed byte reaches the program as
// on POSIX (text mode would end the input at a Ctrl-Z byte and drop carriage returns).
// Standard output and standard error stay in text mode, so every line ends in "\r\n" there,
// unless a program asks for binary output (bytes that are not lines).
// The bytes printed are those of the process's ANSI code page, which the embedded manifest
// makes UTF-8 from Windows 10 1903 on; a console is told to show that code page for the length
// of the run, and, when standard input is a console, to send typed text in it too (a map name
// typed at the console then arrives in the code page of the file names, not the console's OEM
// one). Both code pages are given back at the end.
//
// A program started by a double-click gets a console of its own, which closes as soon as the
// program ends. When the console belongs to this process alone and both standard input and
// standard output are that console, the run ends with "press Enter to close" and waits for a
// line. Started from cmd.exe, PowerShell, a batch file or a build script, the console is
// shared with the shell (or there is none), and nothing is added; nor when either stream is
// redirected. Elsewhere the streams need nothing.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#endif

#include "platform/platform.h"

namespace vh {

#ifdef _WIN32
class StandardStreams {
public:
    StandardStreams() {
        platform::fail_writes_past_size_limit();
        _setmode(_fileno(stdin), _O_BINARY);
        DWORD mode = 0;
        output_console_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
        input_console_ = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
        // The ANSI code page is UTF-8 where the manifest takes effect and the system's own
        // before Windows 10 1903: either way the console shows and sends the bytes the
        // program's file names use.
        if (output_console_) {
            previous_output_code_page_ = GetConsoleOutputCP();
            SetConsoleOutputCP(GetACP());
        }
        if (input_console_) {
            previous_input_code_page_ = GetConsoleCP();
            SetConsoleCP(GetACP());
        }
        if (output_console_ && input_console_) {
            // The list is only counted: a console shared with a shell holds at least two.
            DWORD processes[2];
            own_console_ = GetConsoleProcessList(processes, 2) == 1;
        }
    }
    ~StandardStreams() {
        if (own_console_) {
            std::fflush(stdout);
            std::fflush(stderr);
            std::fputs("press Enter to close\n", stdout);
            std::fflush(stdout);
            for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
            }
        }
        // The console's code pages outlive the process: give the console back as it was.
        if (output_console_) SetConsoleOutputCP(previous_output_code_page_);
        if (input_console_) SetConsoleCP(previous_input_code_page_);
    }
    // From here on standard output takes bytes as they are (a PNG written to it), no "\r\n".
    void binary_output() const {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
    }
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    bool output_console_ = false;
    bool input_console_ = false;
    bool own_console_ = false;
    UINT previous_output_code_page_ = 0;
    UINT previous_input_code_page_ = 0;
};
#else
struct StandardStreams {
    StandardStreams() { platform::fail_writes_past_size_limit(); }
    void binary_output() const {}
};
#endif

}  // namespace vh
