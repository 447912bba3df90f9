#include "platform/image_decoder.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/processors.hpp"
#include "platform/heif_library.hpp"
#include "platform/hevc_decoder.hpp"
#include "platform/os_error.hpp"
#include "platform/owned_fd.hpp"

namespace tolvia {
namespace {

constexpr const char* OPEN_FAILED = "无法解码该图片（HEIC 需安装微软 HEIF 图像扩展）: {}";
constexpr const char* FRAME_FAILED = "读取图像帧失败: {}";
constexpr const char* PIXELS_FAILED = "读取像素失败: {}";
constexpr const char* BAD_SIZE = "图像尺寸无效";
constexpr const char* TOO_LARGE = "图像过大，无法解码（{} x {}）";
constexpr const char* BUFFER_FAILED = "构造图像缓冲失败";

// Loaded before any of these runs: only a file that libheif recognised is
// decoded with it.
const HeifLibrary& lib() {
    return *heif_library();
}

std::string trimmed(std::string text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
    return text;
}

bool over_limit(std::uint64_t width, std::uint64_t height) {
    return width * height > SYSTEM_RGBA_LIMIT / 4;
}

// Reads up to n bytes, fewer only at the end of the file; -1 with errno set.
ssize_t read_full(int fd, std::uint8_t* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

std::string heif_text(const heif_error& e) {
    return trimmed(e.message && *e.message ? e.message
                                           : fmt::format("libheif error {}.{}", int(e.code), int(e.subcode)));
}

// Whether the picture's own colour description, if it has one, asks for
// libheif's default conversion (BT.601 or unspecified matrix, full range).
bool default_colours(const heif_image_handle* handle) {
    heif_color_profile_nclx* nclx = nullptr;
    if (lib().heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) return true;
    const int matrix = nclx->matrix_coefficients;
    const bool standard = (matrix == 2 || matrix == 5 || matrix == 6) && nclx->full_range_flag;
    lib().heif_nclx_color_profile_free(nclx);
    return standard;
}

void unpremultiply_rgba(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
}

// glibc raises its threshold for mapping a block of its own to the size of
// the last such block freed; libheif's planes, freed, would then leave tens of
// megabytes in the heap that the next ones do not fit into. A fixed threshold
// keeps every large buffer mapped, and its memory goes back when it is freed.
void map_large_buffers() {
    static const bool done = mallopt(M_MMAP_THRESHOLD, 256 << 10) == 1;
    (void)done;
}

std::expected<RgbaPixels, std::string> decode_with_libheif(const std::string& path) {
    map_large_buffers();
    std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(lib().heif_context_alloc(), lib().heif_context_free);
    if (!ctx) return std::unexpected("初始化 WIC 失败: libheif could not make a decoding context");
    use_threaded_hevc_decoder(ctx.get());
    lib().heif_context_set_max_decoding_threads(ctx.get(), static_cast<int>(std::min(usable_processors(), 16u)));
    if (heif_error e = lib().heif_context_read_from_file(ctx.get(), path.c_str(), nullptr); e.code != heif_error_Ok)
        return std::unexpected(fmt::format(OPEN_FAILED, heif_text(e)));

    heif_image_handle* raw_handle = nullptr;
    if (heif_error e = lib().heif_context_get_primary_image_handle(ctx.get(), &raw_handle); e.code != heif_error_Ok)
        return std::unexpected(fmt::format(FRAME_FAILED, heif_text(e)));
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(raw_handle,
                                                                                  lib().heif_image_handle_release);
    const int w = lib().heif_image_handle_get_width(handle.get());
    const int h = lib().heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0) return std::unexpected(BAD_SIZE);
    if (over_limit(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
        return std::unexpected(fmt::format(TOO_LARGE, w, h));

    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
        lib().heif_decoding_options_alloc(), lib().heif_decoding_options_free);
    if (options) options->convert_hdr_to_8bit = 1;
    heif_image* raw_image = nullptr;
    HevcRgbOutput rgb_planes(!lib().heif_image_handle_has_alpha_channel(handle.get()) &&
                             default_colours(handle.get()));
    // Straight into interleaved 8-bit RGBA: the buffer libheif fills is the one
    // that is encoded.
    if (heif_error e = lib().heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                                         heif_chroma_interleaved_RGBA, options.get());
        e.code != heif_error_Ok)
        return std::unexpected(fmt::format(PIXELS_FAILED, heif_text(e)));
    std::shared_ptr<heif_image> image(raw_image, lib().heif_image_release);
    // The file's bytes are no longer needed while the PNG is made.
    handle.reset();
    ctx.reset();

    // The decoded size may differ from the handle's after rotation or cropping.
    const int iw = lib().heif_image_get_width(image.get(), heif_channel_interleaved);
    const int ih = lib().heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    std::uint8_t* plane = lib().heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane || iw <= 0 || ih <= 0) return std::unexpected(BAD_SIZE);
    if (over_limit(static_cast<std::uint64_t>(iw), static_cast<std::uint64_t>(ih)))
        return std::unexpected(fmt::format(TOO_LARGE, iw, ih));
    const std::size_t row = std::size_t(iw) * 4;
    if (stride < 0 || static_cast<std::size_t>(stride) < row) return std::unexpected(BUFFER_FAILED);
    if (static_cast<std::size_t>(stride) != row)  // close the gaps in place
        for (int y = 1; y < ih; ++y) std::memmove(plane + y * row, plane + std::size_t(y) * stride, row);
    // libheif leaves colours premultiplied where the file has them so.
    if (lib().heif_image_is_premultiplied_alpha(image.get())) unpremultiply_rgba(plane, std::size_t(iw) * ih);
    return RgbaPixels{static_cast<std::uint32_t>(iw), static_cast<std::uint32_t>(ih),
                      std::shared_ptr<const std::uint8_t>(image, plane)};
}

struct SizeSeen {
    bool seen = false;
    bool refused = false;
    int width = 0, height = 0;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* size = static_cast<SizeSeen*>(data);
    size->seen = true;
    size->width = width;
    size->height = height;
    if (width > 0 && height > 0 &&
        over_limit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        size->refused = true;
        // A size of 0 makes the loaders stop before they allocate the picture.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

std::string take_message(GError*& error, const char* fallback) {
    std::string text = trimmed(error && error->message ? error->message : fallback);
    g_clear_error(&error);
    return text;
}

std::expected<RgbaPixels, std::string> decode_with_gdk_pixbuf(int fd) {
    std::unique_ptr<GdkPixbufLoader, void (*)(GdkPixbufLoader*)> loader(
        gdk_pixbuf_loader_new(), [](GdkPixbufLoader* l) {
            // Closing twice is harmless; finalising unclosed is not.
            gdk_pixbuf_loader_close(l, nullptr);
            g_object_unref(l);
        });
    SizeSeen size;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &size);
    auto failed = [&](std::string text) {
        return std::unexpected(fmt::format(fmt::runtime(size.seen ? PIXELS_FAILED : OPEN_FAILED), text));
    };

    GError* error = nullptr;
    std::vector<std::uint8_t> buf(1 << 20);
    for (;;) {
        ssize_t n = read_full(fd, buf.data(), buf.size());
        if (n < 0) return failed(os_error_text(errno));
        if (n == 0) break;
        if (!gdk_pixbuf_loader_write(loader.get(), buf.data(), static_cast<gsize>(n), &error)) {
            if (size.refused) return std::unexpected(fmt::format(TOO_LARGE, size.width, size.height));
            return failed(take_message(error, "unknown error"));
        }
        if (size.refused) return std::unexpected(fmt::format(TOO_LARGE, size.width, size.height));
    }
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    if (size.refused) {
        g_clear_error(&error);
        return std::unexpected(fmt::format(TOO_LARGE, size.width, size.height));
    }
    if (!closed) return failed(take_message(error, "unknown error"));

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return std::unexpected(fmt::format(FRAME_FAILED, "the file holds no picture"));
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    if (w <= 0 || h <= 0) return std::unexpected(BAD_SIZE);
    if (over_limit(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
        return std::unexpected(fmt::format(TOO_LARGE, w, h));
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4) ||
        stride < static_cast<std::int64_t>(w) * channels)
        return std::unexpected(BUFFER_FAILED);
    // The loader's own buffer is handed on, RGB ones too: a copy with room
    // for the alpha would hold the picture twice.
    const std::uint8_t* src = gdk_pixbuf_read_pixels(pixbuf);
    g_object_ref(pixbuf);
    std::shared_ptr<GdkPixbuf> keep(pixbuf, g_object_unref);
    return RgbaPixels{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                      std::shared_ptr<const std::uint8_t>(keep, src), static_cast<unsigned>(channels),
                      static_cast<std::size_t>(stride)};
}

}  // namespace

std::expected<RgbaPixels, std::string> decode_first_frame_rgba(const std::string& path) {
    OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) return std::unexpected(fmt::format(OPEN_FAILED, os_error_text(errno)));
    std::uint8_t head[64];
    ssize_t n = read_full(file.get(), head, sizeof head);
    if (n < 0) return std::unexpected(fmt::format(OPEN_FAILED, os_error_text(errno)));
    const HeifLibrary* heif = n >= 12 ? heif_library() : nullptr;
    if (heif && heif->heif_check_filetype(head, static_cast<int>(n)) == heif_filetype_yes_supported)
        return decode_with_libheif(path);
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        return std::unexpected(fmt::format(OPEN_FAILED, os_error_text(errno)));
    return decode_with_gdk_pixbuf(file.get());
}

}  // namespace tolvia
