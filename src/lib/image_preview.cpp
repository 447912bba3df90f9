/*
 * Every call fails with the same fixed message; no picture is decoded.
 */
#include "lib/image_preview.hpp"

namespace tolvia {

std::expected<std::string, std::string> decode_image_preview(const std::string&) {
    return std::unexpected("此版本不支持图片预览解码");
}

} // namespace tolvia
