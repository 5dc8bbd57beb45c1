// Text and JSON rendering of reports, and the escaping of names.
#include "programs/vhinspect/render.h"

#include <cstdint>

#include "core/messages.h"

namespace vh::inspect {

namespace {

constexpr size_t INDENT = 2;
constexpr size_t KEY_COLUMN = 22;  // the longest key, "palette entries used", and two spaces

// The length of the UTF-8 sequence of a character that may be shown as it is at `pos`: one of
// U+00A0 and above, well formed (no overlong form, no surrogate, at most U+10FFFF); 0 when the
// bytes there are no such sequence.
size_t printable_utf8(std::string_view s, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() - pos < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return cp >= 0xA0 ? length : 0;
}

// The same test for JSON, where U+0080..U+009F may stand as they are.
size_t json_utf8(std::string_view s, size_t pos) {
    const unsigned char lead = static_cast<unsigned char>(s[pos]);
    if (lead == 0xC2 && s.size() - pos >= 2) {
        const unsigned char next = static_cast<unsigned char>(s[pos + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return printable_utf8(s, pos);
}

std::string json_key(const std::string& key) {
    std::string out = key;
    for (char& c : out)
        if (c == ' ') c = '_';
    return out;
}

void text_value(std::string& out, const Field& f);

// A group (or one item of a list) on one line, from its field `first` on: "key value  key value".
void text_item(std::string& out, const std::vector<Field>& item, size_t first) {
    for (size_t i = first; i < item.size(); ++i) {
        if (i > first) out += "  ";
        out += item[i].key;
        out += ' ';
        text_value(out, item[i]);
    }
}

void text_value(std::string& out, const Field& f) {
    switch (f.type) {
        case Field::Type::number: out += std::to_string(f.number); break;
        case Field::Type::decimal: out += f.text; break;
        case Field::Type::name:
            // Appended piece by piece: g++ 12 warns falsely about "'" + string at -O3.
            out += '\'';
            out += escape_text(f.text);
            out += '\'';
            break;
        case Field::Type::word: out += escape_text(f.text); break;
        case Field::Type::flag: out += f.flag ? "yes" : "no"; break;
        case Field::Type::group:
        case Field::Type::list:
            for (const std::vector<Field>& item : f.items) text_item(out, item, 0);
            break;
        case Field::Type::report: out += kind_name(f.report->kind); break;
    }
}

void text_line(std::string& out, size_t indent, const std::string& key) {
    out.append(indent, ' ');
    out += key;
    out.append(key.size() < KEY_COLUMN ? KEY_COLUMN - key.size() : 1, ' ');
}

void text_fields(std::string& out, const std::vector<Field>& fields, size_t indent) {
    for (const Field& f : fields) {
        if (f.type == Field::Type::list) {
            for (const std::vector<Field>& item : f.items) {
                const bool keyed = f.text.empty() && !item.empty();
                text_line(out, indent, keyed ? item.front().text : f.text);
                // Written in place: a copy of the list per item would make a report of n
                // members take n x n time.
                text_item(out, item, keyed ? 1 : 0);
                out += "\n";
            }
            continue;
        }
        text_line(out, indent, f.key);
        text_value(out, f);
        out += "\n";
        if (f.type == Field::Type::report) text_fields(out, f.report->fields, indent + INDENT);
    }
}

void json_string(std::string& out, std::string_view s) {
    out += '"';
    out += escape_json(s);
    out += '"';
}

void json_fields(std::string& out, const std::vector<Field>& fields);

void json_value(std::string& out, const Field& f) {
    switch (f.type) {
        case Field::Type::number: out += std::to_string(f.number); break;
        case Field::Type::decimal: out += f.text; break;
        case Field::Type::name:
        case Field::Type::word: json_string(out, f.text); break;
        case Field::Type::flag: out += f.flag ? "true" : "false"; break;
        case Field::Type::group:
            out += '{';
            json_fields(out, f.items.front());
            out += '}';
            break;
        case Field::Type::list:
            out += '[';
            for (size_t i = 0; i < f.items.size(); ++i) {
                if (i > 0) out += ',';
                out += '{';
                json_fields(out, f.items[i]);
                out += '}';
            }
            out += ']';
            break;
        case Field::Type::report:
            out += "{\"kind\":";
            json_string(out, kind_name(f.report->kind));
            if (!f.report->fields.empty()) out += ',';
            json_fields(out, f.report->fields);
            if (f.report->failure) {
                out += ",\"failure\":";
                json_string(out, *f.report->failure);
            }
            out += '}';
            break;
    }
}

void json_fields(std::string& out, const std::vector<Field>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        json_string(out, json_key(fields[i].key));
        out += ':';
        json_value(out, fields[i]);
    }
}

}  // namespace

namespace {

enum class Escapes { text, json };

// Copies printable ASCII and the UTF-8 sequences `utf8` takes; puts a backslash in front of the
// ASCII characters of `backslashed`, and writes every other byte as \xNN (text) or \u00NN (JSON).
std::string escape_bytes(std::string_view bytes, std::string_view backslashed,
                         size_t (*utf8)(std::string_view, size_t), Escapes escapes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (backslashed.find(static_cast<char>(c)) != std::string_view::npos) {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = c >= 0x80 ? utf8(bytes, i) : 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += escapes == Escapes::json ? format_string("\\u%04x", c)
                                            : format_string("\\x%02x", c);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string escape_text(std::string_view bytes) {
    return escape_bytes(bytes, "\\", printable_utf8, Escapes::text);
}

std::string escape_json(std::string_view bytes) {
    return escape_bytes(bytes, "\"\\", json_utf8, Escapes::json);
}

std::string escape_html(std::string_view bytes) {
    std::string out;
    for (char c : escape_text(bytes)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string render_text(const Report& report) {
    std::string out = escape_text(report.file) + ": " + kind_name(report.kind) + "\n";
    text_fields(out, report.fields, INDENT);
    return out;
}

std::string render_json(const Report& report) {
    std::string out = "{\"file\":";
    json_string(out, report.file);
    out += ",\"kind\":";
    json_string(out, kind_name(report.kind));
    if (!report.fields.empty()) out += ',';
    json_fields(out, report.fields);
    if (report.failure) {
        out += ",\"failure\":";
        json_string(out, *report.failure);
    }
    out += "}\n";
    return out;
}

}  // namespace vh::inspect
