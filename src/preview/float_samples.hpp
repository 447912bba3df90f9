#pragma once
#include <optional>

#include "platform/image_decoder.hpp"
#include "preview/decoded_picture.hpp"

namespace tolvia {

// Floating-point grey, grey with alpha, RGB or RGBA taken as linear light, as imaging systems take
// it, written as 8-bit sRGB with straight alpha; none for other pictures or
// when the buffer cannot be had.
std::optional<RgbaPixels> rgba8_from_linear_float(const DecodedPicture& picture);

}  // namespace tolvia
