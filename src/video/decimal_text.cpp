/*
 * Strict decimal parsers and a JSON number writer. Each parser first checks the whole text against
 * its own grammar with skip_digits, so std::from_chars only converts text already known to be well
 * formed, and any stray character gives none.
 */
#include "video/decimal_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace tolvia {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Index of the first non-digit at or after pos: pos itself when none follows, s.size() when digits
// run to the end.
std::size_t skip_digits(std::string_view s, std::size_t pos) {
    while (pos < s.size() && is_digit(s[pos])) ++pos;
    return pos;
}

}  // namespace

std::optional<std::uint64_t> parse_decimal_count(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    // Only ASCII digits may follow the optional '+', so "-5", " 5" and "" are refused before
    // from_chars sees them.
    if (text.empty() || skip_digits(text, 0) != text.size()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow comes back as an error, so "18446744073709551616" (2^64) gives none rather than a
    // wrapped value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_decimal_float(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    // from_chars takes no sign here, so the sign is consumed now and applied at the end; mantissa
    // marks where the unsigned number starts.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    std::size_t mantissa = pos;
    std::size_t int_end = skip_digits(text, pos);
    std::size_t digits = int_end - pos;
    pos = int_end;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t frac_end = skip_digits(text, pos + 1);
        digits += frac_end - pos - 1;
        pos = frac_end;
    }
    // Integer and fraction digits count together: "5", "5." and ".5" pass, "." and "" do not.
    if (digits == 0) return std::nullopt;
    bool negative_exponent = false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t e = pos + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) negative_exponent = text[e++] == '-';
        std::size_t exp_end = skip_digits(text, e);
        // An exponent mark needs at least one digit, so "1e" and "1e+" are refused.
        if (exp_end == e) return std::nullopt;
        pos = exp_end;
    }
    if (pos != text.size()) return std::nullopt;

    double value = 0;
    // Example: "-2.5e3" arrives with mantissa 1, converts "2.5e3" to 2500 and returns -2500.
    auto [end, ec] = std::from_chars(text.data() + mantissa, text.data() + pos, value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: too large is infinite, too small is zero.
        value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != text.data() + pos) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string json_number_text(double value) {
    // NaN and the infinities have no JSON form.
    if (!std::isfinite(value)) return "null";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, end);
    // Keeps a whole number a JSON float: 3 becomes "3.0", while "0.5" and "1e+20" stay as written.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace tolvia
