#pragma once
#include <cstddef>
#include <cstdint>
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

}  // namespace tolvia
