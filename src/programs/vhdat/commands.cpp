// The command line of vhdat, its help, and the three commands. Files are read whole with
// read_named_file and written with write_output (a temporary file renamed over the target),
// like vhpack's map images; the text and the DAT image are made by the library
// (gamedata/dat_text.h).
#include "programs/vhdat/commands.h"

#include <span>
#include <string>
#include <utility>

#include "core/messages.h"
#include "files/files.h"
#include "formats/pack.h"
#include "formats/sniff.h"
#include "gamedata/dat.h"
#include "gamedata/dat_text.h"
#include "programs/vhdat/check_report.h"
#include "programs/vhdat/support.h"

#ifndef VHPACK_VERSION
#define VHPACK_VERSION "unknown"
#endif

namespace vh::dat {

namespace {

constexpr const char* TEXT_EXTENSION = ".txt";
constexpr const char* DAT_EXTENSION = ".dat";

// Each command's usage line and the lines that say what it does: --help shows them all,
// COMMAND --help its own.
struct CommandHelp {
    const char* name;
    const char* usage;
    const char* text;
};
constexpr CommandHelp COMMAND_HELP[] = {
    {"decompile", "vhdat decompile DAT [-o TEXT | -o -] [--force]",
     "  decompile  the game data file DAT (vhdata.dat, packed or not) as a text to\n"
     "             read and edit, in TEXT, on standard output for -o -, by default\n"
     "             in DAT's name with .txt (an existing one is replaced only with\n"
     "             --force)\n"},
    {"compile", "vhdat compile TEXT [-o DAT | -o -] [--pack] [--no-check] [--force]",
     "  compile    the text back into the game data file, in DAT, on standard\n"
     "             output for -o -, by default in TEXT's name with .dat (replaced\n"
     "             only with --force); every error of the text is told as\n"
     "             TEXT:LINE:COLUMN: message and nothing is written; the data is\n"
     "             checked as vhpack checks it (--no-check: not); --pack writes it\n"
     "             as a PACK container, as does a text that says packed\n"},
    {"check", "vhdat check FILE",
     "  check      what vhpack makes of FILE, a game data file or a text: valid or\n"
     "             its message, and the terrain layout, with the line of each\n"
     "             terrain's record in a text\n"},
};

constexpr const char* WRITES_HELP =
    "No file is written through a link, in place of anything but a regular file,\n"
    "or in place of the file the command reads.\n";

std::string command_help(const CommandHelp& c, bool writes) {
    return std::string("usage: ") + c.usage + "\n\n" + c.text +
           (writes ? "\n" + std::string(WRITES_HELP) : "");
}

// Whether --help stands among a command's options (before "--", not as -o's operand).
bool asks_for_help(std::span<const std::string> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") return false;
        if (args[i] == "-o")
            ++i;
        else if (args[i] == "--help")
            return true;
    }
    return false;
}

// The one file a command takes, and where it writes: -o's name, standard output for -o -, or
// the default name beside the input.
struct Files {
    std::string in;
    std::string out;
    bool to_standard_output = false;
    bool named = false;  // -o named the output
};

// Checks the command line of decompile and compile; a usage status when it is wrong.
std::optional<int> files_of(Run& run, const Arguments& a, const char* command, const char* operand,
                            const char* extension, Files& files) {
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o takes a file name, or - for standard output");
    if (a.operands.size() != 1)
        return run.usage(std::string(command) + " takes one " + operand + " file");
    if (a.output && a.output->empty()) return run.usage("-o takes a file name, not ''");
    files.in = a.operands[0];
    files.named = a.output.has_value();
    files.to_standard_output = files.named && *a.output == "-";
    files.out = files.named ? *a.output : default_output(files.in, extension);
    return std::nullopt;
}

void write_result(Run& run, const Files& files, std::span<const uint8_t> bytes) {
    if (files.to_standard_output)
        write_to_out(run, bytes);
    else
        write_output(run, files.out, bytes);
}

int decompile_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--force"});
    Files files;
    if (const std::optional<int> wrong =
            files_of(run, a, "decompile", "DAT", TEXT_EXTENSION, files))
        return *wrong;
    try {
        // A name the user did not type replaces nothing unless asked to.
        if (!files.named) check_default_output(files.out, a.has("--force"));
        add_input(run, files.in);
        const Block bytes = read_named_file(files.in).value_or_raise();
        Result<std::string> text = decompile_game_data(bytes.bytes());
        if (!text.ok()) fatal_error("%s", text.failure().text().c_str());
        const auto* data = reinterpret_cast<const uint8_t*>(text->data());
        write_result(run, files, std::span(data, text->size()));
    } catch (const FatalError& e) {
        run.error(files.in, e.text());
    }
    return run.status();
}

