// The programs' standard streams (see console.h): the checked writes of standard output and
// the end of a run, the UTF-8 / UTF-16 conversions, and on Windows the stream buffers that
// write to and read from a console in UTF-16.
#include "programs/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <streambuf>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "platform/platform.h"

namespace vh {

namespace {

// ---- What standard output lost ----

// The first failure of a write to standard output: the system's reason, or empty where it gave
// none. Standard output may be written from more than one thread, as stdio allows.
std::mutex failure_mutex;
std::optional<std::string> first_failure;

void note_output_failure(std::string reason) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!first_failure) first_failure = std::move(reason);
}

std::optional<std::string> output_failure() {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    return first_failure;
}

// A failed call of the C library, in errno's words.
void note_failed_call() { note_output_failure(errno != 0 ? std::strerror(errno) : ""); }

// std::cout's buffer where standard output is no console: each write goes to stdout's FILE (and
// its buffer) at once, as the C++ library's own buffer for a synchronised std::cout does, and
// is checked there, while errno still says why it failed. A write that fails answers so, and
// std::cout goes bad.
class CheckedOutput final : public std::streambuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        errno = 0;
        const size_t n = static_cast<size_t>(count);
        if (std::fwrite(text, 1, n, stdout) == n) return count;
        note_failed_call();
        return 0;
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    int sync() override {
        errno = 0;
        if (std::fflush(stdout) == 0) return 0;
        note_failed_call();
        return -1;
    }
};

// The end of standard output (finish() of either system, once a console of its own is done
// with): the last flush, the close, and the line that says what was lost.
int finish_output(int status, const char* program, int failure) {
    std::cout.flush();
    errno = 0;
    if (std::fflush(stdout) != 0) note_failed_call();
    // A writer that went bad without saying why (nothing written past std::cout does).
    if (!std::cout || std::ferror(stdout) != 0) note_output_failure("");
    if (!platform::close_standard_output()) note_output_failure(platform::last_error_text());
    bool lost = false;
    if (const std::optional<std::string> reason = output_failure()) {
        std::cerr << program << ": write error" << (reason->empty() ? "" : ": " + *reason) << "\n";
        lost = true;
    }
    std::cerr.flush();
    if (!std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr) != 0) lost = true;
    return lost ? std::max(status, failure) : status;
}

// ---- UTF-8 and UTF-16 ----

constexpr char32_t REPLACEMENT = 0xFFFD;

// A UTF-8 lead byte: the length of its sequence and the range its first continuation byte must
// lie in (the rest lie in 80..BF). The narrower ranges after E0, ED, F0 and F4 are what keep
// out overlong forms, surrogates and code points past U+10FFFF. Length 0: no lead byte.
struct LeadByte {
    size_t length;
    uint8_t low;
    uint8_t high;
};

LeadByte lead_byte(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

void append_utf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

size_t utf8_to_utf16(std::string_view text, std::u16string& out, bool final) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        const LeadByte lead = lead_byte(b);
        if (lead.length == 0) {
            append_utf16(REPLACEMENT, out);
            ++i;
            continue;
        }
        char32_t c = b & (0x7F >> lead.length);
        size_t seen = 1;  // bytes of the sequence that fit so far
        while (seen < lead.length && i + seen < text.size()) {
            const auto next = static_cast<uint8_t>(text[i + seen]);
            const uint8_t low = seen == 1 ? lead.low : 0x80, high = seen == 1 ? lead.high : 0xBF;
            if (next < low || next > high) break;
            c = (c << 6) | (next & 0x3F);
            ++seen;
        }
        if (seen == lead.length) {
            append_utf16(c, out);
        } else if (i + seen == text.size() && !final) {
            break;  // the rest of the sequence may come with the next piece
        } else {
            append_utf16(REPLACEMENT, out);
        }
        i += seen;
    }
    return i;
}

void utf16_to_utf8(std::u16string_view text, std::string& out, char16_t& high, bool final) {
    for (const char16_t u : text) {
        if (high != 0) {
            if (is_low_surrogate(u)) {
                append_utf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00), out);
                high = 0;
                continue;
            }
            append_utf8(REPLACEMENT, out);
            high = 0;
        }
        if (is_high_surrogate(u)) {
            high = u;
        } else {
            append_utf8(is_low_surrogate(u) ? REPLACEMENT : char32_t{u}, out);
        }
    }
    if (final && high != 0) {
        append_utf8(REPLACEMENT, out);
        high = 0;
    }
}

#ifdef _WIN32

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "a console's text is UTF-16");

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

