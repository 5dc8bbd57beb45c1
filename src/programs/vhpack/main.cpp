// The entry of vhpack: runs the tool and turns a fatal error into its message and status 1.
//
// On Windows the standard streams are set up first. Standard input is read in binary mode, so
// every typed byte reaches the map name as on POSIX (text mode would end the input at a Ctrl-Z
// byte and drop carriage returns); the batch itself takes "\n", "\r\n" and the end of input as
// line ends. Standard output stays in text mode, so every line, fatal messages included, ends
// in "\r\n" there. The bytes printed are those of the process's ANSI code page, which the
// embedded manifest makes UTF-8 from Windows 10 1903 on; a console is told to show that code
// page for the length of the run.
#include <exception>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#endif

#include "core/messages.h"
#include "programs/vhpack/options.h"

namespace {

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
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    bool console_ = false;
    UINT previous_code_page_ = 0;
};
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    const StandardStreams streams;
#endif
    int status = vh::EXIT_FATAL;
    try {
        status = vh::run_tool(argc, argv);
    } catch (const vh::FatalError& error) {
        vh::emit(error.text());
        vh::emit("\n");
        status = vh::EXIT_FATAL;
    } catch (const std::bad_alloc&) {
        // Memory the C++ library could not get (names, lists) ends the run like must_alloc's
        // failure does, as a fatal error and not as an abort.
        vh::emit("couldn't allocate memory\n");
        status = vh::EXIT_FATAL;
    }
    vh::flush_output();
    return status;
}
