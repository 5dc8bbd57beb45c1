// emit, fatal_error and report. Messages are formatted once into a string that grows as
// needed, so no message is ever cut.
#include "core/messages.h"

#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>

namespace vh {

namespace {
// Text is built by format_text, then report passes it to emit while fatal_error throws it. emit
// follows this per-thread pointer to the innermost live capture and falls back to std::cout when
// it is null. Captures are chained through outer_, so they must be destroyed in reverse order of
// construction, on the thread that made them.
thread_local OutputCapture* current_capture = nullptr;
}

OutputCapture::OutputCapture() : outer_(current_capture) { current_capture = this; }
OutputCapture::~OutputCapture() { current_capture = outer_; }

void emit(std::string_view text) {
    if (current_capture != nullptr) {
        current_capture->text_.append(text);
        return;
    }
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void flush_output() { std::cout.flush(); }

std::string format_text(const char* format, va_list args) {
    va_list copy;
    // The first vsnprintf uses up the list it is given, so args is kept for the second.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n leaves out the terminating null: 255 characters fit here, 256 take the longer path.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format_string(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = format_text(format, args);
    va_end(args);
    return s;
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = format_text(format, args);
    va_end(args);
    throw FatalError(std::move(s));
}

void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = format_text(format, args);
    va_end(args);
    emit(s);
}

}  // namespace vh
