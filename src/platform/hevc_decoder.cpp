#include "platform/hevc_decoder.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "base/processors.hpp"
#include "platform/heif_library.hpp"
#include "platform/ycbcr_to_rgb.hpp"

namespace tolvia {
namespace {

// Loaded before any of these runs: the decoder is registered with a context
// that libheif made.
const HeifLibrary& lib() {
    return *heif_library();
}

// Above libheif's own decoder (100), so this one is chosen for HEVC.
constexpr int PRIORITY = 150;
constexpr const char* OK_TEXT = "Success";

std::mutex count_lock;
unsigned live_decoders = 0;  // guarded by count_lock
std::mutex rgb_scope;        // held while an HevcRgbOutput is alive
std::atomic<bool> rgb_allowed{false};

struct Decoder {
    de265_decoder_context* ctx = nullptr;
    unsigned threads = 1;  // this decoder's share of the processors
};

heif_error ok() {
    return {heif_error_Ok, heif_suberror_Unspecified, OK_TEXT};
}

// libheif frees the decoder before it copies the message: texts must be
// static, as libde265's own are.
heif_error failure(heif_suberror_code sub, const char* text) {
    return {heif_error_Decoder_plugin_error, sub, text};
}

const char* plugin_name() {
    return "libde265 HEVC decoder, threaded";
}

int supports(heif_compression_format format) {
    return format == heif_compression_HEVC ? PRIORITY : 0;
}

heif_error new_decoder(void** out) {
    auto* d = new (std::nothrow) Decoder;
    if (!d) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    d->ctx = lib().de265_new_decoder();
    if (!d->ctx) {
        delete d;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                "libde265 could not make a decoder"};
    }
    unsigned live;
    {
        std::lock_guard lock(count_lock);
        live = ++live_decoders;
    }
    // Tiles of a grid are decoded side by side, each by its own decoder: the
    // processors are shared among the decoders alive.
    d->threads = std::clamp(usable_processors() / live, 1u, 16u);
    lib().de265_start_worker_threads(d->ctx, static_cast<int>(d->threads));
    *out = d;
    return ok();
}

void free_decoder(void* raw) {
    auto* d = static_cast<Decoder*>(raw);
    lib().de265_free_decoder(d->ctx);
    delete d;
    std::lock_guard lock(count_lock);
    --live_decoders;
}

// The data comes as NAL units, each after its length in four bytes.
heif_error push_data(void* raw, const void* data, size_t size) {
    auto& d = *static_cast<Decoder*>(raw);
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (size_t at = 0; at < size;) {
        if (size - at < 4) return failure(heif_suberror_End_of_data, "HEVC data ends inside a NAL length");
        const std::uint32_t n = std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 |
                                std::uint32_t{p[at + 2]} << 8 | p[at + 3];
        at += 4;
        if (n > size - at) return failure(heif_suberror_End_of_data, "HEVC NAL unit longer than its data");
        if (de265_error e = lib().de265_push_NAL(d.ctx, p + at, static_cast<int>(n), 0, nullptr); e != DE265_OK)
            return failure(heif_suberror_Unspecified, lib().de265_get_error_text(e));
        at += n;
    }
    return ok();
}

// BT.601 (or unspecified) in full range: libheif's default conversion.
bool standard_colour(const de265_image* img) {
    const int matrix = lib().de265_get_image_matrix_coefficients(img);
    return (matrix == 2 || matrix == 5 || matrix == 6) && lib().de265_get_image_full_range_flag(img);
}

// The stream's colour description on the image, as libheif's own decoder
// puts it there.
void tag_colours(const de265_image* img, heif_image* out) {
    if (heif_color_profile_nclx* nclx = lib().heif_nclx_color_profile_alloc()) {
        lib().heif_nclx_color_profile_set_color_primaries(
            nclx, static_cast<std::uint16_t>(lib().de265_get_image_colour_primaries(img)));
        lib().heif_nclx_color_profile_set_transfer_characteristics(
            nclx, static_cast<std::uint16_t>(lib().de265_get_image_transfer_characteristics(img)));
        lib().heif_nclx_color_profile_set_matrix_coefficients(
            nclx, static_cast<std::uint16_t>(lib().de265_get_image_matrix_coefficients(img)));
        nclx->full_range_flag = static_cast<std::uint8_t>(lib().de265_get_image_full_range_flag(img));
        lib().heif_image_set_nclx_color_profile(out, nclx);
        lib().heif_nclx_color_profile_free(nclx);
    }
}

// 8-bit colour in the default colours becomes R, G and B planes here, on
// several threads: libheif would make the same planes on one thread, from a
// copy of the Y'CbCr ones.
bool make_rgb_planes(const de265_image* img, heif_image* out, unsigned threads) {
    const de265_chroma chroma = lib().de265_get_chroma_format(img);
    const unsigned shift_x = chroma == de265_chroma_444 ? 0 : 1;
    const unsigned shift_y = chroma == de265_chroma_420 ? 1 : 0;
    const int w = lib().de265_get_image_width(img, 0), h = lib().de265_get_image_height(img, 0);
    Plane8<const std::uint8_t> src[3];
    Plane8<std::uint8_t> dst[3];
    for (int c = 0; c < 3; ++c) {
        int stride = 0;
        src[c].data = lib().de265_get_image_plane(img, c, &stride);
        src[c].stride = static_cast<std::size_t>(stride);
        const int need_w = c == 0 ? w : (w + int(shift_x)) >> shift_x,
                  need_h = c == 0 ? h : (h + int(shift_y)) >> shift_y;
        if (!src[c].data || stride < need_w || lib().de265_get_image_width(img, c) < need_w ||
            lib().de265_get_image_height(img, c) < need_h)
            return false;
    }
    constexpr heif_channel RGB[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (int c = 0; c < 3; ++c) {
        if (lib().heif_image_add_plane(out, RGB[c], w, h, 8).code != heif_error_Ok) return false;
        int stride = 0;
        dst[c].data = lib().heif_image_get_plane(out, RGB[c], &stride);
        dst[c].stride = static_cast<std::size_t>(stride);
        if (!dst[c].data) return false;
    }
    ycbcr_to_rgb_planes(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), shift_x, shift_y, src,
                        dst, threads);
    return true;
}

// The decoded planes copied into a libheif image, tagged with the stream's
// colour description as libheif's own decoder tags them.
heif_error to_heif_image(Decoder& d, const de265_image* img, heif_image** out) {
    const de265_chroma chroma = lib().de265_get_chroma_format(img);
    const bool mono = chroma == de265_chroma_mono;
    const int bits = lib().de265_get_bits_per_pixel(img, 0);
    const bool to_rgb = rgb_allowed && !mono && standard_colour(img) &&
                        lib().de265_get_bits_per_pixel(img, 1) == 8 && lib().de265_get_bits_per_pixel(img, 2) == 8 &&
                        bits == 8;
    if (to_rgb) {
        if (heif_error e = lib().heif_image_create(lib().de265_get_image_width(img, 0), lib().de265_get_image_height(img, 0),
                                             heif_colorspace_RGB, heif_chroma_444, out);
            e.code != heif_error_Ok)
            return e;
        if (!make_rgb_planes(img, *out, d.threads)) {
            lib().heif_image_release(*out);
            *out = nullptr;
            return failure(heif_suberror_Invalid_image_size, "HEVC planes of unexpected size");
        }
        tag_colours(img, *out);
        return ok();
    }
    if (heif_error e = lib().heif_image_create(lib().de265_get_image_width(img, 0), lib().de265_get_image_height(img, 0),
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                         static_cast<heif_chroma>(chroma), out);
        e.code != heif_error_Ok)
        return e;
    constexpr heif_channel CHANNELS[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int w = lib().de265_get_image_width(img, c), h = lib().de265_get_image_height(img, c);
        if (lib().de265_get_bits_per_pixel(img, c) != bits || w <= 0 || h <= 0 || bits <= 0 || bits > 16) {
            lib().heif_image_release(*out);
            *out = nullptr;
            return failure(heif_suberror_Invalid_image_size, "HEVC planes of unexpected size or depth");
        }
        if (heif_error e = lib().heif_image_add_plane(*out, CHANNELS[c], w, h, bits); e.code != heif_error_Ok) {
            lib().heif_image_release(*out);
            *out = nullptr;
            return failure(e.subcode, "libheif could not add a plane");
        }
        int src_stride = 0, dst_stride = 0;
        const std::uint8_t* src = lib().de265_get_image_plane(img, c, &src_stride);
        std::uint8_t* dst = lib().heif_image_get_plane(*out, CHANNELS[c], &dst_stride);
        const std::size_t row = std::size_t(w) * ((bits + 7) / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + std::size_t(y) * dst_stride, src + std::size_t(y) * src_stride, row);
    }
    tag_colours(img, *out);
    return ok();
}

// A slice that breaks off or lies outside the picture leaves blocks that were
// never decoded, and libde265 still hands the picture over: what they show
// then depends on its scratch memory, so such a picture is no picture.
bool slices_damaged(de265_decoder_context* ctx) {
    bool damaged = false;
    for (de265_error w; (w = lib().de265_get_warning(ctx)) != DE265_OK;) {
        switch (w) {
            case DE265_WARNING_PREMATURE_END_OF_SLICE_SEGMENT:
            case DE265_WARNING_INCORRECT_ENTRY_POINT_OFFSET:
            case DE265_WARNING_CTB_OUTSIDE_IMAGE_AREA:
            case DE265_WARNING_SLICEHEADER_INVALID:
            case DE265_WARNING_EOSS_BIT_NOT_SET:
            case DE265_WARNING_SLICE_SEGMENT_ADDRESS_INVALID:
            case DE265_WARNING_DEPENDENT_SLICE_WITH_ADDRESS_ZERO:
            case DE265_WARNING_INVALID_SLICE_HEADER_INDEX_ACCESS:
                damaged = true;
                break;
            default:
                break;
        }
    }
    return damaged;
}

heif_error decode_image(void* raw, heif_image** out) {
    auto& d = *static_cast<Decoder*>(raw);
    *out = nullptr;
    if (de265_error e = lib().de265_flush_data(d.ctx); e != DE265_OK)
        return failure(heif_suberror_Unspecified, lib().de265_get_error_text(e));
    for (int more = 1; more;) {
        more = 0;
        de265_error e = lib().de265_decode(d.ctx, &more);
        if (e != DE265_OK && e != DE265_ERROR_WAITING_FOR_INPUT_DATA)
            return failure(heif_suberror_Unspecified, lib().de265_get_error_text(e));
        if (const de265_image* img = lib().de265_get_next_picture(d.ctx)) {
            if (slices_damaged(d.ctx)) {
                lib().de265_release_next_picture(d.ctx);
                return failure(heif_suberror_Unspecified, "the HEVC picture data is damaged");
            }
            heif_error r = to_heif_image(d, img, out);
            lib().de265_release_next_picture(d.ctx);
            return r;
        }
        if (e == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
    }
    return failure(heif_suberror_Unspecified, "the HEVC data holds no picture");
}

void set_strict(void*, int) {}

const heif_decoder_plugin PLUGIN = {
    3,
    plugin_name,
    nullptr,
    nullptr,
    supports,
    new_decoder,
    free_decoder,
    push_data,
    decode_image,
    set_strict,
    "libde265-threaded",
};

}  // namespace

void use_threaded_hevc_decoder(heif_context* ctx) {
    static const bool ready = (lib().de265_init(), true);
    (void)ready;
    lib().heif_register_decoder(ctx, &PLUGIN);
}

HevcRgbOutput::HevcRgbOutput(bool allowed) : lock_(rgb_scope) {
    rgb_allowed = allowed;
}

HevcRgbOutput::~HevcRgbOutput() {
    rgb_allowed = false;
}

}  // namespace tolvia
