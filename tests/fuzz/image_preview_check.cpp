/*
 * Writes the fuzz input to a scratch file named for the route under test, decodes it once over
 * zeroed heap memory and once over 0xFF-filled memory, then checks that both outcomes agree.
 */
#include "image_preview_check.hpp"

#include "fuzz_support.hpp"
#include "preview/image_preview.hpp"

namespace tolvia::fuzz {

void check_image_preview(std::string_view name, const std::uint8_t* data, std::size_t size) {
    std::string path = write_scratch_file(name, data, size);
    fill_fresh_memory(0x00);
    auto first = decode_image_preview(path);
    fill_fresh_memory(0xFF);
    auto second = decode_image_preview(path);
    // Plain allocation comes back before the checks and before the next input.
    fill_fresh_memory(std::nullopt);

    check(first.has_value() == second.has_value(), "the same file decoded once and failed once");
    if (first) {
        check(first->starts_with("data:image/png;base64,"), "a preview that is not a PNG data URL");
        check(*first == *second, "the preview changes with what the heap held before");
    } else {
        check(!first.error().empty(), "an empty message");
        check(first.error() == second.error(), "the message changes with what the heap held before");
    }
}

}  // namespace tolvia::fuzz
