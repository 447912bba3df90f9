/*
 * Tests the HEIC route of decode_first_frame_rgba on files that the heif-enc tool makes from PNGs
 * written here with encode_png. The source pixels are seeded noise over gradients, so every run
 * builds the same inputs. libheif_rgba gives the reference pixels from libheif's own decoders, and
 * damaged_heic corrupts a file's HEVC units to test the error messages. Each test skips when
 * heif-enc is missing, since it is needed to build every input.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include <libheif/heif.h>

#include "platform/image_decoder.hpp"
#include "preview/png_encoder.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;
using namespace tolvia::test;

namespace {

// Noise over strong gradients, so that many pixels clip in the conversion to RGB.
std::vector<std::uint8_t> source_pixels(std::uint32_t w, std::uint32_t h, unsigned channels) {
    // One byte per sample with rows packed and no padding, so sample c of pixel (x, y) sits at (y
    // * w + x) * channels + c.
    std::vector<std::uint8_t> px(std::size_t{w} * h * channels);
    // The fixed seed 7 makes the picture, and with it the encoded file, the same on each run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-60, 60);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (unsigned c = 0; c < channels; ++c) {
                // Red and alpha ramp with x, green ramps with y and blue stays at 128. For
                // example, at x = 32 of w = 64, red's base is 32 * 255 / 64 = 127 before the
                // noise.
                int base = c == 3   ? int(x * 255 / w)
                           : c == 0 ? int(x * 255 / w)
                           : c == 1 ? int(y * 255 / h)
                                    : 128;
                px[(std::size_t{y} * w + x) * channels + c] =
                    static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0, 255));
            }
    return px;
}

bool write_png(const std::string& path, std::uint32_t w, std::uint32_t h, unsigned channels,
               std::vector<std::uint8_t> pixels) {
    // The shared_ptr aliases the vector's data, so the samples live as long as any picture holding
    // them.
    auto px = std::make_shared<std::vector<std::uint8_t>>(std::move(pixels));
    std::shared_ptr<const std::uint8_t> samples(px, px->data());
    auto png = encode_png(DecodedPicture{w, h, channels == 4 ? SampleLayout::Rgba : SampleLayout::Rgb,
                                         SampleType::U8, samples});
    if (!png) return false;
    std::ofstream out(path, std::ios::binary);
    for (auto piece : png->pieces)
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    // False if any write failed; the file is closed when out goes.
    return bool(out);
}

bool write_source_png(const std::string& path, std::uint32_t w, std::uint32_t h, bool alpha) {
    const unsigned channels = alpha ? 4 : 3;
    return write_png(path, w, h, channels, source_pixels(w, h, channels));
}

// The picture as libheif gives it with its own decoders, straight into RGBA.
std::vector<std::uint8_t> libheif_rgba(const std::string& path, int& w, int& h) {
    std::vector<std::uint8_t> out;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    // Each step runs only if the one before it succeeded; on any failure out stays empty and w and
    // h keep the values passed in.
    if (heif_context_read_from_file(ctx, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
            heif_error_Ok) {
        int stride = 0;
        // Rows may be padded. stride is the byte distance between rows, so only w * 4 bytes of
        // each row are copied, and out ends up packed.
        const std::uint8_t* p = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        w = heif_image_get_width(image, heif_channel_interleaved);
        h = heif_image_get_height(image, heif_channel_interleaved);
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), p + std::size_t(y) * stride, p + std::size_t(y) * stride + w * 4);
    }
    // Whatever was obtained is released, and the context is freed in every case.
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(ctx);
    return out;
}

// The HEVC data of a HEIC file changed in place: the NAL units inside its
// media data box are found by their four-byte lengths.
enum class Damage { ScrambledPayloads, LengthPastTheData };

std::string damaged_heic(std::string file, Damage damage, unsigned seed) {
    // Reads a big-endian 32-bit value starting at byte offset at.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(file[at + i]);
        return v;
    };
    std::size_t start = 0, end = 0;
    // Walks the top-level boxes by their size fields to the first mdat. A size below 8 stops the
    // walk, and if no mdat is found, start = end = 0 and nothing is changed.
    for (std::size_t at = 0; at + 8 <= file.size() && u32(at) >= 8; at += u32(at))
        if (file.compare(at + 4, 4, "mdat") == 0) {
            start = at + 8;
            // Clamped to the file, so a box claiming more bytes than remain ends at the file's
            // end.
            end = std::min(file.size(), at + u32(at));
            break;
        }
    std::mt19937 rng(seed);
    // Each unit is a 4-byte length followed by its bytes. Payload writes stop at end, so a length
    // that runs past the box changes nothing outside it.
    for (std::size_t at = start; at + 4 <= end;) {
        const std::uint32_t n = u32(at);
        if (damage == Damage::LengthPastTheData) {
            // Only the first unit's length grows, by 1000, so that it claims bytes beyond the
            // data; the loop stops right after.
            const std::uint32_t longer = n + 1000;
            for (int k = 0; k < 4; ++k) file[at + k] = static_cast<char>(longer >> (24 - 8 * k));
            break;
        }
        // The two header bytes stay, so that each unit is still taken for what it was.
        for (std::size_t k = at + 4 + 2; k < at + 4 + n && k < end; ++k) file[k] = static_cast<char>(rng());
        // A zero length still advances by the 4 length bytes, so the walk ends.
        at += 4 + std::size_t{n};
    }
    return file;
}

}  // namespace

// The decoder's texts must reach the message whole: libheif frees the decoder
// before it copies them.
TEST(HeicDecoder, DamagedStreamsGiveReadableMessages) {
    if (!have_program("heif-enc")) GTEST_SKIP() << "heif-enc is not installed";
    TempDir dir;
    ASSERT_TRUE(write_source_png(dir.at("src.png"), 64, 48, false));
    ASSERT_TRUE(run_command(
        fmt::format("heif-enc -q 50 -o '{}' '{}' >/dev/null 2>&1", dir.at("whole.heic"), dir.at("src.png"))));
    std::ifstream in(dir.at("whole.heic"), std::ios::binary);
    // Read whole into memory, so that each case damages its own copy.
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    const struct Case {
        const char* label;
        Damage damage;
        unsigned seed;
    } cases[] = {{"scrambled", Damage::ScrambledPayloads, 1},
                 {"scrambled again", Damage::ScrambledPayloads, 2},
                 {"length past the data", Damage::LengthPastTheData, 0}};
    for (const auto& c : cases) {
        const std::string path =
            dir.write(fmt::format("{}.heic", c.label), damaged_heic(whole, c.damage, c.seed));
        // Every damaged file must fail, with a fixed prefix followed by text that is checked
        // separately.
        auto r = decode_first_frame_rgba(path);
        ASSERT_FALSE(r.has_value()) << c.label;
        const std::string prefix = "读取像素失败: ";
        ASSERT_EQ(r.error().rfind(prefix, 0), 0u) << c.label << ": " << r.error();
        const std::string text = r.error().substr(prefix.size());
        // Any byte outside 0x20..0x7E fails the case, so garbled text cannot pass.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }))
            << c.label << ": " << text;
        // libheif's words, then ours.
        EXPECT_GT(text.size(), text.rfind(": ") + 2) << c.label << ": " << text;
    }
}

// The preview has straight alpha, also from a file whose colours are
// premultiplied by it.
TEST(HeicDecoder, AlphaComesOutStraight) {
    if (!have_program("heif-enc")) GTEST_SKIP() << "heif-enc is not installed";
    TempDir dir;
    constexpr std::uint32_t W = 64, H = 40;
    const std::vector<std::uint8_t> straight = source_pixels(W, H, 4);
    std::vector<std::uint8_t> premultiplied = straight;
    // Premultiplied with rounding: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    for (std::size_t i = 0; i < premultiplied.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            premultiplied[i + c] = static_cast<std::uint8_t>((straight[i + c] * straight[i + 3] + 127) / 255);
    const struct Case {
        const char* label;
        // A reference: both cases compare against straight, and only the file written from these
        // pixels differs.
        const std::vector<std::uint8_t>& pixels;
        const char* options;
    } cases[] = {{"straight", straight, ""}, {"premultiplied", premultiplied, "--premultiplied-alpha"}};
    for (const auto& c : cases) {
        const std::string png = dir.at(fmt::format("{}.png", c.label)),
                          heic = dir.at(fmt::format("{}.heic", c.label));
        ASSERT_TRUE(write_png(png, W, H, 4, c.pixels)) << c.label;
        // Lossless, but for a level or so in the premultiplied colours, which
        // the alpha magnifies.
        ASSERT_TRUE(run_command(
            fmt::format("heif-enc -L -p chroma=444 {} -o '{}' '{}' >/dev/null 2>&1", c.options, heic, png)))
            << c.label;
        auto ours = decode_first_frame_rgba(heic);
        ASSERT_TRUE(ours.has_value()) << c.label << ": " << ours.error();
        ASSERT_EQ(ours->width, W) << c.label;
        ASSERT_EQ(ours->height, H) << c.label;
        std::size_t wrong = 0, compared = 0;
        // Both files are checked against the straight source, so the premultiplied one must come
        // back divided by its alpha.
        for (std::size_t i = 0; i < straight.size(); i += 4) {
            const unsigned a = straight[i + 3];
            if (a < 32) continue;  // too little colour left to compare
            ++compared;
            wrong += ours->data.get()[i + 3] != a;
            // The tolerance grows as alpha falls, since dividing by alpha magnifies rounding.
            // Alpha 255 allows 3 * 255 / 255 + 1 = 4 levels; alpha 32 allows 765 / 32 + 1 = 24.
            for (int k = 0; k < 3; ++k)
                wrong += std::abs(int(ours->data.get()[i + k]) - int(straight[i + k])) > int(3 * 255 / a + 1);
        }
        // compared counts pixels, while straight.size() / 8 is half the pixel count, so the alpha
        // skip may leave out fewer than half of them.
        EXPECT_GT(compared, straight.size() / 8) << c.label;
        EXPECT_EQ(wrong, 0u) << c.label;
    }
}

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
        // libheif's own decode is the reference. Its size must match the source before ours is
        // compared byte for byte.
        auto expected = libheif_rgba(heic, w, h);
        ASSERT_EQ(w, int(c.w)) << c.name;
        ASSERT_EQ(h, int(c.h)) << c.name;
        auto ours = decode_first_frame_rgba(heic);
        ASSERT_TRUE(ours.has_value()) << c.name << ": " << ours.error();
        ASSERT_EQ(ours->width, c.w) << c.name;
        ASSERT_EQ(ours->height, c.h) << c.name;
        std::size_t differing = 0;
        // Indexed over expected, which is w * h * 4 packed bytes; ours is read in the same layout.
        for (std::size_t i = 0; i < expected.size(); ++i) differing += ours->data.get()[i] != expected[i];
        EXPECT_EQ(differing, 0u) << c.name;
    }
}
