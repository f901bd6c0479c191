// SPDX-License-Identifier: GPL-3.0-or-later
#include "Printable.h"

namespace kvarnel {

namespace {

/// The length of the valid UTF-8 sequence at the start of `text` and its
/// code point; 0 when the first byte begins none (a stray continuation byte,
/// an overlong form, a surrogate, beyond U+10FFFF or cut short).
std::size_t Utf8Sequence(std::string_view text, char32_t& code)
{
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;
    // The smallest code point that needs each length: below it the form is
    // overlong.
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    code = lead & (0x7f >> length);
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    if (code < Least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

} // namespace

std::string Printable(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    auto escaped = [](unsigned value) { return std::string{'\\', 'x', Hex[value >> 4], Hex[value & 15]}; };
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text, code);
        if (length == 0) {
            shown += escaped(static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        if (code == '\n')
            shown += "\\n";
        else if (code == '\r')
            shown += "\\r";
        else if (code == '\t')
            shown += "\\t";
        else if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            shown += escaped(static_cast<unsigned>(code));
        else
            shown += text.substr(0, length);
        text.remove_prefix(length);
    }
    return shown;
}

} // namespace kvarnel
