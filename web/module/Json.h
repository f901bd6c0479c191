// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Just enough JSON for the module's answers and the settings it is handed:
// a writer of compact text and a reader of one flat object of strings and
// numbers. The page reads every answer with JSON.parse, so the writer only
// has to be exact, not pretty.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kvarnel::web {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    /// The key of the next value inside an object.
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Integer(std::int64_t value);
    /// The shortest decimal form that reads back as the same double;
    /// null for a value JSON cannot hold (NaN, infinity).
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    /// Text that is already JSON, placed as one value.
    JsonWriter& Raw(std::string_view json);
    JsonWriter& Optional(const std::optional<double>& value) { return value ? Number(*value) : Null(); }

    const std::string& Text() const { return text_; }

private:
    void BeforeValue();
    std::string text_;
    bool needComma_ = false;
};

/// One flat JSON object: every value a string or a finite number.
using FlatValue = std::variant<std::string, double>;
using FlatObject = std::map<std::string, FlatValue, std::less<>>;

/// Empty when `json` is not one such object (nesting, arrays, true, false,
/// null, a key given twice or trailing text are refused).
std::optional<FlatObject> ParseFlatObject(std::string_view json);

} // namespace kvarnel::web
