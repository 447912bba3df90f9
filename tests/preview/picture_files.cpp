/*
 * Helpers that write synthetic TIFF files through libtiff, read base64 PNG data URLs through
 * libpng, save RGB images through gdk-pixbuf and read whole files. write_tiff fills every integer
 * sample from sample_value, so a caller can recompute the expected value of any pixel, channel and
 * page. read_png_data_url checks the URL, decodes it with base64_decode and feeds libpng from a
 * Reader through read_bytes. libpng errors go through on_error, which stores the message and jumps
 * back to the setjmp point in read_png_data_url. read_png_header decodes only the first 44 base64
 * characters and reads the IHDR fields directly.
 */
#include "preview/picture_files.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>
#include <tiffio.h>

namespace tolvia::test {

// Mixes coordinates, channel and page into one value, then fits it to the sample range. For x=1,
// y=2, c=0, page=0: v=7+26+0+0+(2^0)=35, which gives 3 for a palette, 35 for 8 bits and
// 35*257=8995 for 16 bits.
std::uint32_t sample_value(const TiffSpec& spec, std::uint32_t x, std::uint32_t y, unsigned c, int page) {
    std::uint32_t v = x * 7 + y * 13 + c * 101 + static_cast<std::uint32_t>(page) * 59 + ((x * y) ^ (c * 31));
    if (spec.palette) return v % 16;
    if (spec.bits == 16) return (v * 257 + c * 3) & 0xffff;
    return v & 0xff;
}

bool write_tiff(const std::string& path, const TiffSpec& spec) {
    // The "b" mode flag asks libtiff for big-endian byte order; plain "w" uses the host order.
    TIFF* tif = TIFFOpen(path.c_str(), spec.big_endian ? "wb" : "w");
    if (!tif) return false;
    bool ok = true;
    // Each page becomes one directory, and writing stops at the first failed page.
    for (int page = 0; page < spec.pages && ok; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.channels);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, spec.format);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, spec.planar);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
        // A predictor value of 1 means none, so the tag is only written for other values.
        if (spec.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, spec.predictor);
        // Channels beyond the colour count (3 for RGB, 1 otherwise) are declared as extra samples,
        // all of the spec.extra kind.
        unsigned colour = spec.photometric == PHOTOMETRIC_RGB ? 3 : 1;
        if (spec.channels > colour) {
            std::uint16_t extra[4] = {spec.extra, spec.extra, spec.extra, spec.extra};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, spec.channels - colour, extra);
        }
        std::vector<std::uint16_t> map[3];
        if (spec.palette) {
            // The colormap has one 16-bit entry per index value (2^bits entries), scaled by 257.
            // For i=1 that gives red 4112, green 61423 and blue 1285.
            for (auto& m : map) m.resize(std::size_t{1} << spec.bits);
            for (std::size_t i = 0; i < map[0].size(); ++i) {
                map[0][i] = static_cast<std::uint16_t>((i * 16) * 257);
                map[1][i] = static_cast<std::uint16_t>((255 - i * 16) * 257);
                map[2][i] = static_cast<std::uint16_t>((i * 5) * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
        // Page type and page number tags are written only when there is more than one page.
        if (spec.pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, spec.pages);
        }
        const bool separate = spec.planar == PLANARCONFIG_SEPARATE;
        // With separate planes each buffer holds one channel, so per is 1 and the plane index
        // picks the channel.
        const unsigned per = separate ? 1 : spec.channels;
        // Bytes per sample; 1-bit images give 0 here and take their own branch below.
        const std::size_t ss = spec.bits / 8;
        auto fill = [&](std::uint8_t* buf, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                        std::uint32_t h, unsigned plane) {
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    for (unsigned k = 0; k < per; ++k) {
                        unsigned c = separate ? plane : k;
                        std::uint32_t gx = x0 + x, gy = y0 + y;
                        // Samples are interleaved row by row; with per=3 and ss=2, pixel (2,1) of
                        // a 4-wide buffer starts at ((1*4+2)*3)*2=36.
                        std::uint8_t* p = buf + ((std::size_t{y} * w + x) * per + k) * ss;
                        // Parts of edge tiles that lie outside the image are zero-filled.
                        if (gx >= spec.width || gy >= spec.height) {
                            std::memset(p, 0, ss);
                            continue;
                        }
                        std::uint32_t v = sample_value(spec, gx, gy, c, page);
                        // Float samples store only the low byte scaled into 0..1, as a 4-byte
                        // float.
                        if (spec.format == SAMPLEFORMAT_IEEEFP) {
                            float f = static_cast<float>(v & 0xff) / 255.0f;
                            std::memcpy(p, &f, 4);
                        } else if (ss == 2) {
                            std::uint16_t s = static_cast<std::uint16_t>(v);
                            std::memcpy(p, &s, 2);
                        } else {
                            *p = static_cast<std::uint8_t>(v);
                        }
                    }
        };
        const unsigned planes = separate ? spec.channels : 1;
        if (spec.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, spec.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, spec.tile);
            // One buffer the size of a full tile is reused for every tile, plane by plane, row by
            // row, column by column.
            std::vector<std::uint8_t> buf(std::size_t{spec.tile} * spec.tile * per * ss);
            for (unsigned p = 0; p < planes && ok; ++p)
                for (std::uint32_t y = 0; y < spec.height && ok; y += spec.tile)
                    for (std::uint32_t x = 0; x < spec.width && ok; x += spec.tile) {
                        fill(buf.data(), x, y, spec.tile, spec.tile, p);
                        ok = TIFFWriteTile(tif, buf.data(), x, y, 0, static_cast<std::uint16_t>(p)) >= 0;
                    }
        } else if (spec.bits == 1) {
            // Bit-packed rows.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
            // 1-bit rows are packed MSB first; every bit is explicitly set or cleared, so the
            // reused row needs no reset. This branch ignores sample_value and channels.
            std::vector<std::uint8_t> row((spec.width + 7) / 8);
            for (std::uint32_t y = 0; y < spec.height && ok; ++y) {
                for (std::uint32_t x = 0; x < spec.width; ++x)
                    if ((x + y) % 3 == 0)
                        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    else
                        row[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
                ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
            }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
            // One row buffer is refilled for each scanline of each plane.
            std::vector<std::uint8_t> buf(std::size_t{spec.width} * per * ss);
            for (unsigned p = 0; p < planes && ok; ++p)
                for (std::uint32_t y = 0; y < spec.height && ok; ++y) {
                    fill(buf.data(), 0, y, spec.width, 1, p);
                    ok = TIFFWriteScanline(tif, buf.data(), y, static_cast<std::uint16_t>(p)) >= 0;
                }
        }
        // Writing the directory finishes the page so that the next page starts a new directory.
        ok = ok && TIFFWriteDirectory(tif);
    }
    // The file is closed even after a failure, which can leave a partial file behind.
    TIFFClose(tif);
    return ok;
}

