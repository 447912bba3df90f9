/*
 * Parses semantic version strings and orders them by precedence. Parsing splits off build metadata
 * at the first "+", then a pre-release at the first "-", and requires exactly three numeric core
 * fields. The metadata is validated but dropped. Precedence compares the three numbers, then the
 * pre-release lists identifier by identifier.
 */
#include "update/semantic_version.hpp"

#include <algorithm>
#include <charconv>

#include "base/ascii_case.hpp"

namespace tolvia {
namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return ascii_alnum(c) || c == '-';
    });
}

// A numeric field: digits, no leading zero, within 64 bits.
bool read_number(std::string_view s, std::uint64_t& out) {
    // Leading zeros are rejected ("01"), and from_chars reports a value over 2^64-1 as out of
    // range, so that fails too.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = s.find('.');
        // Empty parts are kept: "1..2" yields "1", "" and "2", which the field checks then reject.
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

std::strong_ordering identifier_order(const std::string& a, const std::string& b) {
    bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        // Without leading zeros, a longer digit string is the larger number, so "9" comes before
        // "10" with no conversion.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
        return a <=> b;
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    auto invalid = [&] { return std::unexpected("\"" + std::string(text) + "\" is not a semantic version"); };
    std::string_view rest = text;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        // An empty metadata part, as in "1.0.0+" or "1.0.0+a..b", makes the version invalid.
        for (auto part : split_dots(rest.substr(plus + 1)))
            if (!identifier_chars(part)) return invalid();
        rest = rest.substr(0, plus);
    }
    std::string_view core = rest, pre;
    // Only the first hyphen starts the pre-release; later ones stay inside identifiers, so
    // "1.0.0-x-y" has the identifier "x-y".
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        core = rest.substr(0, dash);
        pre = rest.substr(dash + 1);
        if (pre.empty()) return invalid();
    }
    auto numbers = split_dots(core);
    SemanticVersion v;
    if (numbers.size() != 3 || !read_number(numbers[0], v.major) || !read_number(numbers[1], v.minor) ||
        !read_number(numbers[2], v.patch))
        return invalid();
    if (!pre.empty())
        for (auto part : split_dots(pre)) {
            std::uint64_t ignored;
            // A numeric identifier must have no leading zero ("01" fails), while "0a" counts as
            // alphanumeric and is allowed.
            if (!identifier_chars(part) || (all_digits(part) && !read_number(part, ignored))) return invalid();
            v.pre_release.emplace_back(part);
        }
    return v;
}

std::strong_ordering version_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // With equal numbers, "1.0.0-rc.1" comes before "1.0.0".
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i)
        if (auto c = identifier_order(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    // When all shared identifiers are equal, the shorter list comes first: "alpha" before
    // "alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace tolvia
