// What vhinspect's commands share beyond every program's command line (programs/cli): the names
// of vhpack's files, path joining, the directory a command writes into, a file's kind and a
// map's PNG. Only the commands' own sources include it.
#pragma once

#include <span>
#include <string>

#include "core/block.h"
#include "core/result.h"
#include "files/files.h"
#include "platform/platform.h"
#include "programs/cli/command_line.h"
#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/render.h"

namespace vh::inspect {

constexpr const char* PROGRAM = "vhinspect";
constexpr const char* MAP_IMAGE_DIRECTORY = "vhdata";
constexpr const char* MAP_IMAGE_SUFFIX = ".vhm";
constexpr const char* PNG_SUFFIX = ".png";

// The run, its command line and its writes, as every program has them
// (programs/cli/command_line.h).
using cli::add_input;
using cli::Arguments;
using cli::check_default_output;
using cli::Run;
using cli::split_arguments;
using cli::write_output;
using cli::write_to_out;

// DIR and NAME joined with the system's separator ('\\' on Windows, '/' elsewhere); NAME alone
// for the working directory.
std::string join_path(const std::string& dir, const std::string& name);

// Makes the directory `dir` that a command writes its files into, unless it is one already (or
// a link to one). False, with an error line for `subject` ("vhinspect: SUBJECT: ..."), when an
// entry of another kind has its name ("not a directory", "'DIR' is not a directory" where the
// subject is another file) or it cannot be made ("couldn't make directory 'DIR': REASON").
bool make_output_directory(Run& run, const std::string& subject, const std::string& dir);

// The kind of the file `reader` reads, from its first bytes (as many as any magic has); fails
// with the reader's failure.
Result<FileKind> file_kind(FileReader& reader);

// The map as an indexed PNG; fails as the PNG writer does.
Result<Block> png_of(const MapPicture& map);

// The commands, each given the arguments after its name.
int info_command(Run& run, std::span<const std::string> args);
int png_command(Run& run, std::span<const std::string> args);
int extract_command(Run& run, std::span<const std::string> args);
int diff_command(Run& run, std::span<const std::string> args);
int sheet_command(Run& run, std::span<const std::string> args);

}  // namespace vh::inspect
