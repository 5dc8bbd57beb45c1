// The one output path of the library and of vhpack, and the two message routines.
//
// Every line that the library or vhpack prints goes through emit(). By default it goes to
// standard output; an OutputCapture on the current thread collects it instead (tests, work
// prepared ahead of its turn, whose lines are printed later in order, and vhinspect, which
// writes its reports and errors to streams of its own).
#pragma once

#include <cstdarg>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace vh {

// Raised by fatal_error inside a layer, and handed on as the failure of a Result
// (core/result.h). vhpack's main writes its text and "\n" (through emit) and exits with status
// 1; vhinspect reports its text for the file on standard error.
class FatalError : public std::exception {
public:
    explicit FatalError(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Writes text unchanged to the current thread's capture, or to standard output through
// std::cout (which a program's StandardStreams may show on a console, programs/console.h).
void emit(std::string_view text);

// Flushes standard output (before standard input is read, and at the end of the run).
void flush_output();

// Formats like printf into a string of any length.
std::string format_text(const char* format, va_list args);
[[gnu::format(printf, 1, 2)]] std::string format_string(const char* format, ...);

// Formats the message and raises FatalError with it. Names inserted through %s are taken as
// plain text: the result is never formatted a second time.
[[noreturn]] [[gnu::format(printf, 1, 2)]] void fatal_error(const char* format, ...);

// Formats the message and emits it as it is (the caller puts "\n" in the format).
[[gnu::format(printf, 1, 2)]] void report(const char* format, ...);

// While alive, collects everything emitted on this thread instead of printing it.
// Captures nest: the innermost one collects.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    const std::string& text() const { return text_; }
    std::string take() { return std::exchange(text_, {}); }

private:
    friend void emit(std::string_view text);
    std::string text_;
    OutputCapture* outer_;
};

}  // namespace vh
