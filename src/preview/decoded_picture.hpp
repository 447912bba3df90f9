#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvia {

enum class SampleLayout { Grey, GreyAlpha, Rgb, Rgba };
// 16-bit and floating-point samples are held in the machine's byte order.
enum class SampleType { U8, U16, F32 };

// A decoded picture: rows from the top. The samples are shared so that a
// decoder's own buffer can be handed on without a copy.
struct DecodedPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SampleLayout layout = SampleLayout::Rgba;
    SampleType type = SampleType::U8;
    std::shared_ptr<const std::uint8_t> samples;
    // Bytes from one row to the next; 0 for rows without a gap.
    std::size_t stride = 0;
    // 8-bit RGBA whose samples hold R, G and B only, every pixel opaque: a
    // picture without alpha handed on as its decoder made it.
    bool opaque_rgb = false;
};

constexpr unsigned channel_count(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::Grey: return 1;
        case SampleLayout::GreyAlpha: return 2;
        case SampleLayout::Rgb: return 3;
        case SampleLayout::Rgba: return 4;
    }
    return 0;
}

constexpr unsigned sample_bytes(SampleType type) {
    switch (type) {
        case SampleType::U8: return 1;
        case SampleType::U16: return 2;
        case SampleType::F32: return 4;
    }
    return 0;
}

constexpr std::size_t pixel_bytes(const DecodedPicture& p) {
    return std::size_t{channel_count(p.layout)} * sample_bytes(p.type);
}

}  // namespace tolvia
