#include "preview/image_preview.hpp"

#include <fmt/format.h>

#include "base/file_name.hpp"
#include "platform/file_test.hpp"
#include "platform/image_decoder.hpp"
#include "preview/float_samples.hpp"
#include "preview/png_data_url.hpp"
#include "preview/tiff_decoder.hpp"

namespace tolvia {
namespace {

std::expected<PngFile, std::string> pixels_png(RgbaPixels pixels) {
    return encode_preview_png(DecodedPicture{pixels.width, pixels.height, SampleLayout::Rgba, SampleType::U8,
                                              std::move(pixels.data), pixels.stride, pixels.channels == 3});
}

// GdkPixbuf reads no floating-point TIFF; the reference platform's decoder
// does, so such a picture is brought to 8 bits here. None for any other
// picture, or when the 8-bit buffer cannot be had.
std::optional<RgbaPixels> float_picture_pixels(const DecodedPicture& picture) {
    if (picture.type != SampleType::F32) return std::nullopt;
    return rgba8_from_linear_float(picture);
}

std::expected<PngFile, std::string> system_decode_png(const std::string& path) {
    auto pixels = decode_first_frame_rgba(path);
    if (!pixels) return std::unexpected(pixels.error());
    return pixels_png(std::move(*pixels));
}

}  // namespace

std::expected<std::string, std::string> system_decode_rgba(const std::string& path) {
    auto png = system_decode_png(path);
    if (!png) return std::unexpected(png.error());
    return png_data_url(*png);
}

std::expected<std::string, std::string> decode_image_preview(const std::string& path) {
    auto png = decode_image_preview_png(path);
    if (!png) return std::unexpected(png.error());
    return png_data_url(*png);
}

// The pictures are gone by the time the PNG is returned: only the file stays.
std::expected<PngFile, std::string> decode_image_preview_png(const std::string& path) {
    if (!is_readable_file(path)) return std::unexpected("文件不存在");
    auto ext = file_extension_lower(path);
    if (!ext || (*ext != "tif" && *ext != "tiff" && *ext != "heic" && *ext != "heif"))
        return std::unexpected("该格式无需原生解码");

    if (*ext == "heic" || *ext == "heif") {
        auto png = system_decode_png(path);
        // The system decoder goes by content, not by name: a floating-point
        // TIFF under this name is read as it is under its own.
        if (!png)
            if (auto picture = decode_tiff(path))
                if (auto pixels = float_picture_pixels(*picture)) png = pixels_png(std::move(*pixels));
        if (!png)
            return std::unexpected(fmt::format("{}。也可在微软商店安装「HEIF 图像扩展」后重试", png.error()));
        return png;
    }

    // The TIFF route, the file read once: what the TIFF decoder or the PNG
    // encoder refuses goes to the system decoder, and only its answer is shown.
    if (auto picture = decode_tiff(path)) {
        if (auto pixels = float_picture_pixels(*picture)) return pixels_png(std::move(*pixels));
        if (auto png = encode_preview_png(*picture)) return png;
    }
    return system_decode_png(path);
}

}  // namespace tolvia
