#include "preview/tiff_decoder.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/parallel_work.hpp"
#include "platform/tiff_library.hpp"

namespace tolvia {
namespace {

// Loaded before any of these runs: every file is opened through open_tiff,
// which checks that it is there.
const TiffLibrary& tiff() {
    return *tiff_library();
}

// Below this many bytes of samples one thread reads faster than several open.
constexpr std::uint64_t PARALLEL_READ_BYTES = 8u << 20;
// No strip or tile buffer of a sound file comes near this.
constexpr std::uint64_t CHUNK_LIMIT = 256u << 20;

// libtiff's complaints are kept as text instead of going to standard error.
int keep_message(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    auto* sink = static_cast<std::string*>(user_data);
    if (sink && sink->empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, format, args);
        *sink = module ? fmt::format("{}: {}", module, buf) : std::string(buf);
    }
    return 1;
}

int ignore_message(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { tiff().TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr open_tiff(const std::string& path, std::string* errors) {
    if (!tiff_library()) return nullptr;
    TIFFOpenOptions* opts = tiff().TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    tiff().TIFFOpenOptionsSetErrorHandlerExtR(opts, keep_message, errors);
    tiff().TIFFOpenOptionsSetWarningHandlerExtR(opts, ignore_message, nullptr);
    tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(CHUNK_LIMIT * 2));
    // Plain reads: faster here than a mapping, and no fault on a file cut short.
    TIFF* tif = tiff().TIFFOpenExt(path.c_str(), "rm", opts);
    tiff().TIFFOpenOptionsFree(opts);
    // This libtiff's libdeflate route takes a stream that stops inside its
    // last match as a whole strip while the rest of the buffer stays unwritten;
    // zlib's route writes every byte or reports the strip short.
    std::uint16_t compression = COMPRESSION_NONE;
    if (tif && tiff().TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression) &&
        (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE))
        tiff().TIFFSetField(tif, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    return TiffPtr(tif);
}

struct Shape {
    std::uint32_t width = 0, height = 0;
    std::uint16_t channels = 0;
    std::uint16_t sample_size = 0;  // bytes
    bool separate = false;
    bool tiled = false;
    bool associated = false;
    bool min_is_white = false;  // grey stored as whiteness, turned into blackness
    std::uint32_t rows_per_strip = 0, tile_width = 0, tile_height = 0;
    SampleLayout layout = SampleLayout::Grey;
    SampleType type = SampleType::U8;
    std::uint64_t bytes = 0;  // of the whole decoded picture
    std::size_t row_bytes = 0;
    std::uint32_t chunks = 0;
};

std::expected<Shape, std::string> read_shape(TIFF* tif) {
    Shape s;
    std::uint16_t spp = 1, bps = 1, format = SAMPLEFORMAT_UINT, photometric = 0, planar = PLANARCONFIG_CONTIG;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_types = nullptr;
    if (!tiff().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width) ||
        !tiff().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height))
        return std::unexpected("no image size");
    if (!tiff().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return std::unexpected("no photometric interpretation");
    tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types);
    if (s.width == 0 || s.height == 0) return std::unexpected("empty image");

    unsigned colour;
    s.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
    if (photometric == PHOTOMETRIC_MINISBLACK || s.min_is_white)
        colour = 1;
    else if (photometric == PHOTOMETRIC_RGB)
        colour = 3;
    else
        return std::unexpected(fmt::format("photometric interpretation {} is not kept", photometric));
    if (spp != colour && spp != colour + 1) return std::unexpected(fmt::format("{} samples a pixel", spp));
    const bool alpha = spp == colour + 1;
    // An RGBA file without the extra-samples tag is taken as straight alpha.
    if (extra_count > (alpha ? 1 : 0) || (!alpha && extra_count))
        return std::unexpected("extra samples that are not alpha");
    s.associated = alpha && extra_count == 1 && extra_types && extra_types[0] == EXTRASAMPLE_ASSOCALPHA;
    s.layout = colour == 1 ? (alpha ? SampleLayout::GreyAlpha : SampleLayout::Grey)
                           : (alpha ? SampleLayout::Rgba : SampleLayout::Rgb);

    const bool whole = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID;
    if (bps == 8 && whole)
        s.type = SampleType::U8;
    else if (bps == 16 && whole)
        s.type = SampleType::U16;
    // This libtiff undoes the floating-point predictor of a big-endian file
    // in the wrong byte order (its own such files read back wrong, and vips
    // shows the same): such a picture shows what libtiff gives.
    else if (bps == 32 && format == SAMPLEFORMAT_IEEEFP && !s.min_is_white)
        s.type = SampleType::F32;
    else
        return std::unexpected(fmt::format("{}-bit samples of format {}", bps, format));

