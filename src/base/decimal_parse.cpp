/*
 * Strict decimal parsing into numbers. Counts must be plain digits and fit in 64 bits. Floats are
 * first checked against the grammar by hand, which records where the integer digits, fraction
 * digits and exponent lie. The unsigned mantissa and exponent are then passed to std::from_chars,
 * so text that it accepts but the grammar forbids never reaches it. On an out-of-range result, the
 * recorded positions decide between infinity and zero.
 */
#include "base/decimal_parse.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace tolvia {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view s, std::size_t pos) {
    while (pos < s.size() && is_digit(s[pos])) ++pos;
    return pos;
}

}  // namespace

std::optional<std::uint64_t> parse_decimal_count(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    // With every character a digit, the only failure from_chars has left is overflow, as for
    // "18446744073709551616".
    if (text.empty() || skip_digits(text, 0) != text.size()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_decimal_float(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    // The sign is removed here and applied at the end, so "-1e999" comes out as negative infinity.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    std::size_t mantissa = pos;
    std::size_t int_end = skip_digits(text, pos);
    std::size_t frac_start = int_end, frac_end = int_end;
    pos = int_end;
    if (pos < text.size() && text[pos] == '.') {
        frac_start = pos + 1;
        frac_end = skip_digits(text, frac_start);
        pos = frac_end;
    }
    // Integer and fraction digits count together, so ".5" and "5." pass but "." and "e5" fail.
    if (int_end - mantissa + frac_end - frac_start == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t e = pos + 1;
        bool negative_exponent = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) negative_exponent = text[e++] == '-';
        std::size_t exp_end = skip_digits(text, e);
        if (exp_end == e) return std::nullopt;
        // Held within a bound far beyond any double, which is all the value needs.
        for (std::size_t i = e; i < exp_end; ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1 << 30);
        if (negative_exponent) exponent = -exponent;
        pos = exp_end;
    }
    if (pos != text.size()) return std::nullopt;

    double value = 0;
    auto [end, ec] = std::from_chars(text.data() + mantissa, text.data() + pos, value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: the place of the first significant digit,
        // moved by the exponent, tells a value too large (infinite) from one
        // too small (zero).
        std::int64_t place = 0;
        std::size_t first = mantissa;
        while (first < int_end && text[first] == '0') ++first;
        if (first < int_end) {
            place = static_cast<std::int64_t>(int_end - first) - 1;
        } else {
            std::size_t f = frac_start;
            while (f < frac_end && text[f] == '0') ++f;
            place = -static_cast<std::int64_t>(f - frac_start) - 1;
        }
        value = place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != text.data() + pos) {
        return std::nullopt;
    }
    // Negating rather than multiplying keeps "-0" as negative zero.
    return negative ? -value : value;
}

}  // namespace tolvia
