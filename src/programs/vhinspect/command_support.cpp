// What vhinspect's commands share: splitting the command line, joining paths, writing a file.
#include "programs/vhinspect/command_support.h"

#include <algorithm>

#include "core/messages.h"
#include "files/files.h"
#include "formats/png.h"
#include "formats/sniff.h"

namespace vh::inspect {

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    const char last = dir.back();
    return last == '/' || last == SEPARATOR ? dir + name : dir + SEPARATOR + name;
}

void add_input(Run& run, const std::string& path) { run.inputs.add(path); }

bool make_output_directory(Run& run, const std::string& subject, const std::string& dir) {
    if (platform::is_directory(dir)) return true;
    // A file, a device, a link that leads to one or nowhere: mkdir would only say it exists.
    if (platform::entry_exists(dir)) {
        run.error(subject, subject == dir ? "not a directory" : "'" + dir + "' is not a directory");
        return false;
    }
    if (platform::make_directory(dir)) return true;
    run.error(subject, "couldn't make directory '" + dir + "': " + platform::last_error_text());
    return false;
}

void write_output(Run& run, const std::string& path, std::span<const uint8_t> bytes) {
    const std::span<const uint8_t> parts[] = {bytes};
    raise_failure(save_output_file(path, parts, run.inputs));
    run.out << "created file " << show_name(path, "'") << ", size " << bytes.size() << " bytes\n";
}

void write_output(Run& run, const std::string& path, const FileContent& content) {
    uint64_t size = 0;
    raise_failure(save_output_file(
        path,
        [&](const std::function<void(std::span<const uint8_t>)>& write) {
            content([&](std::span<const uint8_t> piece) {
                write(piece);
                size += piece.size();
            });
        },
        run.inputs));
    run.out << "created file " << show_name(path, "'") << ", size " << size << " bytes\n";
}

void write_to_out(Run& run, std::span<const uint8_t> bytes) {
    write_to_out(
        run, [bytes](const std::function<void(std::span<const uint8_t>)>& write) { write(bytes); });
}

void write_to_out(Run& run, const FileContent& content) {
    if (run.binary_out) run.binary_out();
    // Bytes that do not reach standard output fail the run at its end, in the one line that
    // says so for every command (programs/console.h); nothing more is made for it meanwhile.
    struct Lost {};
    try {
        content([&](std::span<const uint8_t> piece) {
            run.out.write(reinterpret_cast<const char*>(piece.data()),
                          static_cast<std::streamsize>(piece.size()));
            if (!run.out) throw Lost{};
        });
    } catch (const Lost&) {
        return;
    }
    run.out.flush();
}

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

Result<FileKind> file_kind(FileReader& reader) {
    return attempt([&] {
        uint8_t head[4];
        const size_t n = static_cast<size_t>(std::min<uint64_t>(reader.size(), sizeof head));
        reader.read(0, head, n);
        return sniff({head, n});
    });
}

Block png_of(const MapPicture& map) {
    return encode_png(map.pixels, map.width, map.height, map.palette);
}

Block read_named_file(const std::string& path) {
    return vh::read_named_file(path).value_or_raise();
}

Block encode_png(std::span<const uint8_t> pixels, int width, int height, const Palette& palette) {
    return vh::encode_png(pixels, width, height, palette).value_or_raise();
}

Block encode_png_rgb(std::span<const uint8_t> rgb, int width, int height) {
    return vh::encode_png_rgb(rgb, width, height).value_or_raise();
}

}  // namespace vh::inspect
