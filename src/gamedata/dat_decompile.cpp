// The decompiler: a DAT image, read by the game-data parse, written as text in the one normal
// form the compiler reads back to the same bytes (the syntax is in dat_text.h). Everything the
// parse reads or skips is written; what equals the common case (header bytes 0 0 0, no aux
// byte, the schema's KeywordInfo entries, ...) is left out, since the compiler gives it back.
#include <charconv>
#include <cstring>

#include "core/messages.h"
#include "formats/pack.h"
#include "formats/sniff.h"
#include "gamedata/dat_records.h"
#include "gamedata/dat_text.h"
#include "gamedata/dat_text_internal.h"
#include "gamedata/dat_text_strings.h"

namespace vh {

namespace {

using dat_text::Encoding;

constexpr const char* FIRST_LINE =
    "# game data (vhdata.dat) as text: \"vhdat compile\" makes the file of it again\n";
constexpr const char* INDENT = "    ";
constexpr size_t TRAILING_BYTES_PER_LINE = 32;
// Bit 15 marks the last word of a list in the string store. It belongs to the storage and not to
// the number, so a stored 0x8005 is written as 5.
constexpr uint16_t WORD_LIST_END_BIT = 0x8000;

// Digits 0 to 9 skip the conversion. The longest 64-bit value, sign included, takes 20 characters,
// so the 24-byte buffer always suffices and the error code of to_chars needs no check. to_chars
// writes no NUL, hence the append up to r.ptr.
void append_int(std::string& out, int64_t v) {
    if (v >= 0 && v < 10) {
        out += static_cast<char>('0' + v);  // most values of most records
        return;
    }
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

// The exact decimal of raw / 1000: its whole part, then the thousandths it needs.
void append_fixed(std::string& out, int32_t raw) {
    // Widened before the sign is turned, because the negative of the smallest 32-bit value does
    // not fit in 32 bits.
    int64_t v = raw;
    if (v < 0) {
        // The sign goes out on its own: for raw -500 the whole part is 0 and would lose it, while
        // this way the result is "-0.5".
        out += '-';
        v = -v;
    }
    append_int(out, v / 1000);
    int frac = static_cast<int>(v % 1000);
    if (frac == 0) return;
    char digits[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10), 0};
    // Raw 1050 gives frac 50 and digits "050", which are cut to "05" for "1.05". The loop needs no
    // lower bound, since frac is not zero here and so one digit is not '0'.
    size_t n = 3;
    while (digits[n - 1] == '0') --n;
    out += '.';
    out.append(digits, n);
}

// Whether every string the image holds is UTF-8: then the text holds them as they are,
// otherwise it is written in Windows-1252, which has a character for (almost) every byte.
bool strings_are_utf8(const GameData& data) {
    using dat_text::is_utf8;
    // One string that is not UTF-8 decides for the whole text, so every place that literal() later
    // writes from has to be looked at here: record names, string values, keyword infos with their
    // items, and nation lists.
    for (const RecordSection& section : data.sections) {
        for (const GameRecord& r : section.records) {
            if (!is_utf8(r.name) || !is_utf8(r.second_name)) return false;
            for (const PropertyValue& v : r.values)
                if (v.kind == static_cast<uint8_t>(ValueKind::String) && !is_utf8(data.text(v)))
                    return false;
        }
    }
    const auto infos_are_utf8 = [](const std::vector<KeywordInfo>& infos) {
        for (const KeywordInfo& info : infos) {
            if (!is_utf8(info.first_text) || !is_utf8(info.second_text)) return false;
            if (!info.items) continue;
            // Items: a string, its NUL, one byte; the items size may leave zeros after them.
            const std::vector<uint8_t>& block = *info.items;
            size_t at = 0;
            // strlen stays inside the block because the parser makes it one byte longer than the
            // items size and fills it with zeros first.
            for (int i = 0; i < info.item_count; ++i) {
                const auto* text = reinterpret_cast<const char*>(block.data() + at);
                const size_t length = std::strlen(text);
                if (!is_utf8(std::string_view(text, length))) return false;
                // Steps over the string, its NUL and its byte: "ab" takes 4 bytes, so the next
                // item starts 4 further on.
                at += length + 2;
            }
        }
        return true;
    };
    for (const RecordSection& section : data.sections)
        if (!infos_are_utf8(section.keyword_infos)) return false;
    if (!infos_are_utf8(data.spyinfo_infos)) return false;
    for (const NationList& list : data.nation_lists)
        for (const std::string& s : list.strings)
            if (!is_utf8(s)) return false;
    return true;
}

// Appends the whole text to out_ in one pass over a completely parsed image. It keeps a reference
// to the data and a view of the image, so both must outlive it, and run() moves the text out, so
// an object serves for one run.
class Decompiler {
public:
    Decompiler(const GameData& data, std::span<const uint8_t> image, bool packed)
        : data_(data), image_(image), packed_(packed) {
        // Settled before anything is written, as file_facts() names the encoding at the head of
        // the text and literal() follows it from then on.
        encoding_ = strings_are_utf8(data) ? Encoding::utf8 : Encoding::windows_1252;
    }

