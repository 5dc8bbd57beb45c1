// vhdat's commands: decompile (a DAT file as text), compile (a text back into the DAT file)
// and check (what vhpack makes of either). main.cpp only hands over the arguments and the two
// standard streams, so the tests run every command in memory.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "programs/cli/command_line.h"

namespace vh::dat {

// Exit statuses (programs/cli/command_line.h): EXIT_OK, EXIT_FAILED a file could not be read
// or written, or was refused, EXIT_USAGE the command line was wrong.
using cli::EXIT_FAILED;
using cli::EXIT_OK;
using cli::EXIT_USAGE;

// The whole run: `args` are the arguments after the program name. What a command prints (the
// lines of files written, check's report, a text on standard output) goes to `out`, every
// error to `err`. `binary_out`, when given, is called before bytes that are not lines go to
// `out` (main puts standard output in binary mode there).
int run_vhdat(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              std::function<void()> binary_out = {});

// The text of --help.
std::string help_text();

}  // namespace vh::dat
