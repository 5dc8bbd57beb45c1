// What vhdat's commands share: the run with its two streams, the command line split into
// options and operands, names shown safely, and the one way a command writes a file. Only the
// commands' own sources include it.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/files.h"
#include "programs/vhdat/commands.h"

namespace vh::dat {

constexpr const char* PROGRAM = "vhdat";

// A name for an error line or a report: as it is when it needs no escape, otherwise between
// double quotes with C-style escapes (control characters, bytes that are not UTF-8, the
// characters that reorder text, '"' and '\\' as \xNN, \" and \\), so that it reads back to its
// bytes. On Windows a backslash separates the parts of a path and stands as it is outside
// quotes. `quote` goes around a name that needs no escape (and holds no `quote`).
std::string show_name(std::string_view name, std::string_view quote = "");

// A message for an error line: the escapes of show_name, no quotes added, '"' as it is; a
// backslash as it is when `backslash_as_is` (a message whose names are shown already, with
// escapes of the text's own: compile's), else as show_name has it.
std::string escape_message(std::string_view message, bool backslash_as_is = false);

// What one command needs: its streams and whether anything failed.
struct Run {
    std::ostream& out;
    std::ostream& err;
    std::function<void()> binary_out{};
    bool failed = false;
    // The files the command reads: no file it writes may be one of them.
    InputFiles inputs{};

    // "vhdat: FILE: message"; the command fails.
    void error(const std::string& file, const std::string& message) {
        err << PROGRAM << ": " << show_name(file) << ": " << escape_message(message) << "\n";
        failed = true;
    }
    // "FILE:LINE:COLUMN: message", where a text has the error (a message of compile's, whose
    // names are shown already); the command fails.
    void error_at(const std::string& file, int line, int column, const std::string& message) {
        err << show_name(file) << ":" << line << ":" << column << ": "
            << escape_message(message, true) << "\n";
        failed = true;
    }
    // A wrong command line: the message and a pointer to --help.
    int usage(const std::string& message) {
        err << PROGRAM << ": " << escape_message(message) << "\n"
            << "Try 'vhdat --help'.\n";
        return EXIT_USAGE;
    }
    int status() const { return failed ? EXIT_FAILED : EXIT_OK; }
};

// Arguments split into options (from `known`) and operands; "--" ends the options, -o takes
// the next argument. An unknown option is kept in `unknown`.
struct Arguments {
    std::vector<std::string> operands;
    std::vector<std::string> options;
    std::optional<std::string> output;  // -o's operand
    std::optional<std::string> unknown;
    bool output_missing = false;

    bool has(const char* option) const {
        return std::find(options.begin(), options.end(), option) != options.end();
    }
};

Arguments split_arguments(std::span<const std::string> args,
                          std::initializer_list<const char*> known);

// Notes `path` as an input of the command, so that write_output refuses to replace it.
void add_input(Run& run, const std::string& path);

// The name a command writes by default: `input` beside itself with its extension (what follows
// the last '.' of its last part, when that part has one after its first character) replaced
// by `extension`: maps/vhdata.dat -> maps/vhdata.txt, vhdata -> vhdata.txt.
std::string default_output(const std::string& input, const std::string& extension);

// Writes one file the safe way (save_output_file: a new temporary file beside it, renamed over
// `path` once complete, only in place of nothing or of a regular file that is no input of the
// command) and prints "created file 'PATH', size N bytes"; raises the write's failure.
void write_output(Run& run, const std::string& path, std::span<const uint8_t> bytes);

// The same where a default name is written: an existing entry there is replaced only when
// `force` ("'OUT' exists: not replaced without --force").
void check_default_output(const std::string& path, bool force);

// Writes bytes to `out` (-o -): binary mode first, nothing else on it. Bytes that could not be
// written fail the run at its end (programs/console.h), not the file.
void write_to_out(Run& run, std::span<const uint8_t> bytes);

}  // namespace vh::dat