    std::string run() {
        // A text takes about three times the bytes of its image; room that is not used costs
        // nothing (pages never touched), a text that outgrows it costs a copy.
        out_.reserve(image_.size() * 4 + 4096);
        out_ += FIRST_LINE;
        file_facts();
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
            const RecordSection& section = data_.sections[static_cast<size_t>(t)];
            for (size_t r = 0; r < section.records.size(); ++r)
                record(t, section.records[r],
                       t == NATION_TYPE ? &data_.nation_lists[r].strings : nullptr);
        }
        // The image has the infos of a type right after its records; the text puts them after the
        // records of all types. Nothing is lost by that, as each block names its type.
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t)
            keyword_infos(t, data_.sections[static_cast<size_t>(t)].keyword_infos);
        keyword_infos(SPYINFO_INDEX, data_.spyinfo_infos);
        trailing();
        // out_ is a member, so without the move the return would copy the whole text.
        return std::move(out_);
    }

private:
    void file_facts() {
        if (packed_) out_ += "packed\n";
        if (encoding_ == Encoding::windows_1252) out_ += "encoding windows-1252\n";
        const auto& h = data_.header_bytes;
        // One byte that is not zero brings out all three, so that their places are clear: 0 5 0
        // becomes "header 0 5 0".
        if (h[0] != 0 || h[1] != 0 || h[2] != 0) {
            out_ += "header";
            for (uint8_t b : h) {
                out_ += ' ';
                append_int(out_, b);
            }
            out_ += '\n';
        }
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
            const int16_t count = data_.sections[static_cast<size_t>(t)].stated_count;
            // A count of zero or more equals the number of records written, so it needs no line. A
            // negative count also means no records but has other bytes than 0, and only this line
            // keeps the difference.
            if (count >= 0) continue;
            out_ += "count ";
            out_ += dat_text::type_name(t);
            out_ += ' ';
            append_int(out_, count);
            out_ += '\n';
        }
    }

    void literal(std::string_view bytes) { dat_text::append_literal(out_, bytes, encoding_); }

    void record(int section, const GameRecord& r, const std::vector<std::string>* list) {
        out_ += '\n';
        out_ += dat_text::type_name(section);
        out_ += ' ';
        literal(r.name);
        if (!r.second_name.empty()) {
            out_ += ' ';
            literal(r.second_name);
        }
        // The second name, the aux byte and the type each appear only when they differ from the
        // usual, so a plain record has just its section's type name and its own name on this line.
        if (r.aux_byte != 0) {
            out_ += " aux ";
            append_int(out_, r.aux_byte);
        }
        // The section tells where the record stands, its type index which keywords its values
        // belong to. The two can differ, and then both are written.
        if (r.type_index != section) {
            out_ += " as ";
            out_ += dat_text::type_name(r.type_index);
        }
        out_ += '\n';
        const dat_text::TypeKeywords& keywords = dat_text::type_keywords(r.type_index);
        // The slots of the values and of the keywords match, because the parser stops with a fatal
        // error at a record whose property count is not the keyword count of the type it names.
        for (size_t slot = 0; slot < r.values.size(); ++slot) {
            out_ += keywords.line_starts[slot];
            value(r.values[slot], keywords.kinds[slot]);
            out_ += '\n';
        }
        if (list != nullptr && !list->empty()) {
            out_ += keywords.string_list_start;
            for (size_t i = 0; i < list->size(); ++i) {
                if (i > 0) out_ += ", ";
                literal((*list)[i]);
            }
            out_ += '\n';
        }
    }

    void value(const PropertyValue& v, ValueKind keyword_kind) {
        // The kind is written only when it is not the one the keyword calls for. A Fixed value of
        // raw 1500 under a Fixed keyword is just "1.5"; under an Integer keyword the name of its
        // kind comes first.
        if (v.kind != static_cast<uint8_t>(keyword_kind)) {
            const std::string_view name =
                v.kind < dat_text::KIND_NAMES.size() ? dat_text::KIND_NAMES[v.kind] : "";
            // For a code without a kind the parser reads nothing after the kind byte, so the
            // number of the code is the whole value.
            if (name.empty()) {
                out_ += dat_text::KIND_CODE_WORD;
                out_ += ' ';
                append_int(out_, v.kind);
                return;
            }
            out_ += name;
            if (v.kind == static_cast<uint8_t>(ValueKind::Empty)) return;
            out_ += ' ';
        }
        switch (static_cast<ValueKind>(v.kind)) {
            case ValueKind::Triple: {
                // Trailing zeros are left out; the first number always stands.
                int last = 2;
                while (last > 0 && v.raw[static_cast<size_t>(last)] == 0) --last;
                // Raw 1500, 0, 0 becomes "1.5", while 0, 2000, 0 becomes "0, 2": a zero before a
                // later number has to stay to hold its place.
                for (int i = 0; i <= last; ++i) {
                    if (i > 0) out_ += ", ";
                    append_fixed(out_, v.raw[static_cast<size_t>(i)]);
                }
                return;
            }
            case ValueKind::WordList: {
                // The store holds the words in host order, the last with bit 15 set.
                const std::vector<uint8_t>& store = data_.string_store;
                // The word with bit 15 ends the list; the store's size is only the outer bound.
                // Stored words 3 and 0x8007 come out as "3, 7".
                for (size_t at = static_cast<size_t>(v.list_position()); at + 2 <= store.size();
                     at += 2) {
                    uint16_t word;
                    // Copied rather than read through a cast pointer, so the position in the byte
                    // store need not be aligned for a 16-bit word.
                    std::memcpy(&word, store.data() + at, sizeof word);
                    if (at != static_cast<size_t>(v.list_position())) out_ += ", ";
                    append_int(out_, word & ~WORD_LIST_END_BIT);
                    if (word & WORD_LIST_END_BIT) break;
                }
                return;
            }
            case ValueKind::Integer:
            case ValueKind::IdCode: append_int(out_, v.raw[0]); return;
            case ValueKind::YesNo:
                // The value is a full 32-bit number in the image. Anything but 0 and 1 is written
                // as that number, since "yes" would turn a 2 into a 1.
                if (v.raw[0] == 0 || v.raw[0] == 1)
                    out_ += v.raw[0] != 0 ? "yes" : "no";
                else
                    append_int(out_, v.raw[0]);
                return;
            case ValueKind::Fixed: append_fixed(out_, v.raw[0]); return;
            case ValueKind::String: literal(data_.text(v)); return;
            case ValueKind::ByteTriple:
                out_ += "rgb(";
                append_int(out_, v.raw[0]);
                out_ += ", ";
                append_int(out_, v.raw[1]);
                out_ += ", ";
                append_int(out_, v.raw[2]);
                out_ += ')';
                return;
            // The parser widens these from signed 16-bit words, so the bytes ff ff appear as -1.
            case ValueKind::WordPair:
                append_int(out_, v.raw[0]);
                out_ += ", ";
                append_int(out_, v.raw[1]);
                return;
            case ValueKind::IntArray: {
                out_ += '[';
                const std::span<const int32_t> ints = data_.ints(v);
                for (size_t i = 0; i < ints.size(); ++i) {
                    if (i > 0) out_ += ", ";
                    append_int(out_, ints[i]);
                }
                out_ += ']';
                return;
            }
            // Reached only under a keyword whose own kind is Empty; an Empty value under another
            // keyword has returned above, after its kind name.
            case ValueKind::Empty: return;
        }
    }

    // An entry may be left out only if every part of it can be given back from the schema. A
    // non-zero has-items byte therefore keeps the entry in the text even when its item count is 0.
    static bool is_default(int type_index, int slot, const KeywordInfo& info) {
        const dat_text::DefaultInfo d = dat_text::default_keyword_info(type_index, slot);
        return info.has_items == 0 && info.second_text.empty() && info.info_bytes == d.info_bytes &&
               info.first_text == d.first;
    }

    void keyword_infos(int type_index, const std::vector<KeywordInfo>& infos) {
        bool header = false;
        const dat_text::TypeKeywords& keywords = dat_text::type_keywords(type_index);
        for (size_t k = 0; k < infos.size(); ++k) {
            const KeywordInfo& info = infos[k];
            const int slot = static_cast<int>(k);
            if (is_default(type_index, slot, info)) continue;
            // The heading waits for the first entry that differs, so a type whose entries are all
            // default gets no block.
            if (!header) {
                out_ += "\nkeywords ";
                out_ += dat_text::type_name(type_index);
                out_ += '\n';
                header = true;
            }
            out_ += keywords.line_starts[k];
            literal(info.first_text);
            out_ += ' ';
            // Written even when empty, unlike a record's second name.
            literal(info.second_text);
            for (uint8_t b : info.info_bytes) {
                out_ += ' ';
                append_int(out_, b);
            }
            if (info.has_items != 0) items(info);
            out_ += '\n';
        }
    }

    void items(const KeywordInfo& info) {
        out_ += " items";
        // The parser fills items whenever the has-items byte is not zero and the entry was read in
        // full, which is what the caller checks before coming here.
        const std::vector<uint8_t>& block = *info.items;
        size_t at = 0;
        for (int i = 0; i < info.item_count; ++i) {
            const auto* text = reinterpret_cast<const char*>(block.data() + at);
            const size_t length = std::strlen(text);
            out_ += i == 0 ? " " : ", ";
            literal(std::string_view(text, length));
            out_ += ' ';
            append_int(out_, block[at + length + 1]);
            at += length + 2;
        }
        // The size is stated only when the items do not add up to it: one item "ab" takes 4 bytes,
        // so a size of 4 is left out and a size of 10 gives " size 10". The spare bytes are not in
        // the image, where the next entry follows the last item directly.
        if (at != static_cast<size_t>(info.items_size)) {
            out_ += " size ";
            append_int(out_, info.items_size);
        }
        // The parser takes any non-zero byte as "has items", so a value other than 1 has to be
        // kept: 2 gives " has 2".
        if (info.has_items != 1) {
            out_ += " has ";
            append_int(out_, info.has_items);
        }
    }

    void trailing() {
        // read_end is the position just past the last byte the parse took. When that is the end of
        // the image there is no block at all.
        if (data_.read_end >= image_.size()) return;
        static constexpr char HEX[] = "0123456789abcdef";
        out_ += "\ntrailing\n";
        const std::span<const uint8_t> rest = image_.subspan(data_.read_end);
        for (size_t i = 0; i < rest.size(); ++i) {
            out_ += i % TRAILING_BYTES_PER_LINE == 0 ? INDENT : " ";
            out_ += HEX[rest[i] >> 4];
            out_ += HEX[rest[i] & 15];
            // A line ends when it is full or when the bytes run out, so 33 bytes make a line of 32
            // and a line of one, and exactly 32 bytes get a single line break.
            if (i % TRAILING_BYTES_PER_LINE == TRAILING_BYTES_PER_LINE - 1 || i + 1 == rest.size())
                out_ += '\n';
        }
    }

    const GameData& data_;
    std::span<const uint8_t> image_;
    bool packed_;
    Encoding encoding_;
    std::string out_;
};

}  // namespace

