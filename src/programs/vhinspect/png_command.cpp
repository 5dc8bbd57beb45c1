// vhinspect png: a map image or map picture as an indexed PNG.
#include "programs/vhinspect/command_support.h"

namespace vh::inspect {

int png_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--force"}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.empty() || a.operands.size() > 2)
        return run.usage("png takes IN and at most one OUT");
    if (a.operands.size() == 2 && a.operands[1].empty())
        return run.usage("OUT needs a file, not ''");
    const std::string& in = a.operands[0];
    // The default is IN's whole name and ".png", beside IN (maps/x.vhm -> maps/x.vhm.png), as
    // the sheet names its PNGs: two inputs never get the same default, and no input is its own.
    const bool named = a.operands.size() == 2;
    const std::string out = named ? a.operands[1] : in + PNG_SUFFIX;
    // A name the user did not type replaces nothing unless asked to.
    if (!named && !run.ok(in, check_default_output(out, a.has("--force")))) return run.status();
    add_input(run, in);
    const Result<MapPicture> map = read_map_file(in);
    if (!run.ok(in, map)) return run.status();
    const Result<Block> file = png_of(*map);
    if (!run.ok(in, file)) return run.status();
    run.ok(in, named && out == "-" ? write_to_out(run, file->bytes())
                                   : write_output(run, out, file->bytes()));
    return run.status();
}

}  // namespace vh::inspect
