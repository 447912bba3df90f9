#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <random>

#include <libheif/heif.h>

#include "lib/png_encoder.hpp"
#include "platform/image_decoder.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;
using namespace tolvia::test;

namespace {

// Noise over strong gradients, so that many pixels clip in the conversion to RGB.
bool write_source_png(const std::string& path, std::uint32_t w, std::uint32_t h, bool alpha) {
    const unsigned channels = alpha ? 4 : 3;
    auto px = std::make_shared<std::vector<std::uint8_t>>(std::size_t{w} * h * channels);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-60, 60);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (unsigned c = 0; c < channels; ++c) {
                int base = c == 3   ? int(x * 255 / w)
                           : c == 0 ? int(x * 255 / w)
                           : c == 1 ? int(y * 255 / h)
                                    : 128;
                (*px)[(std::size_t{y} * w + x) * channels + c] =
                    static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0, 255));
            }
    std::shared_ptr<const std::uint8_t> samples(px, px->data());
    auto png = encode_png(
        DecodedPicture{w, h, alpha ? SampleLayout::Rgba : SampleLayout::Rgb, SampleType::U8, samples});
    if (!png) return false;
    std::ofstream out(path, std::ios::binary);
    for (auto piece : png->pieces)
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    return bool(out);
}

// The picture as libheif gives it with its own decoders, straight into RGBA.
std::vector<std::uint8_t> libheif_rgba(const std::string& path, int& w, int& h) {
    std::vector<std::uint8_t> out;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    if (heif_context_read_from_file(ctx, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
            heif_error_Ok) {
        int stride = 0;
        const std::uint8_t* p = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        w = heif_image_get_width(image, heif_channel_interleaved);
        h = heif_image_get_height(image, heif_channel_interleaved);
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), p + std::size_t(y) * stride, p + std::size_t(y) * stride + w * 4);
    }
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(ctx);
    return out;
}

}  // namespace

// Our threaded HEVC decoding and conversion to RGB give exactly libheif's own
// pixels: even and odd sizes (heif-enc puts an odd-sized picture in a grid of
// one tile), alpha, several rows of coding blocks decoded side by side, and
// chroma subsampled both ways, one way or not at all.
TEST(HeicDecoder, SamePixelsAsLibheifsOwnDecoder) {
    if (!have_program("heif-enc")) GTEST_SKIP() << "heif-enc is not installed";
    TempDir dir;
    struct Case {
        const char* name;
        std::uint32_t w, h;
        bool alpha;
        const char* options;
    } cases[] = {{"even", 96, 64, false, ""},
                 {"odd", 97, 63, false, ""},
                 {"alpha", 41, 37, true, ""},
                 {"rows", 330, 290, false, ""},
                 {"full chroma", 75, 53, false, "-p chroma=444"},
                 {"half chroma", 76, 54, false, "-p chroma=422"}};
    for (const auto& c : cases) {
        const std::string png = dir.at(fmt::format("{}.png", c.name)),
                          heic = dir.at(fmt::format("{}.heic", c.name));
        ASSERT_TRUE(write_source_png(png, c.w, c.h, c.alpha)) << c.name;
        ASSERT_TRUE(
            run_command(fmt::format("heif-enc -q 60 {} -o '{}' '{}' >/dev/null 2>&1", c.options, heic, png)))
            << c.name;
        int w = 0, h = 0;
        auto expected = libheif_rgba(heic, w, h);
        ASSERT_EQ(w, int(c.w)) << c.name;
        ASSERT_EQ(h, int(c.h)) << c.name;
        auto ours = decode_first_frame_rgba(heic);
        ASSERT_TRUE(ours.has_value()) << c.name << ": " << ours.error();
        ASSERT_EQ(ours->width, c.w) << c.name;
        ASSERT_EQ(ours->height, c.h) << c.name;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differing += ours->data.get()[i] != expected[i];
        EXPECT_EQ(differing, 0u) << c.name;
    }
}