    s.channels = spp;
    s.sample_size = static_cast<std::uint16_t>(bps / 8);
    s.separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    // Checked before anything is allocated, in two steps so that nothing overflows.
    std::uint64_t pixels = std::uint64_t{s.width} * s.height;
    std::uint64_t pixel_size = std::uint64_t{spp} * s.sample_size;
    if (pixels > TIFF_DECODE_LIMIT || pixels * pixel_size > TIFF_DECODE_LIMIT)
        return std::unexpected("decoded picture over the limit");
    s.bytes = pixels * pixel_size;
    s.row_bytes = static_cast<std::size_t>(s.width * pixel_size);

    const std::uint64_t unit = s.separate ? s.sample_size : pixel_size;
    const std::uint32_t planes = s.separate ? spp : 1;
    s.tiled = tiff().TIFFIsTiled(tif);
    std::uint64_t per_plane;
    if (s.tiled) {
        if (!tiff().TIFFGetField(tif, TIFFTAG_TILEWIDTH, &s.tile_width) ||
            !tiff().TIFFGetField(tif, TIFFTAG_TILELENGTH, &s.tile_height) || s.tile_width == 0 || s.tile_height == 0)
            return std::unexpected("bad tile size");
        std::uint64_t tile_bytes = std::uint64_t{s.tile_width} * s.tile_height * unit;
        if (tile_bytes > CHUNK_LIMIT || static_cast<std::uint64_t>(tiff().TIFFTileSize64(tif)) != tile_bytes)
            return std::unexpected("bad tile size");
        per_plane = (std::uint64_t{s.width} + s.tile_width - 1) / s.tile_width *
                    ((std::uint64_t{s.height} + s.tile_height - 1) / s.tile_height);
        if (tiff().TIFFNumberOfTiles(tif) != per_plane * planes) return std::unexpected("tile count does not match");
    } else {
        tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &s.rows_per_strip);
        s.rows_per_strip = std::clamp<std::uint32_t>(s.rows_per_strip, 1, s.height);
        if (static_cast<std::uint64_t>(tiff().TIFFScanlineSize64(tif)) != s.width * unit)
            return std::unexpected("scanline size does not match");
        per_plane = (std::uint64_t{s.height} + s.rows_per_strip - 1) / s.rows_per_strip;
        if (tiff().TIFFNumberOfStrips(tif) != per_plane * planes)
            return std::unexpected("strip count does not match");
    }
    s.chunks = static_cast<std::uint32_t>(per_plane * planes);
    return s;
}

// Reads strip or tile i into its place in the picture; scratch is the
// thread's own buffer for chunks that are not read in place.
bool read_chunk(TIFF* tif, const Shape& s, std::uint32_t i, std::uint8_t* dst,
                std::vector<std::uint8_t>& scratch) {
    const std::size_t pixel = s.row_bytes / s.width;
    const std::size_t unit = s.separate ? s.sample_size : pixel;
    std::uint32_t x0 = 0, y0, cols = s.width, rows, plane = 0, span_width = s.width;
    tmsize_t got;
    if (!s.tiled) {
        const std::uint32_t per_plane = (s.height + s.rows_per_strip - 1) / s.rows_per_strip;
        plane = i / per_plane;
        y0 = (i % per_plane) * s.rows_per_strip;
        rows = std::min(s.rows_per_strip, s.height - y0);
        const std::size_t want = std::size_t{rows} * s.width * unit;
        if (!s.separate)
            return tiff().TIFFReadEncodedStrip(tif, i, dst + y0 * s.row_bytes, static_cast<tmsize_t>(want)) ==
                   static_cast<tmsize_t>(want);
        scratch.resize(want);
        got = tiff().TIFFReadEncodedStrip(tif, i, scratch.data(), static_cast<tmsize_t>(want));
        if (got != static_cast<tmsize_t>(want)) return false;
    } else {
        const std::uint32_t across = (s.width + s.tile_width - 1) / s.tile_width;
        const std::uint32_t down = (s.height + s.tile_height - 1) / s.tile_height;
        const std::uint32_t per_plane = across * down;
        plane = i / per_plane;
        const std::uint32_t t = i % per_plane;
        x0 = (t % across) * s.tile_width;
        y0 = (t / across) * s.tile_height;
        cols = std::min(s.tile_width, s.width - x0);
        rows = std::min(s.tile_height, s.height - y0);
        span_width = s.tile_width;
        const std::size_t want = std::size_t{s.tile_width} * s.tile_height * unit;
        scratch.resize(want);
        got = tiff().TIFFReadEncodedTile(tif, i, scratch.data(), static_cast<tmsize_t>(want));
        if (got != static_cast<tmsize_t>(want)) return false;
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* from = scratch.data() + std::size_t{r} * span_width * unit;
        std::uint8_t* to = dst + (y0 + r) * s.row_bytes + x0 * pixel;
        if (!s.separate) {
            std::memcpy(to, from, std::size_t{cols} * pixel);
            continue;
        }
        to += plane * s.sample_size;
        for (std::uint32_t x = 0; x < cols; ++x) std::memcpy(to + x * pixel, from + x * unit, unit);
    }
    return true;
}

