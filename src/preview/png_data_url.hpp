#pragma once
#include <expected>
#include <string>

#include "preview/decoded_picture.hpp"

namespace tolvia {

// "data:image/png;base64," and the PNG of the picture, written into one text
// sized once (with room for two more characters, the quotes of a JSON
// string); or "PNG 编码失败: {}" with the encoder's text.
std::expected<std::string, std::string> encode_png_data_url(const DecodedPicture& picture);

}  // namespace tolvia
