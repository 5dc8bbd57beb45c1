// vhinspect extract: members of a PAK archive as files.
#include "programs/vhinspect/command_support.h"

#include <algorithm>
#include <optional>

#include "core/messages.h"
#include "core/text.h"
#include "files/files.h"
#include "formats/pack.h"
#include "formats/pak.h"
#include "platform/platform.h"
#include "programs/vhinspect/report.h"

namespace vh::inspect {

int extract_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--unpack"}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o needs a directory");
    if (a.operands.empty()) return run.usage("extract needs an ARCHIVE");
    const std::string& archive = a.operands[0];
    const std::string dir = a.output.value_or(".");
    const bool unpack = a.has("--unpack");

    Block bytes;
    PakListing listing;
    std::optional<std::string> damage;
    try {
        bytes = read_named_file(archive);
        if (sniff(bytes.bytes()) != FileKind::pak_archive)
            fatal_error("'%s' is not a PAK archive", archive.c_str());
        list_pak_archive(bytes.bytes(), listing);
    } catch (const FatalError& e) {
        // The members listed before a damaged entry are those a lookup can still reach.
        if (!bytes || listing.members.empty()) {
            run.error(archive, e.text());
            return run.status();
        }
        damage = e.text();
    }
    if (dir != "." && !platform::make_directory(dir)) {
        run.error(archive, "couldn't make directory '" + dir + "'");
        return run.status();
    }

    const auto write_member = [&](const PakMember& m) {
        const std::string label = "member '" + m.name + "'";
        if (!is_plain_file_name(m.name)) {
            run.error(archive, label + " is not a plain file name: not extracted");
            return;
        }
        try {
            if (!m.in_file) fatal_error("corrupt pak file");
            std::span<const uint8_t> data =
                bytes.bytes().subspan(static_cast<size_t>(m.offset), m.size);
            Unpacked unpacked;
            if (unpack && is_pack_block(data)) {
                unpacked = unpack_container(data);
                data = unpacked.data.bytes();
            }
            write_output(run, join_path(dir, m.name), data);
        } catch (const FatalError& e) {
            run.error(archive, label + ": " + e.text());
        }
    };
    if (a.operands.size() == 1) {
        // Every member in directory order, but for one whose name an earlier one has: the
        // lookup never reaches it.
        for (const PakMember& m : listing.members) {
            if (m.shadowed)
                run.out << "skipped member '" << escape_text(m.name)
                        << "': an earlier member has its name\n";
            else
                write_member(m);
        }
    } else {
        // Each named member as the lookup finds it: letter case ignored, the first of a name wins.
        for (size_t i = 1; i < a.operands.size(); ++i) {
            const auto m = std::find_if(
                listing.members.begin(), listing.members.end(),
                [&](const PakMember& p) { return equals_nocase(p.name, a.operands[i]); });
            if (m == listing.members.end())
                run.error(archive, "no member '" + a.operands[i] + "'");
            else
                write_member(*m);
        }
    }
    if (damage) run.error(archive, *damage);
    return run.status();
}

}  // namespace vh::inspect