// Decodes standard base64 by shifting 6 bits per character into acc and emitting a byte whenever 8
// or more bits are pending. For values 19 and 22: acc=19*64+22=1238 and bits=12, so it emits
// (1238>>4)&0xff=77 and keeps 4 bits.
std::string base64_decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        // Decoding stops at the first padding character, and any leftover partial bits are
        // dropped.
        if (c == '=') break;
        int v = value(c);
        // Any character outside the alphabet returns a fixed marker string instead of partial
        // output.
        if (v < 0) return "\x01invalid";
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

namespace {

// Holds a reference to the decoded bytes plus a read cursor; the bytes must outlive the libpng
// read.
struct Reader {
    const std::string& data;
    std::size_t pos = 0;
};

// A libpng read callback; a read beyond the buffer raises png_error, which ends up in on_error.
void read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->pos + n > r->data.size()) png_error(png, "read past end");
    std::memcpy(out, r->data.data() + r->pos, n);
    r->pos += n;
}

// Stores the message in the string registered as the error pointer (img.error), then jumps back to
// the setjmp point.
void on_error(png_structp png, png_const_charp msg) {
    auto* err = static_cast<std::string*>(png_get_error_ptr(png));
    *err = msg;
    png_longjmp(png, 1);
}

// Warnings are ignored.
void on_warning(png_structp, png_const_charp) {}

}  // namespace

