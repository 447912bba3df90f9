/*
 * Picks apart a raw HTTP request head for the video server: the request line and its method, the t
 * query key, the Range header, and the Host, Origin and Referer checks. Every header lookup goes
 * through header_value, which searches a lower-cased copy of the whole head for the name at a line
 * start, so the request line itself can never match.
 */
#include "video/http_request.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/app_origin.hpp"
#include "base/ascii_case.hpp"
#include "base/decimal_parse.hpp"
#include "base/white_space.hpp"

namespace tolvia {
namespace {

std::string_view line_at(std::string_view text, std::size_t start) {
    std::string_view line = text.substr(start);
    line = line.substr(0, line.find('\n'));
    // Handles both LF and CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Value of the first header line "\n{name}:" (name lower case, matched in any
// letter case), white space trimmed; none when no such line exists.
std::optional<std::string_view> header_value(std::string_view request, std::string_view name) {
    std::string needle = fmt::format("\n{}:", name);
    // The offset found in the lowered copy is then used to cut the line from the original request.
    std::size_t at = ascii_lowered(request).find(needle);
    if (at == std::string::npos) return std::nullopt;
    std::string_view line = line_at(request, at + 1);
    return trim_white_space(line.substr(line.find(':') + 1));
}

}  // namespace

std::string_view request_line(std::string_view request) {
    return line_at(request, 0);
}

std::string request_method(std::string_view line) {
    std::string method(white_space_token(line, 0));
    for (char& c : method)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return method;
}

std::optional<ByteRange> parse_byte_range(std::string_view request, std::uint64_t file_size) {
    auto value = header_value(request, "range");
    // Only the unit spellings "bytes=" and "BYTES=" are recognised.
    if (!value || value->size() < 6 || (!value->starts_with("bytes=") && !value->starts_with("BYTES=")))
        return std::nullopt;
    std::string_view spec = value->substr(6);

    if (spec.starts_with('-')) {
        auto n = parse_decimal_count(spec.substr(1));
        if (!n || *n == 0 || file_size == 0) return std::nullopt;
        // Suffix form: with file_size 1000, "-200" gives {800, 999}, and "-5000" gives the whole
        // file, {0, 999}.
        return ByteRange{*n > file_size ? 0 : file_size - *n, file_size - 1};
    }
    std::size_t dash = spec.find('-');
    auto start = parse_decimal_count(spec.substr(0, dash));
    // A start at or past the end is unsatisfiable, which also refuses every range of an empty
    // file.
    if (!start || *start >= file_size) return std::nullopt;
    std::uint64_t end = file_size - 1;
    if (dash != std::string_view::npos && dash + 1 < spec.size()) {
        auto e = parse_decimal_count(spec.substr(dash + 1));
        if (!e) return std::nullopt;
        // The end is clamped, so with file_size 1000, "500-2000" gives {500, 999}. A list such as
        // "0-1,5-9" fails here, because "1,5-9" is not a count.
        end = std::min(*e, file_size - 1);
    }
    if (end < *start) return std::nullopt;
    return ByteRange{*start, end};
}

double parse_start_offset(std::string_view line) {
    // The request target is the line's second white-space token.
    std::string_view target = white_space_token(line, 1);
    std::size_t q = target.find('?');
    if (q == std::string_view::npos) return 0;
    std::string_view query = target.substr(q + 1);
    for (;;) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        std::size_t eq = piece.find('=');
        // A piece without '=' ends the search, so the offset is 0 even if a later piece holds t.
        if (eq == std::string_view::npos) return 0;
        if (piece.substr(0, eq) == "t") {
            // Only the encoded dot is decoded: "GET /stream?v=3&t=12%2E5 HTTP/1.1" gives 12.5.
            std::string value = replace_all(replace_all(piece.substr(eq + 1), "%2E", "."), "%2e", ".");
            auto t = parse_decimal_float(value);
            // Negative values, unparsable values and infinite ones such as "1e999" all give 0.
            if (!t || !std::isfinite(*t) || *t < 0) return 0;
            return *t == 0 ? 0.0 : *t;  // -0 counts as 0
        }
        if (amp == std::string_view::npos) return 0;
        query.remove_prefix(amp + 1);
    }
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t at; (at = text.find(pattern, pos)) != std::string_view::npos;
         pos = at + pattern.size()) {
        out.append(text.substr(pos, at - pos));
        out.append(replacement);
    }
    out.append(text.substr(pos));
    return out;
}

bool host_is_loopback(std::string_view request, std::uint16_t port) {
    auto host = header_value(request, "host");
    if (!host) return false;
    std::string h = ascii_lowered(*host);
    return h == fmt::format("127.0.0.1:{}", port) || h == fmt::format("localhost:{}", port);
}

bool sent_by_another_site(std::string_view request) {
    if (auto origin = header_value(request, "origin"); origin && *origin != APP_ORIGIN) return true;
    auto referer = header_value(request, "referer");
    // The '/' required after APP_ORIGIN keeps a Referer whose host merely begins with the same
    // characters from counting as our page.
    return referer &&
           !(referer->starts_with(APP_ORIGIN) && referer->substr(APP_ORIGIN.size()).starts_with('/'));
}

}  // namespace tolvia
