#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace tolvia {

// Largest straight-RGBA buffer the system decoder makes (its size is a 32-bit
// count on the reference platform).
inline constexpr std::uint64_t SYSTEM_RGBA_LIMIT = 4294967295;

// 8-bit RGBA with straight alpha, rows width * 4 bytes apart. A picture
// without alpha may be handed on as its decoder made it, R, G and B only
// (channels 3, rows stride bytes apart), every pixel then being opaque: it is
// not copied to make room for its alpha.
struct RgbaPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::uint8_t> data;
    unsigned channels = 4;
    std::size_t stride = 0;  // 0: width * channels
};

// The first frame of the picture at path as the system decodes it, the
// decoder chosen by the file's content: libheif for HEIF, GdkPixbuf and its
// loaders for the rest. Failures are the user-facing messages, with the
// library's own text after the colon.
std::expected<RgbaPixels, std::string> decode_first_frame_rgba(const std::string& path);

}  // namespace tolvia
