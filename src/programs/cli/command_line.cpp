// The programs' command lines: splitting the arguments, the commands and their help, writing a
// file or standard output, and main.
#include "programs/cli/command_line.h"

#include <iostream>
#include <new>
#include <utility>

#include "platform/platform.h"
#include "programs/console.h"

#ifndef VHPACK_VERSION
#define VHPACK_VERSION "unknown"
#endif

namespace vh::cli {

Arguments split_arguments(std::span<const std::string> args,
                          std::initializer_list<const char*> known, bool takes_output) {
    Arguments a;
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            a.operands.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (takes_output && arg == "-o") {
            if (i + 1 == args.size()) {
                a.output_missing = true;
            } else {
                a.output = args[++i];
            }
        } else if (std::find_if(known.begin(), known.end(),
                                [&](const char* k) { return arg == k; }) != known.end()) {
            a.options.push_back(arg);
        } else if (!a.unknown) {
            a.unknown = arg;
        }
    }
    return a;
}

void add_input(Run& run, const std::string& path) { run.inputs.add(path); }

Status check_default_output(const std::string& path, bool force) {
    if (!force && platform::entry_exists(path))
        return Status::failed(
            FatalError(format_string("'%s' exists: not replaced without --force", path.c_str())));
    return succeeded();
}

namespace {

void created(Run& run, const std::string& path, uint64_t size) {
    run.out << "created file " << show_name(path, "'") << ", size " << size << " bytes\n";
}

}  // namespace

Status write_output(Run& run, const std::string& path, std::span<const uint8_t> bytes) {
    const std::span<const uint8_t> parts[] = {bytes};
    const Status saved = save_output_file(path, parts, run.inputs);
    if (saved.ok()) created(run, path, bytes.size());
    return saved;
}

Status write_output(Run& run, const std::string& path, const FileContent& content) {
    uint64_t size = 0;
    const Status saved = save_output_file(
        path,
        [&](const std::function<void(std::span<const uint8_t>)>& write) {
            content([&](std::span<const uint8_t> piece) {
                write(piece);
                size += piece.size();
            });
        },
        run.inputs);
    if (saved.ok()) created(run, path, size);
    return saved;
}

Status write_to_out(Run& run, std::span<const uint8_t> bytes) {
    return write_to_out(
        run, [bytes](const std::function<void(std::span<const uint8_t>)>& write) { write(bytes); });
}

Status write_to_out(Run& run, const FileContent& content) {
    if (run.binary_out) run.binary_out();
    // Bytes that do not reach standard output fail the run at its end, in the one line that
    // says so for every command (programs/console.h); nothing more is made for it meanwhile.
    struct Lost {};
    try {
        const Status made = attempt([&] {
            content([&](std::span<const uint8_t> piece) {
                run.out.write(reinterpret_cast<const char*>(piece.data()),
                              static_cast<std::streamsize>(piece.size()));
                if (!run.out) throw Lost{};
            });
        });
        if (!made.ok()) return made;
    } catch (const Lost&) {
        return succeeded();
    }
    run.out.flush();
    return succeeded();
}

namespace {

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

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of the "\n" + std::string
// form inlined here.
std::string command_help(const Program& p, const Command& c) {
    std::string help = "usage: ";
    help += c.usage;
    help += "\n\n";
    help += c.text;
    if (c.writes) {
        help += '\n';
        help += p.writes_help;
    }
    return help;
}

// "a, b and c".
std::string command_names(const Program& p) {
    std::string out;
    for (size_t i = 0; i < p.commands.size(); ++i) {
        if (i > 0) out += i + 1 == p.commands.size() ? " and " : ", ";
        out += p.commands[i].name;
    }
    return out;
}

}  // namespace

std::string help_text(const Program& p) {
    std::string text;
    for (const Command& c : p.commands)
        text += (text.empty() ? "usage: " : "       ") + std::string(c.usage) + "\n";
    text +=
        "       " + std::string(p.name) + " --help | --version | COMMAND --help\n\n" + p.summary;
    for (const Command& c : p.commands) text += c.text;
    return text + "\n" + p.writes_help + p.exit_help;
}

int run_program(const Program& p, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err, std::function<void()> binary_out) {
    Run run{p.name, out, err, std::move(binary_out)};
    if (!args.empty() && args[0] == "--help") {
        out << help_text(p);
        return EXIT_OK;
    }
    if (!args.empty() && args[0] == "--version") {
        out << p.name << " " << VHPACK_VERSION << "\n";
        return EXIT_OK;
    }
    const std::span<const std::string> all(args);
    const Command* command = p.unnamed;
    std::span<const std::string> rest = all;
    for (const Command& c : p.commands) {
        if (!args.empty() && args[0] == c.name) {
            command = &c;
            rest = all.subspan(1);
        }
    }
    if (command == nullptr) {
        if (args.empty()) return run.usage("no command given");
        return run.usage("unknown command '" + args[0] + "'; the commands are " + command_names(p));
    }
    // Where no command is named a --help among the arguments is the unnamed one's (`vhinspect
    // --json --help`, `vhinspect x.vhm --help`): its usage, not an unknown option.
    if (asks_for_help(rest)) {
        out << command_help(p, *command);
        return EXIT_OK;
    }
    return command->run(run, rest);
}

int main_of(int argc, char** argv, const char* program, RunFunction run,
            int (*lost_output_status)(const std::vector<std::string>& args)) {
    StandardStreams streams;
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = EXIT_USAGE;
    try {
        status = run(args, std::cout, std::cerr, [&] {
            std::cout.flush();
            streams.binary_output();
        });
    } catch (const std::bad_alloc&) {
        // Memory the C++ library could not get ends the run with a message, not an abort.
        std::cerr << program << ": couldn't allocate memory\n";
        status = EXIT_FAILED;
    }
    return streams.finish(status, program,
                          lost_output_status ? lost_output_status(args) : EXIT_FAILED);
}

}  // namespace vh::cli
