/*
 * Converts Y'CbCr planes to separate R, G and B planes in bands of 32 rows. The bands are claimed
 * from one atomic counter by the workers run_workers starts, so each band is converted exactly
 * once by whichever worker takes it.
 */
#include "platform/ycbcr_to_rgb.hpp"

#include <algorithm>
#include <atomic>

#include "base/parallel_work.hpp"

namespace tolvia {
namespace {

// The coefficients from Kr and Kb as libheif derives them, and its order of
// additions.
constexpr double KR = 0.299, KB = 0.114, KG = 1 - KR - KB;
// These evaluate to about 1.402, -0.344, -0.714 and 1.772.
constexpr float R_CR = static_cast<float>(2 * (1 - KR));
constexpr float G_CB = static_cast<float>(-2 * KB * (1 - KB) / KG);
constexpr float G_CR = static_cast<float>(-2 * KR * (1 - KR) / KG);
constexpr float B_CB = static_cast<float>(2 * (1 - KB));
constexpr std::uint32_t ROWS_PER_TASK = 32;

inline std::uint8_t clip(float v) {
    // Adding 0.5 and truncating rounds half up for non-negative values; negatives end up at 0
    // after the clamp. For example, 254.6 becomes 255.
    const long x = static_cast<long>(v + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(x, 0L, 255L));
}

void convert_row(std::uint32_t width, unsigned shift, const std::uint8_t* y, const std::uint8_t* cb,
                 const std::uint8_t* cr, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const float l = y[x];
        // With a shift of 1, pixels 4 and 5 both read chroma sample 2.
        const float u = static_cast<float>(cb[x >> shift] - 128);
        const float v = static_cast<float>(cr[x >> shift] - 128);
        r[x] = clip(l + R_CR * v);
        g[x] = clip(l + G_CB * u + G_CR * v);
        b[x] = clip(l + B_CB * u);
    }
}

}  // namespace

void ycbcr_to_rgb_planes(std::uint32_t width, std::uint32_t height, unsigned chroma_shift_x,
                         unsigned chroma_shift_y, const Plane8<const std::uint8_t> (&ycbcr)[3],
                         const Plane8<std::uint8_t> (&rgb)[3], unsigned threads) {
    // Rounds up: a height of 100 gives 4 tasks, the last covering rows 96 to 99.
    const std::uint32_t tasks = (height + ROWS_PER_TASK - 1) / ROWS_PER_TASK;
    std::atomic<std::uint32_t> next{0};
    // The worker count is at most the number of tasks, at least 1 and at most worker_limit(). A
    // height of 0 still starts one worker, which finds no task.
    run_workers(std::clamp<unsigned>(std::min(threads, tasks), 1, worker_limit()), [&](unsigned) {
        for (std::uint32_t t; (t = next.fetch_add(1)) < tasks;) {
            const std::uint32_t end = std::min(height, (t + 1) * ROWS_PER_TASK);
            for (std::size_t row = t * ROWS_PER_TASK; row < end; ++row) {
                // Chroma rows are indexed by the shifted row, so with a shift of 1, rows 6 and 7
                // share chroma row 3.
                const std::size_t c = row >> chroma_shift_y;
                convert_row(width, chroma_shift_x, ycbcr[0].data + row * ycbcr[0].stride,
                            ycbcr[1].data + c * ycbcr[1].stride, ycbcr[2].data + c * ycbcr[2].stride,
                            rgb[0].data + row * rgb[0].stride, rgb[1].data + row * rgb[1].stride,
                            rgb[2].data + row * rgb[2].stride);
            }
        }
    });
}

}  // namespace tolvia
