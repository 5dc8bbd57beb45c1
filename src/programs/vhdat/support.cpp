// What vhdat's commands share: names shown safely, the command line split, the guarded write.
#include "programs/vhdat/support.h"

#include "core/messages.h"
#include "gamedata/dat_text_strings.h"

namespace vh::dat {

namespace {

// A backslash separates the parts of a path on Windows, where no file name holds one: it is
// printed as it is there. Elsewhere it is part of a name and is escaped, so that every
// backslash printed starts an escape.
#ifdef _WIN32
constexpr bool BACKSLASH_IS_SEPARATOR = true;
#else
constexpr bool BACKSLASH_IS_SEPARATOR = false;
#endif

}  // namespace

std::string show_name(std::string_view name, std::string_view quote) {
    using namespace dat_text;
    const Escapes as_is{EscapeStyle::bytes, true, !BACKSLASH_IS_SEPARATOR};
    if (escapes_nothing(name, as_is) &&
        (quote.empty() || name.find(quote) == std::string_view::npos)) {
        std::string out;
        out.reserve(name.size() + 2 * quote.size());
        out.append(quote).append(name).append(quote);
        return out;
    }
    std::string out = "\"";
    append_escaped(out, name, Encoding::utf8, Escapes{EscapeStyle::bytes, true, true});
    out += '"';
    return out;
}

std::string escape_message(std::string_view message, bool backslash_as_is) {
    using namespace dat_text;
    std::string out;
    append_escaped(out, message, Encoding::utf8,
                   Escapes{EscapeStyle::bytes, false, !BACKSLASH_IS_SEPARATOR && !backslash_as_is});
    return out;
}

Arguments split_arguments(std::span<const std::string> args,
                          std::initializer_list<const char*> known) {
    Arguments a;
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            a.operands.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "-o") {
            if (i + 1 == args.size())
                a.output_missing = true;
            else
                a.output = args[++i];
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

std::string default_output(const std::string& input, const std::string& extension) {
    const size_t part = input.find_last_of(BACKSLASH_IS_SEPARATOR ? "/\\" : "/");
    const size_t start = part == std::string::npos ? 0 : part + 1;
    const size_t dot = input.rfind('.');
    if (dot != std::string::npos && dot > start) return input.substr(0, dot) + extension;
    return input + extension;
}

void check_default_output(const std::string& path, bool force) {
    if (!force && platform::entry_exists(path))
        fatal_error("'%s' exists: not replaced without --force", path.c_str());
}

void write_output(Run& run, const std::string& path, std::span<const uint8_t> bytes) {
    const std::span<const uint8_t> parts[] = {bytes};
    raise_failure(save_output_file(path, parts, run.inputs));
    run.out << "created file " << show_name(path, "'") << ", size " << bytes.size() << " bytes\n";
}

void write_to_out(Run& run, std::span<const uint8_t> bytes) {
    if (run.binary_out) run.binary_out();
    // Bytes that do not reach standard output fail the run at its end, in the one line that
    // says so (programs/console.h).
    run.out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    run.out.flush();
}

}  // namespace vh::dat
