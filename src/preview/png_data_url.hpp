#pragma once
#include <expected>
#include <string>

#include "preview/decoded_picture.hpp"
#include "preview/png_encoder.hpp"

namespace tolvia {

// The PNG of the picture; or "PNG 编码失败: {}" with the encoder's text.
std::expected<PngFile, std::string> encode_preview_png(const DecodedPicture& picture);

// "data:image/png;base64," and the base64 text of the file, written into one
// text sized once (with room for two more characters, the quotes of a JSON
// string); or "PNG 编码失败: out of memory".
std::expected<std::string, std::string> png_data_url(const PngFile& png);

// The two above in a row: the picture's PNG as a data URL.
std::expected<std::string, std::string> encode_png_data_url(const DecodedPicture& picture);

}  // namespace tolvia
