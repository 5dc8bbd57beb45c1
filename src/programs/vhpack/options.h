// vhpack's run: the command line, the usage text, and the hand-over to the map batch.
#pragma once

#include <string>
#include <string_view>

namespace vh {

// Exit statuses: build scripts must be able to tell a failed run from a good one.
constexpr int EXIT_NORMAL = 0;            // maps converted, nothing to do, or no work asked for
constexpr int EXIT_FATAL = 1;             // a fatal error ended the run
constexpr int EXIT_UNKNOWN_ARGUMENT = 2;  // an unknown argument (message and usage text shown)

// What the command line asks for.
struct Options {
    enum class Action { convert_maps, no_work, unknown_argument };
    Action action = Action::convert_maps;
    bool process_always = false;  // -notest, -onlymaps: convert whatever the date stamps say
    bool compress_output = true;  // -nozip turns it off
    std::string unknown;          // the unknown argument, less its prefix character
};

// Reads the arguments after the program name (argv[1] .. argv[argc - 1]). Options start with
// '/' or '-' and are compared without regard to letter case; "pak" skips its operand. The first
// unknown argument ends the reading.
Options parse_options(int argc, const char* const* argv);

// The usage text shown after an unknown argument.
std::string_view usage_text();

// The whole run: the opening empty line, the command line, then the usage text, or nothing,
// or the map batch and the closing empty line. Returns the exit status; the batch's failure is
// raised as the FatalError that ends the run, for the caller to print.
int run_tool(int argc, char** argv);

}  // namespace vh
