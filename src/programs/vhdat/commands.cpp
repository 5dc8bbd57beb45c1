// vhdat's three commands and their help. Files are read whole with read_named_file and written
// with write_output (a temporary file renamed over the target), like vhpack's map images; the
// text and the DAT image are made by the library (gamedata/dat_text.h).
#include "programs/vhdat/commands.h"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "files/files.h"
#include "gamedata/dat.h"
#include "gamedata/dat_text.h"
#include "programs/cli/command_line.h"
#include "programs/vhdat/check_report.h"

namespace vh::dat {

namespace {

using cli::add_input;
using cli::Arguments;
using cli::check_default_output;
using cli::split_arguments;
using cli::write_output;
using cli::write_to_out;

constexpr const char* PROGRAM = "vhdat";

constexpr const char* TEXT_EXTENSION = ".txt";
constexpr const char* DAT_EXTENSION = ".dat";

// The name a command writes by default: `input` beside itself with its extension (what follows
// the last '.' of its last part, when that part has one after its first character) replaced
// by `extension`: maps/vhdata.dat -> maps/vhdata.txt, vhdata -> vhdata.txt.
std::string default_output(const std::string& input, const std::string& extension) {
#ifdef _WIN32
    const size_t part = input.find_last_of("/\\");
#else
    const size_t part = input.find_last_of('/');
#endif
    const size_t start = part == std::string::npos ? 0 : part + 1;
    const size_t dot = input.rfind('.');
    if (dot != std::string::npos && dot > start) return input.substr(0, dot) + extension;
    return input + extension;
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

Status write_result(Run& run, const Files& files, std::span<const uint8_t> bytes) {
    return files.to_standard_output ? write_to_out(run, bytes)
                                    : write_output(run, files.out, bytes);
}

// The file a command reads, noted as its input; a failure is told for it.
std::optional<Block> read_input(Run& run, const Files& files, bool force) {
    // A name the user did not type replaces nothing unless asked to.
    if (!files.named && !run.ok(files.in, check_default_output(files.out, force)))
        return std::nullopt;
    add_input(run, files.in);
    Result<Block> bytes = read_named_file(files.in);
    if (!run.ok(files.in, bytes)) return std::nullopt;
    return std::move(bytes).value();
}

int decompile_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--force"}, true);
    Files files;
    if (const std::optional<int> wrong =
            files_of(run, a, "decompile", "DAT", TEXT_EXTENSION, files))
        return *wrong;
    const std::optional<Block> bytes = read_input(run, files, a.has("--force"));
    if (!bytes) return run.status();
    const Result<std::string> text = decompile_game_data(bytes->bytes());
    if (!run.ok(files.in, text)) return run.status();
    const auto* data = reinterpret_cast<const uint8_t*>(text->data());
    run.ok(files.in, write_result(run, files, std::span(data, text->size())));
    return run.status();
}

int compile_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--pack", "--no-check", "--force"}, true);
    Files files;
    if (const std::optional<int> wrong = files_of(run, a, "compile", "TEXT", DAT_EXTENSION, files))
        return *wrong;
    const std::optional<Block> bytes = read_input(run, files, a.has("--force"));
    if (!bytes) return run.status();
    const auto* chars = reinterpret_cast<const char*>(bytes->data());
    const CompiledText compiled =
        compile_game_data_text(std::string_view(chars, static_cast<size_t>(bytes->size())));
    if (!compiled.ok()) {
        report_text_errors(run, files.in, compiled);
        return run.status();
    }
    const Result<GameDataCheck> check = examine_game_data(compiled.image);
    // What the compiler makes is read whole by the load; anything else is its own fault.
    if (!check->data || !check->data->complete) {
        run.error(files.in,
                  "the compiled data does not read back whole (a fault of vhdat): " +
                      (check.ok() ? std::string("the parse stops") : check.failure().text()));
        return run.status();
    }
    if (!check.ok() && !a.has("--no-check")) {
        report_check_failure(run, files.in, check, &compiled);
        return run.status();
    }
    if (compiled.packed || a.has("--pack")) {
        const Result<Block> file = game_data_file(compiled.image, true);
        if (run.ok(files.in, file)) run.ok(files.in, write_result(run, files, file->bytes()));
    } else {
        run.ok(files.in, write_result(run, files, compiled.image));
    }
    return run.status();
}

int check_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output || a.output_missing) return run.usage("check writes no file: it takes no -o");
    if (a.operands.size() != 1) return run.usage("check takes one file");
    const std::string& file = a.operands[0];
    const Result<Block> bytes = read_named_file(file);
    if (run.ok(file, bytes)) check_file(run, file, bytes->bytes());
    return run.status();
}

constexpr cli::Command COMMANDS[] = {
    {"decompile", "vhdat decompile DAT [-o TEXT | -o -] [--force]",
     "  decompile  the game data file DAT (vhdata.dat, packed or not) as a text to\n"
     "             read and edit, in TEXT, on standard output for -o -, by default\n"
     "             in DAT's name with .txt (an existing one is replaced only with\n"
     "             --force)\n",
     decompile_command},
    {"compile", "vhdat compile TEXT [-o DAT | -o -] [--pack] [--no-check] [--force]",
     "  compile    the text back into the game data file, in DAT, on standard\n"
     "             output for -o -, by default in TEXT's name with .dat (replaced\n"
     "             only with --force); every error of the text is told as\n"
     "             TEXT:LINE:COLUMN: message and nothing is written; the data is\n"
     "             checked as vhpack checks it (--no-check: not); --pack writes it\n"
     "             as a PACK container, as does a text that says packed\n",
     compile_command},
    {"check", "vhdat check FILE",
     "  check      what vhpack makes of FILE, a game data file or a text: valid or\n"
     "             its message, and the terrain layout, with the line of each\n"
     "             terrain's record in a text\n",
     check_command, false},
};

// A command must be named.
constexpr cli::Program VHDAT{
    PROGRAM,
    COMMANDS,
    nullptr,
    "Turns vhpack's game data (vhdata.dat) into a text and back, byte for byte.\n",
    "No file is written through a link, in place of anything but a regular file,\n"
    "or in place of the file the command reads.\n",
    "Exit status: 0 all went well, 1 a file failed or was refused, 2 a wrong\n"
    "command line.\n",
};

}  // namespace

std::string help_text() { return cli::help_text(VHDAT); }

int run_vhdat(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              std::function<void()> binary_out) {
    return cli::run_program(VHDAT, args, out, err, std::move(binary_out));
}

}  // namespace vh::dat