int compile_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--pack", "--no-check", "--force"});
    Files files;
    if (const std::optional<int> wrong = files_of(run, a, "compile", "TEXT", DAT_EXTENSION, files))
        return *wrong;
    try {
        if (!files.named) check_default_output(files.out, a.has("--force"));
        add_input(run, files.in);
        const Block bytes = read_named_file(files.in).value_or_raise();
        const auto* chars = reinterpret_cast<const char*>(bytes.data());
        const CompiledText compiled =
            compile_game_data_text(std::string_view(chars, static_cast<size_t>(bytes.size())));
        if (!compiled.ok()) {
            report_text_errors(run, files.in, compiled);
            return run.status();
        }
        const Result<GameDataCheck> check = examine_game_data(compiled.image);
        // What the compiler makes is read whole by the load; anything else is its own fault.
        if (!check->data || !check->data->complete)
            fatal_error("the compiled data does not read back whole (a fault of vhdat): %s",
                        check.ok() ? "the parse stops" : check.failure().text().c_str());
        if (!check.ok() && !a.has("--no-check")) {
            report_check_failure(run, files.in, check, &compiled);
            return run.status();
        }
        if (compiled.packed || a.has("--pack")) {
            const Block file = game_data_file(compiled.image, true).value_or_raise();
            write_result(run, files, file.bytes());
        } else {
            write_result(run, files, compiled.image);
        }
    } catch (const FatalError& e) {
        run.error(files.in, e.text());
    }
    return run.status();
}

int check_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {});
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output || a.output_missing) return run.usage("check writes no file: it takes no -o");
    if (a.operands.size() != 1) return run.usage("check takes one file");
    const std::string& file = a.operands[0];
    try {
        const Block bytes = read_named_file(file).value_or_raise();
        check_file(run, file, bytes.bytes());
    } catch (const FatalError& e) {
        run.error(file, e.text());
    }
    return run.status();
}

}  // namespace

std::string help_text() {
    std::string text;
    for (const CommandHelp& c : COMMAND_HELP)
        text += (text.empty() ? "usage: " : "       ") + std::string(c.usage) + "\n";
    text +=
        "       vhdat --help | --version | COMMAND --help\n"
        "\n"
        "Turns vhpack's game data (vhdata.dat) into a text and back, byte for byte.\n";
    for (const CommandHelp& c : COMMAND_HELP) text += c.text;
    return text + "\n" + WRITES_HELP +
           "Exit status: 0 all went well, 1 a file failed or was refused, 2 a wrong\n"
           "command line.\n";
}

int run_vhdat(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              std::function<void()> binary_out) {
    Run run{out, err, std::move(binary_out)};
    if (args.empty()) return run.usage("no command given");
    const std::string& command = args[0];
    if (command == "--help") {
        out << help_text();
        return EXIT_OK;
    }
    if (command == "--version") {
        out << PROGRAM << " " << VHPACK_VERSION << "\n";
        return EXIT_OK;
    }
    const std::span<const std::string> rest = std::span(args).subspan(1);
    for (const CommandHelp& c : COMMAND_HELP) {
        if (command == c.name && asks_for_help(rest)) {
            out << command_help(c, command != "check");
            return EXIT_OK;
        }
    }
    if (command == "decompile") return decompile_command(run, rest);
    if (command == "compile") return compile_command(run, rest);
    if (command == "check") return check_command(run, rest);
    return run.usage("unknown command '" + command +
                     "'; the commands are decompile, compile and check");
}

}  // namespace vh::dat
