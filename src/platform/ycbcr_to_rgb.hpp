#pragma once
#include <cstddef>
#include <cstdint>

namespace tolvia {

// One 8-bit plane: rows stride bytes apart.
template <class Byte>
struct Plane8 {
    Byte* data = nullptr;
    std::size_t stride = 0;
};

// 8-bit Y'CbCr in full range with the BT.601 matrix (libheif's default) to
// 8-bit R, G and B planes, computed as libheif computes them: each pixel takes
// the chroma sample its position falls on (chroma_shift_x/y are 1 where the
// chroma is subsampled), float products rounded half up and clipped. The rows
// are converted on up to threads threads.
void ycbcr_to_rgb_planes(std::uint32_t width, std::uint32_t height, unsigned chroma_shift_x,
                         unsigned chroma_shift_y, const Plane8<const std::uint8_t> (&ycbcr)[3],
                         const Plane8<std::uint8_t> (&rgb)[3], unsigned threads);

}  // namespace tolvia
