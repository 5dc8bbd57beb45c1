// vhinspect extract: members of a PAK archive as files, or one member on standard output.
#include "programs/vhinspect/command_support.h"

#include <algorithm>
#include <optional>

#include "core/messages.h"
#include "core/result.h"
#include "core/text.h"
#include "files/files.h"
#include "formats/pack.h"
#include "formats/pak.h"
#include "platform/platform.h"
#include "programs/vhinspect/report.h"

namespace vh::inspect {

namespace {

// The member an operand names: "#N" the N-th in directory order, counted from 1 as the report
// shows it (exactly that entry, also one an earlier one hides from the lookup); any other
// operand a name, found as vhpack's lookup finds it: letter case ignored, the first of a name
// wins. Null when there is no such member.
const PakMember* find_member(const PakListing& listing, const std::string& operand) {
    if (operand.size() > 1 && operand[0] == '#' &&
        operand.find_first_not_of("0123456789", 1) == std::string::npos) {
        const std::string digits = operand.substr(1);
        if (digits.size() > 9) return nullptr;  // past any index a directory can hold
        const size_t index = std::stoul(digits);
        return index >= 1 && index <= listing.members.size() ? &listing.members[index - 1]
                                                             : nullptr;
    }
    const auto m = std::find_if(listing.members.begin(), listing.members.end(),
                                [&](const PakMember& p) { return equals_nocase(p.name, operand); });
    return m == listing.members.end() ? nullptr : &*m;
}

}  // namespace

int extract_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--unpack", "--no-clobber"}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o needs a directory");
    if (a.operands.empty()) return run.usage("extract needs an ARCHIVE");
    const std::string& archive = a.operands[0];
    const std::string dir = a.output.value_or(".");
    const bool unpack = a.has("--unpack");
    const bool no_clobber = a.has("--no-clobber");
    // "-o -": one member's bytes on standard output, as unzip -p gives them.
    const bool to_out = dir == "-";
    if (to_out && a.operands.size() != 2) return run.usage("-o - takes exactly one MEMBER");

    add_input(run, archive);
    const Result<Block> read = vh::read_named_file(archive);
    if (!read.ok()) {
        run.error(archive, read.failure().text());
        return run.status();
    }
    const std::span<const uint8_t> bytes = read->bytes();
    if (sniff(bytes) != FileKind::pak_archive) {
        run.error(archive, format_string("'%s' is not a PAK archive", archive.c_str()));
        return run.status();
    }
    // The members listed before a damaged entry are those a lookup can still reach: they are
    // extracted, and the damage is told at the end.
    const Result<PakListing> listed = list_pak_archive(bytes);
    if (!listed.ok() && listed->members.empty()) {
        run.error(archive, listed.failure().text());
        return run.status();
    }
    const PakListing& listing = *listed;

    // DIR is made when the first member is about to be written, so that a run that extracts
    // nothing leaves nothing behind.
    bool dir_ready = dir == "." || to_out;
    bool dir_failed = false;
    const auto write_member = [&](const PakMember& m) {
        if (dir_failed) return;
        const std::string label = "member " + show_name(m.name, "'");
        const auto failed = [&](const std::string& message) {
            run.error_shown(archive, label + ": " + escape_text(message));
        };
        if (!is_plain_file_name(m.name) && !to_out) {
            run.error_shown(archive, label + " is not a plain file name: not extracted");
            return;
        }
        if (!m.in_file) return failed("corrupt pak file");
        std::span<const uint8_t> data = bytes.subspan(static_cast<size_t>(m.offset), m.size);
        Result<Unpacked> unpacked;
        if (unpack && sniff(data) == FileKind::pack_container) {
            unpacked = unpack_block(data);
            if (!unpacked.ok()) return failed(unpacked.failure().text());
            data = unpacked->data.bytes();
        }
        Status written;
        if (to_out) {
            written = attempt([&] { write_to_out(run, data); });
        } else {
            const std::string path = join_path(dir, m.name);
            if (no_clobber && platform::entry_kind(path) != platform::EntryKind::none) {
                run.out << "skipped file " << show_name(path, "'") << ": it exists\n";
                return;
            }
            if (!dir_ready && !platform::make_directory(dir)) {
                dir_failed = true;
                run.error(archive,
                          "couldn't make directory '" + dir + "': " + platform::last_error_text());
                return;
            }
            dir_ready = true;
            written = attempt([&] { write_output(run, path, data); });
        }
        if (!written.ok()) failed(written.failure().text());
    };
    if (a.operands.size() == 1) {
        // Every member in directory order, but for one whose name an earlier one has: the
        // lookup never reaches it.
        for (const PakMember& m : listing.members) {
            if (m.shadowed)
                run.out << "skipped member " << show_name(m.name, "'")
                        << ": an earlier member has its name\n";
            else
                write_member(m);
        }
    } else {
        for (size_t i = 1; i < a.operands.size(); ++i) {
            if (const PakMember* m = find_member(listing, a.operands[i]))
                write_member(*m);
            else
                run.error_shown(archive, "no member " + show_name(a.operands[i], "'"));
        }
    }
    if (!listed.ok()) run.error(archive, listed.failure().text());
    return run.status();
}

}  // namespace vh::inspect
