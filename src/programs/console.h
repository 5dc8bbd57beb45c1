// The standard streams of a program, set up for the length of its run.
//
// On Windows standard input is read in binary mode, so every typed byte reaches the program as
// on POSIX (text mode would end the input at a Ctrl-Z byte and drop carriage returns).
// Standard output and standard error stay in text mode, so every line ends in "\r\n" there,
// unless a program asks for binary output (bytes that are not lines).
// The bytes printed are those of the process's ANSI code page, which the embedded manifest
// makes UTF-8 from Windows 10 1903 on; a console is told to show that code page for the length
// of the run. Elsewhere there is nothing to set up.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#endif

namespace vh {

#ifdef _WIN32
class StandardStreams {
public:
    StandardStreams() {
        _setmode(_fileno(stdin), _O_BINARY);
        DWORD mode = 0;
        console_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
        if (console_) {
            // The ANSI code page is UTF-8 where the manifest takes effect and the system's own
            // before Windows 10 1903: either way the console shows the bytes as printed.
            previous_code_page_ = GetConsoleOutputCP();
            SetConsoleOutputCP(GetACP());
        }
    }
    ~StandardStreams() {
        // The console's code page outlives the process: give the console back as it was.
        if (console_) SetConsoleOutputCP(previous_code_page_);
    }
    // From here on standard output takes bytes as they are (a PNG written to it), no "\r\n".
    void binary_output() const {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
    }
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    bool console_ = false;
    UINT previous_code_page_ = 0;
};
#else
struct StandardStreams {
    void binary_output() const {}
};
#endif

}  // namespace vh