// The programs' text is in the ANSI code page: UTF-8 where the manifest takes effect (Windows 10
// 1903 on), the system's own before (Windows-1252 in western Europe, for instance), in which
// file names then come too. A console's text is taken and given in that code page.
bool ansi_is_utf8() { return GetACP() == CP_UTF8; }

// The UTF-16 form of `text` in the ANSI code page that is not UTF-8, as utf8_to_utf16 for
// UTF-8: returns how much of `text` it took, leaving a double-byte character's lead byte at the
// end for the next piece unless `final`.
size_t ansi_to_utf16(std::string_view text, std::u16string& out, bool final) {
    size_t taken = 0;
    while (taken < text.size()) {
        const size_t length = IsDBCSLeadByte(static_cast<BYTE>(text[taken])) ? 2 : 1;
        if (taken + length > text.size() && !final) break;
        taken = std::min(taken + length, text.size());
    }
    if (taken == 0) return 0;
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(taken), nullptr, 0);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(taken),
                        reinterpret_cast<wchar_t*>(out.data() + at), size);
    return taken;
}

// The same the other way: a character the code page lacks becomes its default character ("?").
void utf16_to_ansi(std::u16string_view text, std::string& out, char16_t& high, bool final) {
    std::u16string units;
    if (high != 0) units.push_back(high);
    high = 0;
    units.append(text);
    if (!final && !units.empty() && is_high_surrogate(units.back())) {
        high = units.back();
        units.pop_back();
    }
    if (units.empty()) return;
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int count = static_cast<int>(units.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, count, nullptr, 0, nullptr, nullptr);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    WideCharToMultiByte(CP_ACP, 0, wide, count, out.data() + at, size, nullptr, nullptr);
}

// What a stream writes, shown on a console. The bytes are kept until a line is complete (or
// KEEP bytes have gathered, or the stream is flushed), then converted to UTF-16, every "\n"
// written as "\r\n" as text mode writes it. A sequence cut off at the end of what is kept waits
// for its rest. The streams may be written from more than one thread, as stdio allows.
class ConsoleWriter final : public std::streambuf {
public:
    // `standard_output`: the writer of standard output, whose failures finish() tells.
    ConsoleWriter(HANDLE console, bool standard_output)
        : console_(console), standard_output_(standard_output) {}

    // Writes all that is kept, a sequence still cut off as U+FFFD. False when the console
    // refused the text.
    bool finish() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return show(pending_.size(), true);
    }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_.append(text, static_cast<size_t>(count));
        const size_t line_end = pending_.rfind('\n');
        bool shown = true;
        if (line_end != std::string::npos) {
            shown = show(line_end + 1, false);
        } else if (pending_.size() >= KEEP) {
            shown = show(pending_.size(), false);
        }
        return shown ? count : 0;
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    int sync() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return show(pending_.size(), false) ? 0 : -1;
    }

private:
    static constexpr size_t KEEP = 4096;
    // WriteConsoleW is given at most this many UTF-16 units at once (older consoles refuse
    // large writes).
    static constexpr size_t MOST_AT_ONCE = 8192;

    // Converts the first `count` bytes kept and writes them. What could not be written is
    // dropped: the stream reports the failure, the next write tries afresh.
    bool show(size_t count, bool final) {
        converted_.clear();
        const std::string_view text = std::string_view(pending_).substr(0, count);
        const size_t taken =
            utf8_ ? utf8_to_utf16(text, converted_, final) : ansi_to_utf16(text, converted_, final);
        pending_.erase(0, taken);
        wide_.clear();
        for (const char16_t u : converted_) {
            if (u == u'\n') wide_.push_back(u'\r');
            wide_.push_back(u);
        }
        size_t done = 0;
        while (done < wide_.size()) {
            size_t length = std::min(wide_.size() - done, MOST_AT_ONCE);
            // A surrogate pair goes in one piece.
            if (length < wide_.size() - done && is_high_surrogate(wide_[done + length - 1]))
                --length;
            DWORD written = 0;
            if (!WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(wide_.data() + done),
                               static_cast<DWORD>(length), &written, nullptr) ||
                written == 0) {
                if (standard_output_) note_output_failure(platform::last_error_text());
                return false;
            }
            done += written;
        }
        return true;
    }

    HANDLE console_;
    const bool standard_output_;
    const bool utf8_ = ansi_is_utf8();
    std::mutex mutex_;
    std::string pending_;
    std::u16string converted_;
    std::u16string wide_;
};

