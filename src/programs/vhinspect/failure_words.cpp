// Plain words for a file the sheet cannot show. The bytes are read again stage by stage, as a
// map image is read (HeadBlock, PACK container, zlib stream, GFX image), and the first stage that
// fails is told with the sizes that show what went wrong.
#include "programs/vhinspect/failure_words.h"

#include <optional>

#include "core/messages.h"
#include "core/result.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/picture.h"
#include "formats/sniff.h"
#include "platform/platform.h"

namespace vh::inspect {

namespace {

// Four bytes of "HEAD", four of length and seven of MapHeader make the 15; a given length below
// this cannot hold a MapHeader.
constexpr int64_t MAP_IMAGE_HEAD_MIN = 15;  // "HEAD", its length, the 7 bytes of a MapHeader

std::string bytes_text(int64_t n) { return grouped(n) + (n == 1 ? " byte" : " bytes"); }

// What is wrong with the zlib stream of `container` (a PACK container of at least its header),
// told of `subject` ("the packed image"); nothing when it unpacks to exactly its claim.
std::optional<std::string> stream_in_words(std::span<const uint8_t> container,
                                           const std::string& subject) {
    // Reads the claim from the container's own header, so a caller must first check that
    // PACK_HEADER_SIZE bytes are there, as both callers here do.
    const int64_t claimed = pack_unpacked_size(container);
    // A failed read still tells what the stream gave.
    const Result<PackStream> read = read_pack_stream(container, subject);
    const PackStream& stream = *read;
    // A stream that did not end is judged before its sizes are compared, since its byte count says
    // only how far unpacking got. Lack of memory comes first because it tells nothing about the
    // file.
    if (!stream.ended) {
        if (stream.out_of_memory) return "there was not enough memory to unpack it";
        if (stream.cut_short && stream.inflated < claimed)
            return subject + " is cut short: " + grouped(stream.inflated) + " of " +
                   bytes_text(claimed);
        // Reached with at least the claimed bytes unpacked, so only the stream's tail is missing:
        // a claim of 1,000 with 600 unpacked was told above, one with all 1,000 is told here.
        if (stream.cut_short)
            return subject + " is cut short at its very end: its " + bytes_text(stream.inflated) +
                   " are there, the check value stored after them is not";
        if (stream.inflated == 0) return subject + " is damaged at its start: it does not unpack";
        if (stream.inflated == claimed)
            return subject + " is damaged: its " + bytes_text(claimed) +
                   " do not match the check value stored with them";
        // What is left is a stream that broke partway, for instance "is damaged after 600 of its
        // 1,000 bytes".
        return subject + " is damaged after " + grouped(stream.inflated) + " of its " +
               bytes_text(claimed);
    }
    // From here the stream ended properly and its size can be held against the claim. The limit is
    // tested first, so an oversized claim is told as such whether or not the data matches it.
    if (claimed > PACK_UNPACKED_MAX)
        return subject + " claims " + bytes_text(claimed) +
               ", more than vhpack can hold; its data holds " + bytes_text(stream.inflated);
    if (stream.inflated > claimed)
        return subject + " holds more than it claims: " + bytes_text(stream.inflated) +
               ", its header says " + grouped(claimed);
    if (stream.inflated < claimed)
        return subject + " holds fewer bytes than it claims: " + grouped(stream.inflated) + " of " +
               bytes_text(claimed);
    // The stream ended and gave exactly what the header claims, so the caller goes on to look at
    // the unpacked bytes.
    return std::nullopt;
}

// Has no default case, so a compiler that checks switches over enums can point out a FileKind
// added later without words.
std::string kind_in_words(FileKind kind) {
    switch (kind) {
        case FileKind::empty: return "the file is empty";
        case FileKind::map_image: break;
        // These words fit only the content of a packed file: damage_in_words takes a file that is
        // itself a container down its other branch and never asks for them.
        case FileKind::pack_container:
            return "it is a packed file inside a packed file, which vhpack never unpacks twice";
        case FileKind::pak_archive: return "it is a PAK archive, not a map image";
        case FileKind::game_data: return "it is game data, not a map image";
        case FileKind::iff_picture: return "it is an IFF picture, not a map image";
        case FileKind::png_picture: return "it is a PNG picture, not a map image";
        case FileKind::pcx_picture: return "it is a PCX picture, not a map image";
        case FileKind::unknown:
            return "it is not a map image: its first bytes are of no known kind";
    }
    return "it is not a map image";
}

// A map image read whole that still cannot be shown.
std::optional<std::string> shown_in_words(const MapImage& m) {
    const std::string size = std::to_string(m.view.width) + " x " + std::to_string(m.view.height);
    if (m.view.width == 0 || m.view.height == 0)
        return "the map has no pixels (" + size + "): there is nothing to show";
    // A side of exactly PICTURE_MAX_SIDE passes; one pixel more on either side is refused.
    if (m.view.width > PICTURE_MAX_SIDE || m.view.height > PICTURE_MAX_SIDE)
        return "the map is " + size + " pixels, more than any map can be (" +
               grouped(PICTURE_MAX_SIDE) + " a side)";
    return std::nullopt;
}

// The map image `bytes` (beginning with "HEAD") read stage by stage.
std::optional<std::string> map_image_in_words(std::span<const uint8_t> bytes) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    // A size of 0 is taken as a header too short to give its length, which is why the message can
    // only say "at least" 15 bytes.
    const int64_t head = head_block_size(bytes);
    if (head == 0)
        return "the file is cut short inside its header: " + grouped(size) + " of at least " +
               bytes_text(MAP_IMAGE_HEAD_MIN);
    // Tested before the length is compared with the file: a length of 10 is told as damage, while
    // a length of 40 in a file of 30 bytes is told below as a file cut short, "30 of 40 bytes".
    if (head < MAP_IMAGE_HEAD_MIN)
        return "its header is damaged: it gives its length as " + bytes_text(head) + ", at least " +
               grouped(MAP_IMAGE_HEAD_MIN) + " are needed";
    if (head > size)
        return "the file is cut short inside its header: " + grouped(size) + " of " +
               bytes_text(head);
    // A failed read holds what was read before the failure.
    const Result<MapImage> read = decode_map_image(bytes, "");
    const MapImage& m = *read;
    // A complete image has nothing wrong in its bytes, so only its dimensions can keep it off the
    // sheet.
    if (m.complete) return shown_in_words(m);
    const std::span<const uint8_t> part = m.head.image;
    if (m.packed) {
        // Must come before stream_in_words, which reads the container's header without checking
        // that it is whole.
        if (part.size() < static_cast<size_t>(PACK_HEADER_SIZE))
            return "the packed image is cut short inside its header: " +
                   grouped(static_cast<int64_t>(part.size())) + " of " +
                   bytes_text(PACK_HEADER_SIZE);
        if (const auto words = stream_in_words(part, "the packed image")) return words;
    }
    const int64_t gfx_size = m.gfx.size();
    if (gfx_size == 0)
        return m.packed ? "there was not enough memory to unpack it"
                        : "the file ends after its header: it holds no picture";
    const std::optional<GfxView> gfx = read_gfx_header(m.gfx.bytes());
    // The header reader gives nothing both for too few bytes and for a wrong beginning; the size
    // tells the two apart.
    if (!gfx && gfx_size < GFX_HEADER_SIZE)
        return "the image is too short to be a picture: " + bytes_text(gfx_size) +
               ", its header alone needs " + grouped(GFX_HEADER_SIZE);
    if (!gfx) return "the image is not a picture: it does not begin as a GFX image does";
    // Multiplied as int64_t so that large sides cannot overflow an int. A 320 x 200 picture needs
    // 64,000 bytes and the header, and the needed size in the messages includes that header.
    const int64_t needed = GFX_HEADER_SIZE + int64_t{gfx->width} * gfx->height;
    if (gfx_size != needed) {
        const std::string pixels =
            "its " + std::to_string(gfx->width) + " x " + std::to_string(gfx->height) + " pixels";
        if (gfx_size < needed)
            return "the picture is cut short: " + pixels + " need " + bytes_text(needed) +
                   ", it holds " + grouped(gfx_size);
        return "the picture holds " + bytes_text(gfx_size - needed) + " more than " + pixels +
               " need";
    }
    // The picture's size fits its own header by now, so what remains to compare is the width and
    // height that the HeadBlock and the GFX image each give.
    if (m.view.width != m.head.width || m.view.height != m.head.height)
        return "its header says " + std::to_string(m.head.width) + " x " +
               std::to_string(m.head.height) + " pixels, the picture inside is " +
               std::to_string(m.view.width) + " x " + std::to_string(m.view.height);
    return std::nullopt;
}

}  // namespace

