#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvia {

// The request text up to its first line feed, without it and without one
// carriage return before it.
std::string_view request_line(std::string_view request);
// First token of the request line, ASCII letters upper-cased.
std::string request_method(std::string_view line);

// Inclusive byte range within a file.
struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

// The single byte range of the first "Range" header, or none when it is
// absent, malformed, unsatisfiable or asks for several ranges.
std::optional<ByteRange> parse_byte_range(std::string_view request, std::uint64_t file_size);

// The start offset in seconds from the key "t" of the request target's query;
// 0 when there is none.
double parse_start_offset(std::string_view line);

// text with every occurrence of pattern (left to right, no overlaps) replaced.
std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement);

// True when the request's Host names this machine's loopback server on port:
// "127.0.0.1:port" or "localhost:port", letters in any case. Anything else,
// no Host at all included, may be a page of another site reaching us through
// DNS rebinding; the webview always sends it.
bool host_is_loopback(std::string_view request, std::uint16_t port);

// True when the request names a page other than the program's own as its
// sender: an Origin other than "tolvia://localhost", or a Referer outside it.
// The webview's media requests for our page carry neither; a browser's for
// another site's page carry its address in Referer unless that page hides it.
bool sent_by_another_site(std::string_view request);

}  // namespace tolvia