// Typed lines from a console, in UTF-8 (in the ANSI code page where that is not UTF-8). A read
// that begins a line with Ctrl-Z, or that the console ends with nothing, is the end of the
// input, as ReadFile makes it; the next read asks the console again (a console has no end of
// its own).
class ConsoleReader final : public std::streambuf {
public:
    explicit ConsoleReader(HANDLE console) : console_(console) {}

protected:
    int_type underflow() override {
        while (gptr() == egptr()) {
            char16_t units[1024];
            DWORD got = 0;
            const bool read =
                ReadConsoleW(console_, reinterpret_cast<wchar_t*>(units),
                             static_cast<DWORD>(std::size(units)), &got, nullptr) != 0;
            bytes_.clear();
            const bool ended = !read || got == 0 || (line_start_ && units[0] == CTRL_Z);
            const std::u16string_view typed =
                ended ? std::u16string_view() : std::u16string_view(units, got);
            if (utf8_) {
                utf16_to_utf8(typed, bytes_, high_, ended);
            } else {
                utf16_to_ansi(typed, bytes_, high_, ended);
            }
            line_start_ = ended || units[got - 1] == u'\n';
            setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
            if (ended && bytes_.empty()) return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    static constexpr char16_t CTRL_Z = 0x1A;

    HANDLE console_;
    const bool utf8_ = ansi_is_utf8();
    std::string bytes_;
    char16_t high_ = 0;
    bool line_start_ = true;
};

}  // namespace

struct StandardStreams::State {
    CheckedOutput checked;  // std::cout's buffer where standard output is no console
    std::unique_ptr<ConsoleWriter> out;
    std::unique_ptr<ConsoleWriter> err;
    std::unique_ptr<ConsoleReader> in;
    std::streambuf* previous_out = nullptr;
    std::streambuf* previous_err = nullptr;
    std::streambuf* previous_in = nullptr;
    bool own_console = false;

    // A console of this process alone closes with the process: the run's last lines stay in
    // sight until Enter is pressed. Once.
    void wait_on_own_console() {
        if (!own_console) return;
        own_console = false;
        std::cerr.flush();
        std::cout << "press Enter to close\n";
        std::cout.flush();
        // Ended input (Ctrl-Z at a prompt) still waits here: the console is asked again.
        std::cin.clear();
        for (int c = std::cin.get(); c != EOF && c != '\n'; c = std::cin.get()) {
        }
    }
};

StandardStreams::StandardStreams() : state_(std::make_unique<State>()) {
    platform::fail_writes_past_size_limit();
    _setmode(_fileno(stdin), _O_BINARY);
    State& s = *state_;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(out)) {
        s.out = std::make_unique<ConsoleWriter>(out, true);
        s.previous_out = std::cout.rdbuf(s.out.get());
    } else {
        s.previous_out = std::cout.rdbuf(&s.checked);
    }
    if (is_console(err)) {
        s.err = std::make_unique<ConsoleWriter>(err, false);
        s.previous_err = std::cerr.rdbuf(s.err.get());
    }
    if (is_console(in)) {
        s.in = std::make_unique<ConsoleReader>(in);
        s.previous_in = std::cin.rdbuf(s.in.get());
    }
    if (s.out && s.in) {
        // The list is only counted: a console shared with a shell holds at least two.
        DWORD processes[2];
        s.own_console = GetConsoleProcessList(processes, 2) == 1;
    }
}

StandardStreams::~StandardStreams() {
    State& s = *state_;
    s.wait_on_own_console();
    std::cout.flush();
    std::cerr.flush();
    // The std streams outlive this object: they get their own buffers back.
    if (s.out) s.out->finish();
    std::cout.rdbuf(s.previous_out);
    if (s.err) {
        s.err->finish();
        std::cerr.rdbuf(s.previous_err);
    }
    if (s.in) std::cin.rdbuf(s.previous_in);
}

void StandardStreams::binary_output() const {
    State& s = *state_;
    std::cout.flush();
    if (s.out) {
        s.out->finish();
        std::cout.rdbuf(&s.checked);
        s.out.reset();
    }
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

int StandardStreams::finish(int status, const char* program, int failure) {
    State& s = *state_;
    s.wait_on_own_console();
    std::cout.flush();
    if (s.out) s.out->finish();
    return finish_output(status, program, failure);
}

#else

struct StandardStreams::State {
    CheckedOutput checked;
    std::streambuf* previous_out = nullptr;
};

StandardStreams::StandardStreams() : state_(std::make_unique<State>()) {
    platform::hold_standard_streams();
    platform::fail_writes_past_size_limit();
    state_->previous_out = std::cout.rdbuf(&state_->checked);
}

StandardStreams::~StandardStreams() {
    std::cout.flush();
    std::cout.rdbuf(state_->previous_out);
}

void StandardStreams::binary_output() const {}

int StandardStreams::finish(int status, const char* program, int failure) {
    return finish_output(status, program, failure);
}

#endif

}  // namespace vh
