#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvia {

// Length of the padded base64 text of n bytes.
constexpr std::size_t base64_length(std::size_t n) {
    return (n + 2) / 3 * 4;
}

// Writes the standard padded base64 text (no line breaks) of the bytes of
// pieces, taken one after another, to out, which holds
// base64_length(total size) characters. Large inputs use several threads.
void base64_encode_pieces(std::span<const std::span<const std::uint8_t>> pieces, char* out);

std::string base64_encode(std::string_view bytes);

// The bytes of base64 text in its one padded form (standard alphabet, no
// white space, unused bits zero), so that encoding them again gives the same
// text; none for any other text.
std::optional<std::string> base64_decode_canonical(std::string_view text);

// The length of the bytes of such text; none for any other text.
std::optional<std::size_t> canonical_base64_size(std::string_view text);

// Decodes text checked by canonical_base64_size, from `from` to the end of s,
// into s's start, in place; s is left holding exactly size bytes.
void decode_base64_in_place(std::string& s, std::size_t from, std::size_t size);

}  // namespace tolvia
