// The standard streams of a program, set up for the length of its run, the conversions between
// the programs' UTF-8 text and the UTF-16 of a Windows console, and the one thing more that every
// program sets up at its start: a write past the file-size limit (ulimit -f) fails like any
// other failed write, with its message, instead of killing the process and leaving its temporary
// file behind (platform::fail_writes_past_size_limit).
//
// Every program writes its text through std::cout and std::cerr (vhpack's emit too) and reads
// typed lines through std::cin. A program takes all of what follows with one line at the top of
// main and one at its end:
//     vh::StandardStreams streams;
//     ...
//     return streams.finish(status, "PROGRAM");
// and by linking vhpack_console (every program made with vhpack_program() in CMakeLists.txt
// does).
//
// What a program prints must reach its reader: a run whose output could not be written (a full
// disk, a closed standard output, a pipe whose reader has gone while SIGPIPE is ignored) has
// failed, as the standard command line tools have it. Every write to standard output is checked,
// and the first failure's reason kept; finish() flushes standard output and closes it, and where
// anything was lost it says so in one line on standard error, "PROGRAM: write error: REASON"
// ("vhinspect: write error: No space left on device"), and the run ends failed. After a failure
// nothing more is written to standard output (std::cout goes bad), so that what arrived never
// goes on past a hole; the run's other work goes on. Under SIGPIPE's default action a broken
// pipe ends the process at the write, as it always has. On POSIX systems a standard stream that
// is closed at the start is held open on the null device the wrong way round, so that every use
// of it fails and no file the program opens takes its number (platform::hold_standard_streams).
//
// On Windows:
// - A stream that is a console is shown through WriteConsoleW and read through ReadConsoleW, in
//   UTF-16, so that every character of a name shows and every typed character arrives, whatever
//   the console's code pages (the C runtime would pass the bytes through one, and "Küste" would
//   show as "KÃ¼ste"). The programs' text is in the ANSI code page, which the manifest makes
//   UTF-8 from Windows 10 1903 on: UTF-8 is converted as utf8_to_utf16 says (bytes that are no
//   UTF-8 show as U+FFFD); on older systems the text is taken in their ANSI code page, as their
//   file names come. Lines end in "\r\n" there as in text mode. Typed text arrives in the same
//   code page, with the "\r\n" the console puts at the end of a line; a line that begins with
//   Ctrl-Z ends the input, as it does for ReadFile on a console.
// - A stream that is not a console (a file, a pipe, NUL) gets the bytes as before: standard
//   input in binary mode, so every byte reaches the program as on POSIX (text mode would end the
//   input at a Ctrl-Z byte and drop carriage returns); standard output and standard error in
//   text mode, so every line ends in "\r\n", unless a program asks for binary output (bytes that
//   are not lines), which then goes to standard output byte for byte, console or not.
// - A write to the console that fails sets the stream's badbit (std::ostream::fail() tells),
//   as a failed write to a file does; nothing is retried or hidden. On standard output its
//   reason is kept for finish() as any other write's.
// - A program started by a double-click gets a console of its own, which closes as soon as the
//   program ends. When the console belongs to this process alone and both standard input and
//   standard output are that console, the run ends with "press Enter to close" and waits for a
//   line. Started from cmd.exe, PowerShell, a batch file or a build script, the console is
//   shared with the shell (or there is none), and nothing is added; nor when either stream is
//   redirected.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vh {

// Appends the UTF-16 form of the UTF-8 `text` to `out` and returns how many bytes of `text` it
// took. Every byte that does not belong to a well-formed sequence becomes U+FFFD, one for each
// maximal part of a sequence that could have been begun well (an overlong form, a surrogate, a
// code point past U+10FFFF, a stray continuation byte, a lead byte without its continuation):
// "K\xfcste" shows as "K\uFFFDste", "\xe2\x82" before a space as one U+FFFD. When `final` is
// false, a sequence cut off by the end of `text` that could still be completed is left for the
// next piece (the return value stops before it); when true, it too becomes U+FFFD.
size_t utf8_to_utf16(std::string_view text, std::u16string& out, bool final);

// Appends the UTF-8 form of the UTF-16 `text` to `out`. `high` carries a high surrogate at the
// end of one piece over to the next (0 when there is none); a surrogate without its partner
// becomes U+FFFD. With `final`, a high surrogate still waiting becomes U+FFFD too.
void utf16_to_utf8(std::u16string_view text, std::string& out, char16_t& high, bool final);

class StandardStreams {
public:
    StandardStreams();
    ~StandardStreams();
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

    // From here on standard output takes bytes as they are (a PNG written to it), no "\r\n" and
    // no conversion for a console.
    void binary_output() const;

    // Ends the run: a console of its own waits for Enter, then standard output is flushed and
    // closed. Where anything printed on it was lost, says so in one line on standard error,
    // "PROGRAM: write error: REASON" (just "PROGRAM: write error" where the system gave no
    // reason), and returns at least `failure` (a status above it stays); else `status`. An error
    // line that could not be written fails the run the same way, with no one left to tell.
    // Standard output is not used afterwards.
    int finish(int status, const char* program, int failure = 1);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vh
