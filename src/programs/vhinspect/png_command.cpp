// vhinspect png: a map image or map picture as an indexed PNG.
#include "programs/vhinspect/command_support.h"

#include "core/messages.h"
#include "files/files.h"

namespace vh::inspect {

namespace {

// IN with its extension (from the last '.' of its last part) replaced by ".png".
std::string png_name(const std::string& in) {
    const size_t part = in.find_last_of("/\\");
    const size_t dot = in.rfind('.');
    const bool has_extension =
        dot != std::string::npos && (part == std::string::npos || dot > part + 1);
    return (has_extension ? in.substr(0, dot) : in) + PNG_SUFFIX;
}

}  // namespace

int png_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.empty() || a.operands.size() > 2)
        return run.usage("png takes IN and at most one OUT");
    const std::string& in = a.operands[0];
    const std::string out = a.operands.size() == 2 ? a.operands[1] : png_name(in);
    if (a.operands.size() == 1 && out == in)
        return run.usage("'" + in + "' would be replaced by its own PNG: give OUT");
    try {
        const Block bytes = read_named_file(in);
        const MapPicture map = read_map_picture(in, bytes.bytes());
        const Block file = png_of(map);
        write_output(run, out, file.bytes());
    } catch (const FatalError& e) {
        run.error(in, e.text());
    }
    return run.status();
}

}  // namespace vh::inspect
