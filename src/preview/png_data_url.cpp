/*
 * Turns a decoded picture into a PNG data URL: encode_preview_png prefixes any encoder error,
 * png_data_url writes the prefix and the base64 of every PNG piece into one string, and
 * encode_png_data_url chains the two.
 */
#include "preview/png_data_url.hpp"

#include <fmt/format.h>
#include <cstring>
#include <string_view>

#include "base/base64.hpp"

namespace tolvia {

std::expected<PngFile, std::string> encode_preview_png(const DecodedPicture& picture) {
    auto png = encode_png(picture);
    if (!png) return std::unexpected(fmt::format("PNG 编码失败: {}", png.error()));
    return png;
}

std::expected<std::string, std::string> png_data_url(const PngFile& png) {
    constexpr std::string_view PREFIX = "data:image/png;base64,";
    std::string url;
    try {
        // Written in place: the text is never zero-filled first nor copied.
        // Two bytes to spare for the quotes of the JSON reply.
        url.reserve(PREFIX.size() + base64_length(png.size) + 2);
        // The reserve above already holds two spare characters, so this resize keeps them;
        // returning n keeps every written byte as the string's length.
        url.resize_and_overwrite(PREFIX.size() + base64_length(png.size), [&](char* out, std::size_t n) {
            std::memcpy(out, PREFIX.data(), PREFIX.size());
            base64_encode_pieces(png.pieces, out + PREFIX.size());
            return n;
        });
    } catch (const std::bad_alloc&) { return std::unexpected("PNG 编码失败: out of memory"); }
    return url;
}

std::expected<std::string, std::string> encode_png_data_url(const DecodedPicture& picture) {
    auto png = encode_preview_png(picture);
    // Already prefixed by encode_preview_png, so it passes through unchanged.
    if (!png) return std::unexpected(png.error());
    return png_data_url(*png);
}

}  // namespace tolvia