template <class T>
void unpremultiply(T* p, std::uint64_t pixels, unsigned channels) {
    constexpr std::uint64_t full = T(~T(0));
    for (std::uint64_t i = 0; i < pixels; ++i, p += channels) {
        const std::uint64_t a = p[channels - 1];
        if (a == 0 || a == full) continue;
        for (unsigned c = 0; c + 1 < channels; ++c)
            p[c] = static_cast<T>(std::min<std::uint64_t>(full, (p[c] * full + a / 2) / a));
    }
}

// Colour over alpha, where alpha is above 0 (a picture without its colour
// keeps what it has); values above 1 are for the conversion to clip.
void unpremultiply_float(float* p, std::uint64_t pixels, unsigned channels) {
    for (std::uint64_t i = 0; i < pixels; ++i, p += channels) {
        const float a = p[channels - 1];
        if (!(a > 0.0f) || a == 1.0f) continue;
        for (unsigned c = 0; c + 1 < channels; ++c) p[c] /= a;
    }
}

// Whiteness to blackness: full less the value, or, where the grey is
// premultiplied, alpha less the value.
template <class T>
void invert_grey(T* p, std::uint64_t pixels, unsigned channels, bool associated) {
    constexpr T full = T(~T(0));
    for (std::uint64_t i = 0; i < pixels; ++i, p += channels) {
        const T top = associated ? p[1] : full;
        p[0] = p[0] < top ? static_cast<T>(top - p[0]) : T(0);
    }
}

template <class T>
void to_straight_min_is_black(std::uint8_t* samples, const Shape& s) {
    auto* p = reinterpret_cast<T*>(samples);
    const std::uint64_t pixels = std::uint64_t{s.width} * s.height;
    if (s.min_is_white) invert_grey(p, pixels, s.channels, s.associated);
    if (s.associated) unpremultiply(p, pixels, s.channels);
}

}  // namespace

std::expected<DecodedPicture, std::string> decode_tiff(const std::string& path) {
    std::string errors;
    TiffPtr tif = open_tiff(path, &errors);
    if (!tif) return std::unexpected(errors.empty() ? std::string("cannot open") : errors);
    auto shape = read_shape(tif.get());
    if (!shape) return std::unexpected(shape.error());
    const Shape& s = *shape;

    // Cleared, so that no byte of a picture can come from memory the file did
    // not write; a fresh mapping costs nothing to clear.
    std::shared_ptr<std::uint8_t> samples(static_cast<std::uint8_t*>(std::calloc(s.bytes, 1)), std::free);
    if (!samples.get()) return std::unexpected("out of memory");

    // Several threads, each with its own handle on the file, for big pictures:
    // decompression and the first touch of the fresh buffer both spread.
    unsigned workers = 1;
    if (s.bytes >= PARALLEL_READ_BYTES) workers = std::min<unsigned>(worker_limit(), s.chunks);
    std::atomic<std::uint32_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_lock;
    std::string failure;
    // Memory running out is a decoding failure like any other: the system
    // decoder gets its turn.
    try {
        run_workers(workers, [&](unsigned w) {
            std::string own_errors;
            TiffPtr own = w == 0 ? nullptr : open_tiff(path, &own_errors);
            TIFF* handle = w == 0 ? tif.get() : own.get();
            const std::string& handle_errors = w == 0 ? errors : own_errors;
            if (!handle) return;
            std::vector<std::uint8_t> scratch;
            for (std::uint32_t i; !failed && (i = next.fetch_add(1)) < s.chunks;) {
                if (!read_chunk(handle, s, i, samples.get(), scratch) && !failed.exchange(true)) {
                    std::lock_guard lock(failure_lock);
                    failure = handle_errors.empty() ? fmt::format("cannot read chunk {}", i) : handle_errors;
                }
            }
        });
    } catch (const std::bad_alloc&) { return std::unexpected("out of memory"); }
    if (failed) return std::unexpected(failure);
    if (next.load() < s.chunks) return std::unexpected("cannot open the file again");

    if (s.type == SampleType::U8)
        to_straight_min_is_black<std::uint8_t>(samples.get(), s);
    else if (s.type == SampleType::U16)
        to_straight_min_is_black<std::uint16_t>(samples.get(), s);
    else if (s.associated)
        unpremultiply_float(reinterpret_cast<float*>(samples.get()), std::uint64_t{s.width} * s.height,
                            s.channels);
    return DecodedPicture{s.width, s.height, s.layout, s.type, std::move(samples)};
}

}  // namespace tolvia