// Puts a comma wherever a multiple of three digits is left: 1234567 has six left at index 1 and
// three at index 4, giving 1,234,567. The i > 0 test keeps 123 from starting with a comma.
std::string grouped(int64_t n) {
    // Negated as unsigned, because negating the lowest int64_t as a signed number would overflow.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    if (n < 0) out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Returns the first fault found, looking through one layer of packing at most. Each stage relies
// on the checks before it, so their order matters.
std::string damage_in_words(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return kind_in_words(FileKind::empty);
    std::optional<std::string> words;
    if (sniff(bytes) == FileKind::pack_container) {
        // The whole file packed, as vhpack may write any file: what it holds counts.
        if (bytes.size() < static_cast<size_t>(PACK_HEADER_SIZE))
            return "the packed file is cut short inside its header: " +
                   grouped(static_cast<int64_t>(bytes.size())) + " of " +
                   bytes_text(PACK_HEADER_SIZE);
        if (const auto stream = stream_in_words(bytes, "the packed file")) return *stream;
        // The stream is proven: only memory can fail the unpacking now.
        const Result<Unpacked> content = unpack_block(bytes);
        if (content.ok()) {
            const FileKind kind = sniff(content->data.bytes());
            // Caught here because kind_in_words would say that the file is empty, while it is only
            // the container's content that is.
            if (kind == FileKind::empty) return "the packed file holds nothing";
            words = kind == FileKind::map_image ? map_image_in_words(content->data.bytes())
                                                : kind_in_words(kind);
        }
    } else {
        const FileKind kind = sniff(bytes);
        words = kind == FileKind::map_image ? map_image_in_words(bytes) : kind_in_words(kind);
    }
    // No words are left when unpack_block failed on a proven stream, or when the stages found no
    // fault in the map image.
    return words.value_or("there was not enough memory to read it");
}

// Looks at the path afresh after the failed read, so it tells what is there now, which may differ
// from what the read met.
std::string unread_in_words(const std::string& path) {
    switch (platform::entry_kind(path)) {
        case platform::EntryKind::none: return "it is no longer there";
        case platform::EntryKind::directory: return "it is a directory, not a file";
        case platform::EntryKind::other:
            return "it is not a regular file (a device, a FIFO or a socket)";
        case platform::EntryKind::link: {
            // The link's target decides: a missing one and one that is no regular file have their
            // own words, and a link to a regular file gets the general ones at the end.
            const platform::FileStatus target = platform::file_status(path);
            if (!target.exists) return "it is a symbolic link that leads nowhere";
            if (!target.regular) return "it is a symbolic link to something that is not a file";
            break;
        }
        case platform::EntryKind::regular: break;
    }
    return "the file could not be read (is it readable, and smaller than 2 GiB?)";
}

// What stands at the path is told before is_input is considered, so a link that is also an input
// is told as a link. A free name or a regular file does not itself explain the failure, so those
// go on to the tests below.
std::string unwritten_in_words(const std::string& what, const std::string& path, bool is_input) {
    const std::string head = what + " was not written: ";
    switch (platform::entry_kind(path)) {
        case platform::EntryKind::link:
            return head + "a symbolic link has its name, and the sheet never writes through one";
        case platform::EntryKind::directory: return head + "a directory has its name";
        case platform::EntryKind::other:
            return head + "a device or another special file has its name";
        case platform::EntryKind::none:
        case platform::EntryKind::regular: break;
    }
    if (is_input) return head + "its name is that of a file the sheet reads";
    return head + "the system refused to write it (is the disk full, or the directory read-only?)";
}

}  // namespace vh::inspect
