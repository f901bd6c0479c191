// SPDX-License-Identifier: GPL-3.0-or-later
#include "Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kvarnel::web {

// needComma_ is the writer's one piece of list state: each value first writes a comma if a sibling
// came before it at this level, then leaves a comma due for the next sibling.
void JsonWriter::BeforeValue()
{
    if (needComma_)
        text_ += ',';
    needComma_ = true;
}

JsonWriter& JsonWriter::BeginObject()
{
    BeforeValue();
    text_ += '{';
    // Cleared after the brace so the first member follows it directly.
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    // No BeforeValue here: the closing brace is never preceded by a comma, but a sibling after the
    // whole object gets one.
    text_ += '}';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    text_ += '[';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    text_ += ']';
    needComma_ = true;
    return *this;
}

// Callers write Key and then exactly one value; String supplies the comma before the name.
JsonWriter& JsonWriter::Key(std::string_view key)
{
    String(key);
    text_ += ':';
    // Cleared so the value following the colon gets no comma.
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view s)
{
    BeforeValue();
    text_ += '"';
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            text_ += escaped;
        } else {
            text_ += c; // UTF-8 passes through
        }
    }
    text_ += '"';
    return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t value)
{
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

// JSON has no NaN or infinity, so those are written as null.
JsonWriter& JsonWriter::Number(double value)
{
    if (!std::isfinite(value))
        return Null();
    BeforeValue();
    char buffer[32];
    // Tries precisions 1 to 17 and keeps the first text that reads back to the same double, e.g.
    // 0.1 stops at precision 1 as "0.1"; at 17 digits the text reads back as the same double.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    text_ += buffer;
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    text_ += "null";
    return *this;
}

// Appended as given, with only the comma handling; the caller must pass well-formed JSON.
JsonWriter& JsonWriter::Raw(std::string_view json)
{
    BeforeValue();
    text_ += json;
    return *this;
}

namespace {

// Reads one JSON object whose values are only strings or finite numbers; nested objects, arrays,
// true, false and null fail the number check and are refused.
class FlatReader {
public:
    explicit FlatReader(std::string_view text) : text_(text) {}

    std::optional<FlatObject> Object()
    {
        FlatObject object;
        if (!Take('{'))
            return std::nullopt;
        if (!Take('}')) {
            do {
                std::string key;
                if (!StringValue(key) || !Take(':'))
                    return std::nullopt;
                std::optional<FlatValue> value = Value();
                // A repeated key is refused, since emplace keeps the first and reports false.
                if (!value || !object.emplace(std::move(key), std::move(*value)).second)
                    return std::nullopt;
            } while (Take(','));
            if (!Take('}'))
                return std::nullopt;
        }
        // Anything but whitespace after the closing brace makes the whole text invalid.
        SkipSpace();
        if (pos_ != text_.size())
            return std::nullopt;
        return object;
    }

private:
    void SkipSpace()
    {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Consumes c only when it is the next non-space character; otherwise pos_ stays after the
    // skipped space.
    bool Take(char c)
    {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Settings are plain words: escapes other than \" and \\ are refused.
    bool StringValue(std::string& out)
    {
        if (!Take('"'))
            return false;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c == '\\') {
                if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\\'))
                    return false;
                c = text_[pos_++];
            }
            out += c;
        }
        // Reaching the end with no closing quote fails.
        return false;
    }

    std::optional<FlatValue> Value()
    {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == '"') {
            std::string s;
            if (!StringValue(s))
                return std::nullopt;
            return FlatValue{std::move(s)};
        }
        // JSON's number grammar, checked before strtod reads it.
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-')
            ++pos_;
        const auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            return pos_ - from;
        };
        const std::size_t intStart = pos_;
        const std::size_t intDigits = digits();
        // A leading zero is refused when more digits follow: "0" passes, "01" fails.
        if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0'))
            return std::nullopt;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            // A point must be followed by a digit, so "1." fails.
            if (digits() == 0)
                return std::nullopt;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            if (digits() == 0)
                return std::nullopt;
        }
        // Copied into a std::string, which gives strtod a terminated string that ends exactly at
        // the checked number.
        const std::string number(text_.substr(start, pos_ - start));
        const double value = std::strtod(number.c_str(), nullptr);
        // Overflowing input such as 1e400 reads as infinity and is refused.
        if (!std::isfinite(value))
            return std::nullopt;
        return FlatValue{value};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

// Returns nullopt on any deviation from the accepted grammar, with no partial result.
std::optional<FlatObject> ParseFlatObject(std::string_view json) { return FlatReader(json).Object(); }

} // namespace kvarnel::web
