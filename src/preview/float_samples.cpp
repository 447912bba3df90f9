/*
 * Converts floating-point pictures taken as linear light to 8-bit sRGB RGBA. It uses a 4096-entry
 * table built once on first use; alpha is scaled linearly.
 */
#include "preview/float_samples.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace tolvia {
namespace {

// sRGB code values by linear light in 1/4095 steps.
struct SrgbTable {
    std::array<std::uint8_t, 4096> code{};
    SrgbTable() {
        for (std::size_t i = 0; i < code.size(); ++i) {
            double v = static_cast<double>(i) / 4095.0;
            // This is the sRGB transfer curve: linear below 0.0031308, a 1/2.4 power above it.
            double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            code[i] = static_cast<std::uint8_t>(std::lround(s * 255.0));
        }
    }
};

inline float clamped(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN goes to 0
}

}  // namespace

std::optional<RgbaPixels> rgba8_from_linear_float(const DecodedPicture& picture) {
    if (picture.type != SampleType::F32) return std::nullopt;
    // A function-local static, so the table is built on the first call only and shared after that.
    static const SrgbTable table;
    const unsigned channels = channel_count(picture.layout);
    // Samples are read as tightly packed, channels times 4 bytes per pixel, from the start of the
    // buffer.
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    // Allocation failure gives null instead of throwing, and the function returns none.
    std::shared_ptr<std::uint8_t> out(new (std::nothrow) std::uint8_t[pixels * 4],
                                      std::default_delete<std::uint8_t[]>());
    if (!out.get()) return std::nullopt;
    const std::uint8_t* src = picture.samples.get();
    std::uint8_t* dst = out.get();
    for (std::size_t i = 0; i < pixels; ++i, src += channels * 4, dst += 4) {
        float v[4] = {0, 0, 0, 1};
        if (channels >= 3) {
            std::memcpy(v, src, channels * 4);
        } else {
            // Grey is the same light in each colour.
            std::memcpy(v, src, 4);
            v[1] = v[2] = v[0];
            if (channels == 2) std::memcpy(&v[3], src + 4, 4);
        }
        for (int c = 0; c < 3; ++c)
            dst[c] = table.code[static_cast<std::size_t>(std::lround(clamped(v[c]) * 4095.0f))];
        // Alpha skips the table: 0.5 becomes 128, and a missing alpha stays 1, giving 255.
        dst[3] = static_cast<std::uint8_t>(std::lround(clamped(v[3]) * 255.0f));
    }
    return RgbaPixels{picture.width, picture.height, std::move(out)};
}

}  // namespace tolvia
