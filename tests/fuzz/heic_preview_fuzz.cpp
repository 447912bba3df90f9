// The HEIC route of the preview command: the bytes as a .heic file, through
// libheif with our HEVC decoder.
#include "image_preview_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolvia::fuzz::check_image_preview("input.heic", data, size);
    return 0;
}
