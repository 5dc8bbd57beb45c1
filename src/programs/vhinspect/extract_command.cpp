// vhinspect extract: members of a PAK archive as files, or one member on standard output. The
// archive is read by offset: its directory a window at a time, each member a piece at a time
// straight into its file, expanded a piece at a time where it is unpacked, so an extraction
// holds a few pieces whatever the sizes of the archive and its members.
#include "programs/vhinspect/command_support.h"

#include <optional>
#include <unordered_map>
#include <vector>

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

// Bytes of a member read and written at a time (stored, or unpacked).
constexpr size_t COPY_PIECE = 256 * 1024;

// The index an operand "#N" names (N decimal digits), counted from 1 as the report shows it;
// 0 (no member) for digits past any index a directory can hold, none for any other operand.
std::optional<int64_t> member_index(const std::string& operand) {
    if (operand.size() <= 1 || operand[0] != '#' ||
        operand.find_first_not_of("0123456789", 1) != std::string::npos)
        return std::nullopt;
    const std::string digits = operand.substr(1);
    if (digits.size() > 9) return 0;
    return static_cast<int64_t>(std::stoul(digits));
}

// The members the operands name, found in one walk of the directory: "#N" exactly the N-th
// entry (also one an earlier one hides from the lookup); any other operand a name, found as
// vhpack's lookup finds it: letter case ignored, the first of a name wins. None where there is
// no such member. `visited` counts the entries the walk read.
Status find_members(uint64_t size, const ByteReader& read, uint32_t dir_offset,
                    std::span<const std::string> operands,
                    std::vector<std::optional<PakMember>>& found, int64_t& visited) {
    std::unordered_map<int64_t, std::vector<size_t>> by_index;
    std::unordered_map<std::string, std::vector<size_t>> by_name;
    for (size_t i = 0; i < operands.size(); ++i) {
        if (const std::optional<int64_t> index = member_index(operands[i]))
            by_index[*index].push_back(i);
        else
            by_name[fold_case(operands[i])].push_back(i);
    }
    found.assign(operands.size(), std::nullopt);
    return walk_pak_members(size, read, dir_offset, 0, [&](const PakMember& m) {
        ++visited;
        if (const auto it = by_index.find(m.index); it != by_index.end())
            for (size_t i : it->second) found[i] = m;
        if (const auto it = by_name.find(fold_case(m.name)); it != by_name.end()) {
            for (size_t i : it->second) found[i] = m;
            by_name.erase(it);  // the first entry of a name wins
        }
        return true;
    });
}

}  // namespace

