// The two renderers of a report, text for people and JSON for scripts, and the escaping both
// use so that no name from a file, whatever its bytes, can put a control character on the
// terminal or break the JSON.
#pragma once

#include <string>
#include <string_view>

#include "programs/vhinspect/report.h"

namespace vh::inspect {

// The block of text lines of a report: "FILE: kind", then one indented line per field, the key
// padded to a fixed column (list fields: one line per item, nested reports indented further).
std::string render_text(const Report& report);

// One JSON object on one line, with "\n": {"file": ..., "kind": ..., then every field under its
// key with '_' for ' ', "failure" last when the file failed}.
std::string render_json(const Report& report);

// Bytes for a text line: printable ASCII and UTF-8 of printable characters as they are, a
// backslash as "\\", every other byte (C0 controls, DEL, the two bytes of a C1 control, bytes
// that are not UTF-8) as "\xNN".
std::string escape_text(std::string_view bytes);

// The contents of a JSON string: '"' and '\' escaped, C0 controls and DEL as \u00XX, UTF-8 as it
// is, and every byte that is not UTF-8 as \u00XX of the byte.
std::string escape_json(std::string_view bytes);

// For HTML text and attribute values: escape_text, then & < > " ' as character references.
std::string escape_html(std::string_view bytes);

}  // namespace vh::inspect
