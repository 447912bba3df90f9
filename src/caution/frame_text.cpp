/*
 * Reads an image file, runs text recognition on it, and hands the UTF-8 result to a waiting
 * receiver.
 */
#include "caution/frame_text.hpp"

#include "base/lossy_utf8.hpp"
#include "platform/file_read.hpp"
#include "platform/ocr.hpp"

namespace tolvia {

std::string ocr_image_file(const std::string& path) {
    auto bytes = read_whole_file(path);
    if (!bytes || bytes->size() < OCR_MIN_FILE_BYTES) return {};
    // The engine's output is made UTF-8 whatever its bytes.
    return lossy_utf8(recognise_image_text(*bytes));
}

void ocr_worker(TextSender sender, std::string path) {
    std::string text = ocr_image_file(path);
    sender.send(std::move(text));
}

}  // namespace tolvia
