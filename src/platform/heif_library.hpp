#pragma once
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

namespace tolvia {

// The functions of libheif and of the HEVC decoder libde265 that the program
// uses, each under its own name.
#define TOLVIA_HEIF_FUNCTIONS(F) \
    F(heif_check_filetype) \
    F(heif_context_alloc) \
    F(heif_context_free) \
    F(heif_context_get_primary_image_handle) \
    F(heif_context_read_from_file) \
    F(heif_context_set_max_decoding_threads) \
    F(heif_decode_image) \
    F(heif_decoding_options_alloc) \
    F(heif_decoding_options_free) \
    F(heif_image_add_plane) \
    F(heif_image_create) \
    F(heif_image_get_height) \
    F(heif_image_get_plane) \
    F(heif_image_get_width) \
    F(heif_image_handle_get_height) \
    F(heif_image_handle_get_nclx_color_profile) \
    F(heif_image_handle_get_width) \
    F(heif_image_handle_has_alpha_channel) \
    F(heif_image_handle_release) \
    F(heif_image_is_premultiplied_alpha) \
    F(heif_image_release) \
    F(heif_image_set_nclx_color_profile) \
    F(heif_nclx_color_profile_alloc) \
    F(heif_nclx_color_profile_free) \
    F(heif_nclx_color_profile_set_color_primaries) \
    F(heif_nclx_color_profile_set_matrix_coefficients) \
    F(heif_nclx_color_profile_set_transfer_characteristics) \
    F(heif_register_decoder)
#define TOLVIA_DE265_FUNCTIONS(F) \
    F(de265_decode) \
    F(de265_flush_data) \
    F(de265_free_decoder) \
    F(de265_get_bits_per_pixel) \
    F(de265_get_chroma_format) \
    F(de265_get_error_text) \
    F(de265_get_image_colour_primaries) \
    F(de265_get_image_full_range_flag) \
    F(de265_get_image_height) \
    F(de265_get_image_matrix_coefficients) \
    F(de265_get_image_plane) \
    F(de265_get_image_transfer_characteristics) \
    F(de265_get_image_width) \
    F(de265_get_next_picture) \
    F(de265_get_warning) \
    F(de265_init) \
    F(de265_new_decoder) \
    F(de265_push_NAL) \
    F(de265_release_next_picture) \
    F(de265_start_worker_threads)

// Both libraries, loaded on first use: the program starts without them (and
// the encoders libheif brings along), and the first picture that may be HEIF
// loads them.
struct HeifLibrary {
#define TOLVIA_FUNCTION_POINTER(name) decltype(&::name) name;
    TOLVIA_HEIF_FUNCTIONS(TOLVIA_FUNCTION_POINTER)
    TOLVIA_DE265_FUNCTIONS(TOLVIA_FUNCTION_POINTER)
#undef TOLVIA_FUNCTION_POINTER
};

// The libraries, loaded by the first call (later calls wait for them and
// share them); null when one of them or of their functions is missing.
const HeifLibrary* heif_library();

}  // namespace tolvia
