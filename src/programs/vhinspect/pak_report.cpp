// The report of a PAK archive, read by offset as it is made, and info's report of a file.
#include "programs/vhinspect/pak_report.h"

#include <utility>
#include <vector>

#include "core/messages.h"
#include "files/files.h"
#include "formats/pack.h"
#include "formats/pak.h"
#include "formats/sniff.h"
#include "programs/vhinspect/command_support.h"
#include "programs/vhinspect/render.h"

namespace vh::inspect {

std::optional<std::string> pak_report(ReportSink& sink, uint64_t size, const ByteReader& read) {
    const Result<PakHeader> header = read_pak_header(size, read);
    if (size > 5) sink.field(number("version", header->version));
    if (header.ok()) sink.field(number("directory end", header->dir_offset));
    int64_t count = 0;
    int64_t total = 0;
    int64_t packed = 0;
    bool cut_off = false;
    // `check ok` means what an archive tester's means: every member read, every packed one
    // inflated with its check value matching. Shadowed members are tested too: the archive
    // holds them, even if vhpack's lookup never reaches them.
    std::string first_failing;
    int64_t failing = 0;
    PackInflater inflater;
    // The members' data lie one after another: the small reads of their checks (each packed
    // member's header, a small member's stream) come out of one window.
    ReadWindow data(read, size);
    sink.begin_list("members", "member");
    const auto visit = [&](const PakMember& m) {
        if (m.in_file && m.packed) {
            const ByteReader member = [&](uint64_t offset, uint8_t* dest, size_t n) {
                data.copy(m.offset + offset, dest, n);
            };
            const Result<PackStream> stream =
                read_pack_stream(m.size, member, "PACK container", inflater);
            if (!stream.ok() && failing++ == 0)
                first_failing = "member '" + m.name + "': " + stream.failure().text();
        }
        // The index counts from 1 in directory order; `extract ARCHIVE #N` takes it.
        std::vector<Field> item{number("index", m.index), name("name", m.name),
                                number("offset", static_cast<int64_t>(m.offset)),
                                number("size", m.size)};
        item.push_back(word("data", !m.in_file ? "past the end" : m.packed ? "packed" : "plain"));
        if (m.shadowed) item.push_back(flag("shadowed", true));
        sink.item(item);
        ++count;
        total += m.size;
        packed += m.packed;
        cut_off = cut_off || !m.in_file;
        return true;
    };
    const Status walked = header.ok() ? walk_pak_members(size, read, header->dir_offset,
                                                         PAK_PACKED | PAK_SHADOWED, visit)
                                      : Status::failed(header.failure());
    sink.end_list();
    sink.field(number("member count", count));
    sink.field(number("member bytes", total));
    sink.field(number("packed members", packed));
    // A member whose data lies past the end is refused by the lookup that reaches it.
    std::string failure;
    if (!walked.ok())
        failure = walked.failure().text();
    else if (cut_off)
        failure = "corrupt pak file";
    else if (failing == 1)
        failure = first_failing;
    else if (failing > 1)
        failure = format_string("%lld members fail, the first ", static_cast<long long>(failing)) +
                  first_failing;
    if (failure.empty()) {
        sink.field(word("check", "ok"));
        return std::nullopt;
    }
    sink.field(word("check", failure));
    return failure;
}

void pak_report(FileReport& r, std::span<const uint8_t> bytes) {
    ReportBuilder builder(r);
    std::optional<std::string> failure =
        pak_report(builder, bytes.size(), memory_reader(bytes, "corrupt pak file"));
    if (failure) r.failure = std::move(failure);
}

Result<std::optional<std::string>> write_report(std::ostream& out, const std::string& file,
                                                bool json, bool separated) {
    Result<FileReader> opened = FileReader::open(file);
    if (opened.ok()) {
        FileReader& reader = *opened;
        const Result<FileKind> kind = file_kind(reader);
        if (kind.ok() && *kind == FileKind::pak_archive) {
            if (separated && !json) out << "\n";
            ReportWriter writer(&out, json);
            writer.begin(file, FileKind::pak_archive);
            std::optional<std::string> failure = pak_report(writer, reader.size(), reader.reader());
            writer.end(failure);
            return failure;
        }
    }
    // Every other kind is read whole, as vhpack reads it.
    const Result<Block> bytes = vh::read_named_file(file);
    if (!bytes.ok()) return Result<std::optional<std::string>>::failed(bytes.failure());
    const FileReport report = inspect_file(file, bytes->bytes());
    if (json) {
        out << render_json(report);
    } else {
        if (separated) out << "\n";
        out << render_text(report);
    }
    return report.failure;
}

}  // namespace vh::inspect
