/*
 * Finds Unicode white space in UTF-8 text by its byte length at a position, and builds trimming
 * and token splitting on that one test. Bytes below 0x80 are checked directly; higher bytes are
 * decoded as a 2- or 3-byte sequence and matched against a fixed list, so any other byte counts as
 * part of a token.
 */
#include "base/white_space.hpp"

#include <array>
#include <cstdint>

namespace tolvia {
namespace {

// Every code point above ASCII with the White_Space property.
constexpr std::array<char32_t, 19> WIDE_WHITE_SPACE = {0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                                                       0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                                       0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The code point of a well-formed 2- or 3-byte sequence at pos, else 0.
char32_t wide_code_point(std::string_view s, std::size_t pos, std::size_t& len) {
    auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[pos + i]); };
    std::size_t left = s.size() - pos;
    // C2 A0 gives (0x02 << 6) | 0x20 = 0xA0, the no-break space.
    if ((b(0) & 0xE0) == 0xC0 && left >= 2 && (b(1) & 0xC0) == 0x80) {
        len = 2;
        return static_cast<char32_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
    }
    if ((b(0) & 0xF0) == 0xE0 && left >= 3 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
        len = 3;
        // E3 80 80 gives (0x3 << 12) | (0x00 << 6) | 0x00 = 0x3000.
        return static_cast<char32_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
    }
    return 0;
}

}  // namespace

std::size_t white_space_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    unsigned char c = static_cast<unsigned char>(text[pos]);
    // Tab, line feed, vertical tab, form feed, carriage return and space.
    if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
    std::size_t len = 0;
    char32_t cp = wide_code_point(text, pos, len);
    for (char32_t w : WIDE_WHITE_SPACE)
        if (cp == w) return len;
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (std::size_t n = white_space_length(text, start)) start += n;
    text.remove_prefix(start);
    // Scan forward, remembering where the last non-space character ended.
    std::size_t end = 0, pos = 0;
    while (pos < text.size()) {
        if (std::size_t n = white_space_length(text, pos)) {
            pos += n;
        } else {
            // A non-space byte moves one step, so a multi-byte character sets end past its last
            // byte.
            ++pos;
            end = pos;
        }
    }
    return text.substr(0, end);
}

std::string_view white_space_token(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0;; ++i) {
        while (std::size_t n = white_space_length(text, pos)) pos += n;
        // Fewer than index + 1 tokens: the empty view.
        if (pos >= text.size()) return {};
        std::size_t start = pos;
        while (pos < text.size() && white_space_length(text, pos) == 0) ++pos;
        if (i == index) return text.substr(start, pos - start);
    }
}

}  // namespace tolvia
