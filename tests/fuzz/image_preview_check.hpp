#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvia::fuzz {

// Decodes the bytes as the file named name through decode_image_preview,
// twice: once with fresh heap memory zeroed and once filled with 0xFF. Both
// answers must be the same (no preview byte from memory that nothing wrote),
// a preview a PNG data URL and a message not empty.
void check_image_preview(std::string_view name, const std::uint8_t* data, std::size_t size);

}  // namespace tolvia::fuzz
