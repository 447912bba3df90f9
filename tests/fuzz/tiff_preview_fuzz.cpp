// The TIFF route of the preview command: the bytes as a .tif file, through
// the TIFF decoder and the PNG encoder, or the system decoder when they refuse.
#include "image_preview_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolvia::fuzz::check_image_preview("input.tif", data, size);
    return 0;
}
