#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Pictures written and read back by the preview tests.
namespace tolvia::test {

// A TIFF layout to write: samples come from sample(x, y, channel), page.
struct TiffSpec {
    std::uint32_t width = 37;
    std::uint32_t height = 23;
    std::uint16_t channels = 3;
    std::uint16_t bits = 8;
    std::uint16_t format = 1;       // SAMPLEFORMAT_UINT
    std::uint16_t photometric = 2;  // RGB
    std::uint16_t planar = 1;       // contiguous
    std::uint16_t compression = 1;  // none
    std::uint16_t predictor = 1;
    std::uint16_t extra = 2;  // EXTRASAMPLE_UNASSALPHA, when there is an alpha channel
    std::uint32_t rows_per_strip = 5;
    std::uint32_t tile = 0;  // tile width and height when non-zero
    int pages = 1;
    // A palette for photometric 3 (index = sample value): 8 bits colour map.
    bool palette = false;
    bool big_endian = false;  // byte order of the file; the machine's otherwise
};

// The sample value the writer stores: varies with position, channel and page.
std::uint32_t sample_value(const TiffSpec& spec, std::uint32_t x, std::uint32_t y, unsigned c, int page);

// Writes the file; false on a libtiff failure.
bool write_tiff(const std::string& path, const TiffSpec& spec);

struct PngImage {
    bool ok = false;
    std::string error;
    std::uint32_t width = 0, height = 0;
    int colour_type = -1, bit_depth = 0;
    bool has_icc = false, has_exif = false;
    std::vector<std::uint32_t> samples;  // every sample as a number, rows from the top
};

// Decodes a "data:image/png;base64," URL with libpng.
PngImage read_png_data_url(const std::string& url);

// Only the signature and header chunk of such a URL: size, colour type, depth.
PngImage read_png_header(const std::string& url);

std::string base64_decode(const std::string& text);

// Encodes RGB8 pixels with GdkPixbuf ("png", "jpeg"...) to path.
bool save_with_gdk_pixbuf(const std::string& path, const char* type, std::uint32_t w, std::uint32_t h,
                          const std::function<std::uint8_t(std::uint32_t, std::uint32_t, unsigned)>& rgb);

std::string read_file(const std::string& path);

}  // namespace tolvia::test
