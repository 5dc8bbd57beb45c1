// console_host: runs one program in the console this helper was started with (the test starts
// it with CREATE_NO_WINDOW: a console of its own with no window, which works headless under
// Wine too), types keys into that console for it, and writes back what the console's screen
// shows once the program has ended, as the console holds it (UTF-16 cells, read with
// ReadConsoleOutputCharacterW).
//
// Usage: console_host SCREEN NOTES TYPED [--stdin FILE] [--stdout FILE] [--stderr FILE]
//                     PROGRAM [ARG...]
//   SCREEN  receives the screen's lines in UTF-8 up to the cursor's, each without the spaces
//           that pad it, each ended by "\n"; or "console host: ..." when this helper failed
//   NOTES   receives a line for each start of PROGRAM tried again (support/windows_start.h)
//   TYPED   a UTF-8 file of the keys to type ("\n" is the Enter key), or "-" for none
//   --stdin, --stdout, --stderr  that stream is the file instead of the console
// The exit status is the program's; 250 when this helper failed.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/windows_start.h"

namespace {

constexpr int HOST_FAILED = 250;

std::string utf8_of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring wide_of(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A key press and its release for each character; "\n" is Enter.
std::vector<INPUT_RECORD> keys_of(const std::wstring& typed) {
    std::vector<INPUT_RECORD> keys;
    for (wchar_t c : typed) {
        const bool enter = c == L'\n';
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key{};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = enter ? VK_RETURN : 0;
            key.Event.KeyEvent.uChar.UnicodeChar = enter ? L'\r' : c;
            keys.push_back(key);
        }
    }
    return keys;
}

HANDLE open_inherited(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE open_console(const char* name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

// The lines of the screen buffer down to the cursor's, padding cut.
std::string screen_text(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) return "console host: no screen to read\n";
    std::string out;
    std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()),
                                    COORD{0, y}, &got);
        std::wstring shown = line.substr(0, got);
        shown.erase(shown.find_last_not_of(L' ') + 1);
        if (y == info.dwCursorPosition.Y && shown.empty()) break;
        out += utf8_of(shown) + "\n";
    }
    return out;
}

int fail(const std::string& screen_path, const std::string& why) {
    write_whole(screen_path,
                "console host: " + why + " (" + vh::test::error_text(GetLastError()) + ")\n");
    return HOST_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return HOST_FAILED;
    const std::string screen_path = argv[1];
    const std::string notes_path = argv[2];
    const std::string typed_path = argv[3];
    std::string redirected[3];  // standard input, output, error
    int first = 4;
    for (; first + 1 < argc; first += 2) {
        const std::string option = argv[first];
        if (option == "--stdin")
            redirected[0] = argv[first + 1];
        else if (option == "--stdout")
            redirected[1] = argv[first + 1];
        else if (option == "--stderr")
            redirected[2] = argv[first + 1];
        else
            break;
    }
    if (first >= argc) return fail(screen_path, "no program given");

    const HANDLE input = open_console("CONIN$");
    const HANDLE screen = open_console("CONOUT$");
    if (input == INVALID_HANDLE_VALUE || screen == INVALID_HANDLE_VALUE)
        return fail(screen_path, "no console");
    // Wide enough that no line of a test wraps, tall enough that none scrolls away.
    SetConsoleScreenBufferSize(screen, COORD{200, 500});

    if (typed_path != "-") {
        const std::vector<INPUT_RECORD> keys = keys_of(wide_of(read_whole(typed_path)));
        DWORD written = 0;
        if (!keys.empty() &&
            !WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written))
            return fail(screen_path, "cannot type into the console");
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE streams[3] = {input, screen, screen};
    for (int i = 0; i < 3; ++i) {
        if (redirected[i].empty()) continue;
        streams[i] = open_inherited(redirected[i], i != 0);
        if (streams[i] == INVALID_HANDLE_VALUE)
            return fail(screen_path, "cannot open " + redirected[i]);
    }
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];

    const std::string program = argv[first];
    std::string command_line = vh::test::quote_argument(program);
    for (int i = first + 1; i < argc; ++i) command_line += " " + vh::test::quote_argument(argv[i]);
    PROCESS_INFORMATION process{};
    std::FILE* notes = std::fopen(notes_path.c_str(), "w");
    if (notes == nullptr) return fail(screen_path, "cannot open " + notes_path);
    try {
        process = vh::test::start_process(program, command_line, startup, 0, notes);
    } catch (const std::exception& e) {
        std::fclose(notes);
        write_whole(screen_path, std::string("console host: ") + e.what() + "\n");
        return HOST_FAILED;
    }
    std::fclose(notes);
    for (HANDLE stream : streams)
        if (stream != input && stream != screen) CloseHandle(stream);
    if (WaitForSingleObject(process.hProcess, 120'000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, HOST_FAILED);
        return fail(screen_path, program + " did not end within 2 minutes");
    }
    DWORD status = HOST_FAILED;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    write_whole(screen_path, screen_text(screen));
    return static_cast<int>(status);
}