Result<std::string> decompile_game_data(std::span<const uint8_t> file) {
    return attempt([&]() -> std::string {
        if (file.empty()) fatal_error("the file is empty");
        std::span<const uint8_t> image = file;
        // Declared outside the branch because image becomes a view of its bytes, which must live
        // until the text is done.
        Unpacked unpacked;
        const bool packed = sniff(file) == FileKind::pack_container;
        if (packed) {
            unpacked = unpack_block(file).value_or_raise();
            image = unpacked.data.bytes();
        }
        // The second look is at the unpacked bytes, as a container may hold something other than
        // game data.
        if (sniff(image) != FileKind::game_data)
            fatal_error(packed ? "not a DAT image: the PACK container holds no \"DAT\" image"
                               : "not a DAT image: game data begins with \"DAT\"");
        const Result<GameData> read = parse_game_data(image);
        // Taken before the result is checked, because a parse that failed still leaves its data
        // here, with the stop that tells where it was. The reference also ties data to read, which
        // has to stay alive through run().
        const GameData& data = read.value();
        // A parse can end early without a fatal error, so ok() alone is not enough. Text made from
        // a partly read image would lack the rest of the records without saying so.
        if (!read.ok() || !data.complete) {
            const ParseStop& stop = *data.stop;
            // An image that ended early or was refused has its reason in the stop; after a fatal
            // error the message comes from the failure itself.
            std::string why = read.ok() ? stop.reason : read.failure().text();
            fatal_error("reading stops at byte %lld of %lld, in %s: %s",
                        static_cast<long long>(stop.offset), static_cast<long long>(image.size()),
                        stop.place.c_str(), why.c_str());
        }
        return Decompiler(data, image, packed).run();
    });
}

}  // namespace vh
