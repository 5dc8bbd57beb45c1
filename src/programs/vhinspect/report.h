// vhinspect's reports: what one file holds, found from its bytes and read by the library exactly
// as vhpack reads it, as a value. A report is a list of named facts; the text and JSON
// renderers (render.h) each turn every report into output the same way, so both always say
// the same facts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/sniff.h"

namespace vh::inspect {

// The name of a kind (what the library's sniff tells) as reports show it: "empty", "map image",
// "PACK container", "PAK archive", "game data", "IFF picture", "PNG picture", "PCX picture",
// "unknown".
const char* kind_name(FileKind kind);

// What a file fails with where it holds nothing to read, or nothing of a kind vhpack knows: the
// same in the reports and in every command that reads a map.
constexpr const char* EMPTY_FILE = "the file is empty";
constexpr const char* EMPTY_CONTAINER = "the PACK container unpacks to no bytes";
constexpr const char* NO_KNOWN_KIND =
    "not a map image, PACK container, PAK archive, game data or map picture";

struct FileReport;

// One fact. Its key is a few lower-case words ("map name"); JSON writes it with '_' for ' '.
struct Field {
    enum class Type {
        number,   // an integer
        decimal,  // a number with a fraction, kept as its text ("0.125")
        name,     // a name from the file (any bytes): quoted in text, escaped everywhere
        word,     // a fixed word or a message
        flag,     // true or false
        group,    // named facts that belong together (`items[0]`)
        list,     // a list of groups (`items`), each with the list's item key
        report,   // a report of its own (the content of a PACK container)
    };
    std::string key;
    Type type = Type::word;
    int64_t number = 0;
    bool flag = false;
    // decimal, name, word: the value; list: the key of each item's line in text output (empty:
    // the value of the item's first field, which the line then leaves out)
    std::string text{};
    std::vector<std::vector<Field>> items{};
    std::shared_ptr<const FileReport> report{};
};

struct FileReport {
    std::string file;  // the file's name as given
    FileKind kind = FileKind::unknown;
    std::vector<Field> fields;
    // Why the file failed, when it did: the message vhpack gives (or, where vhpack reads
    // nothing of it, the inspector's own). The inspector prints it on standard error and ends
    // with status 1.
    std::optional<std::string> failure;
};

// The report of the file `file` whose bytes are `bytes`. Never raises for anything the bytes
// hold: every fatal error of the library becomes the report's failure. Messages that name the
// file name it as vhpack would: by its name without directory part.
FileReport inspect_file(const std::string& file, std::span<const uint8_t> bytes);

// The palette entries that `pixels` use: what the reports count ("palette entries used") and
// the sheet's cards mark.
std::array<bool, 256> entries_used(std::span<const uint8_t> pixels);

// The last part of a path (after the last '/' or '\\').
std::string base_name(const std::string& path);

}  // namespace vh::inspect
