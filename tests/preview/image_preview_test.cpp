/*
 * Tests decode_image_preview end to end: routing by extension, the messages for missing and
 * unsupported files, and TIFF layouts read back sample for sample. It also covers the fallback to
 * the system decoder for TIFFs the TIFF decoder refuses, HEIC made with heif-enc, and inputs cut
 * short or lying about their size. Files come from the fixture helpers or are built byte by byte,
 * and each preview is read back through read_png_data_url into a PngImage of decoded samples. The
 * last tests cover the PNG data URL encoder, base64 and the command bridge.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include <tiffio.h>
#include <zlib.h>

#include "app/command_bridge.hpp"
#include "base/base64.hpp"
#include "preview/image_preview.hpp"
#include "preview/picture_files.hpp"
#include "preview/png_data_url.hpp"
#include "preview/tiff_decoder.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;
using namespace tolvia::test;

namespace {

// The text that ends the HEIC failure messages checked in BrokenHeicGetsTheHint; the
// unreadable-TIFF test checks that its closing words are absent.
constexpr const char* HINT = "。也可在微软商店安装「HEIF 图像扩展」后重试";
// Prefix of the message when the system decoder cannot read the file; the library's own text
// follows it.
constexpr const char* UNDECODABLE = "无法解码该图片（HEIC 需安装微软 HEIF 图像扩展）: ";

// rfind starting at position 0 can only match at the start.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}
bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A failed decode becomes a PngImage whose error holds the message, so one value carries either
// outcome to the checks.
PngImage preview_png(const std::string& path) {
    auto url = decode_image_preview(path);
    if (!url) {
        PngImage img;
        img.error = url.error();
        return img;
    }
    return read_png_data_url(*url);
}

// The sample the preview shows: min-is-white turned into min-is-black (the
// premultiplied grey taken from its alpha), associated alpha into straight.
std::uint32_t expected_sample(const TiffSpec& spec, std::uint32_t x, std::uint32_t y, unsigned c) {
    // The raw sample as the fixture stored it; the steps below turn it into what the preview
    // shows.
    std::uint32_t v = sample_value(spec, x, y, c, 0);
    const unsigned colour = spec.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    // Alpha counts as associated only when exactly one extra channel follows the colour ones.
    const bool associated = spec.channels == colour + 1 && spec.extra == EXTRASAMPLE_ASSOCALPHA;
    const std::uint64_t full = spec.bits == 16 ? 65535 : 255;
    if (spec.photometric == PHOTOMETRIC_MINISWHITE && c == 0) {
        // Min-is-white is inverted against a top value: full scale, or the alpha when
        // premultiplied. For example, 8-bit 55 with no alpha gives 255 - 55 = 200; with associated
        // alpha 100 it gives 100 - 55 = 45, and 0 once the value reaches the alpha.
        const std::uint32_t top = associated ? sample_value(spec, x, y, 1, 0) : std::uint32_t(full);
        v = v < top ? top - v : 0;
    }
    // Only colour channels are divided; the last channel is the alpha itself.
    if (associated && c + 1 < spec.channels) {
        const std::uint64_t a = sample_value(spec, x, y, spec.channels - 1, 0);
        // Alpha 0 and full alpha leave the value as it is. Otherwise v * full / a is rounded to
        // nearest and capped at full, so 8-bit 45 at alpha 100 gives (11475 + 50) / 100 = 115.
        if (a != 0 && a != full)
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(full, (v * full + a / 2) / a));
    }
    return v;
}

// Every sample of the PNG against what the TIFF holds; the first mismatch is named.
void expect_same_picture(const PngImage& png, const TiffSpec& spec, const std::string& label) {
    ASSERT_TRUE(png.ok) << label << ": " << png.error;
    ASSERT_EQ(png.width, spec.width) << label;
    ASSERT_EQ(png.height, spec.height) << label;
    // PNG colour types indexed by channel count: 1 is grey 0, 2 is grey+alpha 4, 3 is RGB 2 and 4
    // is RGBA 6.
    const int types[] = {-1, 0, 4, 2, 6};
    EXPECT_EQ(png.colour_type, types[spec.channels]) << label;
    EXPECT_EQ(png.bit_depth, spec.bits) << label;
    // The preview carries no colour profile and no Exif.
    EXPECT_FALSE(png.has_icc || png.has_exif) << label;
    ASSERT_EQ(png.samples.size(), std::size_t{spec.width} * spec.height * spec.channels) << label;
    for (std::uint32_t y = 0; y < spec.height; ++y)
        for (std::uint32_t x = 0; x < spec.width; ++x)
            for (unsigned c = 0; c < spec.channels; ++c) {
                auto got = png.samples[(std::size_t{y} * spec.width + x) * spec.channels + c];
                auto want = expected_sample(spec, x, y, c);
                // Stops at the first mismatch, so a wholly wrong picture reports one line rather
                // than millions.
                if (got != want) {
                    ADD_FAILURE() << label << ": sample (" << x << ", " << y << ", " << c << ") is " << got
                                  << ", expected " << want;
                    return;
                }
            }
}

// Pictures that came from the system decoder: straight 8-bit RGBA.
void expect_rgba8(const PngImage& png, std::uint32_t w, std::uint32_t h, const std::string& label) {
    // Only the shape and form are checked here; colour type 6 is RGBA.
    ASSERT_TRUE(png.ok) << label << ": " << png.error;
    EXPECT_EQ(png.colour_type, 6) << label;
    EXPECT_EQ(png.bit_depth, 8) << label;
    EXPECT_EQ(png.width, w) << label;
    EXPECT_EQ(png.height, h) << label;
}

// A little-endian 8-bit grey TIFF of one strip put together by hand, for
// headers and strips libtiff will not write.
std::string handmade_tiff(std::uint32_t width, std::uint32_t height, std::uint32_t strip_bytes,
                          const std::string& data, std::uint32_t compression = COMPRESSION_NONE) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // An 8-byte header, a 2-byte entry count, nine 12-byte entries and a 4-byte next-directory
    // offset put the strip at byte 122.
    const std::uint32_t data_at = 8 + 2 + 9 * 12 + 4;
    // Tags by number: width, height, bits per sample, compression, photometric (1, min-is-black),
    // strip offset, samples per pixel, rows per strip (the whole height, so one strip) and strip
    // byte count. Type 3 is SHORT and type 4 is LONG.
    Entry entries[] = {{256, 4, 1, width},       {257, 4, 1, height}, {258, 3, 1, 8},
                       {259, 3, 1, compression}, {262, 3, 1, 1},      {273, 4, 1, data_at},
                       {277, 3, 1, 1},           {278, 4, 1, height}, {279, 4, 1, strip_bytes}};
    // The little-endian byte order mark, then 42 written as '*' with a zero high byte.
    std::string f = std::string("II*\0", 4);
    auto u16 = [&](std::uint32_t v) { f.push_back(char(v & 0xff)), f.push_back(char(v >> 8 & 0xff)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    // The first directory starts right after the 8-byte header.
    u32(8);
    u16(9);
    for (auto& e : entries) {
        u16(e.tag), u16(e.type), u32(e.count);
        // SHORT values sit at the start of the 4-byte value field, padded with two zero bytes.
        if (e.type == 3)
            u16(e.value), u16(0);
        else
            u32(e.value);
    }
    // Offset 0: no further directory.
    u32(0);
    // strip_bytes need not match data's length, so a test can make the strip claim more or fewer
    // bytes than the file holds.
    return f + data;
}

}  // namespace

TEST(ImagePreview, MessagesInTheOrderOfTheChecks) {
    TempDir dir;
    // Written and then removed, so the path names a file that existed a moment ago.
    const std::string vanished = dir.write("gone.tif", "x");
    std::filesystem::remove(vanished);
    struct Case {
        std::string path, message;
    } cases[] = {
        {dir.mkdir("folder.tif"), "文件不存在"},
        {vanished, "文件不存在"},
        {dir.symlink("missing.heic", "dangling.heic"), "文件不存在"},
        {dir.at("missing.png"), "文件不存在"},
        {dir.write("picture.png", "not really"), "该格式无需原生解码"},
        {dir.write("noextension", "x"), "该格式无需原生解码"},
        {dir.write("archive.tif.gz", "x"), "该格式无需原生解码"},
        {dir.write(".tif", "x"), "该格式无需原生解码"},
    };
    // A folder, a removed file, a dangling link and a missing file all get the not-found message
    // before any extension is looked at. Files that exist but are not routed to a native decoder
    // get the second message: a PNG, a name with no extension, a trailing .gz and a name that is
    // only .tif.
    for (const auto& c : cases) {
        auto r = decode_image_preview(c.path);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error(), c.message) << c.path;
    }
}

TEST(ImagePreview, ExtensionCaseDoesNotMatter) {
    TempDir dir;
    TiffSpec spec;
    ASSERT_TRUE(write_tiff(dir.at("photo.tiff"), spec));
    std::filesystem::copy_file(dir.at("photo.tiff"), dir.at("PHOTO.TIFF"));
    std::filesystem::copy_file(dir.at("photo.tiff"), dir.at("Mixed.Tif"));
    auto lower = decode_image_preview(dir.at("photo.tiff"));
    ASSERT_TRUE(lower.has_value()) << lower.error();
    // The preview must come out identical whatever the case of the extension.
    EXPECT_EQ(decode_image_preview(dir.at("PHOTO.TIFF")), lower);
    EXPECT_EQ(decode_image_preview(dir.at("Mixed.Tif")), lower);
    expect_same_picture(read_png_data_url(*lower), spec, "photo.tiff");
}

TEST(ImagePreview, KeptLayoutsComeBackSampleForSample) {
    TempDir dir;
    constexpr std::uint16_t GREY = PHOTOMETRIC_MINISBLACK, WHITE = PHOTOMETRIC_MINISWHITE,
                            RGB = PHOTOMETRIC_RGB, SEPARATE = PLANARCONFIG_SEPARATE,
                            DEFLATE = COMPRESSION_ADOBE_DEFLATE;
    constexpr std::uint16_t ASSOC = EXTRASAMPLE_ASSOCALPHA, HORIZONTAL = PREDICTOR_HORIZONTAL;
    const struct Case {
        const char* label;
        TiffSpec spec;
    } cases[] = {
        {"grey 8", {.channels = 1, .bits = 8, .photometric = GREY}},
        {"grey+alpha 8", {.channels = 2, .bits = 8, .photometric = GREY}},
        {"rgb 8", {.channels = 3, .bits = 8, .photometric = RGB}},
        {"rgba 8", {.channels = 4, .bits = 8, .photometric = RGB}},
        {"grey 16", {.channels = 1, .bits = 16, .photometric = GREY}},
        {"grey+alpha 16", {.channels = 2, .bits = 16, .photometric = GREY}},
        {"rgb 16", {.channels = 3, .bits = 16, .photometric = RGB}},
        {"rgba 16", {.channels = 4, .bits = 16, .photometric = RGB}},
        {"rgba 8 associated alpha", {.channels = 4, .bits = 8, .photometric = RGB, .extra = ASSOC}},
        {"grey+alpha 16 associated, planar",
         {.channels = 2, .bits = 16, .photometric = GREY, .planar = SEPARATE, .extra = ASSOC}},
        // Kept as grey, turned into min-is-black.
        {"grey 8 min-is-white", {.channels = 1, .bits = 8, .photometric = WHITE}},
        {"grey 16 min-is-white, deflate",
         {.channels = 1, .bits = 16, .photometric = WHITE, .compression = DEFLATE}},
        {"grey+alpha 8 min-is-white", {.channels = 2, .bits = 8, .photometric = WHITE}},
        {"grey+alpha 16 min-is-white associated",
         {.channels = 2, .bits = 16, .photometric = WHITE, .extra = ASSOC}},
        {"rgb 8 lzw, predictor",
         {.channels = 3,
          .bits = 8,
          .photometric = RGB,
          .compression = COMPRESSION_LZW,
          .predictor = HORIZONTAL}},
        {"rgb 16 deflate, predictor, big-endian",
         {.channels = 3,
          .bits = 16,
          .photometric = RGB,
          .compression = COMPRESSION_ADOBE_DEFLATE,
          .predictor = HORIZONTAL,
          .big_endian = true}},
        // 37 x 23 leaves partial tiles on both edges.
        {"rgba 8 tiled", {.channels = 4, .bits = 8, .photometric = RGB, .tile = 16}},
        {"rgb 16 tiled, planar, packbits",
         {.channels = 3,
          .bits = 16,
          .photometric = RGB,
          .planar = SEPARATE,
          .compression = COMPRESSION_PACKBITS,
          .tile = 16}},
        {"rgb 8 planar strips", {.channels = 3, .bits = 8, .photometric = RGB, .planar = SEPARATE}},
        {"grey 8 one strip", {.channels = 1, .bits = 8, .photometric = GREY, .rows_per_strip = 1000}},
        {"one pixel", {.width = 1, .height = 1}},
        // Large enough for many bands and for the reading threads.
        {"rgb 8 large, lzw strips",
         {.width = 2101, .height = 1403, .compression = COMPRESSION_LZW, .rows_per_strip = 16}},
        {"rgb 16 large, tiles", {.width = 1001, .height = 999, .bits = 16, .tile = 128}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.at(fmt::format("layout{}.tif", n++));
        ASSERT_TRUE(write_tiff(path, c.spec)) << c.label;
        // Each layout must come back in its own PNG form, sample for sample, after
        // expected_sample's conversions.
        expect_same_picture(preview_png(path), c.spec, c.label);
    }
}

TEST(ImagePreview, MultiPageTiffShowsTheFirstPage) {
    TempDir dir;
    TiffSpec spec;
    // Only the first of the three pages may reach the preview.
    spec.pages = 3;
    ASSERT_TRUE(write_tiff(dir.at("pages.tif"), spec));
    expect_same_picture(preview_png(dir.at("pages.tif")), spec, "first page");
}

TEST(ImagePreview, RefusedTiffsGoToTheSystemDecoder) {
    TempDir dir;
    // A JPEG in a .tif file.
    ASSERT_TRUE(save_with_gdk_pixbuf(
        dir.at("jpeg.tif"), "jpeg", 40, 30,
        [](std::uint32_t x, std::uint32_t, unsigned c) { return std::uint8_t(c == 0 ? 200 : x); }));
    // Not a TIFF, so the TIFF decoder refuses it and the system decoder reads it. JPEG is lossy,
    // so only the shape is checked.
    expect_rgba8(preview_png(dir.at("jpeg.tif")), 40, 30, "jpeg named .tif");
    // An RGB PNG whose rows the decoder pads to four bytes: its pixels given
    // their alpha on the way into the PNG.
    auto rgb = [](std::uint32_t x, std::uint32_t y, unsigned c) {
        return std::uint8_t(x * 7 + y * 3 + c * 50);
    };
    ASSERT_TRUE(save_with_gdk_pixbuf(dir.at("png.tif"), "png", 37, 5, rgb));
    auto padded = preview_png(dir.at("png.tif"));
    expect_rgba8(padded, 37, 5, "rgb png named .tif");
    // Every pixel must match exactly, with alpha 255. A 37-pixel RGB row is 111 bytes, padded to
    // 112, so padding taken as pixels would shift every later row. i % 37 and i / 37 give x and y.
    for (std::uint32_t i = 0; padded.ok && i < 37 * 5; ++i)
        for (unsigned c = 0; c < 4; ++c)
            ASSERT_EQ(padded.samples[i * 4 + c], c == 3 ? 255u : rgb(i % 37, i / 37, c)) << i << ", " << c;

    struct Case {
        const char* label;
        TiffSpec spec;
    };
    std::vector<Case> cases;
    TiffSpec s;
    // Palette, 1-bit grey and CMYK files must each reach the system decoder and come back as 8-bit
    // RGBA.
    s.photometric = PHOTOMETRIC_PALETTE, s.channels = 1, s.bits = 8, s.palette = true;
    cases.push_back({"palette", s});
    s = {};
    s.photometric = PHOTOMETRIC_MINISBLACK, s.channels = 1, s.bits = 1;
    cases.push_back({"1-bit", s});
    s = {};
    s.photometric = PHOTOMETRIC_SEPARATED, s.channels = 4;
    cases.push_back({"cmyk", s});
    int n = 0;
    for (auto& c : cases) {
        const std::string path = dir.at(fmt::format("refused{}.tif", n++));
        ASSERT_TRUE(write_tiff(path, c.spec)) << c.label;
        auto png = preview_png(path);
        expect_rgba8(png, c.spec.width, c.spec.height, c.label);
        // The expected values assume the fixture's colour map gives index i red i * 16 and green
        // 255 - i * 16, so index 3 must show red 48 and green 207.
        if (c.spec.palette && png.ok) {
            // The colour map, not the indices.
            std::uint32_t index = sample_value(c.spec, 5, 3, 0, 0);
            // Pixel (5, 3) of the RGBA preview: row 3 times the width plus column 5, four bytes
            // per pixel.
            std::size_t at = (3 * std::size_t{c.spec.width} + 5) * 4;
            EXPECT_EQ(png.samples[at], index * 16);
            EXPECT_EQ(png.samples[at + 1], 255 - index * 16);
            EXPECT_EQ(png.samples[at + 3], 255u);
        }
    }
}

// Floating-point samples have no PNG form: they are taken as linear light and
// written as 8-bit sRGB with straight alpha, grey as the same light in R, G
// and B.
TEST(ImagePreview, FloatTiffsBecomeEightBitRgba) {
    TempDir dir;
    constexpr std::uint16_t GREY = PHOTOMETRIC_MINISBLACK, RGB = PHOTOMETRIC_RGB, FLOAT = SAMPLEFORMAT_IEEEFP;
    constexpr std::uint16_t ASSOC = EXTRASAMPLE_ASSOCALPHA;
    const struct Case {
        const char* label;
        TiffSpec spec;
    } cases[] = {
        {"rgb", {.bits = 32, .format = FLOAT, .photometric = RGB}},
        {"rgba", {.channels = 4, .bits = 32, .format = FLOAT, .photometric = RGB}},
        {"rgba associated", {.channels = 4, .bits = 32, .format = FLOAT, .photometric = RGB, .extra = ASSOC}},
        {"grey", {.channels = 1, .bits = 32, .format = FLOAT, .photometric = GREY}},
        {"grey+alpha", {.channels = 2, .bits = 32, .format = FLOAT, .photometric = GREY}},
        {"grey+alpha associated, planar",
         {.channels = 2,
          .bits = 32,
          .format = FLOAT,
          .photometric = GREY,
          .planar = PLANARCONFIG_SEPARATE,
          .extra = ASSOC}},
    };
    // The sRGB transfer on a value clamped to 0..1, scaled to 0..255 and not rounded; 0.5 gives
    // about 187.5.
    auto srgb = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.at(fmt::format("float{}.tif", n++));
        ASSERT_TRUE(write_tiff(path, c.spec)) << c.label;
        auto png = preview_png(path);
        expect_rgba8(png, c.spec.width, c.spec.height, c.label);
        if (!png.ok) continue;
        const unsigned colour = c.spec.photometric == RGB ? 3 : 1;
        const bool alpha = c.spec.channels > colour;
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < c.spec.height; ++y)
            for (std::uint32_t x = 0; x < c.spec.width; ++x) {
                // Each channel's expected light is the low byte of its sample_value over 255.
                auto value = [&](unsigned ch) { return (sample_value(c.spec, x, y, ch, 0) & 0xff) / 255.0; };
                // A picture with no alpha channel counts as fully opaque.
                const double a = alpha ? value(colour) : 1.0;
                const std::uint32_t* got = &png.samples[(std::size_t{y} * c.spec.width + x) * 4];
                for (unsigned ch = 0; ch < 3; ++ch) {
                    // Grey repeats channel 0 in R, G and B.
                    double v = value(colour == 3 ? ch : 0);
                    // Associated alpha is undone before the transfer; at alpha 0 the colour is
                    // left as stored.
                    if (c.spec.extra == ASSOC && a > 0) v /= a;
                    // A miss of more than 1.5 levels counts as wrong, so the preview may round
                    // either way.
                    wrong += std::abs(double(got[ch]) - srgb(v)) > 1.5;
                }
                // Alpha is not transferred, only scaled and rounded, so 0.5 becomes 128.
                wrong += got[3] != std::uint32_t(std::lround(a * 255));
            }
        EXPECT_EQ(wrong, 0u) << c.label;
    }
}

TEST(ImagePreview, OverTheTiffBoundGoesToTheSystemDecoder) {
    TempDir dir;
    // 8193 x 8192 RGBA at 16 bits: 64 KiB over the bound; flat, so small on disk.
    TiffSpec spec;
    // 8193 * 8192 pixels at 8 bytes each is 536,936,448 bytes. Being 64 KiB over puts the bound at
    // 8192 * 8192 * 8 bytes, 512 MiB.
    spec.width = 8193, spec.height = 8192, spec.channels = 4, spec.bits = 16;
    spec.compression = COMPRESSION_ADOBE_DEFLATE, spec.rows_per_strip = 512;
    {
        // Written row by row through libtiff, so only one row of samples is held at a time.
        TIFF* tif = TIFFOpen(dir.at("big.tif").c_str(), "w");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // Lowest Deflate effort: the rows are all 0xFFFF, so even this shrinks them well and the
        // write stays quick.
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 512);
        // Unassociated alpha: the fourth channel is plain alpha, not premultiplied.
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        std::vector<std::uint16_t> row(std::size_t{spec.width} * 4, 0xffff);
        for (std::uint32_t y = 0; y < spec.height; ++y)
            ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
        TIFFClose(tif);
    }
    // The TIFF decoder alone refuses it; the preview still succeeds through the system decoder.
    EXPECT_FALSE(decode_tiff(dir.at("big.tif")).has_value());
    auto url = decode_image_preview(dir.at("big.tif"));
    ASSERT_TRUE(url.has_value()) << url.error();
    // Reading back 268 MB of pixels would prove nothing more than the small cases.
    expect_rgba8(read_png_header(*url), spec.width, spec.height, "over the bound");
}

TEST(ImagePreview, UnreadableTiffGetsTheSystemMessageWithoutTheHint) {
    TempDir dir;
    // Text and an empty file both fail in the system decoder. Unlike the HEIC messages, this
    // message must not carry the hint, which the search for its closing words checks.
    for (const char* content : {"this is not a picture at all", ""}) {
        auto r = decode_image_preview(dir.write("text.tif", content));
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(starts_with(r.error(), UNDECODABLE)) << r.error();
        EXPECT_GT(r.error().size(), std::string(UNDECODABLE).size()) << "the library's text follows";
        EXPECT_EQ(r.error().find("HEIF 图像扩展」"), std::string::npos) << r.error();
    }
}

TEST(ImagePreview, HeicDecodesItsFirstFrame) {
    if (!have_program("heif-enc")) GTEST_SKIP() << "heif-enc is not installed";
    TempDir dir;
    // Two pictures in one file: red first, blue second.
    ASSERT_TRUE(save_with_gdk_pixbuf(
        dir.at("red.png"), "png", 64, 48,
        [](std::uint32_t, std::uint32_t, unsigned c) { return std::uint8_t(c == 0 ? 220 : 20); }));
    ASSERT_TRUE(save_with_gdk_pixbuf(
        dir.at("blue.png"), "png", 64, 48,
        [](std::uint32_t, std::uint32_t, unsigned c) { return std::uint8_t(c == 2 ? 220 : 20); }));
    // Both PNGs go into one file, red first, so the preview must show red.
    ASSERT_TRUE(run_command(fmt::format("heif-enc -q 90 -o '{}' '{}' '{}' >/dev/null 2>&1",
                                        dir.at("two.heic"), dir.at("red.png"), dir.at("blue.png"))));
    // Upper-case .HEIF must take the same route.
    std::filesystem::copy_file(dir.at("two.heic"), dir.at("COPY.HEIF"));
    for (const char* name : {"two.heic", "COPY.HEIF"}) {
        auto png = preview_png(dir.at(name));
        expect_rgba8(png, 64, 48, name);
        if (!png.ok) continue;
        // Pixel (30, 20). Lossy coding is allowed 12 levels either way, and red 220 with blue 20
        // only fits the first picture.
        std::size_t at = (20 * 64 + 30) * 4;
        EXPECT_NEAR(png.samples[at], 220, 12) << name;
        EXPECT_NEAR(png.samples[at + 2], 20, 12) << name;
        EXPECT_EQ(png.samples[at + 3], 255u) << name;
    }
}

TEST(ImagePreview, BrokenHeicGetsTheHint) {
    TempDir dir;
    // The two files that are no HEIC at all are tested even without heif-enc; the cut file is
    // added only when heif-enc is available.
    std::vector<std::string> files = {dir.write("text.heic", "not a heic file"), dir.write("empty.heif", "")};
    if (have_program("heif-enc")) {
        ASSERT_TRUE(save_with_gdk_pixbuf(
            dir.at("src.png"), "png", 64, 64,
            [](std::uint32_t x, std::uint32_t y, unsigned) { return std::uint8_t(x ^ y); }));
        ASSERT_TRUE(run_command(fmt::format("heif-enc -q 50 -o '{}' '{}' >/dev/null 2>&1",
                                            dir.at("whole.heic"), dir.at("src.png"))));
        std::string whole = read_file(dir.at("whole.heic"));
        // The first half of a file that heif-enc made.
        files.push_back(dir.write("cut.heic", whole.substr(0, whole.size() / 2)));
    }
    for (const auto& f : files) {
        auto r = decode_image_preview(f);
        ASSERT_FALSE(r.has_value()) << f;
        EXPECT_TRUE(ends_with(r.error(), HINT)) << r.error();
        EXPECT_NE(r.error(), HINT) << "a reason comes before the hint";
    }
}

TEST(ImagePreview, BadInputGetsAnAnswer) {
    TempDir dir;
    TiffSpec spec;
    // LZW in strips of 8 rows, so most cuts land inside a strip's compressed data.
    spec.width = 200, spec.height = 150, spec.compression = COMPRESSION_LZW, spec.rows_per_strip = 8;
    ASSERT_TRUE(write_tiff(dir.at("whole.tif"), spec));
    const std::string whole = read_file(dir.at("whole.tif"));
    // Cut short at many places, from inside the header to the last strip.
    for (std::size_t cut : {std::size_t{3}, std::size_t{8}, std::size_t{100}, whole.size() / 3,
                            whole.size() / 2, whole.size() - 40, whole.size() - 1}) {
        // Cut 3 ends inside the 8-byte header and cut 8 right at its end. Each cut overwrites
        // cut.tif.
        auto r = decode_image_preview(dir.write("cut.tif", whole.substr(0, cut)));
        // Either answer is allowed, but a failure must carry a message and a success must be a
        // readable PNG.
        if (!r)
            EXPECT_FALSE(r.error().empty()) << cut;
        else
            EXPECT_TRUE(read_png_data_url(*r).ok) << cut;
    }
    struct Case {
        const char* label;
        std::string file;
    } cases[] = {
        {"absurd size, tiny data", handmade_tiff(0x7fffffff, 0x7fffffff, 16, std::string(16, '\x55'))},
        {"zero width", handmade_tiff(0, 10, 10, std::string(10, '\x55'))},
        {"zero height", handmade_tiff(10, 0, 10, std::string(10, '\x55'))},
        {"strip longer than the file", handmade_tiff(100, 100, 0x7fffffff, std::string(64, '\x55'))},
    };
    // The same rule applies to the handmade files: a claimed 2^31 - 1 square with 16 bytes of
    // data, zero sides, and a strip count far past the 64 bytes given.
    for (const auto& c : cases) {
        auto r = decode_image_preview(dir.write("bad.tif", c.file));
        if (r)
            EXPECT_TRUE(read_png_data_url(*r).ok) << c.label;
        else
            EXPECT_FALSE(r.error().empty()) << c.label;
    }
    // The TIFF decoder itself must refuse the absurd size rather than leave it to the system
    // decoder.
    EXPECT_FALSE(decode_tiff(dir.write("absurd.tif", cases[0].file)).has_value());
}

// A 13 x 9 grey picture in one Deflate strip (117 bytes) or tile (16 x 16,
// 256 bytes) whose stream holds another length: every sample comes from the
// stream, or the picture is refused.
TEST(ImagePreview, DeflateStripsOfTheWrongLengthNeverShowStaleMemory) {
    TempDir dir;
    // A zlib stream of n bytes, each 7, at level 9. The picture needs 13 * 9 = 117 bytes, so any
    // other n is the wrong length.
    auto deflated = [](std::size_t n) {
        const std::string raw(n, '\x07');
        uLongf size = compressBound(static_cast<uLong>(n));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(n), 9);
        out.resize(size);
        return out;
    };
    // Another picture first, so that its pixels are what the heap holds.
    TiffSpec earlier;
    earlier.width = 13, earlier.height = 9, earlier.channels = 1,
    earlier.photometric = PHOTOMETRIC_MINISBLACK;
    ASSERT_TRUE(write_tiff(dir.at("earlier.tif"), earlier));
    // The tile as libtiff writes it, with the stream given.
    auto tiled = [&](const std::string& path, const std::string& stream) {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (!tif) return false;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 13);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 9);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        // TIFFWriteRawTile stores the stream as given, so its length need not match the 256 bytes
        // of a 16 x 16 tile.
        const bool ok = TIFFWriteRawTile(tif, 0, const_cast<char*>(stream.data()),
                                         static_cast<tmsize_t>(stream.size())) >= 0;
        TIFFClose(tif);
        return ok;
    };
    const struct Case {
        const char* label;
        bool tile;
        std::size_t stream_bytes;
        bool kept;
    } cases[] = {
        // A literal and a match of 258 that crosses the strip's end.
        {"longer, ending in a long match", false, 259, true},
        {"longer by one", false, 118, true},
        {"exact", false, 117, true},
        {"shorter", false, 50, false},
        {"tile, longer, ending in a long match", true, 259, true},
        {"tile, shorter", true, 200, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Decoding the earlier picture first leaves its samples in freed heap memory that the next
        // decode may reuse.
        ASSERT_TRUE(decode_image_preview(dir.at("earlier.tif")).has_value());
        const std::string stream = deflated(c.stream_bytes);
        const std::string name = fmt::format("deflate{}.tif", n++);
        // Strips are built by hand with the stream as their data; tiles are written through
        // libtiff.
        const std::string path =
            c.tile ? dir.at(name)
                   : dir.write(name, handmade_tiff(13, 9, static_cast<std::uint32_t>(stream.size()), stream,
                                                   COMPRESSION_ADOBE_DEFLATE));
        if (c.tile) {
            ASSERT_TRUE(tiled(path, stream)) << c.label;
        }
        auto tiff = decode_tiff(path);
        // Streams at least as long as the strip or tile are kept, and shorter ones are refused by
        // the TIFF decoder: 50 of 117 and 200 of 256.
        ASSERT_EQ(tiff.has_value(), c.kept) << c.label;
        auto r = decode_image_preview(path);
        if (!c.kept) {
            // The system decoder's answer, whatever it is.
            if (!r)
                EXPECT_FALSE(r.error().empty()) << c.label;
            else
                expect_rgba8(read_png_data_url(*r), 13, 9, c.label);
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.label << ": " << r.error();
        auto png = read_png_data_url(*r);
        ASSERT_TRUE(png.ok) << c.label << ": " << png.error;
        EXPECT_EQ(png.colour_type, 0) << c.label;
        // Exactly 117 samples must be 7, which is all 13 x 9 of them, so none came from the
        // earlier picture.
        EXPECT_EQ(std::count(png.samples.begin(), png.samples.end(), 7u), 117) << c.label;
    }
}

TEST(SystemDecoder, RefusesAnOversizedPictureBeforeDecodingIt) {
    TempDir dir;
    // Builds a PNG chunk: big-endian length, type, data, then the CRC-32 of type and data,
    // computed bit by bit with the reflected polynomial.
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string body = type + data;
        std::uint32_t crc = 0xffffffff;
        for (unsigned char ch : body) {
            crc ^= ch;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
        crc ^= 0xffffffff;
        std::string out;
        // A loop over one value, so the big-endian write is shared with the shape below.
        for (std::uint32_t v : {static_cast<std::uint32_t>(data.size())})
            for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s & 0xff));
        out += body;
        for (int s = 24; s >= 0; s -= 8) out.push_back(char(crc >> s & 0xff));
        return out;
    };
    // A PNG claiming 40000 x 40000 pixels (6.4 GB as RGBA) with a scrap of data.
    std::string ihdr;
    for (std::uint32_t v : {40000u, 40000u})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char(v >> s & 0xff));
    // Bit depth 8, colour type 6 (RGBA), then zero for compression, filter and interlace.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string(64, 'x'));
    // Named .tif but not a TIFF, so it reaches the system decoder, which must refuse it from the
    // claimed size, with both sides in the message.
    auto r = decode_image_preview(dir.write("huge.tif", png));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "图像过大，无法解码（40000 x 40000）");
}

// Rows longer than the encoder filters at a time, and noise that compresses
// to more than a band's first output buffer.
TEST(PngDataUrl, LongRowsComeBackSampleForSample) {
    const struct Case {
        const char* label;
        std::uint32_t width, height;
        SampleLayout layout;
        SampleType type;
        int colour_type;
    } cases[] = {
        {"grey 8, one row of 3 MB", 3'000'000, 1, SampleLayout::Grey, SampleType::U8, 0},
        {"rgba 8, two rows", 70'000, 2, SampleLayout::Rgba, SampleType::U8, 6},
        {"rgb 16, three rows", 60'000, 3, SampleLayout::Rgb, SampleType::U16, 2},
        {"grey+alpha 16, two rows", 80'000, 2, SampleLayout::GreyAlpha, SampleType::U16, 4},
    };
    std::mt19937 rng(11);
    for (const auto& c : cases) {
        DecodedPicture pic{c.width, c.height, c.layout, c.type, nullptr};
        // The whole picture in bytes: 70,000 RGBA pixels of 4 bytes over 2 rows is 560,000.
        const std::size_t bytes = std::size_t{c.width} * c.height * pixel_bytes(pic);
        // The fill below makes every third 4 KiB block a slow ramp (i / 7) and the rest seeded
        // noise.
        auto data = std::make_shared<std::vector<std::uint8_t>>(bytes);
        // Mostly noise, with runs, so that every filter wins somewhere.
        for (std::size_t i = 0; i < bytes; ++i)
            (*data)[i] = static_cast<std::uint8_t>((i / 4096) % 3 == 0 ? i / 7 : rng());
        pic.samples = std::shared_ptr<const std::uint8_t>(data, data->data());
        auto url = encode_png_data_url(pic);
        ASSERT_TRUE(url.has_value()) << c.label << ": " << url.error();
        auto png = read_png_data_url(*url);
        ASSERT_TRUE(png.ok) << c.label << ": " << png.error;
        EXPECT_EQ(png.colour_type, c.colour_type) << c.label;
        ASSERT_EQ(png.width, c.width) << c.label;
        ASSERT_EQ(png.height, c.height) << c.label;
        const std::size_t size = sample_bytes(c.type);
        ASSERT_EQ(png.samples.size(), bytes / size) << c.label;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < png.samples.size(); ++i) {
            // 16-bit samples are read in host byte order, as the picture holds them, and compared
            // with the values the PNG reader gives.
            std::uint32_t want = (*data)[i * size];
            if (size == 2) {
                std::uint16_t v;
                std::memcpy(&v, data->data() + i * 2, 2);
                want = v;
            }
            wrong += png.samples[i] != want;
        }
        EXPECT_EQ(wrong, 0u) << c.label;
    }
}

// Bands that deflate barely shrinks (noise) are stored, the rest compressed,
// both kinds joined in one stream: every sample comes back, whichever bands
// begin and end the picture and whatever form the rows take in the PNG.
TEST(PngDataUrl, NoiseBandsAreStoredBesideCompressedOnes) {
    constexpr std::uint32_t W = 1200, H = 900;
    enum Fill { Noise, Smooth, NoiseAtTheEnds, NoiseAfterSmoothRows };
    const struct Case {
        const char* label;
        SampleLayout layout;
        SampleType type;
        bool opaque_rgb;
        Fill fill;
        double least, most;  // bounds of the PNG's size over the samples'
    } cases[] = {
        {"rgb 8 noise", SampleLayout::Rgb, SampleType::U8, false, Noise, 1.0, 1.01},
        {"rgb 8 smooth", SampleLayout::Rgb, SampleType::U8, false, Smooth, 0.0, 0.2},
        {"rgb 8 noise at top and bottom", SampleLayout::Rgb, SampleType::U8, false, NoiseAtTheEnds, 0.5, 0.7},
        {"rgb held as rgba, noise", SampleLayout::Rgba, SampleType::U8, true, NoiseAtTheEnds, 0.5, 0.7},
        {"grey 16 noise at top and bottom", SampleLayout::Grey, SampleType::U16, false, NoiseAtTheEnds, 0.5, 0.7},
        // A band (145 of these rows) that starts with smooth rows looks
        // compressible: it is deflated first, found wanting and stored after all.
        {"rgb 8 noise after smooth rows", SampleLayout::Rgb, SampleType::U8, false, NoiseAfterSmoothRows, 0.97, 1.01},
    };
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        // With opaque_rgb the samples are three bytes per pixel though the layout says RGBA, and
        // the PNG must add alpha 255.
        DecodedPicture pic{W, H, c.layout, c.type, nullptr, 0, c.opaque_rgb};
        const std::size_t row = c.opaque_rgb ? std::size_t{W} * 3 : std::size_t{W} * pixel_bytes(pic);
        auto data = std::make_shared<std::vector<std::uint8_t>>(row * H);
        for (std::uint32_t y = 0; y < H; ++y) {
            // NoiseAtTheEnds makes the first and last quarters noise; NoiseAfterSmoothRows leaves
            // rows 0 to 19 of every 145 smooth.
            const bool noisy = c.fill == Noise || (c.fill == NoiseAtTheEnds && (y < H / 4 || y >= H * 3 / 4)) ||
                               (c.fill == NoiseAfterSmoothRows && y % 145 >= 20);
            // Smooth rows ramp slowly: (i / 3 + y) / 8 changes once every 24 bytes.
            for (std::size_t i = 0; i < row; ++i)
                (*data)[y * row + i] = static_cast<std::uint8_t>(noisy ? rng() : (i / 3 + y) / 8);
        }
        pic.samples = std::shared_ptr<const std::uint8_t>(data, data->data());
        auto url = encode_png_data_url(pic);
        ASSERT_TRUE(url.has_value()) << c.label << ": " << url.error();
        auto png = read_png_data_url(*url);
        ASSERT_TRUE(png.ok) << c.label << ": " << png.error;
        // The PNG's size, with base64 undone, over the samples' raw size; all-noise pictures may
        // grow by at most 1%.
        const double ratio = static_cast<double>(base64_decode(url->substr(url->find(',') + 1)).size()) /
                             static_cast<double>(std::size_t{W} * H * pixel_bytes(pic));
        EXPECT_GE(ratio, c.least) << c.label;
        EXPECT_LE(ratio, c.most) << c.label;
        const std::size_t size = sample_bytes(c.type);
        ASSERT_EQ(png.samples.size(), std::size_t{W} * H * channel_count(c.layout)) << c.label;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < png.samples.size(); ++i) {
            std::uint32_t want;
            if (c.opaque_rgb) {
                const std::size_t pixel = i / 4, channel = i % 4;
                want = channel == 3 ? 255 : (*data)[pixel * 3 + channel];
            } else if (size == 2) {
                std::uint16_t v;
                std::memcpy(&v, data->data() + i * 2, 2);
                want = v;
            } else {
                want = (*data)[i];
            }
            wrong += png.samples[i] != want;
        }
        EXPECT_EQ(wrong, 0u) << c.label;
    }
}

TEST(PngDataUrl, FloatingPointSamplesAreRefused) {
    // A zeroed 2 x 2 RGB float picture of 48 bytes; the encoder must refuse the type, whatever the
    // content.
    std::shared_ptr<std::uint8_t> samples(new std::uint8_t[4 * 3 * 4](),
                                          std::default_delete<std::uint8_t[]>());
    auto r = encode_png_data_url(DecodedPicture{2, 2, SampleLayout::Rgb, SampleType::F32, samples});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(starts_with(r.error(), "PNG 编码失败: ")) << r.error();
    EXPECT_GT(r.error().size(), std::string("PNG 编码失败: ").size());
}

TEST(Base64, StandardPaddedAlphabetOverAnyPieces) {
    // The last case, bytes 0xFB 0xFF 0xBF, gives both extra alphabet characters, '+' and '/'.
    for (auto [in, out] : {std::pair{"", ""},
                           {"f", "Zg=="},
                           {"fo", "Zm8="},
                           {"foo", "Zm9v"},
                           {"foob", "Zm9vYg=="},
                           {"fooba", "Zm9vYmE="},
                           {"foobar", "Zm9vYmFy"},
                           {"\xfb\xff\xbf", "+/+/"}})
        EXPECT_EQ(base64_encode(in), out) << in;

    // Several slices for the threads, and pieces of every small length,
    // empty ones included, joined at every offset modulo 3.
    std::mt19937 rng(7);
    // 7,340,034 bytes, a multiple of 3, so the whole encodes with no padding.
    std::string bytes(7 * 1024 * 1024 + 2, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    const std::string whole = base64_encode(bytes);
    EXPECT_EQ(base64_decode(whole), bytes);
    std::vector<std::span<const std::uint8_t>> pieces;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = 0;
    // Lengths cycle through 0 to 9 and then a 4 MiB piece, so small pieces, empty ones included,
    // start at every offset modulo 3. The last piece is cut to what remains.
    for (std::size_t len = 0; at < bytes.size(); len = (len + 1) % 11) {
        std::size_t n = std::min(len == 10 ? std::size_t{4 << 20} : len, bytes.size() - at);
        pieces.emplace_back(p + at, n);
        at += n;
    }
    // Filled with '?' so that any output byte left unwritten shows in the comparison.
    std::string joined(base64_length(bytes.size()), '?');
    base64_encode_pieces(pieces, joined.data());
    EXPECT_EQ(joined, whole);
}

TEST(ImagePreview, TheBridgeRepliesWithThePngOfTheDataUrl) {
    TempDir dir;
    TiffSpec spec;
    ASSERT_TRUE(write_tiff(dir.at("a.tif"), spec));
    std::vector<CommandReply> replies;
    // The command name and a JSON path as the shell sends them; the callback collects every reply.
    Invocation inv{"decode_image_preview", nlohmann::json{{"path", dir.at("a.tif")}}, AppHandle{},
                   [&](CommandReply r) { replies.push_back(std::move(r)); }};
    // One call must give exactly one reply.
    ASSERT_TRUE(invoke_handler_shim(std::move(inv)));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0].ok) << replies[0].json;
    // The file itself, never its text: the shell writes the data URL when it is short.
    ASSERT_TRUE(replies[0].file.has_value());
    EXPECT_TRUE(replies[0].json.empty());
    EXPECT_EQ(replies[0].file->type, "image/png");
    std::size_t size = 0;
    for (auto piece : replies[0].file->pieces) size += piece.size();
    std::string text(base64_length(size), '\0');
    // Encoding the reply's pieces must give the same data URL that decode_image_preview returns
    // for the file.
    base64_encode_pieces(replies[0].file->pieces, text.data());
    EXPECT_EQ("data:image/png;base64," + text, decode_image_preview(dir.at("a.tif")).value());
}
