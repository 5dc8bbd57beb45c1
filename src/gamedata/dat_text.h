// Game data as text: a DAT image (vhdata.dat) decompiled into a text a person reads and edits,
// and such a text compiled back into the image. For every image the game-data parse reads to
// its end, compile(decompile(D)) is D, byte for byte, and decompile writes one normal form.
//
// The text is UTF-8 (a byte-order mark at the start is skipped), one statement per line, LF or
// CRLF line ends; spaces and tabs between tokens and for indentation; blank lines and '#'
// comments (from a '#' outside a string to the end of the line) anywhere.
//
//   # file facts, each left out where it is the common case
//   packed                        the file is a PACK container of the image
//   encoding windows-1252         strings are Windows-1252 bytes (default: UTF-8, as they are)
//   header 1 6 0                  the three bytes after "DAT" (default 0 0 0)
//   count Work -1                 a negative record count: no records (default: the records)
//
//   # one block per record, type by type in the file's order, records in file order
//   Terrain "deep ocean" "Deep Ocean" aux 3 as Terrain
//       probability = 10          keyword = value, every keyword of the type once, any order
//       mapcolor    = rgb(0, 0, 128)
//
//   Nation "varnish" "Varnish"
//       stringlist = "Varnholm", "Eastmark"     the Nation's string list (none: left out)
//
//   # the keyword info entries, only those that differ from the schema's (below)
//   keywords Terrain
//       type = "type" "terrain class" 14 1 0 items "land" 1, "water" 2
//
//   trailing                      bytes after the last Nation list, in hexadecimal
//       00 1a ff
//
// A record block begins with its type's name (Unit ... Constant), its name and, when it has one
// of its own, its display name (the file's second string). `aux N` gives its aux byte (default
// 0); `as TYPE` the type its type index names, when that is not the type it stands under: its
// keywords are then that type's. Text records carry `text1` and `text2`, Constant records
// `value`, under no keyword of the schema.
//
// Values, by the kind of the keyword:
//   Triple      1.25, -3, 0.009   one to three fixed-point numbers (those left out are 0;
//                                 decompile leaves out trailing zeros)
//   Fixed       -2147483.648      thousandths exactly: at most three decimals
//   Integer     42                signed 32-bit; IdCode the same
//   YesNo       yes | no | 7      yes is 1, no is 0
//   WordList    12000, 12001      one or more words 0..32767 (the file sets bit 15 of the last)
//   String      "settle.wav"      a literal (dat_text_strings.h), at most 3999 bytes
//   ByteTriple  rgb(34, 139, 34)  three bytes
//   WordPair    3, -4             two signed 16-bit numbers
// A value of another kind than its keyword's is written with the kind's name in front:
// `fuel = fixed 1.5`, `fuel = empty`, `fuel = intarray [1, 2]`, `fuel = kind 200` (a kind code
// with no name, which holds nothing); the names are triple, wordlist, integer, fixed, string,
// bytetriple, wordpair, empty, intarray, idcode and yesno.
//
// A keyword info entry: `KEYWORD = "first" "second" B1 B2 B3`, then for an entry with items
// `items "text" BYTE, ...` (`items` alone: none), `size N` when the stated items size is not
// the items' bytes, `has N` when the has-items byte is not 1. An entry left out is the schema's:
// the keyword's name, "", its slot, kind code and hint, no items.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/block.h"
#include "core/result.h"
#include "gamedata/dat_schema.h"

namespace vh {

// The index of Spyinfo among the types whose keywords the text names (after the eleven).
constexpr int SPYINFO_INDEX = RECORD_TYPE_COUNT;

// The name of value `slot` of a record of type `type_index` (SPYINFO_INDEX: of a Spyinfo
// keyword info entry) and the kind the text writes it in without a kind name; null for a slot
// the type does not have.
const char* text_keyword(int type_index, int slot);
ValueKind text_keyword_kind(int type_index, int slot);

// The text of a game data file: a DAT image, or a PACK container holding one (the text then
// says `packed`). Fails, with nothing made, for a file that is no DAT image ("the file is
// empty", "not a DAT image: ..."), a PACK container that does not unpack (its message), and an
// image the parse does not read to its end, saying where the reading stopped: "reading stops
// at byte 1234 of 1240, in Terrain record 5 'hill', value 15 'type': the image ends".
Result<std::string> decompile_game_data(std::span<const uint8_t> file);

// One error of a text, at its line and column (counted from 1, columns in characters).
struct TextError {
    int line = 0;
    int column = 0;
    std::string message;
};

// The errors compile keeps; it counts the others.
constexpr int TEXT_ERRORS_KEPT = 20;

struct CompiledText {
    std::vector<uint8_t> image;  // the DAT image; empty when there are errors
    bool packed = false;         // the text says `packed`
    // The line of each record's block, by type, in record order.
    std::array<std::vector<int>, RECORD_TYPE_COUNT> record_lines;
    std::vector<TextError> errors;  // the first TEXT_ERRORS_KEPT, in the order of the text
    int error_count = 0;            // all the text has
    bool ok() const { return error_count == 0; }
};

// Compiles a text into a DAT image, reporting every error of the text (up to the count kept):
// unknown or repeated keywords, missing ones, values of the wrong form or out of their range,
// more records than a type holds, names and word lists beyond the string store, strings
// longer than the load reads. An image without errors is read whole by the game-data parse.
CompiledText compile_game_data_text(std::string_view text);

// The file compile writes for an image: the image itself, or a PACK container of it as vhpack
// packs (zlib level 9).
Result<Block> game_data_file(std::span<const uint8_t> image, bool pack);

}  // namespace vh
