// The facts of a report made from values (report.h's Field), and where a report's facts go as
// they are found: into a FileReport value, or (render.h) straight into the rendered lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "programs/vhinspect/report.h"

namespace vh::inspect {

inline Field number(std::string key, int64_t value) {
    Field f{std::move(key), Field::Type::number};
    f.number = value;
    return f;
}

inline Field word(std::string key, std::string text) {
    Field f{std::move(key), Field::Type::word};
    f.text = std::move(text);
    return f;
}

inline Field name(std::string key, std::string text) {
    Field f = word(std::move(key), std::move(text));
    f.type = Field::Type::name;
    return f;
}

inline Field flag(std::string key, bool value) {
    Field f{std::move(key), Field::Type::flag};
    f.flag = value;
    return f;
}

// A ratio of two sizes, with three decimals.
inline Field ratio(std::string key, int64_t part, int64_t whole) {
    Field f{std::move(key), Field::Type::decimal};
    f.text = format_string(
        "%.3f", whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return f;
}

inline Field group(std::string key, std::vector<Field> fields) {
    Field f{std::move(key), Field::Type::group};
    f.items.push_back(std::move(fields));
    return f;
}

inline Field list(std::string key, std::string item_key) {
    Field f{std::move(key), Field::Type::list};
    f.text = std::move(item_key);
    return f;
}

// Where the facts of a report go, in the order they are found: each field, and a list's items
// one at a time between list() and end_list(), so that a report of a million list items need
// not hold them.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // A field of any type; a list given here comes with its items.
    virtual void field(const Field& f) = 0;
    // Begins the list `key` (its items' line key `item_key`, as list() takes it).
    virtual void begin_list(const std::string& key, const std::string& item_key) = 0;
    virtual void item(const std::vector<Field>& item) = 0;
    virtual void end_list() = 0;
};

// The sink that keeps every fact in a FileReport.
class ReportBuilder : public ReportSink {
public:
    explicit ReportBuilder(FileReport& report) : report_(report) {}
    void field(const Field& f) override { report_.fields.push_back(f); }
    void begin_list(const std::string& key, const std::string& item_key) override {
        report_.fields.push_back(list(key, item_key));
    }
    void item(const std::vector<Field>& item) override {
        report_.fields.back().items.push_back(item);
    }
    void end_list() override {}

private:
    FileReport& report_;
};

}  // namespace vh::inspect
