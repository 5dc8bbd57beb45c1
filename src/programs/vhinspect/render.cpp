// Text and JSON rendering of reports, and the escaping of names.
#include "programs/vhinspect/render.h"

#include <cstdint>

#include "core/messages.h"
#include "core/text.h"

namespace vh::inspect {

namespace {

constexpr size_t INDENT = 2;
constexpr size_t KEY_COLUMN = 22;  // the longest key, "palette entries used", and two spaces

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
        case Field::Type::name: out += show_data_name(f.text, "'"); break;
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

// One item of a list on its line: keyed by `item_key`, or, where that is empty, by the value of
// its first field, which the line then leaves out.
void text_list_item(std::string& out, size_t indent, const std::string& item_key,
                    const std::vector<Field>& item) {
    const bool keyed = item_key.empty() && !item.empty();
    text_line(out, indent, keyed ? item.front().text : item_key);
    text_item(out, item, keyed ? 1 : 0);
    out += "\n";
}

void text_field(std::string& out, const Field& f, size_t indent) {
    if (f.type == Field::Type::list) {
        // Each item written in place: a copy of the list per item would make a report of n
        // members take n x n time.
        for (const std::vector<Field>& item : f.items) text_list_item(out, indent, f.text, item);
        return;
    }
    text_line(out, indent, f.key);
    text_value(out, f);
    out += "\n";
    if (f.type == Field::Type::report)
        for (const Field& inner : f.report->fields) text_field(out, inner, indent + INDENT);
}

void json_string(std::string& out, std::string_view s) {
    out += '"';
    out += escape_json(s);
    out += '"';
}

void json_fields(std::string& out, const std::vector<Field>& fields);

// A name that is not UTF-8 has its exact bytes beside it, under its key and "_bytes".
void json_name_bytes(std::string& out, const std::string& key, std::string_view name) {
    if (is_utf8(name)) return;
    out += ',';
    json_string(out, json_key(key) + "_bytes");
    out += ':';
    json_string(out, hex_bytes(name));
}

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

// A field as "key":value, with the exact bytes of a name that is not UTF-8 beside it.
void json_field(std::string& out, const Field& f) {
    json_string(out, json_key(f.key));
    out += ':';
    json_value(out, f);
    if (f.type == Field::Type::name) json_name_bytes(out, f.key, f.text);
}

void json_fields(std::string& out, const std::vector<Field>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        json_field(out, fields[i]);
    }
}

}  // namespace

std::string show_data_name(std::string_view name, std::string_view quote) {
    if (is_utf8(name)) return show_name(name, quote);
    return show_name(windows_1252_to_utf8(name), quote) + WINDOWS_1252_MARK;
}

std::string data_name_html(std::string_view name) {
    if (is_utf8(name)) return escape_html(name);
    return escape_html(windows_1252_to_utf8(name)) + WINDOWS_1252_MARK;
}

std::string hex_bytes(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += format_string("%02x", static_cast<unsigned char>(c));
    return out;
}

std::string escape_json(std::string_view bytes) {
    return cli::escaped(bytes, {.quote = true, .backslash = true},
                        [](std::string& out, std::string_view, uint32_t code_point) {
                            // A byte that is not UTF-8 becomes the replacement character;
                            // its name's exact bytes go beside the string.
                            out +=
                                code_point == cli::NOT_UTF8
                                    ? std::string("\\ufffd")
                                    : format_string("\\u%04x", static_cast<unsigned>(code_point));
                        });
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

// ---- Writing a report as it comes ----

namespace {

// Bytes kept before they go to the stream.
constexpr size_t WRITE_BUFFER = 64 * 1024;

}  // namespace

ReportWriter::ReportWriter(std::ostream* out, bool json) : out_(out), json_(json) {}

void ReportWriter::spill() {
    if (out_ == nullptr || buffer_.size() < WRITE_BUFFER) return;
    out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void ReportWriter::begin(const std::string& file, FileKind kind) {
    if (json_) {
        buffer_ += "{\"file\":";
        json_string(buffer_, file);
        json_name_bytes(buffer_, "file", file);
        buffer_ += ",\"kind\":";
        json_string(buffer_, kind_name(kind));
    } else {
        buffer_ += show_name(file) + ": " + kind_name(kind) + "\n";
    }
}

void ReportWriter::field(const Field& f) {
    if (f.type == Field::Type::list) {
        begin_list(f.key, f.text);
        for (const std::vector<Field>& i : f.items) item(i);
        end_list();
        return;
    }
    if (json_) {
        buffer_ += ',';
        json_field(buffer_, f);
    } else {
        text_field(buffer_, f, INDENT);
    }
    spill();
}

void ReportWriter::begin_list(const std::string& key, const std::string& item_key) {
    item_key_ = item_key;
    first_item_ = true;
    if (json_) {
        buffer_ += ',';
        json_string(buffer_, json_key(key));
        buffer_ += ":[";
    }
}

void ReportWriter::item(const std::vector<Field>& item) {
    if (json_) {
        if (!first_item_) buffer_ += ',';
        buffer_ += '{';
        json_fields(buffer_, item);
        buffer_ += '}';
    } else {
        text_list_item(buffer_, INDENT, item_key_, item);
    }
    first_item_ = false;
    spill();
}

void ReportWriter::end_list() {
    if (json_) buffer_ += ']';
}

void ReportWriter::end(const std::optional<std::string>& failure) {
    if (json_) {
        if (failure) {
            buffer_ += ",\"failure\":";
            json_string(buffer_, *failure);
        }
        buffer_ += "}\n";
    }
    if (out_ != nullptr) {
        out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
}

std::string ReportWriter::take() { return std::move(buffer_); }

namespace {

std::string render(const FileReport& report, bool json) {
    ReportWriter writer(nullptr, json);
    writer.begin(report.file, report.kind);
    for (const Field& f : report.fields) writer.field(f);
    writer.end(report.failure);
    return writer.take();
}

}  // namespace

std::string render_text(const FileReport& report) { return render(report, false); }

std::string render_json(const FileReport& report) { return render(report, true); }

}  // namespace vh::inspect
