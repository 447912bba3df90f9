#pragma once
#include <expected>
#include <string>

namespace tolvia {

// A PNG data URL of the picture at path (TIFF, HEIC, HEIF), or the message.
std::expected<std::string, std::string> decode_image_preview(const std::string& path);

} // namespace tolvia
