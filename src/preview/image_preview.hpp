#pragma once
#include <expected>
#include <string>

#include "preview/png_encoder.hpp"

namespace tolvia {

// The PNG preview of the picture at path (TIFF, HEIC, HEIF), or the message.
std::expected<PngFile, std::string> decode_image_preview_png(const std::string& path);

// The same preview as a PNG data URL, or the message.
std::expected<std::string, std::string> decode_image_preview(const std::string& path);

// The first frame of the file as the system decodes it, by content, as an
// 8-bit RGBA PNG data URL; or the system decoder's message.
std::expected<std::string, std::string> system_decode_rgba(const std::string& path);

}  // namespace tolvia
