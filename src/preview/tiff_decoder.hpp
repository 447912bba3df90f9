#pragma once
#include <expected>
#include <string>

#include "preview/decoded_picture.hpp"

namespace tolvia {

// Largest decoded picture the TIFF decoder takes, in bytes of samples.
inline constexpr std::uint64_t TIFF_DECODE_LIMIT = 536870912;

// The first image of a TIFF file in its own sample layout: 8- or 16-bit grey,
// grey with alpha, RGB or RGBA, or the same with 32-bit floating-point
// samples. Associated alpha is turned into straight alpha, and min-is-white
// grey (8 or 16 bits) into min-is-black. Anything else (other photometric
// interpretations, depths, extra channels, a picture over the limit, a
// damaged file) is an error, whose text is for diagnosis only.
std::expected<DecodedPicture, std::string> decode_tiff(const std::string& path);

}  // namespace tolvia
