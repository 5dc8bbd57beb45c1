// What the command lines of vhinspect and vhdat share: the run with its two streams and its exit
// status, the arguments split into options and operands, the table of commands with the help
// made from it, the one way a command writes a file or standard output, and the whole of main.
// Each program gives its name and its own commands, words and statuses.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "files/files.h"
#include "programs/cli/names.h"

namespace vh::cli {

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;  // a file failed or was refused
constexpr int EXIT_USAGE = 2;   // the command line was wrong

// What one command needs: its streams and whether anything failed.
struct Run {
    const char* program;  // the name that begins its error lines
    std::ostream& out;
    std::ostream& err;
    // Puts `out` in binary mode (standard output on Windows) before bytes that are not lines go
    // to it; nothing to do where `out` is no console stream.
    std::function<void()> binary_out{};
    bool failed = false;
    // The files the command reads: no file it writes may be one of them.
    InputFiles inputs{};

    // "PROGRAM: FILE: message"; the file counts as failed.
    void error(const std::string& file, const std::string& message) {
        err << program << ": " << show_name(file) << ": " << escape_text(message) << "\n";
        failed = true;
    }
    // The same with a message whose names are shown already (show_name) and which is printed
    // as it is.
    void error_shown(const std::string& file, const std::string& shown) {
        err << program << ": " << show_name(file) << ": " << shown << "\n";
        failed = true;
    }
    // "FILE:LINE:COLUMN: message", where a text has the error (a message whose names are shown
    // already, escape_shown_text); the file counts as failed.
    void error_at(const std::string& file, int line, int column, const std::string& message) {
        err << show_name(file) << ":" << line << ":" << column << ": " << escape_shown_text(message)
            << "\n";
        failed = true;
    }
    // Whether `result` succeeded; otherwise its failure is told as the error of `file`.
    template <class T>
    bool ok(const std::string& file, const Result<T>& result) {
        if (result.ok()) return true;
        error(file, result.failure().text());
        return false;
    }
    // A wrong command line: the message and a pointer to --help.
    int usage(const std::string& message) {
        err << program << ": " << escape_text(message) << "\n"
            << "Try '" << program << " --help'.\n";
        return EXIT_USAGE;
    }
    int status() const { return failed ? EXIT_FAILED : EXIT_OK; }
};

// Arguments split into options (from `known`) and operands; "--" ends the options and, where
// the command `takes_output`, -o takes the next argument. The first unknown option is kept in
// `unknown`.
struct Arguments {
    std::vector<std::string> operands;
    std::vector<std::string> options;
    std::optional<std::string> output;  // -o's operand
    std::optional<std::string> unknown;
    bool output_missing = false;  // -o ends the arguments

    bool has(const char* option) const {
        return std::find(options.begin(), options.end(), option) != options.end();
    }
};

Arguments split_arguments(std::span<const std::string> args,
                          std::initializer_list<const char*> known, bool takes_output);

// Notes `path` as an input of the command (when it names a file), so that write_output refuses
// to replace it.
void add_input(Run& run, const std::string& path);

// Whether a name the user did not type may be written: an existing entry of any kind there is
// replaced only when `force`; otherwise fails with "'PATH' exists: not replaced without
// --force".
Status check_default_output(const std::string& path, bool force);

// Writes one file with save_output_file (a new temporary file beside it, renamed over `path`
// once complete: never in place of a link, a directory, a device or an input of the command)
// and prints "created file 'PATH', size N bytes"; fails with the write's failure, printing
// nothing.
Status write_output(Run& run, const std::string& path, std::span<const uint8_t> bytes);
// The same with the bytes made by `content` as they are written; the line gives how many.
Status write_output(Run& run, const std::string& path, const FileContent& content);

// Writes bytes that are not lines to standard output (-o -, `png IN -`): binary mode first, and
// nothing else on it. Bytes that could not be written fail the run at its end
// (programs/console.h), not the file; nothing more is made for them meanwhile.
Status write_to_out(Run& run, std::span<const uint8_t> bytes);
// The same with the bytes made by `content` as they are written; fails with the content's own
// failure.
Status write_to_out(Run& run, const FileContent& content);

// A command: its name, its usage line and the lines that say what it does (--help shows them
// all, COMMAND --help its own), and what runs it with the arguments after its name.
struct Command {
    const char* name;
    const char* usage;
    const char* text;
    int (*run)(Run& run, std::span<const std::string> args);
    bool writes = true;  // writes files: its help says how
};

// A program's commands and the words of its help.
struct Program {
    const char* name;
    std::span<const Command> commands;
    // The command that takes the arguments when they begin with no command's name (vhinspect's
    // info); null where a command must be named ("no command given", "unknown command").
    const Command* unnamed;
    const char* summary;      // what the program does, after the usage lines
    const char* writes_help;  // how the commands that write files write them
    const char* exit_help;    // what the exit statuses say
};

// The text of --help: every command's usage line, the program's own, the summary, every
// command's lines, how files are written and the exit statuses.
std::string help_text(const Program& program);

// The whole run of `program`: `args` are the arguments after the program name. "--help" and
// "--version" first, then the command named first (or the unnamed one), with "COMMAND --help"
// its help (a --help before "--" and not -o's operand). What the commands print goes to `out`,
// every error to `err`; `binary_out`, when given, is called before bytes that are not lines go
// to `out` (main puts standard output in binary mode there).
int run_program(const Program& program, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err, std::function<void()> binary_out);

// The whole of a program's main: the standard streams set up as in programs/console.h, the
// arguments handed to `run` with std::cout and std::cerr, memory the C++ library could not get
// told ("PROGRAM: couldn't allocate memory", EXIT_FAILED) rather than aborting the run, and the
// run failed with at least `lost_output_status(args)` (EXIT_FAILED where none is given) when
// standard output could not take what it was given.
using RunFunction = int (*)(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err, std::function<void()> binary_out);
int main_of(int argc, char** argv, const char* program, RunFunction run,
            int (*lost_output_status)(const std::vector<std::string>& args) = nullptr);

}  // namespace vh::cli