int extract_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--unpack", "--no-clobber"}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o needs a directory");
    if (a.output && a.output->empty()) return run.usage("-o needs a directory, not ''");
    if (a.operands.empty()) return run.usage("extract needs an ARCHIVE");
    const std::string& archive = a.operands[0];
    const std::string dir = a.output.value_or(".");
    const bool unpack = a.has("--unpack");
    const bool no_clobber = a.has("--no-clobber");
    // "-o -": one member's bytes on standard output, as unzip -p gives them.
    const bool to_out = dir == "-";
    if (to_out && a.operands.size() != 2) return run.usage("-o - takes exactly one MEMBER");

    add_input(run, archive);
    Result<FileReader> opened = FileReader::open(archive);
    if (!opened.ok()) {
        run.error(archive, opened.failure().text());
        return run.status();
    }
    FileReader& file = *opened;
    const uint64_t size = file.size();
    const ByteReader read = file.reader();
    const Result<FileKind> kind = file_kind(file);
    if (!kind.ok()) {
        run.error(archive, kind.failure().text());
        return run.status();
    }
    if (*kind != FileKind::pak_archive) {
        run.error(archive, format_string("'%s' is not a PAK archive", archive.c_str()));
        return run.status();
    }
    const Result<PakHeader> header = read_pak_header(size, read);
    if (!header.ok()) {
        run.error(archive, header.failure().text());
        return run.status();
    }

    // DIR is made when the first member is about to be written, so that a run that extracts
    // nothing leaves nothing behind.
    bool dir_ready = dir == "." || to_out;
    bool dir_failed = false;
    const auto write_member = [&](const PakMember& m) {
        if (dir_failed) return;
        const std::string label = "member " + show_data_name(m.name, "'");
        const auto failed = [&](const std::string& message) {
            run.error_shown(archive, label + ": " + escape_text(message));
        };
        if (!is_plain_file_name(m.name) && !to_out) {
            run.error_shown(archive, label + " is not a plain file name: not extracted");
            return;
        }
        if (!m.in_file) return failed("corrupt pak file");
        const ByteReader data = [&](uint64_t offset, uint8_t* dest, size_t count) {
            read(m.offset + offset, dest, count);
        };
        // A member that is unpacked is proven whole first (one inflate without its output), so
        // that a damaged one fails with vhpack's message before anything is written, as when it
        // was unpacked in memory; it is then unpacked again into its file a piece at a time.
        bool unpacking = false;
        if (unpack) {
            const Result<FileKind> member_kind = attempt([&] {
                uint8_t head[4];
                const size_t n = std::min<size_t>(m.size, sizeof head);
                data(0, head, n);
                return sniff({head, n});
            });
            if (!member_kind.ok()) return failed(member_kind.failure().text());
            unpacking = *member_kind == FileKind::pack_container;
            if (unpacking) {
                const Result<int64_t> proven = unpack_to(m.size, data, {}, COPY_PIECE);
                if (!proven.ok()) return failed(proven.failure().text());
            }
        }
        const FileContent content = [&](const std::function<void(std::span<const uint8_t>)>& put) {
            if (unpacking) {
                raise_failure(unpack_to(m.size, data, put, COPY_PIECE));
                return;
            }
            std::vector<uint8_t> piece(std::min<size_t>(m.size, COPY_PIECE));
            for (uint64_t done = 0; done < m.size;) {
                const size_t n =
                    static_cast<size_t>(std::min<uint64_t>(piece.size(), m.size - done));
                data(done, piece.data(), n);
                put({piece.data(), n});
                done += n;
            }
        };
        Status written;
        if (to_out) {
            written = write_to_out(run, content);
        } else {
            const std::string path = join_path(dir, m.name);
            if (no_clobber && platform::entry_kind(path) != platform::EntryKind::none) {
                run.out << "skipped file " << show_name(path, "'") << ": it exists\n";
                return;
            }
            if (!dir_ready && !make_output_directory(run, archive, dir)) {
                dir_failed = true;
                return;
            }
            dir_ready = true;
            written = write_output(run, path, content);
        }
        if (!written.ok()) failed(written.failure().text());
    };

    // The members listed before a damaged entry are those a lookup can still reach: they are
    // extracted, and the damage is told at the end (alone, where no member came before it).
    int64_t visited = 0;
    Status walked;
    if (a.operands.size() == 1) {
        // Every member in directory order, but for one whose name an earlier one has: the
        // lookup never reaches it.
        walked =
            walk_pak_members(size, read, header->dir_offset, PAK_SHADOWED, [&](const PakMember& m) {
                ++visited;
                if (m.shadowed)
                    run.out << "skipped member " << show_data_name(m.name, "'")
                            << ": an earlier member has its name\n";
                else
                    write_member(m);
                return true;
            });
    } else {
        const std::span<const std::string> names = std::span(a.operands).subspan(1);
        std::vector<std::optional<PakMember>> found;
        walked = find_members(size, read, header->dir_offset, names, found, visited);
        if (walked.ok() || visited > 0) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (found[i])
                    write_member(*found[i]);
                else
                    run.error_shown(archive, "no member " + show_name(names[i], "'"));
            }
        }
    }
    if (!walked.ok()) run.error(archive, walked.failure().text());
    return run.status();
}

}  // namespace vh::inspect