PngImage read_png_data_url(const std::string& url) {
    PngImage img;
    const std::string prefix = "data:image/png;base64,";
    // rfind at position 0 acts as a starts-with test.
    if (url.rfind(prefix, 0) != 0) {
        img.error = "no data URL prefix";
        return img;
    }
    std::string text = url.substr(prefix.size());
    // Requires padded base64 with a length that is a multiple of 4 and no line breaks or spaces.
    if (text.size() % 4 != 0 || text.find_first_of("\r\n ") != std::string::npos) {
        img.error = "base64 not padded or has breaks";
        return img;
    }
    std::string bytes = base64_decode(text);
    Reader reader{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &img.error, on_error, on_warning);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> buf;
    // Any libpng error resumes here with the message already in img.error; both structs are freed
    // and ok is false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        img.ok = false;
        return img;
    }
    png_set_read_fn(png, &reader, read_bytes);
    // libpng's own bound (a million pixels across) is no bound of the previews.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    img.width = png_get_image_width(png, info);
    img.height = png_get_image_height(png, info);
    img.colour_type = png_get_color_type(png, info);
    img.bit_depth = png_get_bit_depth(png, info);
    img.has_icc = png_get_valid(png, info, PNG_INFO_iCCP) != 0;
    png_size_t row = png_get_rowbytes(png, info);
    // One contiguous buffer holds the whole image, and rows points libpng at each row within it.
    buf.resize(row * img.height);
    std::vector<png_bytep> rows(img.height);
    for (std::uint32_t y = 0; y < img.height; ++y) rows[y] = buf.data() + y * row;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    // eXIf is checked only after png_read_end so that chunks after the image data count as well.
    img.has_exif = png_get_valid(png, info, PNG_INFO_eXIf) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    // 16-bit samples are rebuilt from byte pairs, so bytes 0x12 0x34 give 0x1234.
    if (img.bit_depth == 16) {
        img.samples.resize(buf.size() / 2);
        for (std::size_t i = 0; i < img.samples.size(); ++i)
            img.samples[i] = (std::uint32_t{buf[i * 2]} << 8) | buf[i * 2 + 1];  // big-endian in the file
    } else {
        img.samples.assign(buf.begin(), buf.end());
    }
    // Any decoded bytes left after the PNG end make the result fail.
    img.ok = reader.pos == bytes.size();
    if (!img.ok) img.error = "bytes after the PNG end";
    return img;
}

PngImage read_png_header(const std::string& url) {
    PngImage img;
    const std::string prefix = "data:image/png;base64,";
    // 44 base64 characters give 33 bytes, enough for the 8-byte signature, the chunk length,
    // "IHDR" and its 13 data bytes (29 bytes).
    std::string head = base64_decode(url.substr(prefix.size(), 44));
    if (url.rfind(prefix, 0) != 0 || head.size() < 29 || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        head.compare(12, 4, "IHDR") != 0) {
        img.error = "no PNG header";
        return img;
    }
    // Reads a big-endian 32-bit value at the given offset.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(head[at + i]);
        return v;
    };
    // The IHDR data starts at byte 16: width, height, then bit depth at 24 and colour type at 25.
    img.width = u32(16);
    img.height = u32(20);
    img.bit_depth = static_cast<std::uint8_t>(head[24]);
    img.colour_type = static_cast<std::uint8_t>(head[25]);
    img.ok = true;
    return img;
}

bool save_with_gdk_pixbuf(const std::string& path, const char* type, std::uint32_t w, std::uint32_t h,
                          const std::function<std::uint8_t(std::uint32_t, std::uint32_t, unsigned)>& rgb) {
    // Creates an 8-bit RGB pixbuf without alpha; rows can be padded, so pixels are addressed
    // through the rowstride.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(w), static_cast<int>(h));
    if (!pb) return false;
    guchar* px = gdk_pixbuf_get_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (unsigned c = 0; c < 3; ++c) px[y * stride + x * 3 + c] = rgb(x, y, c);
    GError* err = nullptr;
    // The type string is a gdk-pixbuf format name; any GError is freed, so only the boolean result
    // is returned.
    bool ok = gdk_pixbuf_save(pb, path.c_str(), type, &err, nullptr);
    if (err) g_error_free(err);
    g_object_unref(pb);
    return ok;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tolvia::test
