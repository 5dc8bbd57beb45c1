// What vhinspect's commands share: the run with its two streams, the command line split into
// options and operands, path joining and the one way a command writes a file. Only the
// commands' own sources include it.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/block.h"
#include "files/files.h"
#include "platform/platform.h"
#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/render.h"

namespace vh::inspect {

constexpr const char* PROGRAM = "vhinspect";
constexpr const char* MAP_IMAGE_DIRECTORY = "vhdata";
constexpr const char* MAP_IMAGE_SUFFIX = ".vhm";
constexpr const char* PNG_SUFFIX = ".png";

// What one command needs: its streams and whether anything failed.
struct Run {
    std::ostream& out;
    std::ostream& err;
    // Puts `out` in binary mode (standard output on Windows) before bytes that are not lines go
    // to it; nothing to do where `out` is no console stream.
    std::function<void()> binary_out{};
    bool failed = false;
    // The files the command reads: no file it writes may be one of them.
    InputFiles inputs{};

    // "vhinspect: FILE: message"; the file counts as failed.
    void error(const std::string& file, const std::string& message) {
        err << PROGRAM << ": " << show_name(file) << ": " << escape_text(message) << "\n";
        failed = true;
    }
    // The same with a message whose names are shown already (show_name) and which is printed
    // as it is.
    void error_shown(const std::string& file, const std::string& shown) {
        err << PROGRAM << ": " << show_name(file) << ": " << shown << "\n";
        failed = true;
    }
    // A wrong command line: the message and a pointer to --help.
    int usage(const std::string& message) {
        err << PROGRAM << ": " << escape_text(message) << "\n"
            << "Try 'vhinspect --help'.\n";
        return EXIT_USAGE;
    }
    int status() const { return failed ? EXIT_FAILED : EXIT_OK; }
};

// Splits arguments into options (from `known`) and operands; "--" ends the options. An
// unknown option is returned in `unknown`.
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
                          std::initializer_list<const char*> known, bool takes_output);

// DIR and NAME joined with the system's separator ('\\' on Windows, '/' elsewhere); NAME alone
// for the working directory.
std::string join_path(const std::string& dir, const std::string& name);

// Notes `path` as an input of the command (when it names a file), so that write_output refuses
// to replace it.
void add_input(Run& run, const std::string& path);

// Makes the directory `dir` that a command writes its files into, unless it is one already (or
// a link to one). False, with an error line for `subject` ("vhinspect: SUBJECT: ..."), when an
// entry of another kind has its name ("not a directory", "'DIR' is not a directory" where the
// subject is another file) or it cannot be made ("couldn't make directory 'DIR': REASON").
bool make_output_directory(Run& run, const std::string& subject, const std::string& dir);

// Writes one file with save_output_file (never in place of a link, a directory, a device or an
// input of the command) and prints vhpack's line for it; raises the write's failure.
void write_output(Run& run, const std::string& path, std::span<const uint8_t> bytes);
// The same with the bytes made by `content` as they are written; the line gives how many.
void write_output(Run& run, const std::string& path, const FileContent& content);

// Writes bytes that are not lines to standard output (`png IN -`, `extract ... -o -`): binary
// mode first, and nothing else on it. Bytes that could not be written fail the run at its end
// (programs/console.h), not the file.
void write_to_out(Run& run, std::span<const uint8_t> bytes);
// The same with the bytes made by `content` as they are written.
void write_to_out(Run& run, const FileContent& content);

// The kind of the file `reader` reads, from its first bytes (as many as any magic has); fails
// with the reader's failure.
Result<FileKind> file_kind(FileReader& reader);

// The map as an indexed PNG; raises the writer's failure.
Block png_of(const MapPicture& map);

// png, diff and sheet handle a file's failure where its work ends, as vhpack ends its run: the
// library's failure goes on as the FatalError that the command reports for the file. These are
// the library's reads and writes in that form (info, extract and the reports take the Results
// of the library's own, vh::read_named_file and the rest).
Block read_named_file(const std::string& path);
Block encode_png(std::span<const uint8_t> pixels, int width, int height, const Palette& palette);
Block encode_png_rgb(std::span<const uint8_t> rgb, int width, int height);

// The commands, each given the arguments after its name.
int info_command(Run& run, std::span<const std::string> args);
int png_command(Run& run, std::span<const std::string> args);
int extract_command(Run& run, std::span<const std::string> args);
int diff_command(Run& run, std::span<const std::string> args);
int sheet_command(Run& run, std::span<const std::string> args);

}  // namespace vh::inspect
