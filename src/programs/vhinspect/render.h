// The two renderers of a report, text for people and JSON for scripts, and the escaping both
// use so that no name from a file, whatever its bytes, can put a control character on the
// terminal or break the JSON.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "programs/cli/names.h"
#include "programs/vhinspect/fields.h"
#include "programs/vhinspect/report.h"

namespace vh::inspect {

// The block of text lines of a report: "FILE: kind", then one indented line per field, the key
// padded to a fixed column (list fields: one line per item, nested reports indented further).
std::string render_text(const FileReport& report);

// One JSON object on one line, with "\n": {"file": ..., "kind": ..., then every field under its
// key with '_' for ' ', "failure" last when the file failed}.
std::string render_json(const FileReport& report);

// Writes a report in text or JSON as its facts come (a ReportSink): begin(), the facts, end().
// The bytes are exactly those of render_text or render_json for the whole report (which are
// made by it); they go to `out` a buffer of 64 KiB at a time and at the end, or, with no `out`,
// are kept for take(). Text has no line of its own for the failure (the caller prints it as an
// error); JSON ends with it.
class ReportWriter : public ReportSink {
public:
    ReportWriter(std::ostream* out, bool json);
    void begin(const std::string& file, FileKind kind);
    void field(const Field& f) override;
    void begin_list(const std::string& key, const std::string& item_key) override;
    void item(const std::vector<Field>& item) override;
    void end_list() override;
    void end(const std::optional<std::string>& failure);
    // The bytes written with no `out`.
    std::string take();

private:
    void spill();
    std::ostream* out_;
    bool json_;
    std::string buffer_;
    std::string item_key_;
    bool first_item_ = true;
};

// Names and messages on a text line, as every program shows them (programs/cli/names.h).
using cli::escape_text;
using cli::show_name;

// A name from a file's data (a map name, an archive member's name, a terrain's name) for a
// text line or the sheet. One that is UTF-8 is shown as show_name (escape_html) shows it. One
// that is not was most likely written on Windows in the code page of its time: it is shown
// decoded as Windows-1252 and followed by WINDOWS_1252_MARK, 'Øde Küste' (Windows-1252), with
// the escapes of show_name for what still needs one (control characters as \x07, and the five
// bytes the code page leaves undefined, \x81 \x8d \x8f \x90 \x9d), every escape standing for
// a byte of the name, so that it still reads back to its bytes and fools no reader.
constexpr const char* WINDOWS_1252_MARK = " (Windows-1252)";
std::string show_data_name(std::string_view name, std::string_view quote = "");
std::string data_name_html(std::string_view name);

// The contents of a JSON string: '"' and '\' escaped; C0 controls, DEL, C1 controls and the
// characters that reorder text as \uXXXX; other UTF-8 as it is; every byte that is not UTF-8 as
// \ufffd (U+FFFD), the exact bytes then going beside the string (see is_utf8 in core/text.h,
// hex_bytes). JSON keeps a name's bytes: nothing is decoded as Windows-1252 there.
std::string escape_json(std::string_view bytes);

// The bytes in lower-case hexadecimal, two digits each.
std::string hex_bytes(std::string_view bytes);

// For HTML text and attribute values: escape_text, then & < > " ' as character references.
std::string escape_html(std::string_view bytes);

}  // namespace vh::inspect
