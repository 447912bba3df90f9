#pragma once
#include <expected>
#include <string>

namespace tolvia {

// A PNG data URL of the picture at path (TIFF, HEIC, HEIF), or the message.
std::expected<std::string, std::string> decode_image_preview(const std::string& path);

// The first frame of the file as the system decodes it, by content, as an
// 8-bit RGBA PNG data URL; or the system decoder's message.
std::expected<std::string, std::string> system_decode_rgba(const std::string& path);

}  // namespace tolvia
